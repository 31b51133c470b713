// The gate's refusal, one table over the thirteen exports that touch a
// table: after a load in which a fixed table failed to open, each fails with
// RESULT_FAILED and touches no table, key buffer, open month or byte of the
// handle; a list clears its array before the gate all the same.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/record_handle.h"
#include "items/item_keys.h"
#include "kestrava.h"
#include "log/month_table.h"
#include "support/log_times.h"
#include "support/platform_double.h"
#include "support/records.h"

namespace pd = platform_double;

namespace {

// Writable key buffers for the exports that take the caller's buffer as the key.
char code_key[KESTRAVA_CODE_WIDTH] = {'G', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
char desc_key[KESTRAVA_DESC_WIDTH] = {'G'};
const uint32_t OCTOBER_2004 = utc_time(2004, 10, 5);

// One gated export, called on a handle with an array of count entries of
// entry_size bytes at out; entry_size 0 for an export that fills no array.
struct gated_export {
    const char *name;
    int (*call)(kestrava_handle *handle, void *out, int count);
    size_t entry_size;
};
void PrintTo(const gated_export &e, std::ostream *out) { *out << e.name; }

const gated_export gated_exports[] = {
    {"GroupList",
     [](kestrava_handle *h, void *out, int count) {
         return kestrava_group_list(h, static_cast<int32_t *>(out), count);
     },
     sizeof(int32_t)},
    {"GroupReadbyUnique", [](kestrava_handle *h, void *, int) { return kestrava_group_readby_unique(h, 1); }, 0},
    {"GroupReadbyCode", [](kestrava_handle *h, void *, int) { return kestrava_group_readby_code(h, code_key); }, 0},
    {"GroupReadbyDesc", [](kestrava_handle *h, void *, int) { return kestrava_group_readby_desc(h, desc_key); }, 0},
    {"GroupWrite", [](kestrava_handle *h, void *, int) { return kestrava_group_write(h); }, 0},
    {"GroupGetItems",
     [](kestrava_handle *h, void *out, int count) {
         return kestrava_group_get_items(h, static_cast<int32_t *>(out), count, 1);
     },
     sizeof(int32_t)},
    {"GroupGetLog",
     [](kestrava_handle *h, void *out, int count) {
         return kestrava_group_get_log(h, 0, 0xFFFFFFFFu, static_cast<kestrava_log_ref *>(out), count);
     },
     sizeof(kestrava_log_ref)},
    {"ItemReadbyUnique", [](kestrava_handle *h, void *, int) { return kestrava_item_readby_unique(h, 1); }, 0},
    {"ItemReadbyId", [](kestrava_handle *h, void *, int) { return kestrava_item_readby_id(h, 1, 1); }, 0},
    {"ItemWrite", [](kestrava_handle *h, void *, int) { return kestrava_item_write(h); }, 0},
    {"ItemSetCount", [](kestrava_handle *h, void *, int) { return kestrava_item_set_count(h, code_key, 1, 5); }, 0},
    {"LogReadbyTimestamp",
     [](kestrava_handle *h, void *, int) { return kestrava_log_readby_timestamp(h, 7, OCTOBER_2004, 1); }, 0},
    {"LogWrite", [](kestrava_handle *h, void *, int) { return kestrava_log_write(h); }, 0},
};

// The fixed table whose file is missing at the load.
struct missing_table {
    const char *name;
    const char *file;
};
void PrintTo(const missing_table &m, std::ostream *out) { *out << m.name; }

const missing_table missing_tables[] = {{"GroupTableMissing", "KV2Group.DBF"}, {"ItemTableMissing", "KV2Item.DBF"}};

class GateRefusal : public PlatformDoubleTest,
                    public ::testing::WithParamInterface<std::tuple<gated_export, missing_table>> {};

TEST_P(GateRefusal, FailsWithoutTouchingATableAKeyOrTheHandle) {
    const gated_export &call = std::get<0>(GetParam());
    std::filesystem::remove(data_dir() + "/" + std::get<1>(GetParam()).file);
    reload({});
    // The accessors work after the failed load; they fill what the calls would read.
    kestrava_group_new(handle_);
    kestrava_group_set_code(handle_, code_key);
    kestrava_item_new(handle_, 1);
    kestrava_item_set_id(handle_, 1);
    kestrava_log_new(handle_, OCTOBER_2004, 7, 1);
    std::memset(&item_order_key, 0x5A, sizeof item_order_key);
    std::memset(&item_id_key, 0x5A, sizeof item_id_key);
    std::memset(&log_key, 0x5A, sizeof log_key);
    const std::vector<unsigned char> handle_before = bytes_of(handle_records(handle_), KESTRAVA_HANDLE_SIZE);
    const std::vector<unsigned char> keys_before = bytes_of(&item_order_key, sizeof item_order_key);

    for (int count : {4, 0}) {
        SCOPED_TRACE("count " + std::to_string(count));
        alignas(8) unsigned char out[64];
        std::memset(out, 0xAB, sizeof out);
        EXPECT_EQ(call.call(handle_, out, count), KESTRAVA_RESULT_FAILED);
        const size_t cleared = call.entry_size * static_cast<size_t>(count);
        for (size_t i = 0; i < sizeof out; ++i)
            ASSERT_EQ(out[i], i < cleared ? 0 : 0xAB) << "byte " << i << " of the array";
    }
    EXPECT_TRUE(pd::events().empty()) << "no table is touched";
    EXPECT_EQ(pd::messages().size(), 1u) << "only the gate's one report";
    EXPECT_EQ(bytes_of(handle_records(handle_), KESTRAVA_HANDLE_SIZE), handle_before);
    EXPECT_EQ(bytes_of(&item_order_key, sizeof item_order_key), keys_before);
    EXPECT_EQ(bytes_of(&item_id_key, sizeof item_id_key), keys_before);
    EXPECT_EQ(bytes_of(&log_key, sizeof log_key), std::vector<unsigned char>(sizeof log_key, 0x5A));
    EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0);
}

INSTANTIATE_TEST_SUITE_P(Exports, GateRefusal,
                         ::testing::Combine(::testing::ValuesIn(gated_exports), ::testing::ValuesIn(missing_tables)),
                         [](const auto &case_info) {
                             return std::string(std::get<0>(case_info.param).name) +
                                    std::get<1>(case_info.param).name;
                         });

} // namespace
