// A table through the engine's calls.
#include "host/engine_table.h"

#include <algorithm>
#include <cstring>

namespace kestrava_cli {

int32_t engine_table::open(const std::string &path, table_place place, bool read_only) {
    close();
    const int32_t mode = read_only ? OSTRIN_OPEN_READ_ONLY : OSTRIN_OPEN_NORMAL;
    const int32_t status = place == table_place::local_file
                               ? ostrin_open_table_file(key_lengths_, path.c_str(), mode, block_)
                               : ostrin_engine_open(key_lengths_, path.c_str(), mode, block_);
    if (status != STATUS_OK) return status;
    open_ = true;
    path_ = path;
    const int32_t described = ostrin_describe_table(block_, &def_);
    if (described != STATUS_OK) {
        close();
        return described;
    }
    key_.assign(OSTRIN_MAX_KEY_LENGTH, 0);
    return STATUS_OK;
}

void engine_table::close() {
    if (!open_) return;
    uint16_t length = 0;
    ostrin_engine_call(OP_CLOSE, block_, nullptr, &length, nullptr, 0, 0);
    open_ = false;
}

int32_t engine_table::count(uint32_t &records) { return ostrin_count_records(block_, &records); }

int32_t engine_table::get(int32_t operation, std::vector<uint8_t> &record) {
    record.assign(def_.record_length, 0);
    uint16_t length = def_.record_length;
    return ostrin_engine_call(operation, block_, record.data(), &length, key_.data(), 0, key_lengths_[0]);
}

int32_t engine_table::first(std::vector<uint8_t> &record) { return get(OP_GET_FIRST, record); }
int32_t engine_table::next(std::vector<uint8_t> &record) { return get(OP_GET_NEXT, record); }

int32_t engine_table::equal(const std::vector<uint8_t> &probe, std::vector<uint8_t> &record) {
    const std::vector<uint8_t> key = key_of(probe);
    std::copy(key.begin(), key.end(), key_.begin());
    return get(OP_GET_EQUAL, record);
}

int32_t engine_table::insert(const std::vector<uint8_t> &record) {
    std::vector<uint8_t> copy = record;
    uint16_t length = def_.record_length;
    return ostrin_engine_call(OP_INSERT, block_, copy.data(), &length, key_.data(), 0, key_lengths_[0]);
}

int32_t engine_table::update(const std::vector<uint8_t> &record) {
    std::vector<uint8_t> copy = record;
    uint16_t length = def_.record_length;
    return ostrin_engine_call(OP_UPDATE, block_, copy.data(), &length, key_.data(), 0, key_lengths_[0]);
}

std::vector<uint8_t> engine_table::key_of(const std::vector<uint8_t> &record) const {
    std::vector<uint8_t> key;
    const ostrin_key &k = def_.keys[0];
    for (unsigned s = 0; s < k.segment_count; ++s) {
        const ostrin_segment &segment = k.segments[s];
        if (size_t(segment.offset) + segment.length > record.size()) break;
        key.insert(key.end(), record.begin() + segment.offset, record.begin() + segment.offset + segment.length);
    }
    return key;
}

std::string engine_status_text(int32_t status) {
    return "engine status " + std::to_string(status) + " (" + ostrin_status_text(status) + ")";
}

} // namespace kestrava_cli
