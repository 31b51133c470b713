// The stored definition of a table file and the check of its schema.
#include "engine/file_store/definition.h"

#include "engine/file_store/connection.h"
#include "engine/file_store/schema.h"
#include "engine/file_store/statement.h"
#include "engine/storage/table_def.h"

#include <cstring>
#include <vector>

namespace ostrin_engine {

namespace {
// Runs sql (constant) and hands each row to on_row, which returns a status;
// stops at the first non-zero one.
template <typename RowFunction> int32_t for_each_row(sqlite3 *db, const char *sql, RowFunction on_row) {
    // Preparing fails with SQLITE_ERROR when the file lacks the table that sql names, and
    // status_from_sqlite turns that into STATUS_NOT_A_TABLE.
    statement query;
    int rc = query.prepare_once(db, sql);
    if (rc != SQLITE_OK) return status_from_sqlite(rc);
    int32_t status = STATUS_OK;
    while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
        status = on_row(query.get());
        if (status != STATUS_OK) break;
    }
    // The loop also ends when a step fails, and only SQLITE_DONE means that the rows ran out.
    // Without this test a read cut short by a busy or damaged file would pass for a shorter table.
    // A status from on_row is kept as it is, since rc is still SQLITE_ROW then.
    if (status == STATUS_OK && rc != SQLITE_DONE) status = status_from_sqlite(rc);
    return status;
}

// An integer column that must be an integer within [low, high].
bool integer_in(sqlite3_stmt *row, int column, sqlite3_int64 low, sqlite3_int64 high, sqlite3_int64 &value) {
    // The stored type is tested first because sqlite3_column_int64 converts: NULL would read as 0
    // and the text '3' as 3.
    if (sqlite3_column_type(row, column) != SQLITE_INTEGER) return false;
    value = sqlite3_column_int64(row, column);
    return value >= low && value <= high;
}

} // namespace

// Works in four passes (table row, keys, segments, schema), each relying on the counts that the
// pass before it checked. On failure def may be left partly filled, so it counts only with
// STATUS_OK.
int32_t load_definition(sqlite3 *db, ostrin_table_def &def) {
    std::memset(&def, 0, sizeof def);
    int rows = 0;
    int32_t status = for_each_row(db, "SELECT format, record_length, key_count, high_unique FROM ostrin_table",
                                  [&](sqlite3_stmt *row) {
                                      sqlite3_int64 format, length, count, high;
                                      // Equal bounds demand one exact value, here the format. A
                                      // second row is refused as it arrives; an empty table is
                                      // caught after the loop by rows != 1.
                                      if (++rows > 1 || !integer_in(row, 0, TABLE_FORMAT, TABLE_FORMAT, format) ||
                                          !integer_in(row, 1, 1, OSTRIN_MAX_RECORD, length) ||
                                          !integer_in(row, 2, 1, OSTRIN_MAX_KEYS, count) ||
                                          !integer_in(row, 3, INT32_MIN, INT32_MAX, high))
                                          return STATUS_NOT_A_TABLE;
                                      def.record_length = uint16_t(length);
                                      def.key_count = uint8_t(count);
                                      return STATUS_OK;
                                  });
    if (status == STATUS_OK && rows != 1) status = STATUS_NOT_A_TABLE;
    if (status != STATUS_OK) return status;

    unsigned next_key = 0;
    status = for_each_row(
        db, "SELECT key_number, duplicates, assigns_unique, segment_count FROM ostrin_keys ORDER BY key_number",
        [&](sqlite3_stmt *row) {
            sqlite3_int64 number, duplicates, assigns, segments;
            // Key numbers must run 0, 1, 2 without gap or repeat: after key 0 only 1 is accepted,
            // so rows 0 and 2 fail at the second. The test against key_count comes before def.keys
            // is indexed.
            if (!integer_in(row, 0, next_key, next_key, number) || next_key >= def.key_count ||
                !integer_in(row, 1, 0, 1, duplicates) || !integer_in(row, 2, 0, 1, assigns) ||
                !integer_in(row, 3, 1, OSTRIN_MAX_SEGMENTS, segments))
                return STATUS_NOT_A_TABLE;
            ostrin_key &key = def.keys[next_key++];
            key.duplicates = uint8_t(duplicates);
            key.assigns_unique = uint8_t(assigns);
            key.segment_count = uint8_t(segments);
            return STATUS_OK;
        });
    if (status == STATUS_OK && next_key != def.key_count) status = STATUS_NOT_A_TABLE;
    if (status != STATUS_OK) return status;

    unsigned key_number = 0, position = 0, segment_rows = 0;
    status = for_each_row(
        db, "SELECT key_number, position, offset, length, type FROM ostrin_segments ORDER BY key_number, position",
        [&](sqlite3_stmt *row) {
            sqlite3_int64 number, at, offset, length;
            // One step to the next key is enough because every segment_count is at least 1. With
            // counts 2 and 1 the rows must be (0,0), (0,1), (1,0): at the third, position is 2, so
            // key 1 starts at position 0.
            if (key_number < def.key_count && position == def.keys[key_number].segment_count) {
                ++key_number;
                position = 0;
            }
            if (key_number >= def.key_count || !integer_in(row, 0, key_number, key_number, number) ||
                !integer_in(row, 1, position, position, at) || !integer_in(row, 2, 0, OSTRIN_MAX_RECORD, offset) ||
                !integer_in(row, 3, 1, OSTRIN_MAX_RECORD, length) || sqlite3_column_type(row, 4) != SQLITE_TEXT)
                return STATUS_NOT_A_TABLE;
            int type = segment_type_from_name(reinterpret_cast<const char *>(sqlite3_column_text(row, 4)));
            if (type < 0) return STATUS_NOT_A_TABLE;
            ostrin_segment &segment = def.keys[key_number].segments[position++];
            segment.offset = uint16_t(offset);
            segment.length = uint16_t(length);
            segment.type = uint8_t(type);
            ++segment_rows;
            return STATUS_OK;
        });
    if (status != STATUS_OK) return status;
    // Rows that stop early pass the checks above one by one, so the total is compared too: counts
    // 2 and 1 expect 3 rows, and a file with only key 0's segments gives 2.
    unsigned expected_rows = 0;
    for (unsigned k = 0; k < def.key_count; ++k) expected_rows += def.keys[k].segment_count;
    if (segment_rows != expected_rows || check_table_def(def) != STATUS_OK) return STATUS_NOT_A_TABLE;

    // The schema is built only from a definition that check_table_def accepted. The walk below
    // pairs objects by index, so table_schema must list them in the order of ORDER BY name.
    std::vector<schema_object> expected = table_schema(def);
    size_t index = 0;
    status = for_each_row(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name", [&](sqlite3_stmt *row) {
        if (index >= expected.size()) return STATUS_NOT_A_TABLE;
        const schema_object &object = expected[index++];
        const char *type = reinterpret_cast<const char *>(sqlite3_column_text(row, 0));
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(row, 1));
        const char *sql = reinterpret_cast<const char *>(sqlite3_column_text(row, 2));
        // The SQL text must match to the character, so the wording table_schema gives is part of
        // the file format. An index SQLite makes by itself has a null sql and is refused here.
        if (!type || !name || !sql || object.type != type || object.name != name || object.sql != sql)
            return STATUS_NOT_A_TABLE;
        return STATUS_OK;
    });
    // Extra objects are refused inside the walk; this catches missing ones at the end of the list.
    if (status == STATUS_OK && index != expected.size()) status = STATUS_NOT_A_TABLE;
    return status;
}

} // namespace ostrin_engine
