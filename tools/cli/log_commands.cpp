// kestrava log add|show|list: maintenance entries through the library.
// An entry's item is the id of an item of its group. The library files an
// entry under the month of its time in the local time of the process that
// writes it, and looks for it there when it reads it by its key.
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "entries.h"
#include "errors.h"
#include "fields.h"
#include "kestrava_tables.h"
#include "listing.h"
#include "records.h"
#include "refusals.h"
#include "site.h"
#include "times.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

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

// Moves the due time of the item of an entry just written to next_due, and
// its time to the entry's: reads the item by id into the handle, sets both
// and writes it. Returns "" when done, else why it was not.
std::string move_due_time(session &s, const group_view &group, int32_t id, uint32_t at, uint32_t next_due) {
    const kestrava_api &api = s.api();
    const int found = api.item_readby_id(s.handle(), group.unique, id);
    if (found != KESTRAVA_RESULT_OK)
        return "the item could no longer be read: " + result_name(found);
    api.item_set_due(s.handle(), next_due);
    api.item_set_time(s.handle(), at);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.item_write(s.handle());
    if (result == KESTRAVA_RESULT_OK) return "";
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty()) cause = explain_refused_write(data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE);
    return result_name(result) + ": " + cause + s.messages_hint();
}

// log add GROUP_CODE ITEM [...]: inserts an entry for an item of the group
// and, with --next-due, then moves the item's due time.
int log_add(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--at", option_arity::one},
                                                     {"--comment", option_arity::one},
                                                     {"--tech", option_arity::one},
                                                     {"--next-due", option_arity::one}});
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
    const bool move_due = parsed.has("--next-due");
    const uint32_t next_due = move_due ? parse_time(parsed.value("--next-due"), "the next due time") : 0;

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
    json doc = json::object().set("added", log_json(entry, group.code));
    std::string text = "logged for group " + group.code + ": " + log_line(entry);
    if (!move_due) {
        s.emit(doc, text);
        return EXIT_OK;
    }
    // The entry stands: a failure from here on says so first.
    const std::string not_moved = move_due_time(s, group, id, at, next_due);
    if (!not_moved.empty()) {
        const std::string failure = "the entry was written, but the due time of item " + std::to_string(id) +
                                    " of group " + group.code + " was not moved: " + not_moved;
        s.emit(doc.set("updated", json()).set("error", failure).set("exit_status", EXIT_FAILED), text);
        throw command_failure(failure);
    }
    item_view item = read_item(s);
    s.emit(doc.set("updated", item_json(item, group.code)),
           text + "item " + std::to_string(id) + " of group " + group.code + " is next due " + format_time(next_due) +
               "\n");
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

// True when text holds part, ASCII letters compared without case.
bool holds_text(const std::string &text, const std::string &part) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// What log list keeps of the entries in its range.
struct entry_filter {
    std::optional<int32_t> item;
    std::optional<std::string> tech;
    std::optional<std::string> grep;
    bool needs_details() const { return tech || grep; }
    // An entry whose comment and technician could not be read is kept (and
    // marked): whether it matches is not known.
    bool keeps(const entry_detail &detail) const {
        if (!detail.read) return true;
        return (!tech || detail.tech == *tech) && (!grep || holds_text(detail.comment, *grep));
    }
};

