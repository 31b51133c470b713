// A host of Kestrava built for Linux and for Windows alike, for the tests
// that move a data directory between the two: it makes a data directory,
// writes one of two fixed sets of groups, items and log entries into it
// through the library, and lists everything the directory holds, every
// byte of every field, in one text that is the same on both platforms for
// the same tables. The data directory is the platform's (OSTRIN_DATA_DIR),
// read when the library loads, at the start of the process.
//
//   data_host init DIRECTORY     makes the data directory, as kestrava init
//   data_host write first|second writes the set named (the second adds to
//                                the first and changes some of its records)
//   data_host list               lists groups, items and log entries
//
// Exit code 0 when done, 1 when the library refused a call (the call is
// named on standard error), 2 for a wrong command line.
#include "kestrava.h"
#include "kestrava_tables.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Log entries are listed from 2011 to 2013: every time below lies there.
constexpr uint32_t LIST_FROM = 1293840000u; // 2011-01-01 00:00 UTC
constexpr uint32_t LIST_TO = 1388534399u;   // 2013-12-31 23:59:59 UTC
constexpr uint32_t DAY = 86400u;
// Mid-month times, so that the month is the same in every time zone.
constexpr uint32_t DEC_15_2011 = 1323950400u, JAN_15_2012 = 1326628800u, FEB_15_2012 = 1329307200u;

struct refused {
    const char *call;
};

void check(int result, const char *call) {
    if (result != KESTRAVA_RESULT_OK) throw refused{call};
}

// A fixed-width field from text, padded with spaces.
std::string field(const std::string &text, size_t width) {
    std::string padded = text.substr(0, width);
    padded.resize(width, ' ');
    return padded;
}

// Bytes as text: printable ASCII as it is, every other byte and '\' as \xHH.
std::string shown(const void *bytes, size_t length) {
    std::string text;
    const unsigned char *at = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length; ++i) {
        if (at[i] >= 0x20 && at[i] < 0x7f && at[i] != '\\') {
            text += char(at[i]);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", at[i]);
            text += escaped;
        }
    }
    return text;
}

int32_t write_group(kestrava_handle *h, const std::string &code, const std::string &desc) {
    check(kestrava_group_new(h), "group_new");
    check(kestrava_group_set_code(h, field(code, KESTRAVA_CODE_WIDTH).c_str()), "group_set_code");
    check(kestrava_group_set_desc(h, field(desc, KESTRAVA_DESC_WIDTH).c_str()), "group_set_desc");
    check(kestrava_group_write(h), "group_write");
    int32_t unique = 0;
    check(kestrava_group_get_unique(h, &unique), "group_get_unique");
    return unique;
}

void write_item(kestrava_handle *h, int32_t group, int id, int order, const std::string &desc, int type,
                const std::vector<int32_t> &params, uint32_t time, uint32_t due, int disabled) {
    check(kestrava_item_new(h, group), "item_new");
    check(kestrava_item_set_id(h, id), "item_set_id");
    check(kestrava_item_set_order(h, order), "item_set_order");
    check(kestrava_item_set_desc(h, field(desc, KESTRAVA_DESC_WIDTH).c_str()), "item_set_desc");
    check(kestrava_item_set_schedule(h, type, params.empty() ? nullptr : params.data()), "item_set_schedule");
    check(kestrava_item_set_time(h, time), "item_set_time");
    check(kestrava_item_set_due(h, due), "item_set_due");
    check(kestrava_item_set_disabled(h, disabled), "item_set_disabled");
    check(kestrava_item_write(h), "item_write");
}

void write_entry(kestrava_handle *h, uint32_t time, int32_t group, int32_t item, const char *comment,
                 const char *tech) {
    check(kestrava_log_new(h, time, group, item), "log_new");
    check(kestrava_log_set_comment(h, comment), "log_set_comment");
    check(kestrava_log_set_tech(h, field(tech, KESTRAVA_TECH_WIDTH).c_str()), "log_set_tech");
    check(kestrava_log_write(h), "log_write");
}

// Two groups (descriptions out of code order, bytes of UTF-8 and Latin-1),
// items of several schedules, and entries in December 2011 and January
// 2012 (two years, two month tables).
void write_first(kestrava_handle *h) {
    const int32_t pumps = write_group(h, "PUMPS", "Pumps of the \xc3\xa9tage (UTF-8)");
    const int32_t boilers = write_group(h, "BOILERS", "A boiler room, caf\xe9 (Latin-1)");
    write_item(h, pumps, 1, 20, "Grease the bearings", 4, {30 * int32_t(DAY)}, DEC_15_2011, DEC_15_2011 + 30 * DAY, 0);
    write_item(h, pumps, 2, 10, "Count the starts", 6, {0, 250, 1000}, DEC_15_2011, 0, 0);
    write_item(h, pumps, 3, 30, "Old seal check", 3, {7}, 0, 0, 1);
    write_item(h, boilers, 1, 5, "Flue gas test", 5, {365}, JAN_15_2012, JAN_15_2012 + 365 * DAY, 0);
    write_entry(h, DEC_15_2011, pumps, 1, "greased, all fine", "JS");
    write_entry(h, DEC_15_2011 + 3600, pumps, 2, "", "AB");
    write_entry(h, JAN_15_2012, boilers, 1, "  leading spaces and \xc3\xbc", "\xe9t");
    write_entry(h, JAN_15_2012 + 60, pumps, 1, "same month, other group", "JS");
}

