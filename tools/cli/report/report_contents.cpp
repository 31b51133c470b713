// Reading what the report shows.
#include "report/report_contents.h"

#include "host/data_directory.h"
#include "host/message_log_reader.h"
#include "host/site.h"
#include "planning/due_work.h"
#include "site/site_rules.h"
#include "views/plan_views.h"
#include "views/planned_items.h"
#include "views/site_compliance.h"
#include "views/site_summary.h"

#include <algorithm>
#include <deque>
#include <tuple>

namespace kestrava_cli {

namespace {
// How many of the newest entries the page lists.
constexpr size_t LATEST_ENTRIES = 20;
} // namespace

// Gathers the whole page into one value. The order matters: items and due rows must exist before
// the walk that fills them in, compliance is finished after that walk, and the missing parts are
// asked for last, once each step has had its chance to add a problem to check.
report_contents read_report_contents(session &s, const report_request &request, answer_check &check) {
    entry_reader reader(s);
    const std::vector<group_view> groups = read_all_groups(s, check);
    const site_planning planning = site_planning_rules();
    // The rows of due work point into this vector, so it must not grow or be reordered until it is
    // handed over at the end.
    std::vector<planned_item> items = read_planned_items(s, groups, planning.rules, check);

    report_contents contents;
    contents.data_directory = data_directory_shown();
    contents.generated = request.now;
    contents.from = request.from;
    contents.to = request.to;
    contents.at = request.at;
    contents.within_days = request.within_days;
    local_days days;
    contents.until = due_work_until(request.at, request.within_days, days);
    contents.due = due_work_of(items, {request.at, contents.until, 0}, days);
    contents.due_counts_of = count_due_work(contents.due);
    // Runs parallel to contents.due: the same index is the same row, and a row whose item has no
    // entry in the range keeps found as false.
    contents.due_last.resize(contents.due.size());
    // (group, id, row of what is due), sorted, for the walk to find the
    // last entry of each row as it goes.
    std::vector<std::tuple<size_t, int32_t, size_t>> due_rows;
    due_rows.reserve(contents.due.size());
    for (size_t i = 0; i < contents.due.size(); ++i)
        due_rows.emplace_back(contents.due[i].item->group, contents.due[i].item->item.item.id, i);
    // Tuples sort by group, then item id, then row, which brings the rows of one item together for
    // the binary search in the walk.
    std::sort(due_rows.begin(), due_rows.end());

    // One walk of the range gives the heat map, the latest entries, the
    // last entry of what is due and the compliance's entries of the range;
    // the compliance walks the months before the range that it looks back
    // to first. The counters' readings for the forecast are taken from the
    // compliance's entries where they cover the months searched for them.
    counter_entry_sink history;
    // Going back 11 months from the month of at gives twelve calendar months with the current one:
    // for a day in April 2026 the span starts on 1 May 2025.
    history.from = month_first_second(month_after(month_of(request.at), -11));
    history.to = request.at;
    compliance_reader compliance(reader, groups, items, request.from, request.to, request.at, check, &history);
    // Has to run before read_site_summary, whose callback feeds compliance the entries of the
    // range itself.
    compliance.walk_before_range();
    std::deque<entry_ref> newest;
    summary_parts parts;
    // The latest entries are collected by the callback below, so the summary is not asked for
    // them.
    parts.technicians = parts.missed = parts.latest = false;
    parts.voided = request.show_voided;
    const site_summary summary =
        read_site_summary(s, reader, groups, request.from, request.to, parts, check, [&](const corrected_entry &entry) {
            const entry_ref &ref = entry.ref;
            compliance.entry(entry);
            // Dropping from the front once there are more than LATEST_ENTRIES keeps the last ones
            // walked without storing the whole range.
            newest.push_back(ref);
            if (newest.size() > LATEST_ENTRIES) newest.pop_front();
            // Row 0 is the lowest third field, so the search lands on the first row of this item.
            // The loop then visits the item's other rows too, as one item may be due more than
            // once.
            for (auto due_row =
                     std::lower_bound(due_rows.begin(), due_rows.end(), std::make_tuple(ref.group, ref.item, size_t(0)));
                 due_row != due_rows.end() && std::get<0>(*due_row) == ref.group && std::get<1>(*due_row) == ref.item;
                 ++due_row) {
                last_entry &last = contents.due_last[std::get<2>(*due_row)];
                // Only a strictly later entry is kept against this one, so of two entries at the
                // same second the one walked last wins.
                if (last.found && last.ref.time > ref.time) continue;
                last.found = true;
                last.ref = ref;
            }
        });
    const site_compliance site = compliance.finish();
    contents.months = summary.months;
    for (const group_view &group : summary.groups) contents.group_codes.push_back(group.code);
    contents.counts = summary.counts;
    contents.total = summary.total;

    // Details are read only now, when the last entry of each row is settled, and not for each
    // candidate the walk passed.
    read_last_entry_details(reader, summary.groups, contents.due_last);
    for (const last_entry &last : contents.due_last)
        if (last.found && !last.detail.read) check.add_row_problem(last.detail.problem);
    contents.compliance = site.groups;
    contents.compliance_site = site.site;

    // The next 8 weeks, a week a row.
    default_plan_range(request.at, contents.plan_from, contents.plan_to);
    // Both ways search the same months, so the forecast rests on the same span of readings
    // whichever is used.
    const auto readings =
        history.covered ? readings_of_entries(reader, summary.groups, history.entries, check)
                        : read_counter_readings(reader, summary.groups, items, history.from, history.to, check);
    forecast plan(items, request.at, contents.plan_from, contents.plan_to, readings, days);
    const calendar_day first = days.day_of(contents.plan_from), last_day = days.day_of(contents.plan_to);
    // The grid starts on the Monday on or before the plan's first day. If that day is a Thursday,
    // weekday() is 3 and the grid begins three days earlier, with those three days marked as not
    // in range.
    const int64_t first_monday = first.number() - first.weekday();
    for (int64_t monday = first_monday; monday <= last_day.number(); monday += 7) {
        report_plan_week week;
        week.monday = day_of_number(monday);
        for (int d = 0; d < 7; ++d)
            week.in_range[d] = monday + d >= first.number() && monday + d <= last_day.number();
        contents.plan_weeks.push_back(std::move(week));
    }
    for (occurrence o; plan.next(o);) {
        // Overdue and undated occurrences are only counted; they leave the loop before o.when is
        // used to find a day.
        if (o.kind == occurrence_kind::overdue) {
            ++contents.plan_overdue;
            continue;
        }
        if (o.kind == occurrence_kind::undated) {
            ++contents.plan_undated;
            continue;
        }
        const int64_t offset = days.day_of(o.when).number() - first_monday;
        // The sign must be tested by itself: -3 / 7 is 0 in C++, so a day before the grid would
        // otherwise pass as the first week and give a negative weekday.
        if (offset < 0 || static_cast<size_t>(offset / 7) >= contents.plan_weeks.size()) continue;
        const planned_item &p = items[o.item];
        // The quotient is the week and the remainder the day from Monday: an offset of 17 goes to
        // the third week, on its Thursday.
        contents.plan_weeks[static_cast<size_t>(offset / 7)].labels[static_cast<size_t>(offset % 7)].push_back(
            summary.groups[p.group].code + " " + std::to_string(p.item.item.id) +
            (o.kind == occurrence_kind::estimate ? " (estimate)" : ""));
    }

    item_names names(s);
    for (const entry_ref &ref : newest) {
        const group_view &group = summary.groups[ref.group];
        const entry_detail detail = reader.detail(summary.groups, ref);
        // An entry whose detail could not be read is still listed, and its problem is noted as
        // well.
        contents.latest.push_back({ref.time, group.code, ref.item, names.find(group, ref.item), detail});
        if (!detail.read) check.add_row_problem(detail.problem);
    }

    // Messages without a time cannot be placed in the range and are left out; both ends of the
    // range count as inside it.
    const message_log_contents log = read_message_log();
    for (const logged_message &message : log.messages)
        if (message.has_time && message.time >= request.from && message.time <= request.to)
            contents.messages.push_back(message);
    for (const std::string &problem : log.problems) check.add_problem(problem);
    // Taken after the last problem has been added, so that trouble reading the message log can be
    // counted too.
    contents.missing = check.missing_parts();
    // Moved, not copied: what is due keeps pointing into the same items.
    contents.items = std::move(items);
    return contents;
}

} // namespace kestrava_cli
