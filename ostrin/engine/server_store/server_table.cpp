// The reads and writes of a table's records on a server.
#include "engine/server_store/server_table.h"

#include "engine/keys/key_codec.h"
#include "engine/storage/unique_numbers.h"

#include <cstdlib>
#include <cstring>

namespace ostrin_engine::server {

namespace {
// The parameters of a write: the record, its encoded key values, then the
// integers in extra (an id, a number to raise the high-water mark to).
struct write_parameters {
    uint8_t keys[OSTRIN_MAX_KEYS * OSTRIN_MAX_KEY_LENGTH];
    std::vector<int8_value> integers;
    parameter list[OSTRIN_MAX_KEYS + 3];
    int count = 0;

    write_parameters(const server_table &table, const uint8_t *record, std::initializer_list<int64_t> extra) {
        list[count++] = {record, table.def.record_length};
        encode_record_keys(table.def, record, keys);
        const uint8_t *key = keys;
        for (unsigned k = 0; k < table.def.key_count; ++k) {
            list[count++] = {key, int(table.key_lengths[k])};
            key += table.key_lengths[k];
        }
        integers.reserve(extra.size()); // list points into it: never reallocated
        for (int64_t value : extra) {
            integers.emplace_back(value);
            list[count++] = integers.back().as_parameter();
        }
    }
    write_parameters(const write_parameters &) = delete; // list points into it
};

// The new record's id from an insert's result.
int32_t inserted_id(const query_result &inserted, int64_t &id) {
    if (inserted.rows() != 1 || inserted.length(0, 0) != 8) return STATUS_STORAGE_FAULT;
    id = read_int8(inserted.bytes(0, 0));
    return STATUS_OK;
}

// Runs an insert statement and reads the new record's id.
int32_t run_insert(session &db, statement &insert, const write_parameters &parameters, int64_t &id) {
    query_result inserted;
    int32_t status = db.write_statement(insert, parameters.list, parameters.count, &inserted);
    return status == STATUS_OK ? inserted_id(inserted, id) : status;
}

// The insert that takes its number on the server, in one statement (one
// round trip, committed as it returns outside a batch): the catalog row
// stays locked from
// the number's taking to the commit, so no other writer takes the same
// number, and a refused insert gives none away. Writes the number taken
// into numbered.
int32_t insert_numbered(session &db, server_table &table, uint8_t *numbered, int64_t &id) {
    return db.retrying([&]() -> int32_t {
        write_parameters parameters(table, numbered, {});
        query_result inserted;
        // The record, then the values of keys 1 on: key 0's is made there.
        parameters.list[1] = parameters.list[0];
        int32_t status =
            db.write_statement(table.writes.insert_numbered, parameters.list + 1, parameters.count - 1, &inserted);
        if (status != STATUS_OK) return status;
        if (inserted.rows() == 0) return STATUS_UNIQUE_EXHAUSTED;
        if (inserted.rows() != 1 || inserted.length(0, 1) != 4) return STATUS_STORAGE_FAULT;
        uint8_t raw[4];
        decode_key_value(table.def.keys[0], inserted.bytes(0, 1), raw);
        std::memcpy(numbered + table.def.keys[0].segments[0].offset, raw, 4);
        return inserted_id(inserted, id);
    });
}

// The insert that takes the next number under the catalog row's lock, for
// a table where another key holds bytes of key 0 (their values depend on
// the number): the row stays locked until the commit, so no other writer
// takes the same number, and a rollback gives none away. Two round trips:
// BEGIN (in a batch, a savepoint) with the number taken, then the insert
// with the commit (the savepoint's release).
int32_t insert_taking_number(session &db, server_table &table, uint8_t *numbered, int64_t &id) {
    return db.retrying([&]() -> int32_t {
        query_result taken;
        int32_t step = db.begin_write(table.writes.take_unique, &taken);
        if (step == STATUS_OK && taken.rows() == 0) step = STATUS_UNIQUE_EXHAUSTED;
        // A simple query's result is text.
        char *end = nullptr;
        long long number = step == STATUS_OK ? std::strtoll(PQgetvalue(taken.get(), 0, 0), &end, 10) : 0;
        if (step == STATUS_OK && (*end != '\0' || number < 1 || number > INT32_MAX)) step = STATUS_STORAGE_FAULT;
        if (step == STATUS_OK) {
            set_unique_value(table.def, numbered, uint32_t(number));
            write_parameters parameters(table, numbered, {});
            query_result inserted;
            step = db.finish_write(table.writes.insert, parameters.list, parameters.count, &inserted);
            if (step == STATUS_OK) step = inserted_id(inserted, id);
        }
        if (step != STATUS_OK) db.undo_write();
        return step;
    });
}
} // namespace

// Takes the rows of a read in set.rows_ into the set, checking each
// field's size; none are taken when one is wrong.
int32_t take_rows(const server_table &table, int key_number, row_set &set) {
    const query_result &rows = set.rows_;
    const int n = rows.rows(), key_length = int(table.key_lengths[key_number]),
              record_length = int(table.def.record_length);
    set.count_ = 0;
    if (n > 0 && PQnfields(rows.get()) != 3) return STATUS_DAMAGED;
    for (int row = 0; row < n; ++row)
        if (rows.length(row, 0) != 8 || rows.length(row, 1) != record_length || rows.length(row, 2) != key_length)
            return STATUS_DAMAGED;
    set.count_ = size_t(n);
    return STATUS_OK;
}

int32_t server_read(session &db, server_table &table, read_from from, int key_number, const uint8_t *encoded_key,
                    int64_t after_id, unsigned limit, row_set &set) {
    set.clear();
    if (key_number < 0 || key_number >= table.def.key_count || limit == 0) return STATUS_BAD_ARGUMENT;
    key_reads &reads = table.reads[key_number];
    parameter key{encoded_key, int(table.key_lengths[key_number])};
    int8_value id(after_id), most(limit);
    return db.call([&] {
        return db.retrying([&] {
            query_result &rows = set.rows_;
            int32_t status;
            switch (from) {
            case read_from::equal: status = db.run(reads.equal, &key, 1, &rows); break;
            case read_from::at_least: {
                parameter p[] = {key, most.as_parameter()};
                status = db.run(reads.at_least, p, 2, &rows);
                break;
            }
            case read_from::first: {
                parameter p[] = {most.as_parameter()};
                status = db.run(reads.first, p, 1, &rows);
                break;
            }
            default: {
                parameter with_id[] = {key, id.as_parameter(), most.as_parameter()};
                parameter without_id[] = {key, most.as_parameter()};
                status = table.def.keys[key_number].duplicates ? db.run(reads.after, with_id, 3, &rows)
                                                               : db.run(reads.after, without_id, 2, &rows);
            }
            }
            return status == STATUS_OK ? take_rows(table, key_number, set) : status;
        });
    });
}

int32_t server_insert(session &db, server_table &table, uint8_t *record, int64_t &id) {
    return db.call([&]() -> int32_t {
        int32_t status = db.ready_to_write();
        if (status != STATUS_OK) return status;
        const bool assigns = table.def.keys[0].assigns_unique != 0;
        if (!assigns)
            return db.retrying([&] { return run_insert(db, table.writes.insert, write_parameters(table, record, {}), id); });
        const int64_t brought = unique_value(table.def, record);
        if (brought != 0)
            return db.retrying([&] {
                return run_insert(db, table.writes.insert_raising, write_parameters(table, record, {mark_for(brought)}),
                                  id);
            });
        uint8_t numbered[OSTRIN_MAX_RECORD];
        std::memcpy(numbered, record, table.def.record_length);
        status = table.writes.insert_numbered.name.empty() ? insert_taking_number(db, table, numbered, id)
                                                           : insert_numbered(db, table, numbered, id);
        if (status == STATUS_OK) std::memcpy(record, numbered, table.def.record_length);
        return status;
    });
}

int32_t server_update(session &db, server_table &table, int64_t id, const uint8_t *record) {
    return db.call([&]() -> int32_t {
        int32_t ready = db.ready_to_write();
        if (ready != STATUS_OK) return ready;
        return db.retrying([&]() -> int32_t {
            const bool assigns = table.def.keys[0].assigns_unique != 0;
            const int64_t mark = assigns ? mark_for(unique_value(table.def, record)) : 0;
            write_parameters parameters = assigns ? write_parameters(table, record, {id, mark})
                                                  : write_parameters(table, record, {id});
            query_result updated;
            int32_t status = db.write_statement(assigns ? table.writes.update_raising : table.writes.update,
                                                parameters.list, parameters.count, &updated);
            if (status != STATUS_OK) return status;
            return std::strcmp(PQcmdTuples(updated.get()), "1") == 0 ? STATUS_OK : STATUS_NO_CURRENT_RECORD;
        });
    });
}

int32_t server_count(session &db, server_table &table, uint32_t &count) {
    return db.call([&] {
        query_result counted;
        int32_t status = db.run(table.count, nullptr, 0, &counted);
        if (status != STATUS_OK) return status;
        if (counted.rows() != 1 || counted.length(0, 0) != 8) return STATUS_STORAGE_FAULT;
        count = uint32_t(read_int8(counted.bytes(0, 0)));
        return STATUS_OK;
    });
}

int32_t server_table::begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                                 unsigned limit) {
    read_from from = query == row_query::equal      ? read_from::equal
                     : query == row_query::at_least ? read_from::at_least
                     : query == row_query::first    ? read_from::first
                                                    : read_from::after;
    next_ = 0;
    return server_read(*db, *this, from, key_number, value, after_id, limit, rows_);
}

int32_t server_table::next_row(stored_row &row) {
    if (next_ >= rows_.count()) return STATUS_END_OF_TABLE;
    const size_t n = next_++;
    row.id = rows_.id(n);
    row.record = rows_.record(n);
    row.key = rows_.key(n);
    return STATUS_OK;
}

int32_t server_table::insert(uint8_t *record, int64_t &record_id) { return server_insert(*db, *this, record, record_id); }

int32_t server_table::update(int64_t record_id, const uint8_t *record) {
    return server_update(*db, *this, record_id, record);
}

int32_t server_table::count_records(uint32_t &records) { return server_count(*db, *this, records); }

} // namespace ostrin_engine::server
