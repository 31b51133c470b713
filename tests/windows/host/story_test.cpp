// A host's story through the loaded DLL: groups, their items and log
// entries, written and read back through the double's engine.
#include <cstring>
#include <string>
#include <tuple>

#include "host/loaded_library.h"

namespace {

constexpr uint32_t OCTOBER_2004 = 1097841600u;
constexpr uint32_t NOVEMBER_2004 = 1100520000u;

// A text field of exactly width bytes, space-padded.
std::string field(const std::string &text, size_t width) { return text + std::string(width - text.size(), ' '); }

using HostStory = LoadedLibraryTest;

TEST_F(HostStory, GroupsItemsAndLogEntriesRoundTrip) {
    kestrava_handle *h = nullptr;
    ASSERT_EQ(api_.get_handle(&h), KESTRAVA_RESULT_OK);

    // Two groups; the engine assigns their unique numbers.
    int32_t pumps = 0, boilers = 0;
    for (auto [code, desc, unique] : {std::make_tuple("PUMPS   ", "Pumps", &pumps),
                                      std::make_tuple("BOILERS ", "Boilers", &boilers)}) {
        ASSERT_EQ(api_.group_new(h), KESTRAVA_RESULT_OK);
        api_.group_set_code(h, code);
        api_.group_set_desc(h, field(desc, 80).c_str());
        ASSERT_EQ(api_.group_write(h), KESTRAVA_RESULT_OK) << code;
        api_.group_get_unique(h, unique);
        EXPECT_NE(*unique, 0) << code;
    }
    EXPECT_NE(pumps, boilers);

    // Listed in description order.
    int32_t groups[4] = {-1, -1, -1, -1};
    ASSERT_EQ(api_.group_list(h, groups, 4), KESTRAVA_RESULT_OK);
    EXPECT_EQ(groups[0], boilers);
    EXPECT_EQ(groups[1], pumps);
    EXPECT_EQ(groups[2], 0);

    // Read back by code.
    char code[8];
    std::memcpy(code, "PUMPS   ", 8);
    ASSERT_EQ(api_.group_readby_code(h, code), KESTRAVA_RESULT_OK);
    char desc[80];
    api_.group_get_desc(h, desc);
    EXPECT_EQ(std::string(desc, 80), field("Pumps", 80));

    // Two items of the pump group, the second one first in order, with a
    // counted schedule on the first.
    struct {
        int id, order;
        const char *desc;
    } const items[] = {{7, 2, "Seal"}, {3, 1, "Bearing"}};
    for (const auto &item : items) {
        ASSERT_EQ(api_.item_new(h, pumps), KESTRAVA_RESULT_OK);
        api_.item_set_id(h, item.id);
        api_.item_set_order(h, item.order);
        api_.item_set_desc(h, field(item.desc, 80).c_str());
        int32_t counted[3] = {10, 0, 30};
        api_.item_set_schedule(h, item.id == 7 ? KESTRAVA_SCHEDULE_COUNTED : 0, counted);
        ASSERT_EQ(api_.item_write(h), KESTRAVA_RESULT_OK) << item.desc;
    }
    int32_t listed[4] = {-1, -1, -1, -1};
    ASSERT_EQ(api_.group_get_items(h, listed, 4, 1), KESTRAVA_RESULT_OK);
    ASSERT_NE(listed[0], 0);
    ASSERT_NE(listed[1], 0);
    EXPECT_EQ(listed[2], 0);
    int32_t id = 0;
    ASSERT_EQ(api_.item_readby_unique(h, listed[0]), KESTRAVA_RESULT_OK);
    api_.item_get_id(h, &id);
    EXPECT_EQ(id, 3); // order 1 comes first

    // The count of the counted schedule, set by group code and item id.
    std::memcpy(code, "PUMPS   ", 8);
    ASSERT_EQ(api_.item_set_count(h, code, 7, 42), KESTRAVA_RESULT_OK);
    std::memcpy(code, "PUMPS   ", 8);
    EXPECT_EQ(api_.item_set_count(h, code, 3, 1), KESTRAVA_RESULT_WRONG_SCHEDULE);
    ASSERT_EQ(api_.item_readby_id(h, pumps, 7), KESTRAVA_RESULT_OK);
    int32_t type = 0;
    void *params = nullptr;
    api_.item_get_schedule(h, &type, &params);
    int32_t stored[3];
    std::memcpy(stored, params, sizeof stored);
    EXPECT_EQ(type, KESTRAVA_SCHEDULE_COUNTED);
    EXPECT_EQ(stored[0], 10);
    EXPECT_EQ(stored[1], 42);
    EXPECT_EQ(stored[2], 30);

    // Log entries over two months, listed for the group across both.
    struct {
        uint32_t time;
        int32_t item;
        const char *comment;
    } const entries[] = {{OCTOBER_2004, 7, "replaced seal"}, {OCTOBER_2004 + 3600, 3, "greased"},
                         {NOVEMBER_2004, 7, "checked"}};
    for (const auto &e : entries) {
        ASSERT_EQ(api_.log_new(h, e.time, pumps, e.item), KESTRAVA_RESULT_OK);
        api_.log_set_comment(h, e.comment);
        api_.log_set_tech(h, "JB  ");
        ASSERT_EQ(api_.log_write(h), KESTRAVA_RESULT_OK) << e.comment;
    }
    ASSERT_EQ(api_.group_readby_unique(h, pumps), KESTRAVA_RESULT_OK);
    kestrava_log_ref refs[5];
    std::memset(refs, 0xFF, sizeof refs);
    ASSERT_EQ(api_.group_get_log(h, OCTOBER_2004 - 86400, NOVEMBER_2004 + 86400, refs, 5), KESTRAVA_RESULT_OK);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(refs[i].timestamp, entries[i].time) << i;
        EXPECT_EQ(refs[i].item, entries[i].item) << i;
    }
    EXPECT_EQ(refs[3].timestamp, 0u);
    EXPECT_EQ(refs[3].item, 0);

    // One entry read back by its key; another item at the same time is not there.
    ASSERT_EQ(api_.log_readby_timestamp(h, pumps, OCTOBER_2004, 7), KESTRAVA_RESULT_OK);
    char comment[80];
    api_.log_get_comment(h, comment, 80);
    EXPECT_EQ(std::string(comment, 13), "replaced seal");
    char tech[4];
    api_.log_get_tech(h, tech);
    EXPECT_EQ(std::string(tech, 4), "JB  ");
    EXPECT_EQ(api_.log_readby_timestamp(h, pumps, OCTOBER_2004, 99), KESTRAVA_RESULT_NOT_FOUND);

    api_.release_handle(h);
}

} // namespace
