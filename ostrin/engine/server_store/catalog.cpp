// The catalog: creating tables on the server and opening them.
#include "engine/server_store/catalog.h"

#include "engine/keys/key_codec.h"
#include "engine/storage/table_def.h"

#include <cstring>
#include <vector>

namespace ostrin_engine::server {

namespace {
// The catalog's own tables. IF NOT EXISTS: two clients may make them at
// the same moment (one of them then fails and tries again, see
// make_catalog).
const char *const CATALOG_SCHEMA =
    "CREATE TABLE IF NOT EXISTS ostrin_catalog ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " name text NOT NULL UNIQUE,"
    " format integer NOT NULL,"
    " record_length integer NOT NULL,"
    " key_count integer NOT NULL,"
    " high_unique bigint NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ostrin_catalog_keys ("
    " table_id bigint NOT NULL REFERENCES ostrin_catalog(id),"
    " key_number integer NOT NULL,"
    " duplicates integer NOT NULL,"
    " assigns_unique integer NOT NULL,"
    " segment_count integer NOT NULL,"
    " PRIMARY KEY (table_id, key_number));"
    "CREATE TABLE IF NOT EXISTS ostrin_catalog_segments ("
    " table_id bigint NOT NULL REFERENCES ostrin_catalog(id),"
    " key_number integer NOT NULL,"
    " segment_number integer NOT NULL,"
    " start integer NOT NULL,"
    " length integer NOT NULL,"
    " type text NOT NULL,"
    " PRIMARY KEY (table_id, key_number, segment_number))";

// One row per segment of the table's keys, in key and segment order; a
// table without key rows, or a key without segment rows, still gives a
// row, with nulls, so that the check below sees it.
const char *const OPEN_SQL =
    "SELECT c.id, c.format, c.record_length, c.key_count, c.high_unique,"
    " k.key_number, k.duplicates, k.assigns_unique, k.segment_count,"
    " s.segment_number, s.start, s.length, s.type"
    " FROM ostrin_catalog c"
    " LEFT JOIN ostrin_catalog_keys k ON k.table_id = c.id"
    " LEFT JOIN ostrin_catalog_segments s ON s.table_id = c.id AND s.key_number = k.key_number"
    " WHERE c.name = $1::text ORDER BY k.key_number, s.segment_number";
constexpr int OPEN_COLUMNS = 13;
const Oid OPEN_TYPES[OPEN_COLUMNS] = {INT8_TYPE, INT4_TYPE, INT4_TYPE, INT4_TYPE, INT8_TYPE, INT4_TYPE, INT4_TYPE,
                                      INT4_TYPE, INT4_TYPE, INT4_TYPE, INT4_TYPE, INT4_TYPE, TEXT_TYPE};

// The names under a prefix: compared as text, so that no character of the
// prefix means anything to the comparison.
const char *const LIST_SQL =
    "SELECT name FROM ostrin_catalog WHERE left(name, length($1::text)) = $1::text ORDER BY name";

const char *const CLAIM_SQL =
    "INSERT INTO ostrin_catalog(name, format, record_length, key_count, high_unique)"
    " VALUES ($1::text, $2::integer, $3::integer, $4::integer, 0)"
    " ON CONFLICT (name) DO NOTHING RETURNING id";

// Makes the catalog's tables. A client that made them at the same moment
// makes this one fail on the system catalogs' unique names (23505, 42P07):
// then they exist, and trying again finds them.
int32_t make_catalog(session &db) {
    int32_t status = STATUS_OK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = db.transaction([&] { return db.run_text(CATALOG_SCHEMA); });
        if (status == STATUS_OK || (db.last_sqlstate() != "23505" && db.last_sqlstate() != "42P07")) return status;
    }
    return status;
}

// An integer field of a row of the open query that must lie within [low, high].
bool int_in(const query_result &rows, int row, int column, int64_t low, int64_t high, int64_t &value) {
    if (rows.is_null(row, column)) return false;
    int length = rows.length(row, column);
    if (length == 4)
        value = read_int4(rows.bytes(row, column));
    else if (length == 8)
        value = read_int8(rows.bytes(row, column));
    else
        return false;
    return value >= low && value <= high;
}

// Reads the definition out of the open query's rows; STATUS_NOT_A_TABLE for
// anything that is not exactly a sound definition as create_server_table
// stores it.
int32_t read_definition(const query_result &rows, server_table &table) {
    PGresult *result = rows.get();
    if (PQnfields(result) != OPEN_COLUMNS) return STATUS_NOT_A_TABLE;
    for (int c = 0; c < OPEN_COLUMNS; ++c)
        if (PQftype(result, c) != OPEN_TYPES[c] || PQfformat(result, c) != 1) return STATUS_NOT_A_TABLE;
    ostrin_table_def &def = table.def;
    std::memset(&def, 0, sizeof def);
    int64_t id, format, length, key_count, high;
    if (!int_in(rows, 0, 0, 1, INT64_MAX, id) || !int_in(rows, 0, 1, TABLE_FORMAT, TABLE_FORMAT, format) ||
        !int_in(rows, 0, 2, 1, OSTRIN_MAX_RECORD, length) || !int_in(rows, 0, 3, 1, OSTRIN_MAX_KEYS, key_count) ||
        !int_in(rows, 0, 4, INT32_MIN, INT32_MAX, high))
        return STATUS_NOT_A_TABLE;
    def.record_length = uint16_t(length);
    def.key_count = uint8_t(key_count);
    // Rows come key after key, segment after segment: row r must be
    // segment `position` of key `key`.
    unsigned key = 0, position = 0;
    for (int r = 0; r < rows.rows(); ++r) {
        int64_t k, duplicates, assigns, segments, number, start, segment_length;
        if (key >= def.key_count || !int_in(rows, r, 5, key, key, k) || !int_in(rows, r, 6, 0, 1, duplicates) ||
            !int_in(rows, r, 7, 0, 1, assigns) || !int_in(rows, r, 8, 1, OSTRIN_MAX_SEGMENTS, segments) ||
            !int_in(rows, r, 9, position, position, number) || !int_in(rows, r, 10, 0, OSTRIN_MAX_RECORD, start) ||
            !int_in(rows, r, 11, 1, OSTRIN_MAX_RECORD, segment_length) || rows.is_null(r, 12))
            return STATUS_NOT_A_TABLE;
        std::string type_name(reinterpret_cast<const char *>(rows.bytes(r, 12)), size_t(rows.length(r, 12)));
        int type = segment_type_from_name(type_name.c_str());
        if (type < 0) return STATUS_NOT_A_TABLE;
        ostrin_key &stored = def.keys[key];
        if (position == 0) {
            stored.duplicates = uint8_t(duplicates);
            stored.assigns_unique = uint8_t(assigns);
            stored.segment_count = uint8_t(segments);
        } else if (stored.duplicates != duplicates || stored.assigns_unique != assigns ||
                   stored.segment_count != segments) {
            return STATUS_NOT_A_TABLE;
        }
        stored.segments[position] = {uint16_t(start), uint16_t(segment_length), uint8_t(type)};
        if (++position == stored.segment_count) {
            ++key;
            position = 0;
        }
    }
    if (key != def.key_count || position != 0 || check_table_def(def) != STATUS_OK) return STATUS_NOT_A_TABLE;
    table.id = id;
    for (unsigned k = 0; k < def.key_count; ++k) table.key_lengths[k] = unsigned(key_value_length(def.keys[k]));
    return STATUS_OK;
}

// Checks that the record table has exactly the columns the definition makes:
// id bigint, data bytea and one bytea column per key, in that order.
// STATUS_DAMAGED when it is missing.
int32_t check_record_table(session &db, const server_table &table) {
    std::string probe = "SELECT * FROM " + records_table_name(table.id) + " LIMIT 0";
    query_result columns;
    int32_t status = db.run_text(probe.c_str(), &columns);
    if (status != STATUS_OK) return status;
    PGresult *result = columns.get();
    if (PQnfields(result) != 2 + int(table.def.key_count)) return STATUS_NOT_A_TABLE;
    for (int c = 0; c < PQnfields(result); ++c) {
        std::string expected = c == 0 ? "id" : c == 1 ? "data" : "k" + std::to_string(c - 2);
        if (expected != PQfname(result, c) || PQftype(result, c) != (c == 0 ? INT8_TYPE : BYTEA_TYPE))
            return STATUS_NOT_A_TABLE;
    }
    return STATUS_OK;
}

// The SQL that makes the record table of a new catalog entry and its indexes.
std::string record_table_schema(int64_t id, const ostrin_table_def &def) {
    const std::string records = records_table_name(id);
    std::string sql = "CREATE TABLE " + records + " (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                                                  "data bytea NOT NULL";
    for (unsigned k = 0; k < def.key_count; ++k) sql += ", k" + std::to_string(k) + " bytea NOT NULL";
    sql += ")";
    for (unsigned k = 0; k < def.key_count; ++k) {
        std::string column = "k" + std::to_string(k);
        sql += def.keys[k].duplicates ? "; CREATE INDEX " : "; CREATE UNIQUE INDEX ";
        sql += records + "_" + column + " ON " + records + " (" + column + (def.keys[k].duplicates ? ", id)" : ")");
    }
    return sql;
}

// Writes the key and segment rows of catalog entry id: one statement for
// each kind, with a row of placeholders per key or segment.
int32_t write_definition_rows(session &db, int64_t id, const ostrin_table_def &def) {
    int8_value table_id(id);
    std::vector<int4_value> numbers;
    numbers.reserve(size_t(OSTRIN_MAX_KEYS) * (4 + OSTRIN_MAX_SEGMENTS * 4));
    std::vector<parameter> parameters{table_id.as_parameter()};
    auto bind = [&](int32_t value) {
        numbers.emplace_back(value);
        parameters.push_back(numbers.back().as_parameter());
        return "$" + std::to_string(parameters.size()) + "::integer";
    };
    std::string keys = "INSERT INTO ostrin_catalog_keys VALUES ";
    for (unsigned k = 0; k < def.key_count; ++k) {
        const ostrin_key &key = def.keys[k];
        keys += std::string(k ? ", " : "") + "($1::bigint, " + bind(int32_t(k)) + ", " + bind(key.duplicates) + ", " +
                bind(key.assigns_unique) + ", " + bind(key.segment_count) + ")";
    }
    int32_t status = db.run_unprepared(keys, parameters.data(), int(parameters.size()));
    if (status != STATUS_OK) return status;

    numbers.clear();
    parameters.resize(1);
    std::vector<std::string> type_names;
    type_names.reserve(size_t(OSTRIN_MAX_KEYS) * OSTRIN_MAX_SEGMENTS);
    std::string segments = "INSERT INTO ostrin_catalog_segments VALUES ";
    for (unsigned k = 0; k < def.key_count; ++k) {
        for (unsigned s = 0; s < def.keys[k].segment_count; ++s) {
            const ostrin_segment &segment = def.keys[k].segments[s];
            segments += std::string(k || s ? ", " : "") + "($1::bigint, " + bind(int32_t(k)) + ", " +
                        bind(int32_t(s)) + ", " + bind(segment.offset) + ", " + bind(segment.length) + ", ";
            type_names.emplace_back(segment_type_name(segment.type));
            parameters.push_back({type_names.back().data(), int(type_names.back().size())});
            segments += "$" + std::to_string(parameters.size()) + "::text)";
        }
    }
    return db.run_unprepared(segments, parameters.data(), int(parameters.size()));
}

// One attempt at creating the table: claims the name in the catalog, and
// when that made a new row, writes the definition and the record table, all
// in one transaction. A client that claimed the name first makes this one
// wait for its commit and then find the name taken.
int32_t try_create(session &db, const std::string &name, const ostrin_table_def &def) {
    return db.transaction([&]() -> int32_t {
        int4_value format(TABLE_FORMAT), length(def.record_length), key_count(def.key_count);
        parameter claim_parameters[] = {{name.data(), int(name.size())}, format.as_parameter(),
                                        length.as_parameter(), key_count.as_parameter()};
        query_result claimed;
        int32_t status = db.run_unprepared(CLAIM_SQL, claim_parameters, 4, &claimed);
        if (status != STATUS_OK) return status;
        if (claimed.rows() == 0) return STATUS_FILE_EXISTS;
        if (claimed.length(0, 0) != 8) return STATUS_STORAGE_FAULT;
        int64_t id = read_int8(claimed.bytes(0, 0));
        status = write_definition_rows(db, id, def);
        if (status != STATUS_OK) return status;
        return db.run_text(record_table_schema(id, def).c_str());
    });
}
} // namespace

