// kestrava item add|list|show|set|count: a group's items through the library.
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "errors.h"
#include "fields.h"
#include "item_changes.h"
#include "kestrava_tables.h"
#include "listing.h"
#include "records.h"
#include "site/site_context.h"
#include "sheets.h"
#include "site.h"
#include "times.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace kestrava_cli {

namespace {

// Runs the item subcommands. Each one checks its arguments before it looks anything up, then finds
// the group, works on the item through the library handle and emits a JSON form and a text form.
// add and set share this option table and parse_changes. The handle holds the item being worked
// on, so the order counts: item_new or a read first, then apply_changes, item_write and read_item.
// count leaves reading and writing to a single library call, and list passes its rows to a
// listing.
const std::vector<option_spec> ITEM_OPTIONS = {
    {"--order", option_arity::one},  {"--desc", option_arity::one},       {"--disabled", option_arity::flag},
    {"--enabled", option_arity::flag}, {"--schedule", option_arity::variadic}, {"--time", option_arity::one},
    {"--due", option_arity::one},
};

// Checks every field option given, before anything is loaded or written.
item_changes parse_changes(const parsed_arguments &parsed) {
    // Each member stays unset unless its option is given, which is how item_add knows where to put
    // defaults and item_set knows what to leave alone.
    item_changes changes;
    if (parsed.has("--order"))
        changes.order = static_cast<int>(parse_integer(parsed.value("--order"), 0, UINT16_HIGH, "the order"));
    if (parsed.has("--desc")) {
        // The buffer starts as blanks at the full field width, and pad_field writes the text into
        // exactly that many bytes.
        std::string desc(KESTRAVA_DESC_WIDTH, ' ');
        pad_field(parsed.value("--desc"), desc.size(), desc.data(), "the description");
        changes.desc = desc;
    }
    // Both options set the same member, so without this check --enabled would silently win, being
    // looked at last.
    if (parsed.has("--disabled") && parsed.has("--enabled")) throw usage_error("give --disabled or --enabled, not both");
    if (parsed.has("--disabled")) changes.disabled = true;
    // This sets the member to false, which is not the same as leaving it unset: item_set counts it
    // as a change.
    if (parsed.has("--enabled")) changes.disabled = false;
    if (parsed.has("--schedule")) changes.schedule = parse_schedule(parsed.options.at("--schedule"));
    if (parsed.has("--time")) changes.time = parse_time(parsed.value("--time"), "the time");
    if (parsed.has("--due")) changes.due = parse_time(parsed.value("--due"), "the due time");
    return changes;
}

// An item id as typed: a signed 16-bit number.
int32_t parse_id(const std::string &text) {
    return static_cast<int32_t>(parse_integer(text, INT16_LOW, INT16_HIGH, "the item id"));
}

// The item table's path, for what a refused write can be traced to.
std::string item_table_path() { return data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE; }

// "group PUMPS has an item 7 already" when the library finds the item now.
std::string item_exists(session &s, const group_view &group, int32_t id) {
    // item_add passes this to check_write as a possible reason for a refused write. Any result
    // other than OK gives empty text, meaning this reason does not apply.
    if (s.api().item_readby_id(s.handle(), group.unique, id) != KESTRAVA_RESULT_OK) return "";
    return "group " + group.code + " has an item " + std::to_string(id) + " already";
}

// The cells of an item listing's row, after its group's when the listing
// spans groups.
std::vector<std::string> item_cells(const item_view &item, const std::string *group_code = nullptr) {
    // The cells must stay in the order of the columns that item_list sets up.
    std::vector<std::string> cells = {std::to_string(item.id), item.disabled ? "disabled" : "in use", item.desc,
                                      describe_schedule(item.schedule), optional_time(item.time),
                                      optional_time(item.due)};
    // The code goes in front, just as item_list puts the GROUP column first when it spans groups.
    if (group_code) cells.insert(cells.begin(), *group_code);
    return cells;
}

// The full text form of one item.
std::string item_details(const item_view &item, const std::string &group_code) {
    return "group:    " + group_code + "\nid:       " + std::to_string(item.id) +
           "\nstate:    " + (item.disabled ? "disabled" : "in use") + "\ndesc:     " + item.desc +
           "\nschedule: " + describe_schedule(item.schedule) + "\ntime:     " + optional_time(item.time) +
           "\ndue:      " + optional_time(item.due) + "\n";
}

// item add GROUP_CODE ID [OPTIONS]: inserts a new item, refusing an id in use.
int item_add(session &s, const arguments &args) {
    // Checks the arguments, makes sure the id is free, then builds the item on the handle and
    // writes it. The output comes from reading the item back, not from the options, so it shows
    // the defaults as well.
    parsed_arguments parsed = parse_arguments(args, ITEM_OPTIONS);
    expect_positionals(parsed, 2, "GROUP_CODE ID");
    int32_t id = parse_id(parsed.positionals[1]);
    item_changes changes = parse_changes(parsed);
    const std::string &code = parsed.positionals[0];
    char padded_code[KESTRAVA_CODE_WIDTH];
    // Done only for its check of the code; the padded copy is not used afterwards. It stands
    // before find_group so that a malformed code is refused as an argument and not looked up.
    pad_field(code, sizeof padded_code, padded_code, "the group code", false);

    const kestrava_api &api = s.api();
    group_view group = find_group(s, code);
    // The read has three outcomes: OK means the id is taken, NOT_FOUND is the result wanted, and
    // anything else goes to s.check, because a failed read does not show that the id is free.
    int found = api.item_readby_id(s.handle(), group.unique, id);
    if (found == KESTRAVA_RESULT_OK)
        throw command_failure("group " + code + " has an item " + std::to_string(id) + " already");
    if (found != KESTRAVA_RESULT_NOT_FOUND) s.check(found, {});
    // item_new must come after the read above, which uses the same handle, and before the id and
    // the other fields are set.
    api.item_new(s.handle(), group.unique);
    api.item_set_id(s.handle(), id);
    // Without --order an item takes its place by id.
    if (!changes.order) changes.order = id >= 0 ? id : 0;
    if (!changes.desc) changes.desc = std::string(KESTRAVA_DESC_WIDTH, ' ');
    apply_changes(s, changes);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.item_write(s.handle());
    // The callback runs the lookup again at the time of the failure, so it can find an item that
    // was stored after the check above.
    s.check_write(result, reports_before, "the new item", [&] { return item_exists(s, group, id); },
                  item_table_path());
    item_view item = read_item(s);
    s.emit(json::object().set("added", item_json(item, group.code)),
           "added item " + std::to_string(item.id) + " to group " + group.code + "\n" + item_details(item, group.code));
    return EXIT_OK;
}

// item set GROUP_CODE ID [OPTIONS]: updates the fields given of a stored item.
int item_set(session &s, const arguments &args) {
    // Reads the stored item, lays the given fields over it and writes it back, so fields without
    // an option keep their values.
    parsed_arguments parsed = parse_arguments(args, ITEM_OPTIONS);
    expect_positionals(parsed, 2, "GROUP_CODE ID");
    int32_t id = parse_id(parsed.positionals[1]);
    item_changes changes = parse_changes(parsed);
    // These tests ask whether each member is set, not what it holds, so --enabled alone or --order
    // 0 is enough.
    if (!changes.order && !changes.desc && !changes.disabled && !changes.schedule && !changes.time && !changes.due)
        throw usage_error("item set needs at least one of --order, --desc, --disabled, --enabled, --schedule, "
                          "--time, --due");
    char padded_code[KESTRAVA_CODE_WIDTH];
    pad_field(parsed.positionals[0], sizeof padded_code, padded_code, "the group code", false);

    group_view group = find_group(s, parsed.positionals[0]);
    // Called for its effect on the handle, so the returned view is not kept. apply_changes and
    // item_write below act on the item it loaded.
    find_item(s, group, id);
    apply_changes(s, changes);
    const size_t reports_before = s.echo().reports().size();
    const int result = s.api().item_write(s.handle());
    // No callback here: an id already in use is expected for an update and would explain nothing.
    s.check_write(result, reports_before, "the change", nullptr, item_table_path());
    item_view item = read_item(s);
    s.emit(json::object().set("updated", item_json(item, group.code)),
           "updated item " + std::to_string(id) + " of group " + group.code + "\n" + item_details(item, group.code));
    return EXIT_OK;
}

// item list [GROUP_CODE] [--all]: the group's items in their order, or
// every group's, the groups in description order.
int item_list(session &s, const arguments &args) {
    // Lists one group or all of them through the same loop. With one group the code stands in the
    // JSON document's head and the text needs no GROUP column.
    parsed_arguments parsed = parse_arguments(args, {{"--all", option_arity::flag}});
    if (parsed.positionals.size() > 1)
        throw usage_error("unexpected argument " + parsed.positionals[1] + " (expected [GROUP_CODE])");
    const bool one_group = !parsed.positionals.empty();
    const bool all = parsed.has("--all");
    if (one_group) {
        char padded_code[KESTRAVA_CODE_WIDTH];
        pad_field(parsed.positionals[0], sizeof padded_code, padded_code, "the group code", false);
    }
    std::vector<text_column> columns = {{"ID", true}, {"STATE"}, {"DESCRIPTION"}, {"SCHEDULE"}, {"TIME"}, {"DUE"}};
    if (!one_group) columns.insert(columns.begin(), {"GROUP"});
    // Created before any group is read, because a listing counts only the reports posted after it
    // starts. Groups read earlier could post reports that it would miss.
    listing out(s, columns, item_sheet_columns(), "items");

    std::vector<group_view> groups;
    if (one_group) {
        groups.push_back(find_group(s, parsed.positionals[0]));
        out.document().set("group", groups.front().code);
        // Without --all, disabled items are hidden, so the text says "no items in use": the group
        // may still have disabled ones.
        out.set_empty_text(std::string("no items") + (all ? "" : " in use") + " in group " + groups.front().code + "\n");
    } else {
        // The listing's own check is passed in, so a problem with reading the groups makes the
        // listing incomplete even though it belongs to no row.
        groups = read_all_groups(s, out.check());
        out.set_empty_text(std::string("no items") + (all ? "" : " in use") + " in any group\n");
    }
    for (const group_view &group : groups) {
        // Points into groups, which the loop does not change, so the pointer stays valid for the
        // whole pass.
        const std::string *shown_code = one_group ? nullptr : &group.code;
        for (site_item &found : list_site_items(s, group)) {
            // Handled before the disabled test, because the state of an unread item is not known.
            // Such a row is shown even without --all. Its sheet fields stay empty, as CSV and TSV
            // leave the row out.
            if (!found.read) {
                std::vector<std::string> cells = {"?", "?", "? (not read)"};
                if (shown_code) cells.insert(cells.begin(), group.code);
                out.add_incomplete({cells, json::object().set("group", group.code).set("unique", found.unique), {}},
                                   found.problem);
                continue;
            }
            if (found.item.disabled && !all) continue;
            json object = item_json(found.item, group.code);
            // The position was set by list_site_items before disabled items are skipped, so hiding
            // some can leave gaps: with places 1, 2 and 3 and the second disabled, the rows say 1
            // and 3.
            object.set("position", json(static_cast<int64_t>(found.position)));
            out.add({item_cells(found.item, shown_code), std::move(object), item_sheet_row(found, group.code)});
        }
    }
    // finish throws when something is missing, so EXIT_OK is returned only for a complete listing.
    out.finish();
    return EXIT_OK;
}

// item show GROUP_CODE ID: one item.
int item_show(session &s, const arguments &args) {
    // Changes nothing: the id and code are checked first, then the item found is printed in the
    // same forms that add and set use.
    parsed_arguments parsed = parse_arguments(args, {});
    expect_positionals(parsed, 2, "GROUP_CODE ID");
    int32_t id = parse_id(parsed.positionals[1]);
    char padded_code[KESTRAVA_CODE_WIDTH];
    pad_field(parsed.positionals[0], sizeof padded_code, padded_code, "the group code", false);
    group_view group = find_group(s, parsed.positionals[0]);
    item_view item = find_item(s, group, id);
    s.emit(item_json(item, group.code), item_details(item, group.code));
    return EXIT_OK;
}

// item count GROUP_CODE ID COUNT: sets a counted schedule's count through
// kestrava_item_set_count, then says which of group or item was missing.
int item_count(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {});
    expect_positionals(parsed, 3, "GROUP_CODE ID COUNT");
    const std::string &code = parsed.positionals[0];
    int32_t id = parse_id(parsed.positionals[1]);
    // Parsed as unsigned over the full 32 bits. The library call takes a signed number, so a count
    // above 2147483647 is passed as the negative with the same bits: 4294967295 goes in as -1. The
    // output uses the unsigned value.
    const uint32_t count = static_cast<uint32_t>(parse_integer(parsed.positionals[2], 0, UINT32_HIGH, "the count"));
    char key[KESTRAVA_CODE_WIDTH];
    pad_field(code, sizeof key, key, "the group code", false);
    const kestrava_api &api = s.api();
    const size_t reports_before = s.echo().reports().size();
    // Has to come before item_set_count, which finds the item and writes it in one call and leaves
    // no later point for it.
    pin_site_zone_before_write();
    int result = api.item_set_count(s.handle(), key, id, static_cast<int32_t>(count));
    if (result == KESTRAVA_RESULT_NOT_FOUND) {
        // Say which of the two was missing.
        pad_field(code, sizeof key, key, "the group code", false);
        // NOT_FOUND alone does not say what was missing. If the group can be read by its code, it
        // must be the item.
        bool group_exists = api.group_readby_code(s.handle(), key) == KESTRAVA_RESULT_OK;
        s.check(result, {"", group_exists ? "no item " + std::to_string(id) + " in group " + code
                                          : "no group with code " + code,
                         ""});
    }
    // Only FAILED is treated as a refused write, with the reports since the count above and the
    // table's path. The other results go to the plain check below.
    if (result == KESTRAVA_RESULT_FAILED) s.check_write(result, reports_before, "the count", nullptr, item_table_path());
    // The last text is for an item that was found but has another kind of schedule. Nothing is
    // emitted unless this check passes.
    s.check(result, {"", "",
                     "item " + std::to_string(id) + " of group " + code +
                         " does not have the counted schedule (type 6): nothing was changed"});
    s.emit(json::object().set("group", code).set("id", id).set("count", json(count)),
           "set the count of item " + std::to_string(id) + " of group " + code + " to " + std::to_string(count) +
               "\n");
    return EXIT_OK;
}

} // namespace

// The item family: dispatches to its subcommands.
int run_item(session &s, const arguments &args) {
    // Receives the arguments after the subcommand's name. count needs no test of its own, being
    // the only name in the list left at the end.
    arguments rest;
    std::string sub = take_subcommand(args, {"add", "list", "show", "set", "count"}, "item", rest);
    if (sub == "add") return item_add(s, rest);
    if (sub == "list") return item_list(s, rest);
    if (sub == "show") return item_show(s, rest);
    if (sub == "set") return item_set(s, rest);
    return item_count(s, rest);
}

} // namespace kestrava_cli
