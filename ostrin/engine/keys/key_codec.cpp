// Encoding of key values for the table file's indexes.
#include "engine/keys/key_codec.h"

#include <cstring>

namespace ostrin_engine {

size_t key_value_length(const ostrin_key &key) {
    size_t length = 0;
    for (unsigned i = 0; i < key.segment_count; ++i) length += key.segments[i].length;
    return length;
}

// Nothing here checks bounds: each segment's offset plus length must lie within the record.
void extract_key_value(const ostrin_key &key, const uint8_t *record, uint8_t *raw) {
    for (unsigned i = 0; i < key.segment_count; ++i) {
        const ostrin_segment &segment = key.segments[i];
        std::memcpy(raw, record + segment.offset, segment.length);
        raw += segment.length;
    }
}

// Reverses the byte order of an integer segment (little-endian to
// big-endian and back). Callers flip the sign bit of signed segments, so
// that negative values sort before positive ones.
static void reverse_integer(const ostrin_segment &segment, const uint8_t *in, uint8_t *out) {
    // in and out must not overlap: reversing in place would overwrite bytes before they are read.
    for (unsigned b = 0; b < segment.length; ++b) out[b] = in[segment.length - 1 - b];
}

void encode_key_value(const ostrin_key &key, const uint8_t *raw, uint8_t *encoded) {
    for (unsigned i = 0; i < key.segment_count; ++i) {
        const ostrin_segment &segment = key.segments[i];
        if (segment.type == OSTRIN_SEGMENT_BYTES) {
            std::memcpy(encoded, raw, segment.length);
        } else {
            reverse_integer(segment, raw, encoded);
            // After the reversal the sign bit is in the first byte. As 2-byte values, -2 (FE FF in
            // the record) becomes 7F FE and 1 (01 00) becomes 80 01, so memcmp puts -2 first.
            if (segment.type == OSTRIN_SEGMENT_SIGNED) encoded[0] ^= 0x80;
        }
        raw += segment.length;
        encoded += segment.length;
    }
}

key_check make_key_check(const ostrin_key &key) {
    key_check check;
    for (unsigned i = 0; i < key.segment_count; ++i) {
        const ostrin_segment &segment = key.segments[i];
        const bool bytes = segment.type == OSTRIN_SEGMENT_BYTES;
        if (bytes && check.count > 0) {
            key_check::step &last = check.steps[check.count - 1];
            // Only the step just before can be extended, since the encoded value follows segment
            // order. Byte segments at offset 4, length 3 and offset 7, length 5 become one step at
            // 4 of length 8; an integer or a gap between them starts a new step.
            if (last.bytes && last.offset + last.length == segment.offset) {
                last.length = uint16_t(last.length + segment.length);
                continue;
            }
        }
        // There is at most one step per segment, so steps has room while segment_count is within
        // OSTRIN_MAX_SEGMENTS.
        key_check::step &step = check.steps[check.count++];
        step.offset = segment.offset;
        step.length = segment.length;
        step.bytes = bytes;
        // The top bit of the integer as a word: 0x8000 for 2 bytes, 0x80000000 for 4.
        step.sign = segment.type == OSTRIN_SEGMENT_SIGNED ? 1u << (8 * segment.length - 1) : 0;
    }
    return check;
}

void encode_record_keys(const ostrin_table_def &def, const uint8_t *record, uint8_t *keys) {
    // Scratch reused for each key, so no single key value may exceed OSTRIN_MAX_KEY_LENGTH.
    uint8_t raw[OSTRIN_MAX_KEY_LENGTH];
    for (unsigned k = 0; k < def.key_count; ++k) {
        extract_key_value(def.keys[k], record, raw);
        encode_key_value(def.keys[k], raw, keys);
        keys += key_value_length(def.keys[k]);
    }
}

void decode_key_value(const ostrin_key &key, const uint8_t *encoded, uint8_t *raw) {
    for (unsigned i = 0; i < key.segment_count; ++i) {
        const ostrin_segment &segment = key.segments[i];
        if (segment.type == OSTRIN_SEGMENT_BYTES) {
            std::memcpy(raw, encoded, segment.length);
        } else {
            reverse_integer(segment, encoded, raw);
            // Back in little-endian order the sign bit is in the last byte: 7F FE reverses to FE
            // 7F, then becomes FE FF, which is -2.
            if (segment.type == OSTRIN_SEGMENT_SIGNED) raw[segment.length - 1] ^= 0x80;
        }
        raw += segment.length;
        encoded += segment.length;
    }
}

} // namespace ostrin_engine
