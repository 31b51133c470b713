// Table files whose stored definition is sound but not the library's layout.
// The engine reports each key's length from the file, and the library passes
// that length with key buffers of fixed size: a table with a key longer than
// the library's buffer for it is not used, and counts as a table that failed
// to open (the gate's report for a fixed table, the month's report for a
// month). A key no longer than the buffer is used. The buffers passed here
// are exactly the host's sizes, so the AddressSanitizer build shows any
// read or write past one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/table_slots.h"
#include "kestrava.h"
#include "kestrava_tables.h"
#include "report/report.h"
#include "support/library_fixture.h"
#include "support/log_times.h"

namespace fs = std::filesystem;

namespace {

enum class foreign_table { group, item, log_template, month };

const uint32_t MONTH_TIME = utc_time(2004, 10, 5);

// A buffer of exactly size bytes on the heap, filled with fill, so that the
// sanitizer sees its end.
std::unique_ptr<char[]> exact_buffer(size_t size, char fill) {
    std::unique_ptr<char[]> buffer(new char[size]);
    std::fill(buffer.get(), buffer.get() + size, fill);
    return buffer;
}

struct foreign_case {
    const char *name;
    foreign_table table;
    int key_number;
    std::vector<ostrin_segment> segments; // of that key in the foreign definition
    bool used;                            // the key fits the library's buffer, so the table is used
    // Calls that pass the key, with buffers of the host's sizes; the result
    // of the last of them.
    int (*calls)(kestrava_handle *handle);
    int result = KESTRAVA_RESULT_FAILED; // of calls, when the table is not used
};
void PrintTo(const foreign_case &c, std::ostream *out) { *out << c.name; }

constexpr uint8_t S = OSTRIN_SEGMENT_SIGNED, U = OSTRIN_SEGMENT_UNSIGNED, B = OSTRIN_SEGMENT_BYTES;

int write_entry(kestrava_handle *handle) {
    kestrava_log_new(handle, MONTH_TIME, 7, 1);
    return kestrava_log_write(handle);
}

const foreign_case cases[] = {
    {"GroupUniqueKeyOf12", foreign_table::group, 0, {{0, 4, S}, {6, 8, B}}, false,
     [](kestrava_handle *handle) { return kestrava_group_readby_unique(handle, 1); }},
    {"GroupCodeKeyOf16", foreign_table::group, 1, {{6, 8, B}, {14, 8, B}}, false,
     [](kestrava_handle *handle) { return kestrava_group_readby_code(handle, exact_buffer(8, 'C').get()); }},
    {"GroupDescKeyOf240Listing", foreign_table::group, 2, {{14, 80, B}, {14, 80, B}, {14, 80, B}}, false,
     [](kestrava_handle *handle) {
         // A group for the walk to find, whose key value it hands back.
         kestrava_group_new(handle);
         kestrava_group_write(handle);
         int32_t uniques[4];
         return kestrava_group_list(handle, uniques, 4);
     }},
    {"GroupDescKeyOf240Read", foreign_table::group, 2, {{14, 80, B}, {14, 80, B}, {14, 80, B}}, false,
     [](kestrava_handle *handle) { return kestrava_group_readby_desc(handle, exact_buffer(80, 'D').get()); }},
    {"ItemUniqueKeyOf8", foreign_table::item, 0, {{0, 4, S}, {6, 4, S}}, false,
     [](kestrava_handle *handle) { return kestrava_item_readby_unique(handle, 1); }},
    {"ItemOrderKeyOf86", foreign_table::item, 1, {{6, 4, S}, {10, 2, U}, {14, 80, B}}, false,
     [](kestrava_handle *handle) {
         int32_t uniques[4];
         return kestrava_group_get_items(handle, uniques, 4, 1);
     }},
    {"ItemIdKeyOf86", foreign_table::item, 2, {{6, 4, S}, {12, 2, S}, {14, 80, B}}, false,
     [](kestrava_handle *handle) {
         kestrava_item_set_count(handle, exact_buffer(8, 'C').get(), 1, 5);
         return kestrava_item_readby_id(handle, 1, 1);
     }},
    {"TemplateKeyOf255", foreign_table::log_template, 0, {{0, 96, B}, {0, 96, B}, {0, 63, B}}, false, write_entry},
    {"MonthKeyOf255Write", foreign_table::month, 0, {{0, 96, B}, {0, 96, B}, {0, 63, B}}, false, write_entry},
    {"MonthKeyOf255Read", foreign_table::month, 0, {{0, 96, B}, {0, 96, B}, {0, 63, B}}, false,
     [](kestrava_handle *handle) { return kestrava_log_readby_timestamp(handle, 7, MONTH_TIME, 1); }},
    {"MonthKeyOf13Range", foreign_table::month, 0, {{0, 4, S}, {4, 4, U}, {8, 4, U}, {12, 1, B}}, false,
     [](kestrava_handle *handle) {
         kestrava_log_ref refs[4];
         return kestrava_group_get_log(handle, MONTH_TIME - 1, MONTH_TIME + 1, refs, 4);
     },
     KESTRAVA_RESULT_OK}, // the month is reported and passed over
    // Shorter keys are the engine's to give: the table is used.
    {"GroupCodeKeyOf4IsUsed", foreign_table::group, 1, {{6, 4, B}}, true,
     [](kestrava_handle *handle) {
         kestrava_group_new(handle);
         kestrava_group_set_code(handle, "PUMPS   ");
         if (kestrava_group_write(handle) != KESTRAVA_RESULT_OK) return KESTRAVA_RESULT_FAILED;
         std::unique_ptr<char[]> code = exact_buffer(8, ' ');
         std::memcpy(code.get(), "PUMPS", 5);
         return kestrava_group_readby_code(handle, code.get());
     }},
    {"MonthKeyOf8IsUsed", foreign_table::month, 0, {{0, 4, S}, {4, 4, U}}, true,
     [](kestrava_handle *handle) {
         if (write_entry(handle) != KESTRAVA_RESULT_OK) return KESTRAVA_RESULT_FAILED;
         return kestrava_log_readby_timestamp(handle, 7, MONTH_TIME, 1);
     }},
};

// The library's definition of the table, with key key_number made of segments.
ostrin_table_def foreign_definition(const foreign_case &c) {
    ostrin_table_def def = c.table == foreign_table::group  ? kestrava_tables::group_table_def()
                           : c.table == foreign_table::item ? kestrava_tables::item_table_def()
                                                            : kestrava_tables::log_table_def();
    ostrin_key &key = def.keys[c.key_number];
    key.segment_count = static_cast<uint8_t>(c.segments.size());
    for (size_t s = 0; s < c.segments.size(); ++s) key.segments[s] = c.segments[s];
    if (c.segments.size() != 1) key.assigns_unique = 0; // only a single 4-byte integer is assigned
    return def;
}

class ForeignDefinition : public ::testing::TestWithParam<foreign_case> {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        make_data_directory(data_dir());
    }
    std::string data_dir() const { return directory_.path() + "/data"; }
    std::string month_path() const { return data_dir() + "/Kestrava/2004-10.DBF"; }
    std::string path_of(foreign_table table) const {
        switch (table) {
        case foreign_table::group: return data_dir() + "/KV2Group.DBF";
        case foreign_table::item: return data_dir() + "/KV2Item.DBF";
        case foreign_table::log_template: return data_dir() + "/KV2Log.DBF";
        case foreign_table::month: break;
        }
        return month_path();
    }

