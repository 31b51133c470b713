// Preparation of an open table's statements. The SQL is built only from the
// table's definition (column and index names derived from key numbers),
// never from data: every value is bound as a parameter.
#include "engine/statements.h"

#include "engine/connection.h"

#include <string>

namespace ostrin_engine {

namespace {
// Prepares sql once into *slot; returns the status.
int32_t prepare_once(open_table &table, sqlite3_stmt *&slot, const std::string &sql, sqlite3_stmt **statement) {
    // A null slot means not prepared yet, or failed last time. Once it is filled, sql is ignored,
    // so a slot must be given the same text on every call.
    if (!slot) {
        // The length counts the terminating zero, which spares SQLite a copy of the text.
        int rc = sqlite3_prepare_v3(table.db, sql.c_str(), int(sql.size() + 1), SQLITE_PREPARE_PERSISTENT, &slot,
                                    nullptr);
        if (rc != SQLITE_OK) {
            // Null again, so the next call retries; *statement is left unwritten on this path.
            slot = nullptr;
            return status_from_sqlite(rc);
        }
    }
    *statement = slot;
    return STATUS_OK;
}
} // namespace

// Pairs the slot of key and query with its SQL, which is built on each call even when the slot is
// already filled. key_number is not checked here, so the caller must pass a key the table has. The
// handle stays the table's: finalising it elsewhere would leave the slot giving out a dead
// statement.
int32_t key_statement(open_table &table, key_query query, int key_number, sqlite3_stmt **statement) {
    key_statements &key = table.keys[key_number];
    std::string k = "k" + std::to_string(key_number);
    // INDEXED BY makes sure every query walks the key's index: the order of
    // a walk is the index's order (encoded key, then insertion).
    std::string from = "SELECT id, data, " + k + " FROM records INDEXED BY records_key" + std::to_string(key_number);
    std::string order = " ORDER BY " + k + ", id";
    switch (query) {
    case key_query::get_equal:
        return prepare_once(table, key.get_equal, from + " WHERE " + k + " = ?1" + order + " LIMIT 1", statement);
    // The bound is inclusive: with keys 10, 20, 20, 30, a ?1 of 15 and a limit of 2 give both rows
    // of 20, the lower id first.
    case key_query::get_ge:
        return prepare_once(table, key.get_ge, from + " WHERE " + k + " >= ?1" + order + " LIMIT ?2", statement);
    case key_query::get_first:
        return prepare_once(table, key.get_first, from + order + " LIMIT ?1", statement);
    case key_query::next_equal:
        // Strictly above ?2, so the row already read does not come back: among equal keys with ids
        // 3, 7 and 9, going on from 3 gives 7 and 9.
        return prepare_once(table, key.next_equal, from + " WHERE " + k + " = ?1 AND id > ?2" + order + " LIMIT ?3",
                            statement);
    case key_query::next_greater:
        return prepare_once(table, key.next_greater, from + " WHERE " + k + " > ?1" + order + " LIMIT ?2", statement);
    }
    return STATUS_STORAGE_FAULT;
}

int32_t insert_statement(open_table &table, sqlite3_stmt **statement) {
    std::string columns = "data", values = "?1";
    for (unsigned k = 0; k < table.def.key_count; ++k) {
        columns += ", k" + std::to_string(k);
        values += ", ?" + std::to_string(k + 2);
    }
    return prepare_once(table, table.insert, "INSERT INTO records(" + columns + ") VALUES(" + values + ")",
                        statement);
}

int32_t update_statement(open_table &table, unsigned mask, sqlite3_stmt **statement) {
    // The lookup adds an empty entry for a new mask. slot refers into that entry, so it must not
    // be used after the erase below.
    sqlite3_stmt *&slot = table.updates[mask];
    std::string sql = "UPDATE records SET data = ?1";
    int parameter = 2;
    // parameter advances only for a column that is set and ends as the number of the id: mask 6
    // gives k1 = ?2, k2 = ?3 and id = ?4.
    for (unsigned k = 0; k < table.def.key_count; ++k)
        if (mask & (1u << k)) sql += ", k" + std::to_string(k) + " = ?" + std::to_string(parameter++);
    sql += " WHERE id = ?" + std::to_string(parameter);
    int32_t status = prepare_once(table, slot, sql, statement);
    if (status != STATUS_OK) table.updates.erase(mask);
    return status;
}

int32_t table_statement(open_table &table, table_query query, sqlite3_stmt **statement) {
    switch (query) {
    case table_query::read_keys: {
        std::string columns;
        // Result column k is the stored value of key k; the comma precedes all but the first.
        for (unsigned k = 0; k < table.def.key_count; ++k) columns += (k ? ", k" : "k") + std::to_string(k);
        return prepare_once(table, table.read_keys, "SELECT " + columns + " FROM records WHERE id = ?1", statement);
    }
    case table_query::read_high:
        return prepare_once(table, table.read_high, "SELECT high_unique FROM ostrin_table", statement);
    case table_query::write_high:
        return prepare_once(table, table.write_high, "UPDATE ostrin_table SET high_unique = ?1", statement);
    case table_query::count: return prepare_once(table, table.count, "SELECT count(*) FROM records", statement);
    case table_query::begin: return prepare_once(table, table.begin, "BEGIN IMMEDIATE", statement);
    case table_query::commit: return prepare_once(table, table.commit, "COMMIT", statement);
    case table_query::rollback: return prepare_once(table, table.rollback, "ROLLBACK", statement);
    }
    return STATUS_STORAGE_FAULT;
}

} // namespace ostrin_engine
