// The shared library's dynamic symbol table holds the 40 kestrava_ functions
// and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The test compares this set with the library's exports as a whole, so an export added, removed or
// renamed fails it until the list here is changed too.
const std::set<std::string> expected_exports = {
    "kestrava_get_handle",          "kestrava_release_handle",       "kestrava_group_list",
    "kestrava_group_new",           "kestrava_group_readby_unique",  "kestrava_group_readby_code",
    "kestrava_group_readby_desc",   "kestrava_group_write",          "kestrava_group_get_unique",
    "kestrava_group_get_code",      "kestrava_group_get_desc",       "kestrava_group_get_items",
    "kestrava_group_set_code",      "kestrava_group_set_desc",       "kestrava_item_new",
    "kestrava_item_readby_unique",  "kestrava_item_write",           "kestrava_item_get_disabled",
    "kestrava_item_get_desc",       "kestrava_item_get_schedule",    "kestrava_item_set_disabled",
    "kestrava_item_set_order",      "kestrava_item_set_time",        "kestrava_item_set_due",
    "kestrava_item_set_desc",       "kestrava_item_set_schedule",    "kestrava_item_get_time",
    "kestrava_item_get_due",        "kestrava_log_new",              "kestrava_log_set_comment",
    "kestrava_log_set_tech",        "kestrava_log_write",            "kestrava_group_get_log",
    "kestrava_log_readby_timestamp", "kestrava_log_get_comment",     "kestrava_log_get_tech",
    "kestrava_item_readby_id",      "kestrava_item_set_id",          "kestrava_item_set_count",
    "kestrava_item_get_id"};

// Defined symbols of the file's dynamic symbol table, with their nm types.
std::set<std::string> defined_dynamic_symbols(const std::string &file, std::set<char> &types) {
    std::set<std::string> names;
    // The quotes keep a path with spaces together as one argument to nm.
    std::string command = "nm -D --defined-only '" + file + "'";
    FILE *pipe = popen(command.c_str(), "r");
    // An empty set cannot equal the expected names, so a failed start of the command fails the
    // test instead of passing unnoticed. The same holds when nm prints nothing.
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[400];
        // A line such as "0000000000001139 T kestrava_log_new" gives type T and the name; the
        // skipped address does not count towards the 2. The width 399 leaves room for the
        // terminating NUL in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) {
            names.insert(name);
            types.insert(type);
        }
    }
    pclose(pipe);
    return names;
}

TEST(Exports, AreExactlyTheFortyFunctions) {
    // A name listed twice would collapse in the set and leave fewer than 40.
    ASSERT_EQ(expected_exports.size(), 40u);
    std::set<char> types;
    std::set<std::string> names = defined_dynamic_symbols(KESTRAVA_LIBRARY_FILE, types);
    EXPECT_EQ(names, expected_exports);
    // T marks a global symbol in the code section; an exported variable would add another letter,
    // such as D or B.
    EXPECT_EQ(types, std::set<char>{'T'}) << "functions only";
}

} // namespace