std::string records_table_name(int64_t id) { return "ostrin_records_" + std::to_string(id); }

int32_t create_server_table(session &db, const std::string &name, const ostrin_table_def &def) {
    if (name.empty() || check_table_def(def) != STATUS_OK) return STATUS_BAD_ARGUMENT;
    int32_t status = try_create(db, name, def);
    // A server without the catalog's tables gets them, once.
    if (status == STATUS_DAMAGED && db.last_sqlstate() == "42P01") {
        status = make_catalog(db);
        if (status == STATUS_OK) status = try_create(db, name, def);
    }
    return status;
}

int32_t open_server_table(session &db, const std::string &name, server_table &table) {
    if (name.empty()) return STATUS_BAD_ARGUMENT;
    statement open{"ostrin_catalog_open", OPEN_SQL, 1};
    parameter name_parameter{name.data(), int(name.size())};
    query_result rows;
    int32_t status = db.run(open, &name_parameter, 1, &rows);
    // No catalog: no table of that name either.
    if (status == STATUS_DAMAGED && db.last_sqlstate() == "42P01") return STATUS_FILE_NOT_FOUND;
    if (status != STATUS_OK) return status;
    if (rows.rows() == 0) return STATUS_FILE_NOT_FOUND;
    table.clear_entry();
    table.name = name;
    status = read_definition(rows, table);
    if (status == STATUS_OK) status = check_record_table(db, table);
    if (status == STATUS_OK) build_record_statements(table);
    return status;
}

