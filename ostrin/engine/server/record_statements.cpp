// The SQL of a table's record statements, built once when it is opened from
// its catalog id and definition: column and index names come from key
// numbers, every value is a parameter.
#include "engine/server/server_table.h"

namespace ostrin_engine::server {

namespace {
// "$n::type" for parameter n.
std::string placeholder(int n, const char *type) { return "$" + std::to_string(n) + "::" + type; }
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
    const std::string expected = placeholder(last, "bigint");
    const std::string insert_expecting = "WITH taken AS (UPDATE ostrin_catalog SET high_unique = " + expected +
                                         catalog_row + " AND high_unique = " + expected +
                                         " - 1 RETURNING high_unique) INSERT INTO " + records + " (" + columns +
                                         ") SELECT " + values + " FROM taken RETURNING id";
    table.insert = {prefix + "insert", insert, keys + 1};
    table.insert_expecting_number = {prefix + "insert_expecting_number", insert_expecting, keys + 2};
    table.insert_raising = {prefix + "insert_raising", raised_to(last) + insert, keys + 2};
    table.update = {prefix + "update", update, keys + 2};
    table.update_raising = {prefix + "update_raising", raised_to(last + 1) + update, keys + 3};
    table.begin_taking_unique = "BEGIN; UPDATE ostrin_catalog SET high_unique = GREATEST(high_unique, 0) + 1" +
                                catalog_row + " AND high_unique < 2147483647 RETURNING high_unique";
    table.count = {prefix + "count", "SELECT count(*) FROM " + records, 0};
}

} // namespace ostrin_engine::server
