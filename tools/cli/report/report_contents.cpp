// Reading what the report shows.
#include "report/report_contents.h"

#include "host/data_directory.h"
#include "host/message_log_reader.h"
#include "host/site.h"
#include "views/site_summary.h"

#include <algorithm>
#include <deque>

namespace kestrava_cli {

namespace {
constexpr int64_t DAY_SECONDS = 86400;
// How many of the newest entries the page lists.
constexpr size_t LATEST_ENTRIES = 20;
} // namespace

report_contents read_report_contents(session &s, const report_request &request, answer_check &check) {
    entry_reader reader(s);
    std::deque<entry_ref> newest;
    const site_summary summary =
        read_site_summary(s, reader, request.from, request.to, {false, false, request.show_voided}, check,
                          [&](const entry_ref &ref) {
            newest.push_back(ref);
            if (newest.size() > LATEST_ENTRIES) newest.pop_front();
        });
    report_contents contents;
    contents.data_directory = data_directory_shown();
    contents.generated = request.now;
    contents.from = request.from;
    contents.to = request.to;
    contents.at = request.at;
    contents.within_days = request.within_days;
    contents.until =
        static_cast<uint32_t>(std::min<int64_t>(request.at + request.within_days * DAY_SECONDS, 0xFFFFFFFFLL));
    contents.months = summary.months;
    for (const group_view &group : summary.groups) contents.group_codes.push_back(group.code);
    contents.counts = summary.counts;
    contents.total = summary.total;

    const std::vector<due_item> due = read_due_items(s, summary.groups, 1, contents.until, check);
    const std::vector<last_entry> last = last_entries_of(reader, summary.groups, due, summary.latest);
    for (size_t i = 0; i < due.size(); ++i) {
        contents.due.push_back({summary.groups[due[i].group].code, due[i].item.item, last[i]});
        if (last[i].found && !last[i].detail.read) check.add_row_problem(last[i].detail.problem);
    }

    item_names names(s);
    for (const entry_ref &ref : newest) {
        const group_view &group = summary.groups[ref.group];
        const entry_detail detail = reader.detail(summary.groups, ref);
        contents.latest.push_back({ref.time, group.code, ref.item, names.find(group, ref.item), detail});
        if (!detail.read) check.add_row_problem(detail.problem);
    }

    const message_log_contents log = read_message_log();
    for (const logged_message &message : log.messages)
        if (message.has_time && message.time >= request.from && message.time <= request.to)
            contents.messages.push_back(message);
    for (const std::string &problem : log.problems) check.add_problem(problem);
    contents.missing = check.missing_parts();
    return contents;
}

} // namespace kestrava_cli
