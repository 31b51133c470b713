// kestrava group add|list|show|set: the group table through the library.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "host/records.h"
#include "host/session.h"
#include "kestrava_tables.h"
#include "text/unicode.h"
#include "text/visible.h"
#include "values/fields.h"
#include "values/errors.h"
#include "views/group_views.h"
#include "views/record_rows.h"

#include <cstdio>
#include <cstring>

namespace kestrava_cli {

namespace {

// One line for a group: code (padded to the places of the widest, by
// display width), description and unique number.
std::string group_line(const group_view &group) {
    return padded(visible_text(group.code), KESTRAVA_CODE_WIDTH) + "  " + visible_text(group.desc) + "  (unique " +
           std::to_string(group.unique) + ")\n";
}

json group_record(const group_view &group) { return record_json(group_columns(), group_row(group)); }

// The group table's path, for what a refused write can be traced to.
std::string group_table_path() { return data_directory_prefix() + kestrava_tables::GROUP_TABLE_FILE; }

// "a group with code PUMPS exists already" when a group other than
// unique (0: any group) has the code; "" when none has. Reads into a
// second handle, so that the command's handle keeps its group.
std::string code_taken(session &s, const char (&code)[KESTRAVA_CODE_WIDTH], const std::string &code_text,
                       int32_t unique) {
    const kestrava_api &api = s.api();
    kestrava_handle *other = nullptr;
    if (api.get_handle(&other) != KESTRAVA_RESULT_OK || !other) throw command_failure("no memory for a record handle");
    char key[KESTRAVA_CODE_WIDTH];
    std::memcpy(key, code, sizeof key);
    int32_t found_unique = 0;
    const bool found = api.group_readby_code(other, key) == KESTRAVA_RESULT_OK;
    if (found) api.group_get_unique(other, &found_unique);
    api.release_handle(other);
    if (!found || (unique != 0 && found_unique == unique)) return "";
    return "a group with code " + code_text + " exists already";
}

// group add CODE DESCRIPTION: inserts a new group, refusing a code in use.
int group_add(session &s, const command_arguments &args) {
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH];
    const std::string &code_text = args.text("CODE");
    fill_field(code_text, sizeof code, code);
    fill_field(args.text("DESCRIPTION"), sizeof desc, desc);

    const kestrava_api &api = s.api();
    char key[KESTRAVA_CODE_WIDTH];
    std::memcpy(key, code, sizeof key);
    int found = api.group_readby_code(s.handle(), key);
    if (found == KESTRAVA_RESULT_OK) throw command_failure("a group with code " + code_text + " exists already");
    if (found != KESTRAVA_RESULT_NOT_FOUND) s.check(found, {});
    api.group_new(s.handle());
    api.group_set_code(s.handle(), code);
    api.group_set_desc(s.handle(), desc);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.group_write(s.handle());
    s.check_write(result, reports_before, "the new group", [&] { return code_taken(s, code, code_text, 0); },
                  group_table_path());
    const group_view group = read_group(s);
    s.emit(json::object().set("added", group_record(group)), "added group " + group_line(group));
    return EXIT_OK;
}

int group_list(session &s, const command_arguments &) {
    list_groups(s);
    return EXIT_OK;
}

// group show CODE, or group show --desc TEXT: the group with that code,
// or the first in description order with that description.
int group_show(session &s, const command_arguments &args) {
    group_view group;
    if (args.has("--desc")) {
        const std::string &text = args.text("--desc");
        char key[KESTRAVA_DESC_WIDTH];
        fill_field(text, sizeof key, key);
        s.check(s.api().group_readby_desc(s.handle(), key), {"", "no group with description \"" + text + "\"", ""});
        group = read_group(s);
    } else {
        group = find_group(s, args.text("CODE"));
    }
    s.emit(group_record(group), "code:   " + visible_text(group.code) + "\ndesc:   " + visible_text(group.desc) +
                                    "\nunique: " + std::to_string(group.unique) + "\n");
    return EXIT_OK;
}

// group set CODE [--code NEW] [--desc TEXT]: updates the stored group.
int group_set(session &s, const command_arguments &args) {
    const bool new_code = args.has("--code");
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH];
    if (new_code) fill_field(args.text("--code"), sizeof code, code);
    if (args.has("--desc")) fill_field(args.text("--desc"), sizeof desc, desc);

    const kestrava_api &api = s.api();
    group_view group = find_group(s, args.text("CODE"));
    // Codes name groups: refuse to give one to a second group.
    if (new_code && args.text("--code") != group.code) {
        const std::string taken = code_taken(s, code, args.text("--code"), group.unique);
        if (!taken.empty()) throw command_failure(taken);
    }
    if (new_code) api.group_set_code(s.handle(), code);
    if (args.has("--desc")) api.group_set_desc(s.handle(), desc);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.group_write(s.handle());
    s.check_write(result, reports_before, "the change",
                  [&] { return new_code ? code_taken(s, code, args.text("--code"), group.unique) : ""; },
                  group_table_path());
    group = read_group(s);
    s.emit(json::object().set("updated", group_record(group)), "updated group " + group_line(group));
    return EXIT_OK;
}

} // namespace

const command_spec &group_command() {
    const value_spec code = text_value("CODE", "the group code", KESTRAVA_CODE_WIDTH, false);
    const value_spec desc = text_value("TEXT", "the description", KESTRAVA_DESC_WIDTH);
    static const command_spec command{
        "group",
        "add, list, show and change groups",
        {
            {"add", "add a group", {{"CODE", code}, {"DESCRIPTION", text_value("DESCRIPTION", "the description", KESTRAVA_DESC_WIDTH)}}, {}, {}, {}, false, group_add},
            {"list", "every group, in description order", {}, {}, {}, {}, true, group_list},
            {"show",
             "one group: by its code, or the first in description order with this description",
             {{"CODE", code, true}},
             {{"--desc", desc, "the description to look for"}},
             {{"CODE", "--desc"}},
             {"CODE", "--desc"},
             false,
             group_show},
            {"set",
             "change a group's code or description",
             {{"CODE", code}},
             {{"--code", text_value("NEW", "the new group code", KESTRAVA_CODE_WIDTH, false), "the new code"},
              {"--desc", desc, "the new description"}},
             {},
             {"--code", "--desc"},
             false,
             group_set},
        },
        {"CODE holds at most 8 bytes and DESCRIPTION at most 80; they are stored padded with spaces. A code "
         "already taken by another group is refused. `group list --format csv` writes the sheet that `kestrava "
         "import groups` reads: code,description."},
        {{"group add VALVES \"Valves and fittings\"", ""},
         {"group set VALVES --desc \"Valves, fittings and seals\"", ""},
         {"group list --format csv > groups.csv", ""}},
    };
    return command;
}

} // namespace kestrava_cli
