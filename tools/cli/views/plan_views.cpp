// Listing the forecast.
#include "views/plan_views.h"

#include "listing/listing.h"
#include "site/site_rules.h"
#include "values/times.h"
#include "views/entries.h"
#include "views/planned_items.h"
#include "views/record_rows.h"

#include <algorithm>
#include <array>

namespace kestrava_cli {

namespace {

// Lays a forecast out either as a row per occurrence or as a calendar of counts. list_plan gathers
// the groups, the site's rules, the planned items and the counters' past readings in that order,
// as later steps use earlier ones, then builds the forecast and drains it once through next.
// Occurrences point at items by index, and items at groups by index, so those vectors must stay
// unchanged while rows are made. The calendar has to count the whole forecast before its note and
// rows can be written.
constexpr const char *WEEKDAYS[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr const char *WEEKDAY_TITLES[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// Status comes twice, in words for people and as a fixed name for data, and occurrence_row must
// give its cells in this same order.
std::vector<column> plan_columns() {
    std::vector<column> columns = {column("due", "DUE", cell_type::time).when_empty("-"),
                                   column("status_shown", "STATUS").shown(SHOWN_TO_PEOPLE),
                                   column("status", "STATUS").shown(SHOWN_AS_DATA),
                                   column("estimate", "ESTIMATE", cell_type::flag).shown(SHOWN_AS_DATA),
                                   column("reading", "READING", cell_type::integer).when_empty(""),
                                   column("group", "GROUP"),
                                   column("id", "ITEM", cell_type::integer),
                                   column("description", "DESCRIPTION")};
    for (column &c : schedule_columns()) columns.push_back(std::move(c));
    return columns;
}

const char *kind_name(occurrence_kind kind) {
    switch (kind) {
    case occurrence_kind::overdue: return "overdue";
    case occurrence_kind::planned: return "planned";
    case occurrence_kind::estimate: return "estimate";
    default: return "no estimate";
    }
}

// What people read of an occurrence.
std::string shown_status(const occurrence &o, const planned_item &p) {
    switch (o.kind) {
    case occurrence_kind::overdue:
        // An unset when means there is no due time to describe, so the words come from the
        // counter's standing.
        return o.when ? o.time.status : counter_standing_of(p.rule).status;
    case occurrence_kind::planned: return o.time.standing == due_class::due_today ? "due today" : "planned";
    case occurrence_kind::estimate: return "estimate, at " + grouped_number(o.reading);
    default: return "at " + grouped_number(o.reading) + ", no rate to date it";
    }
}

row occurrence_row(const occurrence &o, const planned_item &p, const group_view &group) {
    const item_view &item = p.item.item;
    // An occurrence without a time keeps an empty due cell, and the reading stays empty for rules
    // that are not counters.
    row cells = {o.when ? cell::time(o.when) : cell::empty(),
                 cell::text(shown_status(o, p)),
                 cell::text(kind_name(o.kind)),
                 cell::flag(o.kind == occurrence_kind::estimate),
                 p.rule.is_counter() ? cell::integer(o.reading) : cell::empty(),
                 cell::text(group.code),
                 cell::integer(item.id),
                 cell::text(item.desc)};
    add_schedule_cells(cells, item.schedule);
    return cells;
}

} // namespace

// The range runs from the first second of at's local day to the last second of the day 56 days on:
// at on 1 March gives 1 March to the end of 26 April, 57 days in all.
void default_plan_range(uint32_t at, uint32_t &from, uint32_t &to) {
    local_days days;
    const calendar_day today = days.day_of(at);
    from = days.first_second(today);
    const uint32_t end = days.end_of(days_after(today, 56));
    // End lies one second past the range, so one is taken off; the largest 32-bit value is passed
    // on unchanged.
    to = end == 0xFFFFFFFFu ? end : end - 1;
}

void list_plan(session &s, const plan_query &query) {
    listing out(s, "plan");
    std::vector<group_view> groups;
    if (query.group_code) groups.push_back(find_group(s, *query.group_code));
    else groups = read_all_groups(s, out.check());
    const site_planning planning = site_planning_rules();
    const std::vector<planned_item> items = read_planned_items(s, groups, planning.rules, out.check());
    const int history = query.history_months;
    // At's own month counts as one: 12 months with at in June start at the first second of the
    // July before. For zero or less no readings are read at all.
    const uint32_t history_from = month_first_second(month_after(month_of(query.at), -(history > 0 ? history - 1 : 0)));
    entry_reader reader(s);
    const auto readings = history > 0 ? read_counter_readings(reader, groups, items, history_from, query.at, out.check())
                                      : std::map<std::pair<size_t, int32_t>, reading_history>{};
    local_days days;
    forecast plan(items, query.at, query.from, query.to, readings, days);

    json &doc = out.document();
    if (query.group_code) doc.set("group", groups.front().code);
    doc.set("at", time_json(query.at)).set("from", time_json(query.from)).set("to", time_json(query.to));
    const std::string scope = query.group_code ? " of group " + groups.front().code : "";
    const std::string range = "from " + format_time(query.from) + " to " + format_time(query.to);

    if (!query.by_week) {
        out.set_note("the work" + scope + " " + range + ", as it stands at " + format_time(query.at) +
                     ": overdue first, then every occurrence by its rule (a counter where its readings date it)\n");
        out.begin_section({"occurrences", plan_columns(), "nothing comes due" + scope + " " + range + "\n", ""});
        for (occurrence o; plan.next(o);)
            out.add(occurrence_row(o, items[o.item], groups[items[o.item].group]));
        out.finish();
        return;
    }

    // A week a row, Monday first: the occurrences of each day counted.
    std::vector<column> columns = {column("week", "WEEK", cell_type::date)};
    for (size_t d = 0; d < 7; ++d) columns.push_back(column(WEEKDAYS[d], WEEKDAY_TITLES[d], cell_type::count));
    columns.push_back(column("total", "TOTAL", cell_type::count));
    const calendar_day first = days.day_of(query.from), last = days.day_of(query.to);
    // Weekday counts from Monday as 0. If from is a Thursday, day 1003, the grid starts at 1000;
    // with to on day 1012, 12 / 7 + 1 gives 2 weeks.
    const int64_t first_monday = first.number() - first.weekday();
    const size_t weeks = static_cast<size_t>((last.number() - first_monday) / 7 + 1);
    std::vector<std::array<size_t, 7>> counts(weeks, std::array<size_t, 7>{});
    size_t overdue = 0, undated = 0, estimates = 0, total = 0;
    for (occurrence o; plan.next(o);) {
        // Overdue and undated occurrences get no day in the grid, so they are counted apart and
        // stay out of the total.
        if (o.kind == occurrence_kind::overdue) ++overdue;
        else if (o.kind == occurrence_kind::undated) ++undated;
        else {
            const int64_t offset = days.day_of(o.when).number() - first_monday;
            // The sign needs its own test: -3 / 7 is 0, which would pass the week test, and -3 % 7
            // would then index outside the row.
            if (offset < 0 || static_cast<size_t>(offset / 7) >= weeks) continue;
            // In a grid that starts at day 1000, day 1009 has offset 9: week 1, weekday 2, a
            // Wednesday.
            ++counts[static_cast<size_t>(offset / 7)][static_cast<size_t>(offset % 7)];
            ++total;
            if (o.kind == occurrence_kind::estimate) ++estimates;
        }
    }
    doc.set("overdue", json(static_cast<int64_t>(overdue)))
        .set("undated_counters", json(static_cast<int64_t>(undated)))
        .set("estimates", json(static_cast<int64_t>(estimates)))
        .set("occurrences", json(static_cast<int64_t>(total)));
    // One occurrence, two overdue and one undated counter read "1 occurrence; 2 overdue before it;
    // 1 counter with no rate to date it".
    out.set_note("the work" + scope + " " + range + " per day, as it stands at " + format_time(query.at) + ": " +
                 std::to_string(total) + " occurrence" + (total == 1 ? "" : "s") +
                 (estimates ? " (" + std::to_string(estimates) + " of counters, estimated)" : "") + "; " +
                 std::to_string(overdue) + " overdue before it" +
                 (undated ? "; " + std::to_string(undated) + " counter" + (undated == 1 ? "" : "s") +
                                " with no rate to date" + (undated == 1 ? " it" : " them")
                          : "") +
                 "\n");
    out.begin_section({"weeks", columns, "", ""});
    for (size_t w = 0; w < weeks; ++w) {
        const int64_t monday = first_monday + int64_t(w) * 7;
        // The row is dated by its Monday even when that falls before from.
        row cells = {cell::date(days.first_second(day_of_number(monday)))};
        size_t week_total = 0;
        for (size_t d = 0; d < 7; ++d) {
            const int64_t day = monday + int64_t(d);
            // Days outside the range get an empty cell rather than a 0, which would read as a day
            // with no work: with from on a Thursday, Monday to Wednesday of the first row stay
            // empty.
            if (day < first.number() || day > last.number()) cells.push_back(cell::empty());
            else cells.push_back(cell::count(counts[w][d]));
            week_total += counts[w][d];
        }
        cells.push_back(cell::count(week_total));
        out.add(cells);
    }
    out.finish();
}

} // namespace kestrava_cli