// log list [GROUP_CODE | --all-groups] [--from T] [--to T] [--max N | --last
// N] [--item ID] [--tech MARK] [--grep TEXT]: entries in time order, each
// read back for its comment and technician, with its item's description.
int log_list(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--from", option_arity::one},
                                                     {"--to", option_arity::one},
                                                     {"--max", option_arity::one},
                                                     {"--last", option_arity::one},
                                                     {"--all-groups", option_arity::flag},
                                                     {"--item", option_arity::one},
                                                     {"--tech", option_arity::one},
                                                     {"--grep", option_arity::one}});
    if (parsed.positionals.size() > 1)
        throw usage_error("unexpected argument " + parsed.positionals[1] + " (expected [GROUP_CODE])");
    const bool one_group = !parsed.positionals.empty();
    if (one_group && parsed.has("--all-groups")) throw usage_error("give GROUP_CODE or --all-groups, not both");
    if (one_group) check_code(parsed.positionals[0]);
    uint32_t from = parsed.has("--from") ? parse_time(parsed.value("--from"), "the first time") : 0;
    uint32_t to = parsed.has("--to") ? parse_time(parsed.value("--to"), "the last time", day_part::last_second)
                                     : 0xFFFFFFFFu;
    if (parsed.has("--max") && parsed.has("--last")) throw usage_error("give --max N or --last N, not both");
    const bool newest = parsed.has("--last");
    const char *limit_option = newest ? "--last" : "--max";
    size_t limit = parsed.has(limit_option)
                       ? static_cast<size_t>(parse_integer(parsed.value(limit_option), 1, 1000000, limit_option))
                       : 0;
    if (from > to) throw usage_error("the first time lies after the last time");
    entry_filter filter;
    if (parsed.has("--item"))
        filter.item = static_cast<int32_t>(parse_integer(parsed.value("--item"), INT32_LOW, INT32_HIGH, "the item"));
    if (parsed.has("--tech")) {
        char padded[KESTRAVA_TECH_WIDTH];
        pad_field(parsed.value("--tech"), sizeof padded, padded, "the technician mark", false);
        filter.tech = trim_field(padded, sizeof padded);
    }
    if (parsed.has("--grep")) {
        filter.grep = parsed.value("--grep");
        if (filter.grep->empty()) throw usage_error("--grep needs a text to look for");
    }

    std::vector<text_column> columns = {{"TIME"}, {"ITEM", true}, {"DESCRIPTION"}, {"TECH"}, {"COMMENT"}};
    if (!one_group) columns.insert(columns.begin() + 1, {"GROUP"});
    listing out(s, columns, {"time", "group", "item", "description", "tech", "comment"}, "entries");
    std::vector<group_view> groups;
    const bool filtered = filter.item || filter.needs_details();
    if (one_group) {
        groups.push_back(find_group(s, parsed.positionals[0]));
        out.document().set("group", groups.front().code);
        out.set_empty_text("no entries of group " + groups.front().code + (filtered ? " match" : "") + "\n");
    } else {
        groups = read_all_groups(s, out.check());
        out.set_empty_text(std::string("no entries") + (filtered ? " match" : " in any group") + "\n");
    }

    entry_reader reader(s);
    std::vector<entry_ref> refs = reader.refs(groups, from, to);
    if (filter.item)
        refs.erase(std::remove_if(refs.begin(), refs.end(), [&](const entry_ref &r) { return r.item != *filter.item; }),
                   refs.end());
    std::vector<entry_detail> details;
    if (filter.needs_details()) {
        // The details decide which entries are kept: read them all.
        std::vector<entry_detail> all = reader.details(groups, refs);
        std::vector<entry_ref> kept;
        for (size_t i = 0; i < refs.size(); ++i)
            if (filter.keeps(all[i])) {
                kept.push_back(refs[i]);
                details.push_back(std::move(all[i]));
            }
        refs = std::move(kept);
    }
    // The oldest or the newest limit of them.
    if (limit && refs.size() > limit) {
        const size_t drop = refs.size() - limit;
        const auto cut = [&](auto &list) {
            if (list.empty()) return;
            if (newest) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
            else list.resize(limit);
        };
        cut(refs);
        cut(details);
    }
    if (!filter.needs_details()) details = reader.details(groups, refs);

    item_names names(s);
    const output_format format = out.format();
    for (size_t i = 0; i < refs.size(); ++i) {
        const group_view &group = groups[refs[i].group];
        const entry_detail &detail = details[i];
        const std::optional<std::string> &desc = names.find(group, refs[i].item);
        listing_row row;
        if (format == output_format::text) {
            row.cells = {format_time(refs[i].time), std::to_string(refs[i].item), desc ? *desc : "-",
                         detail.read ? detail.tech : "?", detail.read ? detail.comment : "? (not read)"};
            if (!one_group) row.cells.insert(row.cells.begin() + 1, group.code);
        } else if (format == output_format::json) {
            log_view entry;
            entry.time = refs[i].time;
            entry.item = refs[i].item;
            entry.comment = detail.comment;
            entry.tech = detail.tech;
            row.object = log_json(entry, group.code, detail.read);
            row.object.set("desc", desc ? json(*desc) : json());
        } else {
            row.fields = {iso_time(refs[i].time), group.code, std::to_string(refs[i].item), desc ? *desc : "",
                          detail.tech, detail.comment};
        }
        if (detail.read) out.add(std::move(row));
        else out.add_incomplete(std::move(row), detail.problem);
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
