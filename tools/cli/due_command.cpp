// kestrava due: what is due or overdue, across the site or in one group,
// with the last entry logged for each item.
#include "arguments.h"
#include "commands.h"
#include "due_items.h"
#include "errors.h"
#include "fields.h"
#include "listing.h"
#include "times.h"

#include <ctime>

namespace kestrava_cli {

namespace {

constexpr uint32_t DAY_SECONDS = 86400;

} // namespace

// due [GROUP_CODE] [--within DAYS] [--at T] [--history MONTHS].
int run_due(session &s, const arguments &args) {
    // Two windows are fixed before the tables are read: due times up to until, and logged entries
    // from history_from to at. The items due are read first, so that entries are then looked for
    // only in the groups that have one.
    parsed_arguments parsed = parse_arguments(
        args, {{"--within", option_arity::one}, {"--at", option_arity::one}, {"--history", option_arity::one}});
    if (parsed.positionals.size() > 1)
        throw usage_error("unexpected argument " + parsed.positionals[1] + " (expected [GROUP_CODE])");
    const bool one_group = !parsed.positionals.empty();
    if (one_group) {
        // The padded copy is dropped after this call; find_group below gets the code as it was
        // typed.
        char padded[KESTRAVA_CODE_WIDTH];
        pad_field(parsed.positionals[0], sizeof padded, padded, "the group code", false);
    }
    const uint32_t at = parsed.has("--at") ? parse_time(parsed.value("--at"), "the time")
                                           : static_cast<uint32_t>(std::time(nullptr));
    const int64_t within =
        parsed.has("--within") ? parse_integer(parsed.value("--within"), 0, 36500, "the days of --within") : 0;
    const int history =
        static_cast<int>(parsed.has("--history") ? parse_integer(parsed.value("--history"), 0, 1200, "--history") : 12);
    // The sum is made in 64 bits because within is an int64_t, then capped at the last 32-bit
    // second. At the limit of 36500 days, 3153600000 seconds are added, which passes 4294967295
    // for any at after 1141367295; without the cap until would wrap to an early time and drop
    // items.
    const uint32_t until = static_cast<uint32_t>(std::min<int64_t>(at + within * DAY_SECONDS, 0xFFFFFFFFLL));
    // The month of at counts as the first month of the history, hence the minus one: with 12
    // months and an at in March 2026 the search starts with April 2025. For 0 the value is
    // computed but not used.
    const uint32_t history_from = month_first_second(month_after(month_of(at), -(history > 0 ? history - 1 : 0)));

    listing out(s,
                {{"DUE"}, {"STATUS"}, {"GROUP"}, {"ITEM", true}, {"DESCRIPTION"}, {"SCHEDULE"}, {"LAST ENTRY"},
                 {"TECH"}, {"COMMENT"}},
                {"due", "status", "overdue_seconds", "group", "id", "description", "schedule_type", "value_1", "value_2",
                 "value_3", "last_entry", "last_tech", "last_comment"},
                "items");
    std::vector<group_view> groups;
    if (one_group) groups.push_back(find_group(s, parsed.positionals[0]));
    else groups = read_all_groups(s, out.check());

    json &doc = out.document();
    if (one_group) doc.set("group", groups.front().code);
    doc.set("at", time_json(at)).set("within_days", json(within)).set("until", time_json(until));
    json looked = json::object().set("months", history);
    if (history > 0) looked.set("from", time_json(history_from)).set("to", time_json(at));
    doc.set("history", looked);
    const std::string scope = one_group ? " in group " + groups.front().code : "";
    out.set_empty_text("nothing is due" + scope + " by " + format_time(until) + "\n");
    out.set_note("due by " + format_time(until) + " (" + std::to_string(within) + " days from " + format_time(at) +
                 ")" + scope + "; last entries looked for " +
                 (history > 0 ? "from " + format_time(history_from) + " (" + std::to_string(history) + " month" +
                                    (history == 1 ? "" : "s") + ")"
                              : "nowhere (--history 0)") +
                 "\n");

    // Starting from 1 takes in everything overdue, however old, while 0 stands for no due time.
    const std::vector<due_item> due = read_due_items(s, groups, 1, until, out.check());
    // The entries of the months searched, of the groups that have something due.
    std::vector<group_view> due_groups;
    // Maps an index in groups to one in due_groups, with groups.size() meaning not placed yet. If
    // the due items lie in groups 3, 1 and 3, due_groups holds groups 3 and 1, and entries 3 and 1
    // here become 0 and 1.
    std::vector<size_t> due_group_of(groups.size(), groups.size());
    for (const due_item &d : due)
        if (due_group_of[d.group] == groups.size()) {
            due_group_of[d.group] = due_groups.size();
            due_groups.push_back(groups[d.group]);
        }
    // The reader numbers groups by their place in the vector it is given, so the lookup needs
    // items renumbered to due_groups. The order is unchanged, so last[i] still belongs to due[i],
    // whose own group keeps pointing into groups for the rows below.
    std::vector<due_item> in_due_groups = due;
    for (due_item &d : in_due_groups) d.group = due_group_of[d.group];
    entry_reader reader(s);
    // Entries later than at are not looked for, so a past --at shows the log as it stood then.
    // With no refs, each item is listed without a last entry.
    const std::vector<entry_ref> refs =
        history > 0 ? reader.refs(due_groups, history_from, at) : std::vector<entry_ref>();
    const std::vector<last_entry> last = find_last_entries(reader, due_groups, in_due_groups, refs);

    for (size_t i = 0; i < due.size(); ++i) {
        const group_view &group = groups[due[i].group];
        const item_view &item = due[i].item.item;
        const last_entry &entry = last[i];
        // The entry's time comes from the range query and its technician and comment from a second
        // read, so the time can be known when the rest is not.
        const bool unread = entry.found && !entry.detail.read;
        listing_row row;
        switch (out.format()) {
        case output_format::text:
            row.cells = {format_time(item.due),
                         due_status(item.due, at),
                         group.code,
                         std::to_string(item.id),
                         item.desc,
                         describe_schedule(item.schedule),
                         entry.found ? format_time(entry.ref.time) : "-",
                         unread ? "?" : entry.detail.tech,
                         unread ? "? (not read)" : entry.detail.comment};
            break;
        case output_format::json: {
            row.object = item_json(item, group.code);
            // Both times are widened before subtracting, so an item not yet due gets a negative
            // number instead of a wrapped one: two days ahead gives -172800. An item due exactly
            // at that moment counts as overdue by 0 here, where the text says "due now".
            row.object.set("status", item.due <= at ? "overdue" : "due")
                .set("overdue_seconds", json(int64_t(at) - int64_t(item.due)));
            json last_json;
            if (entry.found) {
                last_json = json::object().set("time", time_json(entry.ref.time));
                last_json.set("tech", unread ? json() : json(entry.detail.tech))
                    .set("comment", unread ? json() : json(entry.detail.comment));
            }
            row.object.set("last_entry", last_json);
            break;
        }
        default:
            row.fields = {iso_time(item.due), item.due <= at ? "overdue" : "due",
                          std::to_string(int64_t(at) - int64_t(item.due)), group.code, std::to_string(item.id),
                          item.desc, std::to_string(item.schedule.type)};
            // Unused schedule values become empty fields, so that the columns after them stay
            // under their headings.
            for (size_t v = 0; v < 3; ++v)
                row.fields.push_back(v < item.schedule.values.size() ? std::to_string(item.schedule.values[v]) : "");
            row.fields.push_back(entry.found ? iso_time(entry.ref.time) : "");
            row.fields.push_back(entry.detail.tech);
            row.fields.push_back(entry.detail.comment);
        }
        if (unread) out.add_incomplete(std::move(row), entry.detail.problem);
        else out.add(std::move(row));
    }
    out.finish();
    return EXIT_OK;
}

} // namespace kestrava_cli
