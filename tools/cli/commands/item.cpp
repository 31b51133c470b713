// kestrava item add|list|show|set|count: a group's items through the
// library.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "site/site_rules.h"
#include "site/time_checks.h"
#include "host/data_directory.h"
#include "host/item_changes.h"
#include "host/records.h"
#include "host/session.h"
#include "kestrava_tables.h"
#include "planning/due_rules.h"
#include "text/visible.h"
#include "values/fields.h"
#include "values/errors.h"
#include "values/integers.h"
#include "values/times.h"
#include "views/item_views.h"
#include "views/record_rows.h"

namespace kestrava_cli {

namespace {

// The fields that add and set were given, checked before anything is
// loaded or written.
item_changes changes_of(const command_arguments &args) {
    // A field is assigned only when its option was given. Those left out stay unset, which
    // item_add tests for order and desc to put its own defaults in, and which lets item_set change
    // some fields and keep the rest.
    item_changes changes;
    // The option's spec keeps the order within 0 to UINT16_HIGH, so the cast to int loses nothing.
    // The same lower bound is behind item_add's default: id 7 gets order 7, but id -3 gets order
    // 0.
    if (args.has("--order")) changes.order = static_cast<int>(args.integer("--order", 0));
    if (args.has("--desc")) {
        // The buffer has the field's full width from the start, because fill_field writes into it
        // in place and takes its size from desc.size(). A shorter string here would give a shorter
        // field.
        std::string desc(KESTRAVA_DESC_WIDTH, ' ');
        fill_field(args.text("--desc"), desc.size(), desc.data());
        changes.desc = desc;
    }
    // With neither flag the state stays unset. item_command lists the two flags together in
    // one_state; if both did arrive here, --enabled would win because it is tested last.
    if (args.has("--disabled")) changes.disabled = true;
    if (args.has("--enabled")) changes.disabled = false;
    if (args.has("--schedule")) changes.schedule = parse_schedule(args.words("--schedule"));
    if (args.has("--time")) changes.time = args.time("--time", 0);
    if (args.has("--due")) {
        changes.due = args.time("--due", 0);
        // Throwing here ends the command before any library call, as both callers run changes_of
        // ahead of find_group. --force lets through a due time before 1990 or after 2100; --time
        // has no such check.
        check_due_time(*changes.due, args.has("--force"), "the due time");
    }
    return changes;
}

// The item table's path, for what a refused write can be traced to.
std::string item_table_path() { return data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE; }

// The cast is lossless because the ID argument is declared with the range INT16_LOW to INT16_HIGH
// in item_command. Widening that range means looking at this cast again.
int32_t item_id(const command_arguments &args) { return static_cast<int32_t>(args.integer("ID", 0)); }

// "group PUMPS has an item 7 already" when the library finds the item now.
std::string item_exists(session &s, const group_view &group, int32_t id) {
    // This reads through the session's handle, so a record being built there must not be needed
    // afterwards. Every result but OK gives "", so an empty answer means that no such item was
    // read, not that the id is known to be free.
    if (s.api().item_readby_id(s.handle(), group.unique, id) != KESTRAVA_RESULT_OK) return "";
    return "group " + group.code + " has an item " + std::to_string(id) + " already";
}

json item_record(const item_view &item, const std::string &group_code) {
    return record_json(item_columns(false), item_row(item, group_code));
}

// The full text form of one item.
std::string item_details(const item_view &item, const std::string &group_code) {
    // A time of 0 stands for none and is shown as "-", so it never reaches format_time.
    const auto optional_time = [](uint32_t t) { return t ? format_time(t) : std::string("-"); };
    return "group:    " + visible_text(group_code) + "\nid:       " + std::to_string(item.id) +
           "\nstate:    " + (item.disabled ? "disabled" : "in use") + "\ndesc:     " + visible_text(item.desc) +
           "\nschedule: " + site_schedule_words(item.schedule) + "\ntime:     " + optional_time(item.time) +
           "\ndue:      " + optional_time(item.due) + "\n";
}

// item add GROUP_CODE ID [OPTIONS]: inserts a new item, refusing an id in use.
int item_add(session &s, const command_arguments &args) {
    const int32_t id = item_id(args);
    item_changes changes = changes_of(args);
    const kestrava_api &api = s.api();
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    // The id is looked up before item_new because both work on the same handle: a lookup made
    // later would disturb the new item being filled in.
    const int found = api.item_readby_id(s.handle(), group.unique, id);
    if (found == KESTRAVA_RESULT_OK)
        throw command_failure("group " + group.code + " has an item " + std::to_string(id) + " already");
    // Only NOT_FOUND shows that the id is free. Another result says nothing about the id, so it
    // goes to s.check instead of being taken as leave to insert.
    if (found != KESTRAVA_RESULT_NOT_FOUND) s.check(found, {});
    // item_new starts the record in the handle, so it has to come before item_set_id and the
    // fields that apply_changes sets.
    api.item_new(s.handle(), group.unique);
    api.item_set_id(s.handle(), id);
    // Without --order an item takes its place by id.
    if (!changes.order) changes.order = id >= 0 ? id : 0;
    // A new item without --desc gets a description of blanks at full width, so that apply_changes
    // has one to set.
    if (!changes.desc) changes.desc = std::string(KESTRAVA_DESC_WIDTH, ' ');
    apply_changes(s, changes);
    // Counted before the write, so that reports posted by this write can be told from earlier
    // ones. Counting after it would take its own reports for old ones.
    const size_t reports_before = s.echo().reports().size();
    const int result = api.item_write(s.handle());
    // The id can still be taken between the lookup above and this write, so check_write is given
    // item_exists to name that cause. It is passed as a callable because it reads into the handle
    // and matters only after a refusal.
    s.check_write(result, reports_before, "the new item", [&] { return item_exists(s, group, id); },
                  item_table_path());
    // The output is built from the handle's item after the write, so it shows the defaults filled
    // in above as well as the options given.
    const item_view item = read_item(s);
    s.emit(json::object().set("added", item_record(item, group.code)),
           "added item " + std::to_string(item.id) + " to group " + group.code + "\n" + item_details(item, group.code));
    return EXIT_OK;
}

// item set GROUP_CODE ID [OPTIONS]: updates the fields given of a stored item.
int item_set(session &s, const command_arguments &args) {
    const int32_t id = item_id(args);
    const item_changes changes = changes_of(args);
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    // The returned view is dropped on purpose: the call is needed to bring the stored item into
    // the handle. apply_changes then alters only the fields given, and item_write writes the rest
    // back as they were.
    find_item(s, group, id);
    apply_changes(s, changes);
    const size_t reports_before = s.echo().reports().size();
    const int result = s.api().item_write(s.handle());
    // No item_exists callback here: a change keeps the item's id, so it cannot collide with
    // another item.
    s.check_write(result, reports_before, "the change", nullptr, item_table_path());
    const item_view item = read_item(s);
    s.emit(json::object().set("updated", item_record(item, group.code)),
           "updated item " + std::to_string(id) + " of group " + group.code + "\n" + item_details(item, group.code));
    return EXIT_OK;
}

// Without GROUP_CODE, which is optional for this subcommand alone, list_items gets nullopt and
// lists every group. Disabled items are listed only with --all.
int item_list(session &s, const command_arguments &args) {
    list_items(s, args.has("GROUP_CODE") ? std::optional<std::string>(args.text("GROUP_CODE")) : std::nullopt,
               args.has("--all"));
    return EXIT_OK;
}

// item show GROUP_CODE ID: one item.
int item_show(session &s, const command_arguments &args) {
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    const item_view item = find_item(s, group, item_id(args));
    s.emit(item_record(item, group.code), item_details(item, group.code));
    return EXIT_OK;
}

// item count GROUP_CODE ID COUNT: sets a counted schedule's count through
// kestrava_item_set_count, then says which of group or item was missing.
int item_count(session &s, const command_arguments &args) {
    const std::string &code = args.text("GROUP_CODE");
    const int32_t id = item_id(args);
    const uint32_t count = static_cast<uint32_t>(args.integer("COUNT", 0));
    // item_set_count finds the group by its code as a fixed-width field, not by group.unique as
    // the other calls do. The array has exactly the field's width, with no extra place for a
    // terminating NUL.
    char key[KESTRAVA_CODE_WIDTH];
    fill_field(code, sizeof key, key);
    const kestrava_api &api = s.api();
    const size_t reports_before = s.echo().reports().size();
    s.before_write();
    // The library takes a signed count while COUNT runs up to UINT32_HIGH, so the upper half is
    // passed as the same 32 bits: 3000000000 goes in as -1294967296. The messages below print the
    // unsigned value.
    const int result = api.item_set_count(s.handle(), key, id, static_cast<int32_t>(count));
    if (result == KESTRAVA_RESULT_NOT_FOUND) {
        // Say which of the two was missing.
        fill_field(code, sizeof key, key);
        // NOT_FOUND does not say which key was missing, so the group is read by itself: when it is
        // there, the item was the one missing.
        const bool group_exists = api.group_readby_code(s.handle(), key) == KESTRAVA_RESULT_OK;
        s.check(result, {"", group_exists ? "no item " + std::to_string(id) + " in group " + code
                                          : "no group with code " + code,
                         ""});
    }
    // Only a failed write goes to check_write, which uses the new reports and the table's path to
    // explain it. An item with another schedule is no failed write and is left to the check below.
    if (result == KESTRAVA_RESULT_FAILED) s.check_write(result, reports_before, "the count", nullptr, item_table_path());
    s.check(result, {"", "",
                     "item " + std::to_string(id) + " of group " + code +
                         " does not have the counted schedule (type 6): nothing was changed"});
    // When the count makes the item due, by the counter rule.
    json doc = json::object().set("group", code).set("id", id).set("count", json(count));
    std::string text = "set the count of item " + std::to_string(id) + " of group " + code + " to " +
                       std::to_string(count) + "\n";
    // Group and item are read again after the write, so that the rule below is worked out from the
    // schedule with its new count.
    const group_view group = find_group(s, code);
    const item_view item = find_item(s, group, id);
    const item_rule rule = rule_of(site_rules(), item.schedule);
    if (rule.is_counter()) {
        // standing.over is the count's distance from the next reading: above 0 past it, 0 at it,
        // below 0 still to go. With a next reading of 500, a count of 120 gives -380 ("380 to
        // go"), 500 gives 0 ("at") and 620 gives 120 ("120 past").
        const counter_standing standing = counter_standing_of(rule);
        const bool due = standing.standing == due_class::overdue;
        // The JSON keeps the sign of over, while the text negates it to print what is left as a
        // positive number.
        doc.set("next_reading", json(rule.next_reading)).set("due", due).set("over", json(standing.over));
        text += "item " + std::to_string(id) + " of group " + code +
                (due ? " is due: its count is " +
                           (standing.over > 0 ? grouped_number(standing.over) + " past" : std::string("at")) +
                           " its next reading " + grouped_number(rule.next_reading)
                     : " comes due at " + grouped_number(rule.next_reading) + " on the counter (" +
                           grouped_number(-standing.over) + " to go)") +
                "\n";
    } else {
        // The three keys are set even without a counter rule, so the document has the same keys in
        // both cases.
        doc.set("next_reading", json()).set("due", json()).set("over", json());
    }
    s.emit(doc, text);
    return EXIT_OK;
}

// Builds the sheet's column names for the help text from item_columns(true), so the help follows
// the columns when they change. The comma goes before each name but the first, while names is
// still empty.
std::string sheet_header() {
    std::string names;
    for (const std::string &name : sheet_names(item_columns(true))) names += (names.empty() ? "" : ",") + name;
    return names;
}

} // namespace

const command_spec &item_command() {
    const positional_spec group_code{"GROUP_CODE", text_value("GROUP_CODE", "the group code", KESTRAVA_CODE_WIDTH, false)};
    const positional_spec id{"ID", integer_value("ID", "the item id", INT16_LOW, INT16_HIGH)};
    // Shared by add and set, and read back by name in changes_of: a new field needs an entry here,
    // a line there and a place in set's list of changing options. --force is not in that list,
    // since it changes no field by itself.
    const std::vector<option_spec> fields = {
        {"--order", integer_value("N", "the order", 0, UINT16_HIGH),
         "position among the group's items, {range} (add: the id, or 0 for a negative id)"},
        {"--desc", text_value("TEXT", "the description", KESTRAVA_DESC_WIDTH), "the description"},
        {"--disabled", flag_value(), "take the item out of use"},
        {"--enabled", flag_value(), "take the item back into use"},
        {"--schedule", words_value("TYPE [VALUE...]", "the schedule"),
         "the schedule: types 3 (one 16-bit value), 4 and 5 (one 32-bit value), 6, the counted schedule (three "
         "32-bit values, the second is the count); other types take no value"},
        {"--time", time_value("T", "the time"), "the item's time (see `kestrava help times`)"},
        {"--due", time_value("T", "the due time"), "the item's due time"},
        {"--force", flag_value(), "take a due time before 1990 or after 2100, which is refused otherwise"},
    };
    const std::vector<std::vector<std::string>> one_state = {{"--disabled", "--enabled"}};
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The locals above are made anew on each call, but only the first call's values
    // go into the table.
    static const command_spec command{
        "item",
        "add, list, show and change a group's items; set a counted schedule's count",
        {
            {"add", "add an item to a group", {group_code, id}, fields, one_state, {}, false, item_add},
            {"list",
             "the group's items in their order, or every group's",
             {{"GROUP_CODE", group_code.value, true}},
             {{"--all", flag_value(), "include disabled items"}},
             {},
             {},
             true,
             item_list},
            {"show", "one item", {group_code, id}, {}, {}, {}, false, item_show},
            {"set",
             "change an item",
             {group_code, id},
             fields,
             one_state,
             {"--order", "--desc", "--disabled", "--enabled", "--schedule", "--time", "--due"},
             false,
             item_set},
            {"count",
             "set the count of a counted schedule",
             {group_code, id, {"COUNT", integer_value("COUNT", "the count", 0, UINT32_HIGH)}},
             {},
             {},
             {},
             false,
             item_count},
        },
        {"ID is the item's id within its group, -32768 to 32767.",
         "`item list --format csv` writes the sheet that `kestrava import items` reads: " + sheet_header() +
             ". The library gives back an item's order but not its order value: position is the item's place in "
             "its group's order (0 first, disabled items counted)."},
        {{"item add VALVES 1 --desc \"Check seals\" --schedule 3 14 --due 2026-01-15", ""},
         {"item add VALVES 2 --desc \"Replace packing\" --schedule 6 500 0 500", ""},
         {"item count VALVES 2 120", ""},
         {"item list --all --format csv > items.csv", ""}},
    };
    return command;
}

} // namespace kestrava_cli
