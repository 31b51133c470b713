// The server store's operations on records.
#include "engine/server/server_store.h"

#include "engine/key_codec.h"
#include "engine/server/catalog.h"
#include "engine/unique_numbers.h"

#include <algorithm>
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
    int32_t status = db.run(insert, parameters.list, parameters.count, &inserted);
    return status == STATUS_OK ? inserted_id(inserted, id) : status;
}

// Copies the rows of a read into batch, checking each field's size.
int32_t take_rows(const server_table &table, int key_number, const query_result &rows, row_batch &batch) {
    const size_t n = size_t(rows.rows()), key_length = table.key_lengths[key_number],
                 record_length = table.def.record_length;
    if (n > 0 && PQnfields(rows.get()) != 3) return STATUS_DAMAGED;
    batch.count = 0;
    batch.ids.resize(n);
    batch.keys.resize(n * key_length);
    batch.records.resize(n * record_length);
    for (size_t r = 0; r < n; ++r) {
        int row = int(r);
        if (rows.length(row, 0) != 8 || size_t(rows.length(row, 1)) != record_length ||
            size_t(rows.length(row, 2)) != key_length)
            return STATUS_DAMAGED;
        batch.ids[r] = read_int8(rows.bytes(row, 0));
        std::memcpy(&batch.records[r * record_length], rows.bytes(row, 1), record_length);
        std::memcpy(&batch.keys[r * key_length], rows.bytes(row, 2), key_length);
    }
    batch.count = n;
    return STATUS_OK;
}
// The insert that takes the number one above the high-water mark this
// table last saw, in one statement (one round trip, committed as it
// returns): it raises the mark only from that value, and stores the record
// only when it did. taken is false when another writer moved the mark
// meanwhile (nothing was written), or when the mark is not known or is at
// the top of the range.
int32_t insert_with_expected_number(session &db, server_table &table, uint8_t *numbered, int64_t &id, bool &taken) {
    taken = false;
    uint32_t number = 0;
    if (table.high_unique_seen < 0 || next_unique(table.high_unique_seen, number) != STATUS_OK) return STATUS_OK;
    set_unique_value(table.def, numbered, number);
    return db.retrying([&]() -> int32_t {
        write_parameters parameters(table, numbered, {int64_t(number)});
        query_result inserted;
        int32_t status = db.run(table.insert_expecting_number, parameters.list, parameters.count, &inserted);
        if (status != STATUS_OK || inserted.rows() == 0) return status;
        status = inserted_id(inserted, id);
        if (status == STATUS_OK) {
            taken = true;
            table.high_unique_seen = number;
        }
        return status;
    });
}

// The insert that takes the next number under the catalog row's lock, for
// when the mark is not what this table last saw: the row stays locked
// until the commit, so no other writer takes the same number, and a
// rollback gives none away. Two round trips: BEGIN with the number taken,
// then the insert with the commit.
int32_t insert_taking_number(session &db, server_table &table, uint8_t *numbered, int64_t &id) {
    return db.retrying([&]() -> int32_t {
        query_result taken;
        int32_t step = db.run_text(table.begin_taking_unique.c_str(), &taken);
        if (step == STATUS_OK && taken.rows() == 0) step = STATUS_UNIQUE_EXHAUSTED;
        // A simple query's result is text.
        char *end = nullptr;
        long long number = step == STATUS_OK ? std::strtoll(PQgetvalue(taken.get(), 0, 0), &end, 10) : 0;
        if (step == STATUS_OK && (*end != '\0' || number < 1 || number > INT32_MAX)) step = STATUS_STORAGE_FAULT;
        if (step == STATUS_OK) {
            set_unique_value(table.def, numbered, uint32_t(number));
            write_parameters parameters(table, numbered, {});
            query_result inserted;
            step = db.run_and_commit(table.insert, parameters.list, parameters.count, &inserted);
            if (step == STATUS_OK) step = inserted_id(inserted, id);
            if (step == STATUS_OK) table.high_unique_seen = number;
        }
        if (step != STATUS_OK) db.roll_back();
        return step;
    });
}
} // namespace

int32_t server_open(session &db, const std::string &name, server_table &table) {
    return db.call([&] { return open_server_table(db, name, table); });
}

int32_t server_create(session &db, const std::string &name, const ostrin_table_def &def) {
    return db.call([&] { return create_server_table(db, name, def); });
}

int32_t server_list(session &db, const std::string &prefix, std::vector<std::string> &names) {
    return db.call([&] { return list_server_tables(db, prefix, names); });
}

int32_t server_read(session &db, server_table &table, read_from from, int key_number, const uint8_t *encoded_key,
                    int64_t after_id, unsigned limit, row_batch &batch) {
    batch.count = 0;
    if (key_number < 0 || key_number >= table.def.key_count || limit == 0) return STATUS_BAD_ARGUMENT;
    key_reads &reads = table.reads[key_number];
    parameter key{encoded_key, int(table.key_lengths[key_number])};
    int8_value id(after_id), most(limit);
    return db.call([&] {
        return db.retrying([&] {
            query_result rows;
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
            return status == STATUS_OK ? take_rows(table, key_number, rows, batch) : status;
        });
    });
}

int32_t server_insert(session &db, server_table &table, uint8_t *record, int64_t &id) {
    return db.call([&]() -> int32_t {
        const bool assigns = table.def.keys[0].assigns_unique != 0;
        if (!assigns)
            return db.retrying([&] { return run_insert(db, table.insert, write_parameters(table, record, {}), id); });
        const int64_t brought = unique_value(table.def, record);
        if (brought != 0) {
            int32_t status = db.retrying([&] {
                return run_insert(db, table.insert_raising, write_parameters(table, record, {mark_for(brought)}),
                                  id);
            });
            if (status == STATUS_OK) table.high_unique_seen = std::max(table.high_unique_seen, mark_for(brought));
            return status;
        }
        uint8_t numbered[OSTRIN_MAX_RECORD];
        std::memcpy(numbered, record, table.def.record_length);
        bool taken = false;
        int32_t status = insert_with_expected_number(db, table, numbered, id, taken);
        if (status == STATUS_OK && !taken) status = insert_taking_number(db, table, numbered, id);
        if (status == STATUS_OK) std::memcpy(record, numbered, table.def.record_length);
        return status;
    });
}

int32_t server_update(session &db, server_table &table, int64_t id, const uint8_t *record) {
    return db.call([&] {
        return db.retrying([&]() -> int32_t {
            const bool assigns = table.def.keys[0].assigns_unique != 0;
            const int64_t mark = assigns ? mark_for(unique_value(table.def, record)) : 0;
            write_parameters parameters = assigns ? write_parameters(table, record, {id, mark})
                                                  : write_parameters(table, record, {id});
            query_result updated;
            int32_t status = db.run(assigns ? table.update_raising : table.update, parameters.list, parameters.count,
                                    &updated);
            if (status != STATUS_OK) return status;
            if (std::strcmp(PQcmdTuples(updated.get()), "1") != 0) return STATUS_NO_CURRENT_RECORD;
            table.high_unique_seen = std::max(table.high_unique_seen, mark);
            return STATUS_OK;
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

} // namespace ostrin_engine::server
