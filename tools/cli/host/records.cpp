// Reading, finding, listing and showing groups, items and log entries
// through the library's exports.
#include "host/records.h"

#include "values/fields.h"
#include "values/errors.h"
#include "values/integers.h"

#include <algorithm>
#include <cstring>

namespace kestrava_cli {

size_t schedule_value_count(int32_t type) {
    switch (type) {
    case 3:
    case 4:
    case 5: return 1;
    case KESTRAVA_SCHEDULE_COUNTED: return 3;
    default: return 0;
    }
}

bool schedule_values_are_16_bit(int32_t type) { return type == 3; }

schedule_view parse_schedule(const std::vector<std::string> &arguments) {
    if (arguments.empty()) throw usage_error("--schedule needs a type");
    schedule_view schedule;
    schedule.type = static_cast<int32_t>(parse_integer(arguments[0], INT16_LOW, INT16_HIGH, "the schedule type"));
    size_t wanted = schedule_value_count(schedule.type);
    if (arguments.size() - 1 != wanted)
        throw usage_error("schedule type " + arguments[0] + " takes " + std::to_string(wanted) + " value" +
                          (wanted == 1 ? "" : "s") + ", not " + std::to_string(arguments.size() - 1) +
                          " (types 3, 4, 5 take one, 6 takes three: VALUE COUNT VALUE, others none)");
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (schedule_values_are_16_bit(schedule.type))
            schedule.values.push_back(parse_integer(arguments[i], 0, UINT16_HIGH, "a 16-bit schedule value"));
        else
            schedule.values.push_back(parse_integer(arguments[i], 0, UINT32_HIGH, "a 32-bit schedule value"));
    }
    return schedule;
}

void pack_schedule(const schedule_view &schedule, unsigned char params[KESTRAVA_SCHEDULE_PARAMS_SIZE]) {
    std::memset(params, 0, KESTRAVA_SCHEDULE_PARAMS_SIZE);
    for (size_t i = 0; i < schedule.values.size(); ++i) {
        if (schedule_values_are_16_bit(schedule.type)) {
            uint16_t value = static_cast<uint16_t>(schedule.values[i]);
            std::memcpy(params + 2 * i, &value, sizeof value);
        } else {
            uint32_t value = static_cast<uint32_t>(schedule.values[i]);
            std::memcpy(params + 4 * i, &value, sizeof value);
        }
    }
}

group_view read_group(session &s) {
    const kestrava_api &api = s.api();
    group_view group;
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH];
    api.group_get_unique(s.handle(), &group.unique);
    api.group_get_code(s.handle(), code);
    api.group_get_desc(s.handle(), desc);
    group.code = trim_field(code, sizeof code);
    group.desc = trim_field(desc, sizeof desc);
    return group;
}

item_view read_item(session &s) {
    const kestrava_api &api = s.api();
    kestrava_handle *handle = s.handle();
    item_view item;
    int32_t disabled = 0;
    char desc[KESTRAVA_DESC_WIDTH];
    void *params = nullptr;
    api.item_get_id(handle, &item.id);
    api.item_get_disabled(handle, &disabled);
    api.item_get_desc(handle, desc);
    api.item_get_schedule(handle, &item.schedule.type, &params);
    api.item_get_time(handle, &item.time);
    api.item_get_due(handle, &item.due);
    item.disabled = disabled != 0;
    item.desc = trim_field(desc, sizeof desc);
    // The parameters stand inside the handle; read them as the type lays
    // them out.
    const auto *bytes = static_cast<const unsigned char *>(params);
    for (size_t i = 0; bytes && i < schedule_value_count(item.schedule.type); ++i) {
        if (schedule_values_are_16_bit(item.schedule.type)) {
            uint16_t value;
            std::memcpy(&value, bytes + 2 * i, sizeof value);
            item.schedule.values.push_back(value);
        } else {
            uint32_t value;
            std::memcpy(&value, bytes + 4 * i, sizeof value);
            item.schedule.values.push_back(value);
        }
    }
    return item;
}

log_view read_log(session &s) {
    const kestrava_api &api = s.api();
    log_view entry;
    char comment[KESTRAVA_COMMENT_WIDTH] = {};
    char tech[KESTRAVA_TECH_WIDTH];
    api.log_get_comment(s.handle(), comment, KESTRAVA_COMMENT_WIDTH);
    api.log_get_tech(s.handle(), tech);
    entry.comment = trim_field(comment, sizeof comment);
    entry.tech = trim_field(tech, sizeof tech);
    return entry;
}

group_view find_group(session &s, const std::string &code) {
    char key[KESTRAVA_CODE_WIDTH];
    pad_field(code, sizeof key, key, "the group code", false);
    int result = s.api().group_readby_code(s.handle(), key);
    s.check(result, {"", "no group with code " + code, ""});
    return read_group(s);
}

item_view find_item(session &s, const group_view &group, int32_t id) {
    int result = s.api().item_readby_id(s.handle(), group.unique, id);
    s.check(result, {"", "no item " + std::to_string(id) + " in group " + group.code, ""});
    return read_item(s);
}

namespace {
// Calls list(array, size) with growing arrays until the answer leaves the
// array's last entry 0 (the lists return no count), then cuts the zeros.
template <typename lister>
std::vector<int32_t> list_growing(lister list) {
    constexpr size_t LARGEST = size_t(1) << 22;
    for (size_t size = 64;; size *= 4) {
        std::vector<int32_t> uniques(size);
        list(uniques.data(), static_cast<int>(size));
        if (uniques.back() == 0 || size >= LARGEST) {
            uniques.erase(std::find(uniques.begin(), uniques.end(), 0), uniques.end());
            return uniques;
        }
    }
}
} // namespace

std::vector<int32_t> list_group_uniques(session &s) {
    int result = KESTRAVA_RESULT_OK;
    auto uniques =
        list_growing([&](int32_t *array, int count) { result = s.api().group_list(s.handle(), array, count); });
    s.check(result, {});
    return uniques;
}

std::vector<int32_t> list_item_uniques(session &s, bool include_disabled) {
    int result = KESTRAVA_RESULT_OK;
    auto uniques = list_growing([&](int32_t *array, int count) {
        result = s.api().group_get_items(s.handle(), array, count, include_disabled ? 1 : 0);
    });
    s.check(result, {});
    return uniques;
}

} // namespace kestrava_cli
