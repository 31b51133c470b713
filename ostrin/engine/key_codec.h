// Key values in their two forms: as callers hold them (the key's segments
// back to back, each as it stands in the record, integers little-endian) and
// as the table file stores them (encoded so that plain byte comparison gives
// key order).
#pragma once

#include "ostrin.h"

#include <cstddef>
#include <cstdint>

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

// True when encoded is the encoding of the key's value in record, as
// encode_key_value of extract_key_value would give it; compared segment by
// segment, without building either form.
bool record_has_key_value(const ostrin_key &key, const uint8_t *record, const uint8_t *encoded);

// Encodes the values of all of def's keys in record into keys, key after
// key, each its key's length.
void encode_record_keys(const ostrin_table_def &def, const uint8_t *record, uint8_t *keys);

// Turns an encoded key value back into caller form (the inverse of
// encode_key_value).
void decode_key_value(const ostrin_key &key, const uint8_t *encoded, uint8_t *raw);

} // namespace ostrin_engine
