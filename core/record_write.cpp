// Inserting or updating a record by its unique number.
#include "core/record_write.h"

#include <cstring>

#include "core/result.h"

namespace {
// Key 0 of the group and item tables: the unique number, the record's
// first 4 bytes.
constexpr int32_t KEY_UNIQUE = 0;

int32_t unique_of(const unsigned char *record) {
    int32_t unique;
    std::memcpy(&unique, record, sizeof unique);
    return unique;
}
} // namespace

int insert_or_update(unsigned char *record, table_slot &slot,
                     int32_t (*table_call)(int32_t operation, void *key_buffer, int32_t key_number)) {
    if (unique_of(record) != 0) {
        int32_t read = table_call(OP_GET_EQUAL, record, KEY_UNIQUE);
        if (read == STATUS_KEY_NOT_FOUND) std::memset(record, 0, sizeof(int32_t));
        else if (read != STATUS_OK) return RESULT_FAILED;
    }
    std::memcpy(slot.record_buffer, record, slot.record_length);
    int32_t status = unique_of(slot.record_buffer) != 0 ? table_call(OP_UPDATE, slot.record_buffer, KEY_UNIQUE)
                                                        : table_call(OP_INSERT, record, KEY_UNIQUE);
    return status == STATUS_OK ? RESULT_OK : RESULT_FAILED;
}