int32_t list_server_tables(session &db, const std::string &prefix, std::vector<std::string> &names) {
    statement list{"ostrin_catalog_list", LIST_SQL, 1};
    parameter prefix_parameter{prefix.data(), int(prefix.size())};
    query_result rows;
    int32_t status = db.run(list, &prefix_parameter, 1, &rows);
    if (status == STATUS_DAMAGED && db.last_sqlstate() == "42P01") return STATUS_OK;
    if (status != STATUS_OK) return status;
    for (int r = 0; r < rows.rows(); ++r) {
        std::string name(reinterpret_cast<const char *>(rows.bytes(r, 0)), size_t(rows.length(r, 0)));
        if (name.size() > prefix.size() && name.find('/', prefix.size()) == std::string::npos)
            names.push_back(name.substr(prefix.size()));
    }
    return STATUS_OK;
}

int32_t server_open(session &db, const std::string &name, server_table &table) {
    return db.call([&] { return open_server_table(db, name, table); });
}

int32_t server_create(session &db, const std::string &name, const ostrin_table_def &def) {
    return db.call([&] { return create_server_table(db, name, def); });
}

int32_t server_list(session &db, const std::string &prefix, std::vector<std::string> &names) {
    return db.call([&] { return list_server_tables(db, prefix, names); });
}

} // namespace ostrin_engine::server
