// The maintenance report as one self-contained HTML page: inline CSS and
// SVG, no script and nothing fetched, laid out for a screen and for A4
// paper. It shows a headline of what is overdue, due today and coming, what
// is due and overdue, the compliance of its range, the next 8 weeks' plan
// as a calendar, a heat map of entries per group and month, the latest
// entries, and the reports of the message log in its range.
#pragma once

#include "host/message_log_reader.h"
#include "host/records.h"
#include "planning/compliance.h"
#include "planning/due_work.h"
#include "values/times.h"
#include "views/due_items.h"
#include "views/entries.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava_cli {

// A week of the plan's calendar, Monday first: the items due each day.
struct report_plan_week {
    calendar_day monday;
    std::array<bool, 7> in_range{};                  // the day lies in the plan's range
    std::array<std::vector<std::string>, 7> labels{}; // "PUMPS 1" for each occurrence of the day
};

// An entry, as the report shows it.
struct report_entry_row {
    uint32_t time = 0;
    std::string group;
    int32_t item = 0;
    std::optional<std::string> desc; // the item's, when the group has it
    entry_detail detail;
};

// Everything the page shows, read beforehand.
struct report_contents {
    std::string data_directory;      // as the page names it
    uint32_t generated = 0;          // when the report was made
    uint32_t from = 0, to = 0;       // its range
    uint32_t at = 0, until = 0;      // what is due: by until, as it stands at at
    int64_t within_days = 0;
    std::vector<calendar_month> months;      // the heat map's columns
    std::vector<std::string> group_codes;    // its rows, in description order
    std::vector<std::vector<size_t>> counts; // counts[group][month]
    size_t total = 0;                        // entries in the range
    std::vector<planned_item> items;         // the enabled items, which due points into
    std::vector<due_work> due;               // what is due: overdue, due today, then coming
    std::vector<last_entry> due_last;        // the last entry in the range of each of due
    due_counts due_counts_of;                // of due, for the headline
    std::vector<compliance_counts> compliance; // of the range, by group (as group_codes)
    compliance_counts compliance_site;
    uint32_t plan_from = 0, plan_to = 0;     // the calendar's range: the day of at and 8 weeks after it
    std::vector<report_plan_week> plan_weeks;
    size_t plan_overdue = 0;                 // work overdue at at, before the calendar
    size_t plan_undated = 0;                 // counters that no rate dates
    std::vector<report_entry_row> latest;    // newest last
    std::vector<logged_message> messages;    // logged in the range
    std::vector<std::string> missing;        // what could not be read, one sentence each
};

// The headline of what is due, as a paragraph of the page: "4 overdue, 2
// due today, 11 due in the next 14 days".
std::string headline(const report_contents &contents);

// Where the page goes, a part at a time.
using page_output = std::function<void(const std::string &)>;

// Writes the page, as UTF-8 text, to put a part at a time (its head, each
// row of what is due, each chart), so that a page of any size takes little
// memory. Every text from the tables and the log is escaped.
void render_report_page(const report_contents &contents, const page_output &put);

// The mark the page carries in its head, by which `report -o` knows a file
// it may replace.
constexpr const char *REPORT_GENERATOR_MARK = "<meta name=\"generator\" content=\"kestrava report\">";

} // namespace kestrava_cli
