// kestrava log add|show|list: maintenance entries through the library.
// An entry's item is the id of an item of its group. The library files an
// entry under the month of its time in the local time of the process that
// writes it, and looks for it there when it reads it by its key.
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "errors.h"
#include "fields.h"
#include "listing.h"
#include "records.h"
#include "times.h"

#include <cstdio>
#include <ctime>

namespace kestrava_cli {

namespace {

// One line for a single entry.
std::string log_line(const log_view &entry) {
    char text[200];
    std::snprintf(text, sizeof text, "%s  item %-6d  %-4s  %s\n", format_time(entry.time).c_str(), entry.item,
                  entry.tech.c_str(), entry.comment.c_str());
    return text;
}

// Throws usage_error unless code fits a group code field.
void check_code(const std::string &code) {
    char padded[KESTRAVA_CODE_WIDTH];
    pad_field(code, sizeof padded, padded, "the group code", false);
}

// "group PUMPS has an entry for item 1 at ... already" when the library
// finds an entry with this key now; "" when it does not. Reads into the
// handle.
std::string entry_exists(session &s, const group_view &group, uint32_t at, int32_t id) {
    if (s.api().log_readby_timestamp(s.handle(), group.unique, at, id) != KESTRAVA_RESULT_OK) return "";
    return "group " + group.code + " has an entry for item " + std::to_string(id) + " at " + format_time(at) +
           " already";
}

// log add GROUP_CODE ITEM [...]: inserts an entry for an item of the group.
int log_add(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(
        args, {{"--at", option_arity::one}, {"--comment", option_arity::one}, {"--tech", option_arity::one}});
    expect_positionals(parsed, 2, "GROUP_CODE ITEM");
    check_code(parsed.positionals[0]);
    int32_t id = static_cast<int32_t>(parse_integer(parsed.positionals[1], INT16_LOW, INT16_HIGH, "the item id"));
    uint32_t at = parsed.has("--at") ? parse_time(parsed.value("--at"), "the time")
                                     : static_cast<uint32_t>(std::time(nullptr));
    std::string comment(KESTRAVA_COMMENT_WIDTH, ' ');
    pad_field(parsed.value("--comment"), comment.size(), comment.data(), "the comment");
    std::string comment_text = parsed.value("--comment"); // NUL-terminated for the library
    char tech[KESTRAVA_TECH_WIDTH];
    pad_field(parsed.value("--tech"), sizeof tech, tech, "the technician mark");

    const kestrava_api &api = s.api();
    group_view group = find_group(s, parsed.positionals[0]);
    find_item(s, group, id);
    api.log_new(s.handle(), at, group.unique, id);
    api.log_set_comment(s.handle(), comment_text.c_str());
    api.log_set_tech(s.handle(), tech);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.log_write(s.handle());
    s.check_write(result, reports_before, "the entry", [&] { return entry_exists(s, group, at, id); },
                  month_table_path(at));
    log_view entry = read_log(s);
    entry.time = at;
    entry.item = id;
    s.emit(json::object().set("added", log_json(entry, group.code)),
           "logged for group " + group.code + ": " + log_line(entry));
    return EXIT_OK;
}

// log show GROUP_CODE T ITEM: the entry with that key.
int log_show(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {});
    expect_positionals(parsed, 3, "GROUP_CODE TIME ITEM");
    check_code(parsed.positionals[0]);
    uint32_t at = parse_time(parsed.positionals[1], "the time");
    int32_t id = static_cast<int32_t>(parse_integer(parsed.positionals[2], INT32_LOW, INT32_HIGH, "the item"));
    group_view group = find_group(s, parsed.positionals[0]);
    const size_t reports_before = s.echo().reports().size();
    const int result = s.api().log_readby_timestamp(s.handle(), group.unique, at, id);
    s.check(result, {s.reported_cause(reports_before),
                     "no entry of group " + group.code + " for item " + std::to_string(id) + " at " + format_time(at) +
                         " in " + month_table_path(at),
                     ""});
    log_view entry = read_log(s);
    entry.time = at;
    entry.item = id;
    s.emit(log_json(entry, group.code), "group:   " + group.code + "\ntime:    " + format_time(at) +
                                            "\nitem:    " + std::to_string(id) + "\ntech:    " + entry.tech +
                                            "\ncomment: " + entry.comment + "\n");
    return EXIT_OK;
}

// Why the comment and technician of a listed entry could not be read back
// by its key, which the library looks for in the month of the entry's time
// here. The range query found the entry in some month's table, so a key
// that is not found there is filed under another month.
std::string unread_detail(session &s, int result, size_t reports_before, uint32_t time) {
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty() && result == KESTRAVA_RESULT_NOT_FOUND)
        cause = "it is not in " + month_table_path(time) +
                ", the table of its month in this time zone, but filed under another month (entries are filed "
                "under the month of their writer's local time: was it written with another TZ?)";
    if (cause.empty()) cause = result_name(result);
    return "the comment and technician of the entry at " + format_time(time) + " could not be read: " + cause;
}

// log list GROUP_CODE [--from T] [--to T] [--max N]: the group's entries in
// time order, each read back for its comment and technician.
int log_list(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(
        args, {{"--from", option_arity::one}, {"--to", option_arity::one}, {"--max", option_arity::one}});
    expect_positionals(parsed, 1, "GROUP_CODE");
    check_code(parsed.positionals[0]);
    uint32_t from = parsed.has("--from") ? parse_time(parsed.value("--from"), "the first time") : 0;
    uint32_t to = parsed.has("--to") ? parse_time(parsed.value("--to"), "the last time", day_part::last_second)
                                     : 0xFFFFFFFFu;
    size_t max = parsed.has("--max") ? static_cast<size_t>(parse_integer(parsed.value("--max"), 1, 1000000, "--max")) : 0;
    if (from > to) throw usage_error("the first time lies after the last time");
    group_view group = find_group(s, parsed.positionals[0]);

    listing out(s, {{"TIME"}, {"ITEM", true}, {"TECH"}, {"COMMENT"}}, "entries");
    out.document().set("group", group.code);
    out.set_empty_text("no entries of group " + group.code + "\n");
    for (const kestrava_log_ref &ref : list_log_refs(s, from, to, max)) {
        log_view entry;
        entry.time = ref.timestamp;
        entry.item = ref.item;
        const size_t reports_before = s.echo().reports().size();
        const int result = s.api().log_readby_timestamp(s.handle(), group.unique, ref.timestamp, ref.item);
        const std::string time = format_time(entry.time), item = std::to_string(entry.item);
        if (result != KESTRAVA_RESULT_OK) {
            out.add_incomplete({time, item, "?", "? (not read)"}, log_json(entry, group.code, false),
                               unread_detail(s, result, reports_before, entry.time));
            continue;
        }
        log_view read = read_log(s);
        entry.comment = read.comment;
        entry.tech = read.tech;
        out.add({time, item, entry.tech, entry.comment}, log_json(entry, group.code));
    }
    out.finish();
    return EXIT_OK;
}

} // namespace

// The log family: dispatches to its subcommands.
int run_log(session &s, const arguments &args) {
    arguments rest;
    std::string sub = take_subcommand(args, {"add", "show", "list"}, "log", rest);
    if (sub == "add") return log_add(s, rest);
    if (sub == "show") return log_show(s, rest);
    return log_list(s, rest);
}

} // namespace kestrava_cli
