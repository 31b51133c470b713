// kestrava summary: a range of months at a glance, for the whole site.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "site_summary.h"
#include "text_table.h"
#include "times.h"

#include <ctime>

namespace kestrava_cli {

namespace {

// The range of a summary: --from and --to as given; without --to, the end
// of the current month (or of --from's, when that is later); without
// --from, the start of the month in which the range ends.
void summary_range(const parsed_arguments &parsed, uint32_t &from, uint32_t &to) {
    const bool has_from = parsed.has("--from"), has_to = parsed.has("--to");
    if (has_from) from = parse_time(parsed.value("--from"), "the first time");
    // A bare date here means the last second of that local day, so --to 2024-03-31 takes in all of
    // the 31st. A value with a clock time is used as given.
    if (has_to) to = parse_time(parsed.value("--to"), "the last time", day_part::last_second);
    if (!has_to) {
        to = month_last_second(month_of(static_cast<uint32_t>(std::time(nullptr))));
        // A --from in a later month than today would otherwise lie after the end just chosen. With
        // the clock in March 2024 and --from 2024-05-10, the end moves from 31 March to the last
        // second of 31 May.
        if (has_from && from > to) to = month_last_second(month_of(from));
    }
    // Must follow the choice of the end, since the start is derived from it: --to 2024-03-15 alone
    // gives a start at the first second of 1 March 2024.
    if (!has_from) from = month_first_second(month_of(to));
    // Equal ends pass, because both ends belong to the range.
    if (from > to) throw usage_error("the first time lies after the last time");
}

json summary_json(const site_summary &summary) {
    json months = json::array();
    for (const calendar_month &month : summary.months) months.push(month_label(month));
    json groups = json::array();
    // Groups and counts are parallel vectors, so one index serves both, and each row of counts
    // follows the order of the months array. The row total is summed here, as the summary holds
    // only the grand total.
    for (size_t g = 0; g < summary.groups.size(); ++g) {
        json counts = json::array();
        size_t total = 0;
        for (size_t count : summary.counts[g]) {
            counts.push(json(static_cast<int64_t>(count)));
            total += count;
        }
        groups.push(json::object()
                        .set("code", summary.groups[g].code)
                        .set("desc", summary.groups[g].desc)
                        .set("months", counts)
                        .set("total", json(static_cast<int64_t>(total))));
    }
    json technicians = json::array();
    for (const technician_count &t : summary.technicians)
        technicians.push(json::object().set("tech", t.tech).set("entries", json(static_cast<int64_t>(t.entries))));
    json missed = json::array();
    // d.group is an index into summary.groups, so that vector must keep its order for as long as
    // the missed items are used.
    for (const due_item &d : summary.missed) missed.push(item_json(d.item.item, summary.groups[d.group].code));
    return json::object()
        .set("from", time_json(summary.from))
        .set("to", time_json(summary.to))
        .set("total", json(static_cast<int64_t>(summary.total)))
        .set("months", months)
        .set("groups", groups)
        .set("technicians", technicians)
        .set("came_due_without_entry", missed);
}

// Builds three blocks parted by blank lines: groups, technicians, missed items. Without a header
// the opening sentence, the column titles and the caption of the last block go, but the lines that
// stand in for an empty block remain.
std::string summary_text(const site_summary &summary, bool header) {
    std::string text;
    if (header)
        text += std::to_string(summary.total) + " entr" + (summary.total == 1 ? "y" : "ies") + " from " +
                format_time(summary.from) + " to " + format_time(summary.to) + "\n\n";

    // One column per month between GROUP and TOTAL, so a range of twelve months gives 14 columns.
    std::vector<text_column> columns = {{"GROUP"}};
    for (const calendar_month &month : summary.months) columns.push_back({month_label(month), true});
    columns.push_back({"TOTAL", true});
    // The table takes its own copy of the columns, so the list has to be complete by now.
    text_table by_group(columns);
    for (size_t g = 0; g < summary.groups.size(); ++g) {
        std::vector<std::string> cells = {summary.groups[g].code};
        size_t total = 0;
        for (size_t count : summary.counts[g]) {
            cells.push_back(std::to_string(count));
            total += count;
        }
        cells.push_back(std::to_string(total));
        by_group.add(cells);
    }
    text += by_group.empty() ? std::string("no groups\n") : by_group.render(header);

    text += "\n";
    text_table by_tech({{"TECH"}, {"ENTRIES", true}});
    // An empty technician becomes "-" to keep the first column visibly filled; the JSON form keeps
    // the empty string.
    for (const technician_count &t : summary.technicians)
        by_tech.add({t.tech.empty() ? "-" : t.tech, std::to_string(t.entries)});
    text += by_tech.empty() ? std::string("no entries\n") : by_tech.render(header);

    text += "\n";
    if (summary.missed.empty()) return text + "nothing came due without an entry\n";
    if (header) text += "came due without an entry:\n";
    text_table missed({{"DUE"}, {"GROUP"}, {"ITEM", true}, {"DESCRIPTION"}});
    for (const due_item &d : summary.missed)
        missed.add({format_time(d.item.item.due), summary.groups[d.group].code, std::to_string(d.item.item.id),
                    d.item.item.desc});
    return text + missed.render(header);
}

} // namespace

// summary [--from T] [--to T].
int run_summary(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--from", option_arity::one}, {"--to", option_arity::one}});
    expect_positionals(parsed, 0, "no arguments");
    uint32_t from = 0, to = 0;
    summary_range(parsed, from, to);

    answer_check check(s, "summary");
    entry_reader reader(s);
    // The empty braces leave both summary parts at their default of true, so technicians and
    // missed items are read as well.
    const site_summary summary = read_site_summary(s, reader, from, to, {}, check);
    json doc = summary_json(summary);
    // The check sees the document before it is emitted, so whatever it adds goes out with it.
    // finish comes after the emit, so the summary is already delivered whatever finish does.
    check.describe(doc);
    s.emit(doc, summary_text(summary, !s.options().no_header));
    check.finish();
    return EXIT_OK;
}

} // namespace kestrava_cli