    temporary_directory directory_;
};

TEST_P(ForeignDefinition, TableIsUsedOnlyWhenEveryKeyFitsTheLibrarysBuffer) {
    const foreign_case &c = GetParam();
    const std::string path = path_of(c.table);
    fs::remove(path);
    const ostrin_table_def def = foreign_definition(c);
    ASSERT_EQ(ostrin_create_table(path.c_str(), &def), STATUS_OK) << "a sound definition";

    load_library(data_dir());
    if (!c.used && c.table == foreign_table::group) {
        EXPECT_EQ(open_flags, 0u) << "the item table is not attempted";
    } else if (!c.used && c.table == foreign_table::item) {
        EXPECT_EQ(open_flags, GROUP_TABLE_OPEN);
    }
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    int result = c.calls(handle);
    kestrava_release_handle(handle);
    unload_library();

    const std::vector<std::string> reports = message_log_lines(data_dir());
    if (c.used) {
        EXPECT_EQ(result, KESTRAVA_RESULT_OK);
        EXPECT_TRUE(reports.empty());
        return;
    }
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(reports.size(), 1u);
    const report_record &report = current_report();
    EXPECT_EQ(std::string(report.source_name, 8), std::string("Kestrava"));
    EXPECT_EQ(report.report_code, engine_code(STATUS_KEY_LONGER_THAN_BUFFER));
    const std::string text = c.table == foreign_table::group || c.table == foreign_table::item
                                 ? "Kestrava files not opened"
                                 : month_path();
    EXPECT_EQ(std::string(report.report_text, 128), text + std::string(128 - text.size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(Tables, ForeignDefinition, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<foreign_case> &param) { return param.param.name; });

} // namespace
