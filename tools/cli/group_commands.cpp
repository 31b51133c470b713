// kestrava group add|list|show|set: the group table through the library.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "fields.h"
#include "records.h"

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
    s.check(api.group_write(s.handle()), {"the group table refused the new group", "", ""});
    group_view group = read_group(s);
    s.emit(json::object().set("added", group_json(group)), "added group " + group_line(group));
    return EXIT_OK;
}

// group list: every group, in description order.
int group_list(session &s, const arguments &args) {
    expect_positionals(parse_arguments(args, {}), 0, "no arguments");
    json groups = json::array();
    std::string text;
    for (int32_t unique : list_group_uniques(s)) {
        // A group that vanished between the listing and the read is skipped.
        if (s.api().group_readby_unique(s.handle(), unique) != KESTRAVA_RESULT_OK) continue;
        group_view group = read_group(s);
        groups.push(group_json(group));
        text += group_line(group);
    }
    if (text.empty()) text = "no groups\n";
    s.emit(json::object().set("groups", groups), text);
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
    if (parsed.has("--code") && parsed.value("--code") != group.code) {
        // Codes name groups: refuse to give one to a second group. The
        // check reads into a second handle so the first keeps the group.
        kestrava_handle *other = nullptr;
        if (api.get_handle(&other) != KESTRAVA_RESULT_OK) throw command_failure("no memory for a record handle");
        char key[KESTRAVA_CODE_WIDTH];
        std::memcpy(key, code, sizeof key);
        int found = api.group_readby_code(other, key);
        api.release_handle(other);
        if (found == KESTRAVA_RESULT_OK)
            throw command_failure("a group with code " + parsed.value("--code") + " exists already");
    }
    if (parsed.has("--code")) api.group_set_code(s.handle(), code);
    if (parsed.has("--desc")) api.group_set_desc(s.handle(), desc);
    s.check(api.group_write(s.handle()), {"the group table refused the change", "", ""});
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