// Adds to the first set and changes it: a new group, a new month
// (February 2012), an item updated, a count set.
void write_second(kestrava_handle *h) {
    const int32_t fans = write_group(h, "FANS", "Fans");
    char pumps_code[KESTRAVA_CODE_WIDTH + 1] = "PUMPS   ";
    check(kestrava_group_readby_code(h, pumps_code), "group_readby_code");
    int32_t pumps = 0;
    check(kestrava_group_get_unique(h, &pumps), "group_get_unique");
    check(kestrava_item_readby_id(h, pumps, 1), "item_readby_id");
    check(kestrava_item_set_due(h, FEB_15_2012 + 30 * DAY), "item_set_due");
    check(kestrava_item_set_desc(h, field("Grease the bearings (both)", KESTRAVA_DESC_WIDTH).c_str()),
          "item_set_desc");
    check(kestrava_item_write(h), "item_write");
    check(kestrava_item_set_count(h, pumps_code, 2, 17), "item_set_count");
    write_item(h, fans, 1, 1, "Belt tension", 4, {90 * int32_t(DAY)}, FEB_15_2012, FEB_15_2012 + 90 * DAY, 0);
    write_entry(h, FEB_15_2012, pumps, 1, "greased again", "JS");
    write_entry(h, FEB_15_2012 + 120, fans, 1, "new belt", "CD");
    write_entry(h, DEC_15_2011 + 7200, pumps, 3, "late entry in an old month", "AB");
}

void list(kestrava_handle *h) {
    std::vector<int32_t> groups(64);
    check(kestrava_group_list(h, groups.data(), int(groups.size())), "group_list");
    for (int32_t group : groups) {
        if (group == 0) break;
        check(kestrava_group_readby_unique(h, group), "group_readby_unique");
        char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH];
        check(kestrava_group_get_code(h, code), "group_get_code");
        check(kestrava_group_get_desc(h, desc), "group_get_desc");
        std::printf("group %d code=%s desc=%s\n", group, shown(code, sizeof code).c_str(),
                    shown(desc, sizeof desc).c_str());

        std::vector<int32_t> items(64);
        check(kestrava_group_get_items(h, items.data(), int(items.size()), 1), "group_get_items");
        kestrava_log_ref entries[64] = {};
        check(kestrava_group_get_log(h, LIST_FROM, LIST_TO, entries, 64), "group_get_log");
        for (int32_t item : items) {
            if (item == 0) break;
            check(kestrava_item_readby_unique(h, item), "item_readby_unique");
            int32_t id = 0, disabled = 0, type = 0;
            uint32_t time = 0, due = 0;
            void *params = nullptr;
            check(kestrava_item_get_id(h, &id), "item_get_id");
            check(kestrava_item_get_disabled(h, &disabled), "item_get_disabled");
            check(kestrava_item_get_desc(h, desc), "item_get_desc");
            check(kestrava_item_get_schedule(h, &type, &params), "item_get_schedule");
            check(kestrava_item_get_time(h, &time), "item_get_time");
            check(kestrava_item_get_due(h, &due), "item_get_due");
            std::printf("  item %d id=%d disabled=%d time=%u due=%u desc=%s\n    schedule=%d %s\n", item, id,
                        disabled, time, due, shown(desc, sizeof desc).c_str(), type,
                        shown(params, KESTRAVA_SCHEDULE_PARAMS_SIZE).c_str());
        }
        for (const kestrava_log_ref &entry : entries) {
            if (entry.timestamp == 0) break;
            check(kestrava_log_readby_timestamp(h, group, entry.timestamp, entry.item), "log_readby_timestamp");
            char comment[KESTRAVA_COMMENT_WIDTH] = {}, tech[KESTRAVA_TECH_WIDTH];
            check(kestrava_log_get_comment(h, comment, int(sizeof comment)), "log_get_comment");
            check(kestrava_log_get_tech(h, tech), "log_get_tech");
            std::printf("  log %u item=%d tech=%s comment=%s\n", entry.timestamp, entry.item,
                        shown(tech, sizeof tech).c_str(), shown(comment, strnlen(comment, sizeof comment)).c_str());
        }
    }
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The listing's lines end in LF alone, as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "init" && argc == 3) {
        std::string message;
        if (kestrava_tables::init_data_directory(argv[2], message)) return 0;
        std::fprintf(stderr, "init: %s\n", message.c_str());
        return 1;
    }
    const std::string set = argc > 2 ? argv[2] : "";
    if (!((command == "write" && argc == 3 && (set == "first" || set == "second")) || (command == "list" && argc == 2))) {
        std::fprintf(stderr, "usage: %s init DIRECTORY | write first|second | list\n", argv[0]);
        return 2;
    }
    kestrava_handle *h = nullptr;
    try {
        check(kestrava_get_handle(&h), "get_handle");
        if (command == "list")
            list(h);
        else if (set == "first")
            write_first(h);
        else
            write_second(h);
    } catch (const refused &r) {
        std::fprintf(stderr, "the library refused kestrava_%s\n", r.call);
        kestrava_release_handle(h);
        return 1;
    }
    kestrava_release_handle(h);
    return 0;
}
