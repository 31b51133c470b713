// The engine's exported functions: the two the library imports, the same
// two under the stand-in's own names, and the stand-in's table creation,
// listing and inspection. Each runs in the C boundary's frame, so no
// exception leaves them.
#include "engine/boundary/c_boundary.h"
#include "engine/frame/engine.h"
#include "engine/frame/open_files.h"
#include "engine/frame/open_table.h"
#include "engine/frame/table_check.h"
#include "engine/frame/write_batch.h"
#include "engine/storage/storage.h"
#include "engine/storage/table_def.h"

#include <string>
#include <vector>

using namespace ostrin_engine;

extern "C" int32_t OSTRIN_CALL ostrin_engine_open(int32_t *key_length_table, const char *path, int32_t mode,
                                                  void *position_block) {
    return at_c_boundary([&] { return open_table_file(key_length_table, path, mode, position_block); });
}

extern "C" int32_t OSTRIN_CALL ostrin_open_table_file(int32_t *key_length_table, const char *path, int32_t mode,
                                                     void *position_block) {
    return at_c_boundary([&] { return open_table_file(local_store(), key_length_table, path, mode, position_block); });
}

extern "C" int32_t OSTRIN_CALL ostrin_engine_call(int32_t operation, void *position_block, void *data,
                                                  uint16_t *data_length, void *key_buffer, int32_t key_number,
                                                  int32_t key_length) {
    return at_c_boundary([&] {
        return call_table(operation, position_block, data, data_length, key_buffer, key_number, key_length);
    });
}

extern "C" int32_t OSTRIN_CALL engine_open(int32_t *key_length_table, const char *path, int32_t mode,
                                           void *position_block) {
    return ostrin_engine_open(key_length_table, path, mode, position_block);
}

extern "C" int32_t OSTRIN_CALL engine_call(int32_t operation, void *position_block, void *data,
                                           uint16_t *data_length, void *key_buffer, int32_t key_number,
                                           int32_t key_length) {
    return ostrin_engine_call(operation, position_block, data, data_length, key_buffer, key_number, key_length);
}

extern "C" int32_t OSTRIN_CALL ostrin_describe_table(void *position_block, ostrin_table_def *def) {
    if (!position_block || !def) return STATUS_BAD_ARGUMENT;
    return at_c_boundary([&] {
        found_table table;
        int32_t status = find_open_table(position_block, table);
        if (status != STATUS_OK) return status;
        *def = table->def;
        return int32_t(STATUS_OK);
    });
}

extern "C" int32_t OSTRIN_CALL ostrin_count_records(void *position_block, uint32_t *count) {
    if (!position_block || !count) return STATUS_BAD_ARGUMENT;
    return at_c_boundary([&] {
        found_table table;
        int32_t status = find_open_table(position_block, table);
        if (status != STATUS_OK) return status;
        status = end_stranded_write(*table);
        if (status != STATUS_OK) return status;
        return table->stored->count_records(*count);
    });
}

extern "C" int32_t OSTRIN_CALL ostrin_check_table_keys(void *position_block, ostrin_record_visitor visit,
                                                       void *context) {
    if (!position_block || !visit) return STATUS_BAD_ARGUMENT;
    return at_c_boundary([&] {
        std::vector<disagreeing_record> found;
        uint16_t record_length = 0;
        int32_t status;
        {
            found_table table;
            status = find_open_table(position_block, table);
            if (status != STATUS_OK) return status;
            status = end_stranded_write(*table);
            if (status != STATUS_OK) return status;
            record_length = table->def.record_length;
            status = find_disagreeing_records(*table, found);
        } // the table's lock is left before the visits
        for (const disagreeing_record &r : found) visit(r.id, r.key_number, &r.record[0], record_length, context);
        return status;
    });
}

namespace {
// Creates a table of def at path in store.
int32_t create_in(table_store &store, const char *path, const ostrin_table_def *def) {
    if (!path || !*path || !def || check_table_def(*def) != STATUS_OK) return STATUS_BAD_ARGUMENT;
    return at_c_boundary([&] { return store.create(path, *def); });
}
} // namespace

extern "C" int32_t OSTRIN_CALL ostrin_create_table(const char *path, const ostrin_table_def *def) {
    return create_in(chosen_store(), path, def);
}

extern "C" int32_t OSTRIN_CALL ostrin_create_table_file(const char *path, const ostrin_table_def *def) {
    return create_in(local_store(), path, def);
}

extern "C" int32_t OSTRIN_CALL ostrin_list_tables(const char *directory, ostrin_name_visitor visit, void *context) {
    if (!directory || !visit) return STATUS_BAD_ARGUMENT;
    return at_c_boundary([&] {
        std::vector<std::string> names;
        int32_t status = chosen_store().list(directory, names);
        if (status != STATUS_OK) return status;
        for (const std::string &name : names) visit(name.c_str(), context);
        return int32_t(STATUS_OK);
    });
}

extern "C" void OSTRIN_CALL ostrin_refresh_reads(void) {
    advance_write_epoch();
    local_store().forget_snapshots();
    if (&chosen_store() != &local_store()) chosen_store().forget_snapshots();
}

extern "C" int32_t OSTRIN_CALL ostrin_batch_begin(void) {
    return at_c_boundary([] { return begin_write_batch(); });
}

extern "C" int32_t OSTRIN_CALL ostrin_batch_commit(void) {
    return at_c_boundary([] { return commit_write_batch(); });
}

extern "C" int32_t OSTRIN_CALL ostrin_batch_abandon(void) {
    return at_c_boundary([] { return abandon_write_batch(); });
}
