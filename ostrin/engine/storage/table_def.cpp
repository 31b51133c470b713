// Soundness of table definitions, and segment type names.
#include "engine/storage/table_def.h"

#include "engine/keys/key_codec.h"

#include <cstring>

namespace ostrin_engine {

// Judges a definition from the outside in: the record, each key, then each segment, returning at
// the first rule broken. Later steps lean on earlier ones, since the counts are checked before
// they bound the loops over keys and segments. The two functions below translate segment types to
// stored names and back, sharing no state with the check.
int32_t check_table_def(const ostrin_table_def &def) {
    if (def.record_length < 1 || def.record_length > OSTRIN_MAX_RECORD) return STATUS_BAD_ARGUMENT;
    if (def.key_count < 1 || def.key_count > OSTRIN_MAX_KEYS) return STATUS_BAD_ARGUMENT;
    for (unsigned k = 0; k < def.key_count; ++k) {
        const ostrin_key &key = def.keys[k];
        if (key.segment_count < 1 || key.segment_count > OSTRIN_MAX_SEGMENTS) return STATUS_BAD_ARGUMENT;
        if (key.duplicates > 1 || key.assigns_unique > 1) return STATUS_BAD_ARGUMENT;
        for (unsigned s = 0; s < key.segment_count; ++s) {
            const ostrin_segment &segment = key.segments[s];
            // The end of the segment may equal the record length: offset 10 with length 4 fits a
            // record of 14 bytes, not one of 13.
            if (segment.length < 1 || unsigned(segment.offset) + segment.length > def.record_length)
                return STATUS_BAD_ARGUMENT;
            switch (segment.type) {
            case OSTRIN_SEGMENT_BYTES: break;
            case OSTRIN_SEGMENT_SIGNED:
            case OSTRIN_SEGMENT_UNSIGNED:
                if (segment.length != 2 && segment.length != 4) return STATUS_BAD_ARGUMENT;
                break;
            default: return STATUS_BAD_ARGUMENT;
            }
        }
        if (key_value_length(key) > OSTRIN_MAX_KEY_LENGTH) return STATUS_BAD_ARGUMENT;
        if (key.assigns_unique) {
            const ostrin_segment &segment = key.segments[0];
            // The length of 4 matters because unique_value and set_unique_value copy exactly four
            // bytes at the segment's offset.
            if (k != 0 || key.segment_count != 1 || key.duplicates || segment.length != 4 ||
                segment.type == OSTRIN_SEGMENT_BYTES)
                return STATUS_BAD_ARGUMENT;
        }
    }
    return STATUS_OK;
}

const char *segment_type_name(uint8_t type) {
    switch (type) {
    case OSTRIN_SEGMENT_SIGNED: return "signed";
    case OSTRIN_SEGMENT_UNSIGNED: return "unsigned";
    // An unknown type also becomes "bytes", so the name reads back as OSTRIN_SEGMENT_BYTES;
    // check_table_def refuses such types.
    default: return "bytes";
    }
}

int segment_type_from_name(const char *name) {
    if (!name) return -1;
    if (std::strcmp(name, "signed") == 0) return OSTRIN_SEGMENT_SIGNED;
    if (std::strcmp(name, "unsigned") == 0) return OSTRIN_SEGMENT_UNSIGNED;
    if (std::strcmp(name, "bytes") == 0) return OSTRIN_SEGMENT_BYTES;
    return -1;
}

} // namespace ostrin_engine
