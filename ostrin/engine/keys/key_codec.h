// Key values in their two forms: as callers hold them (the key's segments
// back to back, each as it stands in the record, integers little-endian) and
// as the table file stores them (encoded so that plain byte comparison gives
// key order).
#pragma once

#include "ostrin.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ostrin_engine {

// Bytes of a key value: the sum of its segments' lengths.
size_t key_value_length(const ostrin_key &key);

// Copies the key's segments out of record into raw, back to back, in the
// form callers see in a key buffer. raw holds key_value_length(key) bytes.
void extract_key_value(const ostrin_key &key, const uint8_t *record, uint8_t *raw);

// Encodes a key value given in caller form into encoded (same length):
// integers become big-endian, signed ones with the sign bit flipped, and
// byte segments stay as they are, so memcmp order is key order.
void encode_key_value(const ostrin_key &key, const uint8_t *raw, uint8_t *encoded);

// A little-endian integer of 2 or 4 bytes, and a big-endian one, read as
// one word each whatever the machine's order.
inline uint32_t little_endian_word(const uint8_t *bytes, unsigned length) {
    if (length == 4)
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}
inline uint32_t big_endian_word(const uint8_t *bytes, unsigned length) {
    if (length == 4)
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
    return uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]);
}

// The check of a record against an encoded key value, made ready once for
// each key of an open table: where each segment lies, how long it is, and
// whether it is bytes or an integer with which sign bit. Byte segments that
// lie back to back in the record are one step.
struct key_check {
    struct step {
        uint16_t offset; // in the record
        uint16_t length;
        uint32_t sign;   // an integer's sign bit, flipped by the encoding; 0 for an unsigned one
        bool bytes;      // compared as they stand
    };
    unsigned count = 0;
    step steps[OSTRIN_MAX_SEGMENTS] = {};
};

// The check of key's value (of a sound definition).
key_check make_key_check(const ostrin_key &key);

// True when encoded is the encoding of the key's value in record, as
// encode_key_value of extract_key_value would give it; compared step by
// step, integers word by word, without building either form. Inline: a
// walk checks every record it reads.
inline bool record_has_key_value(const key_check &check, const uint8_t *record, const uint8_t *encoded) {
    for (unsigned i = 0; i < check.count; ++i) {
        const key_check::step &step = check.steps[i];
        const uint8_t *field = record + step.offset;
        if (step.bytes) {
            if (std::memcmp(field, encoded, step.length) != 0) return false;
        } else if ((little_endian_word(field, step.length) ^ step.sign) != big_endian_word(encoded, step.length)) {
            // Integers are 2 or 4 bytes (check_table_def): the field's value
            // is the encoding's, read big-endian, once the sign bit of a
            // signed one is flipped back.
            return false;
        }
        encoded += step.length;
    }
    return true;
}

// Encodes the values of all of def's keys in record into keys, key after
// key, each its key's length.
void encode_record_keys(const ostrin_table_def &def, const uint8_t *record, uint8_t *keys);

// Copies a key value of length bytes (keys are mostly a few bytes long, and
// a walk copies one for every record): short ones in two overlapping moves
// instead of a call. The two may not overlap.
inline void copy_key_bytes(uint8_t *to, const uint8_t *from, size_t length) {
    uint64_t head, tail;
    uint32_t head4, tail4;
    if (length > 16) {
        std::memcpy(to, from, length);
    } else if (length >= 8) {
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
        std::memcpy(&head4, from, 4);
        std::memcpy(&tail4, from + length - 4, 4);
        std::memcpy(to, &head4, 4);
        std::memcpy(to + length - 4, &tail4, 4);
    } else {
        for (size_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

// Turns an encoded key value back into caller form (the inverse of
// encode_key_value).
void decode_key_value(const ostrin_key &key, const uint8_t *encoded, uint8_t *raw);

} // namespace ostrin_engine
