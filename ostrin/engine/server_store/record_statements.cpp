// The SQL of a table's record statements, built once when it is opened from
// its catalog id and definition: column and index names come from key
// numbers, every value is a parameter.
#include "engine/server_store/server_table.h"

namespace ostrin_engine::server {

namespace {
// "$n::type" for parameter n.
std::string placeholder(int n, const char *type) { return "$" + std::to_string(n) + "::" + type; }

// Whether an insert can take its number on the server: key 0 assigns them
// and no other key holds a byte of key 0's segment, so that the other keys'
// values do not depend on the number.
bool numbers_taken_in_sql(const ostrin_table_def &def) {
    if (!def.keys[0].assigns_unique) return false;
    const unsigned start = def.keys[0].segments[0].offset, end = start + 4;
    for (unsigned k = 1; k < def.key_count; ++k)
        for (unsigned s = 0; s < def.keys[k].segment_count; ++s) {
            const ostrin_segment &segment = def.keys[k].segments[s];
            if (segment.offset < end && unsigned(segment.offset) + segment.length > start) return false;
        }
    return true;
}
} // namespace

void build_record_statements(server_table &table) {
    const std::string records = records_table_name(table.id);
    const std::string prefix = "ostrin_" + std::to_string(table.id) + "_";
    const std::string catalog_row = " WHERE id = " + std::to_string(table.id);
    const int keys = table.def.key_count;

    for (int k = 0; k < keys; ++k) {
        const std::string column = "k" + std::to_string(k);
        const bool duplicates = table.def.keys[k].duplicates != 0;
        // A key without duplicates orders by its value alone (its unique
        // index gives that order); one with duplicates by value, then id.
        const std::string order = " ORDER BY " + column + (duplicates ? ", id" : "");
        const std::string select = "SELECT id, data, " + column + " FROM " + records;
        key_reads &reads = table.reads[k];
        const std::string name = prefix + column + "_";
        reads.equal = {name + "equal", select + " WHERE " + column + " = $1::bytea" + order + " LIMIT 1", 1};
        reads.at_least = {name + "at_least", select + " WHERE " + column + " >= $1::bytea" + order + " LIMIT $2::bigint",
                          2};
        reads.first = {name + "first", select + order + " LIMIT $1::bigint", 1};
        reads.after = duplicates ? statement{name + "after",
                                             select + " WHERE (" + column + ", id) > ($1::bytea, $2::bigint)" +
                                                 order + " LIMIT $3::bigint",
                                             3}
                                 : statement{name + "after",
                                             select + " WHERE " + column + " > $1::bytea" + order +
                                                 " LIMIT $2::bigint",
                                             2};
    }

    std::string columns = "data", values = placeholder(1, "bytea"), set = "data = " + placeholder(1, "bytea");
    for (int k = 0; k < keys; ++k) {
        columns += ", k" + std::to_string(k);
        values += ", " + placeholder(k + 2, "bytea");
        set += ", k" + std::to_string(k) + " = " + placeholder(k + 2, "bytea");
    }
    const int last = keys + 2; // the parameter after the data and the keys
    const std::string insert = "INSERT INTO " + records + " (" + columns + ") VALUES (" + values + ") RETURNING id";
    const std::string update = "UPDATE " + records + " SET " + set + " WHERE id = " + placeholder(last, "bigint");
    // Raises the high-water mark to the number in parameter n, being
    // stored, so that no later assignment hands it out: in the same
    // statement as the write, so in its transaction.
    auto raised_to = [&](int n) {
        return "WITH raised AS (UPDATE ostrin_catalog SET high_unique = " + placeholder(n, "bigint") + catalog_row +
               " AND high_unique < " + placeholder(n, "bigint") + ") ";
    };
    table.writes.insert = {prefix + "insert", insert, keys + 1};
    if (numbers_taken_in_sql(table.def)) {
        // The number's bytes in the record (little-endian) and in key 0
        // (big-endian, a signed one with its sign bit flipped, as
        // key_codec.h encodes it), made by the server from the number taken.
        const int offset = table.def.keys[0].segments[0].offset;
        std::string data = "$1::bytea";
        for (int b = 0; b < 4; ++b)
            data = "set_byte(" + data + ", " + std::to_string(offset + b) + ", ((taken.n >> " + std::to_string(8 * b) +
                   ") & 255)::integer)";
        const bool is_signed = table.def.keys[0].segments[0].type == OSTRIN_SEGMENT_SIGNED;
        std::string made = data + ", int4send(taken.n::integer" + (is_signed ? " # (-2147483648)::integer" : "") + ")";
        for (int k = 1; k < keys; ++k) made += ", " + placeholder(k + 1, "bytea");
        table.writes.insert_numbered = {prefix + "insert_numbered",
                                 "WITH taken AS (UPDATE ostrin_catalog SET high_unique = GREATEST(high_unique, 0) + 1" +
                                     catalog_row + " AND high_unique < 2147483647 RETURNING high_unique AS n) INSERT INTO " +
                                     records + " (" + columns + ") SELECT " + made + " FROM taken RETURNING id, k0",
                                 keys};
    }
    table.writes.insert_raising = {prefix + "insert_raising", raised_to(last) + insert, keys + 2};
    table.writes.update = {prefix + "update", update, keys + 2};
    table.writes.update_raising = {prefix + "update_raising", raised_to(last + 1) + update, keys + 3};
    table.writes.take_unique = "UPDATE ostrin_catalog SET high_unique = GREATEST(high_unique, 0) + 1" +
                                catalog_row + " AND high_unique < 2147483647 RETURNING high_unique";
    table.count = {prefix + "count", "SELECT count(*) FROM " + records, 0};
}

} // namespace ostrin_engine::server
