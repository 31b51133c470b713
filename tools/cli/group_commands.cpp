// kestrava group add|list|show|set: the group table through the library.
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "errors.h"
#include "fields.h"
#include "kestrava_tables.h"
#include "listing.h"
#include "records.h"
#include "sheets.h"
#include "site.h"

#include <cstdio>
#include <cstring>

namespace kestrava_cli {

namespace {

// One line for a group: code, description and unique number.
std::string group_line(const group_view &group) {
    char text[160];
    std::snprintf(text, sizeof text, "%-8s  %s  (unique %d)\n", group.code.c_str(), group.desc.c_str(),
                  group.unique);
    return text;
}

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
int group_add(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {});
    expect_positionals(parsed, 2, "CODE DESCRIPTION");
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH];
    const std::string &code_text = parsed.positionals[0];
    pad_field(code_text, sizeof code, code, "the group code", false);
    pad_field(parsed.positionals[1], sizeof desc, desc, "the description");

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
    group_view group = read_group(s);
    s.emit(json::object().set("added", group_json(group)), "added group " + group_line(group));
    return EXIT_OK;
}

// group list: every group, in description order. CSV and TSV give the
// code and description, what `import groups` reads back: a unique number
// is the table's own and is assigned anew in another data directory.
int group_list(session &s, const arguments &args) {
    expect_positionals(parse_arguments(args, {}), 0, "no arguments");
    listing out(s, {{"CODE"}, {"DESCRIPTION"}, {"UNIQUE", true}}, group_sheet_columns(), "groups");
    out.set_empty_text("no groups\n");
    for (site_group &found : list_site_groups(s)) {
        if (!found.read) {
            out.add_incomplete({{"?", "? (not read)", std::to_string(found.unique)},
                                json::object().set("unique", found.unique),
                                {}},
                               found.problem);
            continue;
        }
        const group_view &group = found.group;
        out.add({{group.code, group.desc, std::to_string(group.unique)}, group_json(group), group_sheet_row(group)});
    }
    out.finish();
    return EXIT_OK;
}

// group show CODE, or group show --desc TEXT: the group with that code,
// or the first in description order with that description.
int group_show(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--desc", option_arity::one}});
    group_view group;
    if (parsed.has("--desc")) {
        expect_positionals(parsed, 0, "--desc TEXT and no CODE");
        const std::string &text = parsed.value("--desc");
        char key[KESTRAVA_DESC_WIDTH];
        pad_field(text, sizeof key, key, "the description");
        s.check(s.api().group_readby_desc(s.handle(), key), {"", "no group with description \"" + text + "\"", ""});
        group = read_group(s);
    } else {
        expect_positionals(parsed, 1, "CODE");
        group = find_group(s, parsed.positionals[0]);
    }
    s.emit(group_json(group), "code:   " + group.code + "\ndesc:   " + group.desc +
                                  "\nunique: " + std::to_string(group.unique) + "\n");
    return EXIT_OK;
}

// group set CODE [--code NEW] [--desc TEXT]: updates the stored group.
int group_set(session &s, const arguments &args) {
    parsed_arguments parsed =
        parse_arguments(args, {{"--code", option_arity::one}, {"--desc", option_arity::one}});
    expect_positionals(parsed, 1, "CODE");
    if (!parsed.has("--code") && !parsed.has("--desc")) throw usage_error("group set needs --code NEW or --desc TEXT");
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH];
    if (parsed.has("--code")) pad_field(parsed.value("--code"), sizeof code, code, "the new group code", false);
    if (parsed.has("--desc")) pad_field(parsed.value("--desc"), sizeof desc, desc, "the description");

    const kestrava_api &api = s.api();
    group_view group = find_group(s, parsed.positionals[0]);
    // Codes name groups: refuse to give one to a second group.
    if (parsed.has("--code") && parsed.value("--code") != group.code) {
        const std::string taken = code_taken(s, code, parsed.value("--code"), group.unique);
        if (!taken.empty()) throw command_failure(taken);
    }
    if (parsed.has("--code")) api.group_set_code(s.handle(), code);
    if (parsed.has("--desc")) api.group_set_desc(s.handle(), desc);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.group_write(s.handle());
    s.check_write(result, reports_before, "the change",
                  [&] { return parsed.has("--code") ? code_taken(s, code, parsed.value("--code"), group.unique) : ""; },
                  group_table_path());
    group = read_group(s);
    s.emit(json::object().set("updated", group_json(group)), "updated group " + group_line(group));
    return EXIT_OK;
}

} // namespace

// The group family: dispatches to its subcommands.
int run_group(session &s, const arguments &args) {
    arguments rest;
    std::string sub = take_subcommand(args, {"add", "list", "show", "set"}, "group", rest);
    if (sub == "add") return group_add(s, rest);
    if (sub == "list") return group_list(s, rest);
    if (sub == "show") return group_show(s, rest);
    return group_set(s, rest);
}

} // namespace kestrava_cli
