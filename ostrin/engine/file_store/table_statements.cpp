// The SQL of an open table file's statements. It is built only from the
// table's definition (column and index names derived from key numbers),
// never from data: every value is bound as a parameter.
#include "engine/file_store/table_statements.h"

#include <string>

namespace ostrin_engine {

int32_t table_statements::key_statement(key_query query, int key_number, sqlite3_stmt **out) {
    return prepared(db_, by_key_[key_number][unsigned(query)], [&] {
        std::string k = "k" + std::to_string(key_number);
        // INDEXED BY makes sure every query walks the key's index: the order
        // of a walk is the index's order (encoded key, then insertion).
        std::string from = "SELECT id, data, " + k + " FROM records INDEXED BY records_key" +
                           std::to_string(key_number);
        std::string order = " ORDER BY " + k + ", id";
        switch (query) {
        // A unique key's equal value is one row at most: no order to keep.
        case key_query::equal:
            return from + " WHERE " + k + " = ?1" + (def_.keys[key_number].duplicates ? order + " LIMIT 1" : "");
        case key_query::at_least: return from + " WHERE " + k + " >= ?1" + order + " LIMIT ?2";
        case key_query::first: return from + order + " LIMIT ?1";
        case key_query::next_equal: return from + " WHERE " + k + " = ?1 AND id > ?2" + order + " LIMIT ?3";
        case key_query::next_greater: return from + " WHERE " + k + " > ?1" + order + " LIMIT ?2";
        }
        return std::string();
    }, out);
}

int32_t table_statements::insert_statement(sqlite3_stmt **out) {
    return prepared(db_, insert_, [&] {
        std::string columns = "data", values = "?1";
        for (unsigned k = 0; k < def_.key_count; ++k) {
            columns += ", k" + std::to_string(k);
            values += ", ?" + std::to_string(k + 2);
        }
        return "INSERT INTO records(" + columns + ") VALUES(" + values + ")";
    }, out);
}

int32_t table_statements::update_statement(unsigned mask, sqlite3_stmt **out) {
    auto found = updates_.find(mask);
    if (found == updates_.end()) found = updates_.emplace(mask, statement()).first;
    int32_t status = prepared(db_, found->second, [&] {
        std::string sql = "UPDATE records SET data = ?1";
        int parameter = 2;
        for (unsigned k = 0; k < def_.key_count; ++k)
            if (mask & (1u << k)) sql += ", k" + std::to_string(k) + " = ?" + std::to_string(parameter++);
        return sql + " WHERE id = ?" + std::to_string(parameter);
    }, out);
    if (status != STATUS_OK) updates_.erase(found);
    return status;
}

int32_t table_statements::table_statement(table_query query, sqlite3_stmt **out) {
    return prepared(db_, by_table_[unsigned(query)], [&] {
        switch (query) {
        case table_query::read_keys: {
            std::string columns;
            for (unsigned k = 0; k < def_.key_count; ++k) columns += (k ? ", k" : "k") + std::to_string(k);
            return "SELECT " + columns + " FROM records WHERE id = ?1";
        }
        case table_query::read_high: return std::string("SELECT high_unique FROM ostrin_table");
        case table_query::write_high: return std::string("UPDATE ostrin_table SET high_unique = ?1");
        case table_query::count: return std::string("SELECT count(*) FROM records");
        case table_query::begin: return std::string("BEGIN IMMEDIATE");
        case table_query::begin_read: return std::string("BEGIN DEFERRED");
        case table_query::data_version: return std::string("PRAGMA data_version");
        case table_query::savepoint: return std::string("SAVEPOINT ostrin_write");
        case table_query::release_savepoint: return std::string("RELEASE ostrin_write");
        case table_query::rollback_to_savepoint: return std::string("ROLLBACK TO ostrin_write");
        case table_query::commit: return std::string("COMMIT");
        case table_query::rollback: return std::string("ROLLBACK");
        }
        return std::string();
    }, out);
}

} // namespace ostrin_engine
