// kestrava log add|show|list: maintenance entries through the library.
// An entry's item is the id of an item of its group. The library files an
// entry under the month of its time in the local time of the process that
// writes it, and looks for it there when it reads it by its key.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "host/item_changes.h"
#include "host/partial_answer.h"
#include "host/records.h"
#include "host/refusals.h"
#include "host/session.h"
#include "host/site.h"
#include "site/corrections.h"
#include "site/interruption.h"
#include "site/site_rules.h"
#include "site/time_checks.h"
#include "kestrava_tables.h"
#include "planning/readings.h"
#include "planning/work_done.h"
#include "text/unicode.h"
#include "text/visible.h"
#include "values/fields.h"
#include "values/errors.h"
#include "values/integers.h"
#include "values/times.h"
#include "views/corrected_walk.h"
#include "views/entries.h"
#include "views/log_views.h"
#include "views/record_rows.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace kestrava_cli {

namespace {

// One line for a single entry.
std::string log_line(const log_view &entry) {
    // The item and the mark padded (the mark by display width), so that
    // comments line up.
    return format_time(entry.time) + "  item " + padded(std::to_string(entry.item), 6) + "  " +
           padded(visible_text(entry.tech), KESTRAVA_TECH_WIDTH) + "  " + visible_text(entry.comment) + "\n";
}

json entry_record(const log_view &entry, const std::string &group_code, const std::optional<std::string> &desc) {
    return record_json(entry_columns(false),
                       entry_row(entry.time, group_code, entry.item, desc, &entry.tech, &entry.comment));
}

// "group PUMPS has an entry for item 1 at ... already" when the library
// finds an entry with this key now; "" when it does not. Reads into the
// handle.
std::string entry_exists(session &s, const group_view &group, uint32_t at, int32_t id) {
    if (s.api().log_readby_timestamp(s.handle(), group.unique, at, id) != KESTRAVA_RESULT_OK) return "";
    return "group " + group.code + " has an entry for item " + std::to_string(id) + " at " + format_time(at) +
           " already";
}

// Writes the handle's item, read by id and changed by update. Returns ""
// when done, else why it was not.
std::string write_item_update(session &s, const group_view &group, int32_t id, const item_update &update) {
    const kestrava_api &api = s.api();
    const int found = api.item_readby_id(s.handle(), group.unique, id);
    if (found != KESTRAVA_RESULT_OK) return "the item could no longer be read: " + result_name(found);
    item_changes changes;
    changes.time = update.time;
    changes.due = update.due;
    changes.schedule = update.schedule;
    apply_changes(s, changes);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.item_write(s.handle());
    if (result == KESTRAVA_RESULT_OK) return "";
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty()) cause = explain_refused_write(data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE);
    return result_name(result) + ": " + cause + s.messages_hint();
}

// The end of the span searched for an item's later entries: the end of the
// month of the latest of now, the item's time and at.
uint32_t search_end(uint32_t at, uint32_t item_time) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    return month_last_second(month_of(std::max({now, item_time, at})));
}

// The latest entry of item id of group after at, up to search_end, leaving
// voided entries and voids out; 0 for none. When a month of that span could
// not be searched, unsearched says which and why.
uint32_t later_entry(session &s, const group_view &group, int32_t id, uint32_t at, uint32_t item_time,
                     std::string &unsearched) {
    const uint32_t last = search_end(at, item_time);
    if (at == 0xFFFFFFFFu || at >= last) return 0;
    answer_check check(s, "search for the item's later entries");
    entry_reader reader(s);
    const std::vector<group_view> groups = {group};
    uint32_t latest = 0;
    corrected_walk walk(reader, groups, at + 1, last, false);
    for (corrected_entry entry; walk.next(entry);)
        if (entry.ref.item == id) latest = entry.ref.time;
    if (!check.complete()) unsearched = check.failure();
    return latest;
}

// The entry of group, item id and time at, read into the handle; nothing
// when there is none.
std::optional<log_view> stored_entry(session &s, const group_view &group, uint32_t at, int32_t id) {
    if (s.api().log_readby_timestamp(s.handle(), group.unique, at, id) != KESTRAVA_RESULT_OK) return std::nullopt;
    log_view stored = read_log(s);
    stored.time = at;
    stored.item = id;
    return stored;
}

// Throws usage_error naming the stored entry that an entry at its time
// would collide with.
[[noreturn]] void refuse_collision(const group_view &group, const log_view &stored) {
    throw usage_error("group " + group.code + " has an entry for item " + std::to_string(stored.item) + " at " +
                      format_time(stored.time) + " already (technician " +
                      (stored.tech.empty() ? std::string("none") : stored.tech) + ", comment \"" + stored.comment +
                      "\"): one item has one entry a second; give another --at");
}

// The most seconds an entry without --at moves on to find a free one.
constexpr uint32_t FREE_SECOND_SEARCH = 3600;

// log add GROUP_CODE ITEM [...]: inserts an entry for an item of the group,
// then moves the item on by its rule (its time to the entry's, its due by
// the rule), to --next-due, or, with --keep-due, its time alone. An entry
// that is not the item's latest moves nothing but what --next-due asks. An
// entry without --at that meets one of the same item in the same second
// moves to the next free second and says so; one with --at is refused,
// naming the other.
int log_add(session &s, const command_arguments &args) {
    const int32_t id = static_cast<int32_t>(args.integer("ITEM", 0));
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const bool explicit_time = args.has("--at");
    uint32_t at = args.time("--at", now);
    if (explicit_time) check_entry_time(at, now, args.has("--backdate"), "the time");
    const std::optional<int64_t> reading =
        args.has("--reading") ? std::optional<int64_t>(args.integer("--reading", 0)) : std::nullopt;
    // NUL-terminated for the library.
    const std::string comment = reading ? with_reading(args.text("--comment"), *reading) : args.text("--comment");
    if (comment.size() > KESTRAVA_COMMENT_WIDTH)
        throw usage_error("the comment with its reading, \"" + comment + "\", is " + std::to_string(comment.size()) +
                          " bytes long; a comment holds " + std::to_string(KESTRAVA_COMMENT_WIDTH));
    char tech[KESTRAVA_TECH_WIDTH];
    fill_field(args.text("--tech"), sizeof tech, tech);
    const bool next_due_given = args.has("--next-due"), keep_due = args.has("--keep-due");
    const uint32_t next_due = args.time("--next-due", 0);
    if (next_due_given) check_due_time(next_due, args.has("--force"), "the next due time");

    const kestrava_api &api = s.api();
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    const item_view item = find_item(s, group, id);
    const std::string item_name = "item " + std::to_string(id) + " of group " + group.code;
    if (reading && item.schedule.values.size() != 3)
        throw command_failure(item_name + " does not have the counted schedule (type 6): --reading records the "
                              "reading of a counter; nothing was written");
    const site_planning planning = site_planning_rules();
    local_days days;
    const uint32_t asked = at;
    // The entry and its item's due time are one piece of work.
    unit_of_writes unit("the entry and its item's due time");
    for (;;) {
        api.log_new(s.handle(), at, group.unique, id);
        api.log_set_comment(s.handle(), comment.c_str());
        api.log_set_tech(s.handle(), tech);
        const size_t reports_before = s.echo().reports().size();
        const int result = api.log_write(s.handle());
        // A refused insert that posted no report: the key may be taken,
        // by an entry there before or one another host wrote meanwhile.
        if (result == KESTRAVA_RESULT_FAILED && s.echo().reports().size() == reports_before) {
            if (const std::optional<log_view> stored = stored_entry(s, group, at, id)) {
                if (explicit_time) refuse_collision(group, *stored);
                if (at - asked >= FREE_SECOND_SEARCH || at == 0xFFFFFFFFu)
                    throw command_failure("item " + std::to_string(id) + " of group " + group.code +
                                          " has an entry in every second from " + format_time(asked) + " to " +
                                          format_time(at) + ": nothing was written");
                ++at;
                continue;
            }
        }
        s.check_write(result, reports_before, "the entry", [&] { return entry_exists(s, group, at, id); },
                      month_table_path(at));
        break;
    }
    log_view entry = read_log(s);
    entry.time = at;
    entry.item = id;
    json doc = json::object().set("added", entry_record(entry, group.code, item.desc));
    std::string text = "logged for group " + group.code + ": " + log_line(entry);
    if (at != asked) {
        doc.set("moved_from", time_json(asked));
        text += "(item " + std::to_string(id) + " has an entry at " + format_time(asked) +
                " already: this one is logged at the next free second, " + format_time(at) + ")\n";
    }
    // The entry stands: a failure from here on says so first.
    const auto fail = [&](const std::string &why) {
        const std::string failure = "the entry was written, but " + item_name + " was not moved on: " + why;
        s.emit(doc.set("updated", json()).set("error", failure).set("exit_status", EXIT_FAILED), text);
        throw command_failure(failure);
    };

    // Whether this entry is the item's latest: its time, and the log after it.
    uint32_t later = item.time > at ? item.time : 0;
    if (!later) {
        std::string unsearched;
        later = later_entry(s, group, id, at, item.time, unsearched);
        if (!unsearched.empty())
            fail(unsearched + ": without it, whether this entry is the item's latest cannot be told");
    }
    const bool latest = later == 0;
    item_update update;
    std::string how;
    if (latest) {
        update.time = at;
        if (next_due_given) {
            update.due = next_due;
            how = "next-due";
        } else if (keep_due) {
            how = "kept";
        } else {
            try {
                update = update_for_work(planning, item, at, reading, days);
            } catch (const command_failure &past_range) {
                fail(past_range.what());
            }
            how = "rule";
        }
        // Without the rule a reading still sets the count, and no more.
        if (reading && !update.schedule) {
            schedule_view counted = item.schedule;
            counted.values[1] = *reading;
            update.schedule = counted;
        }
    } else if (next_due_given) {
        update.due = next_due;
        how = "next-due";
    }

    doc.set("latest", latest).set("later_entry", later ? time_json(later) : json());
    if (!update.any()) {
        doc.set("updated", json()).set("due_moved_by", json());
        text += "not the latest entry of " + item_name + " (it was last done at " + format_time(later) +
                "): the item is left as it is, " + next_due_words(planning, item) + "\n";
        s.emit(doc, text);
        return EXIT_OK;
    }
    const std::string not_moved = write_item_update(s, group, id, update);
    if (!not_moved.empty()) fail(not_moved);
    const item_view moved = read_item(s);
    doc.set("updated", record_json(item_columns(false), item_row(moved, group.code)));
    doc.set("due_moved_by", how == "kept" || how.empty() ? json() : json(how));
    if (!latest)
        text += "not the latest entry of " + item_name + " (it was last done at " + format_time(later) + "): ";
    else if (how == "kept")
        text += "--keep-due: ";
    const std::string due_words = next_due_words(planning, moved);
    text += item_name + (how == "kept" ? " keeps its due: " : due_words.rfind("no due", 0) == 0 ? " has " : " is ") +
            due_words + "\n";
    s.emit(doc, text);
    return EXIT_OK;
}

// ---- Corrections: void, amend, history --------------------------------------

// The entries of item id of group in the window of an entry at at (see
// void_window), with their comment and technician: where its void is, or
// may go.
std::vector<log_view> entries_near(session &s, const group_view &group, int32_t id, uint32_t at) {
    std::vector<log_view> found;
    uint32_t first = 0, last = 0;
    void_window(at, first, last);
    const std::vector<group_view> groups = {group};
    entry_reader reader(s);
    entry_walk walk(reader, groups, first, last);
    for (entry_ref ref; walk.next(ref);) {
        if (ref.item != id || ref.time == at) continue;
        const entry_detail detail = reader.detail(groups, ref);
        if (!detail.read) throw command_failure(detail.problem);
        found.push_back({ref.time, ref.item, detail.comment, detail.tech});
    }
    return found;
}

// The entry to correct: the one stored at at, which must be no void and
// not voided already. Throws command_failure when there is none,
// usage_error for a void or a voided entry.
log_view entry_to_correct(session &s, const group_view &group, int32_t id, uint32_t at,
                          const std::vector<log_view> &near) {
    const std::optional<log_view> stored = stored_entry(s, group, at, id);
    if (!stored)
        throw command_failure("RESULT_NOT_FOUND: no entry of group " + group.code + " for item " + std::to_string(id) +
                              " at " + format_time(at) + " in " + month_table_path(at));
    uint32_t voided = 0;
    std::string reason;
    if (read_void_comment(stored->comment, voided, reason))
        throw usage_error("the entry at " + format_time(at) + " is the void of the entry at " + format_time(voided) +
                          ", and a void is not voided: `kestrava log add` writes that entry again");
    for (const log_view &other : near)
        if (read_void_comment(other.comment, voided, reason) && voided == at)
            throw usage_error("the entry at " + format_time(at) + " was voided already, by the entry at " +
                              format_time(other.time) + " (\"" + other.comment + "\")");
    return *stored;
}

// True when item's entries near hold none at t.
bool second_free(const std::vector<log_view> &near, uint32_t t) {
    return std::none_of(near.begin(), near.end(), [&](const log_view &e) { return e.time == t; });
}

// Where the void of the entry at at goes: the first second after it that
// the item has free, in its window; at a month's very end, the last one
// free before it. Throws command_failure when there is none.
uint32_t void_second(const group_view &group, int32_t id, uint32_t at, const std::vector<log_view> &near) {
    uint32_t first = 0, last = 0;
    void_window(at, first, last);
    for (uint32_t t = at; t < last;)
        if (second_free(near, ++t)) return t;
    for (uint32_t t = at; t > first;)
        if (second_free(near, --t)) return t;
    throw command_failure("item " + std::to_string(id) + " of group " + group.code + " has an entry in every second "
                          "of the hour around " + format_time(at) + " in its month: there is no second for the void; "
                          "nothing was written");
}

// The first second after at that item id has free, other than skip, given
// its entries near at; throws command_failure when there is none.
uint32_t free_second_after(const group_view &group, int32_t id, uint32_t at, const std::vector<log_view> &near,
                           uint32_t skip) {
    for (uint32_t t = at + 1; t != 0 && t - at <= VOID_WINDOW; ++t)
        if (t != skip && second_free(near, t)) return t;
    throw command_failure("item " + std::to_string(id) + " of group " + group.code + " has an entry in every second of "
                          "the hour after " + format_time(at) + ": give the corrected entry's time with --new-at; "
                          "nothing was written");
}

// Writes an entry; "" when done, else why not (the library's refusal).
std::string write_entry(session &s, const group_view &group, const log_view &entry) {
    const kestrava_api &api = s.api();
    char tech[KESTRAVA_TECH_WIDTH];
    fill_field(entry.tech, sizeof tech, tech);
    api.log_new(s.handle(), entry.time, group.unique, entry.item);
    api.log_set_comment(s.handle(), entry.comment.c_str());
    api.log_set_tech(s.handle(), tech);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.log_write(s.handle());
    if (result == KESTRAVA_RESULT_OK) return "";
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty()) cause = entry_exists(s, group, entry.time, entry.item);
    if (cause.empty()) cause = explain_refused_write(month_table_path(entry.time));
    return result_name(result) + ": " + cause + s.messages_hint();
}

// How far before a correction an item's latest entry left is looked for.
constexpr int LATEST_LEFT_MONTHS = 13;

// Moves item id of group on again from its latest entry left (voided
// entries and voids left out, searched from LATEST_LEFT_MONTHS before
// around), by its rule, after a correction, as if the voided entry had never
// been made: only when that entry is not the one the item's time already
// names. Returns the line to print ("" when nothing moved). Throws
// command_failure, saying the correction stands, when it cannot.
std::string move_on_again(session &s, const group_view &group, int32_t id, uint32_t around) {
    const item_view item = find_item(s, group, id);
    const std::string item_name = "item " + std::to_string(id) + " of group " + group.code;
    const std::string failed = "the correction was written, but " + item_name + " was not moved on again: ";
    answer_check check(s, "search for the item's entries");
    entry_reader reader(s);
    const std::vector<group_view> groups = {group};
    const uint32_t from = month_first_second(month_after(month_of(around), -LATEST_LEFT_MONTHS));
    std::optional<entry_ref> latest;
    corrected_walk walk(reader, groups, from, search_end(around, item.time), false);
    for (corrected_entry entry; walk.next(entry);)
        if (entry.ref.item == id) latest = entry.ref;
    if (!check.complete()) throw command_failure(failed + check.failure());
    const site_planning planning = site_planning_rules();
    if (!latest)
        return item_name + " has no entry left from " + format_time(from) + " on to move it on from: it is left as " +
               "it is, " + next_due_words(planning, item) + "\n";
    if (latest->time == item.time) return "";
    std::optional<int64_t> reading;
    if (rule_of(planning.rules, item.schedule).is_counter()) {
        const entry_detail detail = reader.detail(groups, *latest);
        if (!detail.read) throw command_failure(failed + detail.problem);
        reading = reading_in(detail.comment);
    }
    local_days days;
    const item_update update = update_from_latest(planning, item, latest->time, reading, days);
    const std::string not_moved = write_item_update(s, group, id, update);
    if (!not_moved.empty()) throw command_failure(failed + not_moved);
    return item_name + " is moved on again from its entry at " + format_time(latest->time) + ": " +
           next_due_words(planning, read_item(s)) + "\n";
}

// Where a correction leaves the items' due times: at --next-due, or where
// their rules put them after their latest entries left, as if the voided
// entry had never been made (the item of the corrected entry too, when it
// is another). Returns what it did, for the command's output ("" when
// nothing).
std::string due_after_correction(session &s, const group_view &group, int32_t id, const log_view &voided,
                                 const log_view *corrected, const command_arguments &args) {
    if (!args.has("--next-due")) {
        std::string moved = move_on_again(s, group, id, voided.time);
        if (corrected && corrected->item != id) moved += move_on_again(s, group, corrected->item, corrected->time);
        return moved;
    }
    const uint32_t next_due = args.time("--next-due", 0);
    const kestrava_api &api = s.api();
    const int found = api.item_readby_id(s.handle(), group.unique, id);
    if (found != KESTRAVA_RESULT_OK)
        throw command_failure("the correction was written, but the item could no longer be read to move its due time: " +
                              result_name(found));
    api.item_set_due(s.handle(), next_due);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.item_write(s.handle());
    if (result != KESTRAVA_RESULT_OK) {
        std::string cause = s.reported_cause(reports_before);
        if (cause.empty()) cause = explain_refused_write(data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE);
        throw command_failure("the correction was written, but the due time of item " + std::to_string(id) +
                              " of group " + group.code + " was not moved: " + result_name(result) + ": " + cause);
    }
    return "item " + std::to_string(id) + " of group " + group.code + " is next due " + format_time(next_due) + "\n";
}

// "the entry at T (technician JM, comment "...")".
std::string entry_words(const log_view &entry) {
    return "the entry at " + format_time(entry.time) + " (technician " +
           (entry.tech.empty() ? std::string("none") : entry.tech) + ", comment \"" + entry.comment + "\")";
}

// Throws usage_error unless args hold the entry's --at and a --reason.
void expect_correction(const command_arguments &args) {
    if (!args.has("--at")) throw usage_error("give --at T: the time of the entry to correct");
    if (!args.has("--reason")) throw usage_error("give --reason TEXT: why the entry is corrected");
}

// log void GROUP_CODE ITEM --at T --reason TEXT: writes the void of the entry.
int log_void(session &s, const command_arguments &args) {
    expect_correction(args);
    const int32_t id = static_cast<int32_t>(args.integer("ITEM", 0));
    const uint32_t at = args.time("--at", 0);
    if (args.has("--next-due")) check_due_time(args.time("--next-due", 0), args.has("--force"), "the next due time");
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    find_item(s, group, id);
    const std::vector<log_view> near = entries_near(s, group, id, at);
    const log_view voided = entry_to_correct(s, group, id, at, near);
    log_view void_entry{void_second(group, id, at, near), id, void_comment(at, args.text("--reason")),
                        args.text("--tech")};
    // The void and the due time are one correction: a signal waits for both.
    unit_of_writes unit("the void");
    const std::string refused = write_entry(s, group, void_entry);
    if (!refused.empty()) throw command_failure("the void was not written, and nothing was changed: " + refused);
    const std::string due = due_after_correction(s, group, id, voided, nullptr, args);
    s.emit(json::object()
               .set("voided", entry_record(voided, group.code, std::nullopt))
               .set("void", entry_record(void_entry, group.code, std::nullopt)),
           "voided " + entry_words(voided) + " of item " + std::to_string(id) + " of group " + group.code +
               ": its void is logged at " + format_time(void_entry.time) + ", \"" + void_entry.comment + "\"\n" + due);
    return EXIT_OK;
}

// log amend GROUP_CODE ITEM --at T --reason TEXT [what changes]: voids the
// entry and writes the corrected one, in one command.
int log_amend(session &s, const command_arguments &args) {
    expect_correction(args);
    const int32_t id = static_cast<int32_t>(args.integer("ITEM", 0));
    const uint32_t at = args.time("--at", 0);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    if (args.has("--new-at")) check_entry_time(args.time("--new-at", 0), now, args.has("--backdate"), "the new time");
    if (args.has("--next-due")) check_due_time(args.time("--next-due", 0), args.has("--force"), "the next due time");
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    find_item(s, group, id);
    const int32_t new_id = args.has("--new-item") ? static_cast<int32_t>(args.integer("--new-item", 0)) : id;
    if (new_id != id) find_item(s, group, new_id);
    const std::vector<log_view> near = entries_near(s, group, id, at);
    const log_view voided = entry_to_correct(s, group, id, at, near);
    log_view void_entry{void_second(group, id, at, near), id, void_comment(at, args.text("--reason")),
                        args.has("--tech") ? args.text("--tech") : voided.tech};
    log_view corrected{0, new_id, args.has("--comment") ? args.text("--comment") : voided.comment,
                       args.has("--tech") ? args.text("--tech") : voided.tech};
    if (args.has("--new-at")) {
        corrected.time = args.time("--new-at", 0);
        if (corrected.time == void_entry.time && new_id == id)
            throw usage_error("the new time " + format_time(corrected.time) + " is the second the void takes: give "
                              "another --new-at");
        if (const std::optional<log_view> stored = stored_entry(s, group, corrected.time, new_id))
            refuse_collision(group, *stored);
    } else {
        // The corrected entry keeps its time, but that second holds the
        // voided entry: it takes the next one free after the void.
        if (new_id != id && !stored_entry(s, group, at, new_id)) {
            corrected.time = at;
        } else {
            const std::vector<log_view> taken = new_id == id ? near : entries_near(s, group, new_id, at);
            corrected.time = free_second_after(group, new_id, std::max(at, void_entry.time), taken, void_entry.time);
        }
    }
    unit_of_writes unit("the correction");
    std::string refused = write_entry(s, group, void_entry);
    if (!refused.empty()) throw command_failure("the void was not written, and nothing was changed: " + refused);
    refused = write_entry(s, group, corrected);
    if (!refused.empty()) {
        const std::string failure = "the entry at " + format_time(at) + " was voided (its void is logged at " +
                                    format_time(void_entry.time) + "), but the corrected entry was not written: " +
                                    refused + "; `kestrava log add` writes it";
        s.emit(json::object()
                   .set("voided", entry_record(voided, group.code, std::nullopt))
                   .set("void", entry_record(void_entry, group.code, std::nullopt))
                   .set("corrected", json())
                   .set("error", failure)
                   .set("exit_status", EXIT_FAILED),
               "");
        throw command_failure(failure);
    }
    const std::string due = due_after_correction(s, group, id, voided, &corrected, args);
    s.emit(json::object()
               .set("voided", entry_record(voided, group.code, std::nullopt))
               .set("void", entry_record(void_entry, group.code, std::nullopt))
               .set("corrected", entry_record(corrected, group.code, std::nullopt)),
           "voided " + entry_words(voided) + " of item " + std::to_string(id) + " of group " + group.code +
               " (its void is logged at " + format_time(void_entry.time) + ") and logged the corrected entry for item " +
               std::to_string(new_id) + ": " + log_line(corrected) + due);
    return EXIT_OK;
}

// log history GROUP_CODE ITEM [--from T] [--to T]: every entry of the item,
// voided ones and voids included.
int log_history(session &s, const command_arguments &args) {
    const uint32_t from = args.time("--from", 0), to = args.time("--to", 0xFFFFFFFFu);
    if (from > to) throw usage_error("the first time lies after the last time");
    list_item_history(s, args.text("GROUP_CODE"), static_cast<int32_t>(args.integer("ITEM", 0)), from, to);
    return EXIT_OK;
}

// log show GROUP_CODE T ITEM: the entry with that key.
int log_show(session &s, const command_arguments &args) {
    const uint32_t at = args.time("TIME", 0);
    const int32_t id = static_cast<int32_t>(args.integer("ITEM", 0));
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    const size_t reports_before = s.echo().reports().size();
    const int result = s.api().log_readby_timestamp(s.handle(), group.unique, at, id);
    s.check(result, {s.reported_cause(reports_before),
                     "no entry of group " + group.code + " for item " + std::to_string(id) + " at " + format_time(at) +
                         " in " + month_table_path(at),
                     ""});
    log_view entry = read_log(s);
    entry.time = at;
    entry.item = id;
    item_names names(s);
    s.emit(entry_record(entry, group.code, names.find(group, id)),
           "group:   " + visible_text(group.code) + "\ntime:    " + format_time(at) + "\nitem:    " +
               std::to_string(id) + "\ntech:    " + visible_text(entry.tech) + "\ncomment: " +
               visible_text(entry.comment) + "\n");
    return EXIT_OK;
}

// log list [GROUP_CODE | --all-groups] [...]: entries in time order.
int log_list(session &s, const command_arguments &args) {
    log_query query;
    if (args.has("GROUP_CODE")) query.group_code = args.text("GROUP_CODE");
    query.from = args.time("--from", 0);
    query.to = args.time("--to", 0xFFFFFFFFu);
    if (query.from > query.to) throw usage_error("the first time lies after the last time");
    query.newest = args.has("--last");
    query.limit = static_cast<size_t>(args.integer(query.newest ? "--last" : "--max", 0));
    if (args.has("--item")) query.item = static_cast<int32_t>(args.integer("--item", 0));
    if (args.has("--tech")) query.tech = args.text("--tech");
    if (args.has("--grep")) query.grep = args.text("--grep");
    query.show_voided = args.has("--show-voided");
    list_entries(s, query);
    return EXIT_OK;
}

} // namespace

const command_spec &log_command() {
    const positional_spec group_code{"GROUP_CODE",
                                     text_value("GROUP_CODE", "the group code", KESTRAVA_CODE_WIDTH, false)};
    static const command_spec command{
        "log",
        "add, show and list maintenance entries",
        {
            {"add",
             "log maintenance done on an item of the group, then move the item on: its time to the entry's, its due "
             "by its schedule's rule (or to --next-due)",
             {group_code, {"ITEM", integer_value("ITEM", "the item id", INT16_LOW, INT16_HIGH)}},
             {{"--at", time_value("T", "the time"), "when the work was done (default: now)"},
              {"--comment", text_value("TEXT", "the comment", KESTRAVA_COMMENT_WIDTH), "what was done"},
              {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH), "who did it"},
              {"--reading", integer_value("N", "the reading", 0, UINT32_HIGH),
               "the counter's reading at service, {range}: recorded at the end of the comment as [reading N], and "
               "set as the count (counted schedules only)"},
              {"--next-due", time_value("T", "the next due time"), "the item's next due time, in place of its rule's"},
              {"--keep-due", flag_value(), "leave the item's due as it is (its time still becomes the entry's)"},
              {"--backdate", flag_value(), "take an --at more than a year before now, which is refused otherwise"},
              {"--force", flag_value(), "take a --next-due before 1990 or after 2100, which is refused otherwise"}},
             {{"--next-due", "--keep-due"}},
             {},
             false,
             log_add},
            {"void",
             "void an entry: write the entry that voids it, with the reason; the log keeps both",
             {group_code, {"ITEM", integer_value("ITEM", "the item id", INT16_LOW, INT16_HIGH)}},
             {{"--at", time_value("T", "the time of the entry voided"), "the time of the entry to void"},
              {"--reason", text_value("TEXT", "the reason", VOID_REASON_WIDTH, false), "why it is voided"},
              {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH), "who voids it"},
              {"--next-due", time_value("T", "the next due time"), "then set the item's due time to T"},
              {"--force", flag_value(), "take a --next-due before 1990 or after 2100"}},
             {},
             {},
             false,
             log_void},
            {"amend",
             "void an entry and write it corrected, in one command",
             {group_code, {"ITEM", integer_value("ITEM", "the item id", INT16_LOW, INT16_HIGH)}},
             {{"--at", time_value("T", "the time of the entry amended"), "the time of the entry to correct"},
              {"--reason", text_value("TEXT", "the reason", VOID_REASON_WIDTH, false), "why it is corrected"},
              {"--comment", text_value("TEXT", "the comment", KESTRAVA_COMMENT_WIDTH), "the corrected comment"},
              {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH), "the corrected technician"},
              {"--new-at", time_value("T", "the new time"), "the corrected time"},
              {"--new-item", integer_value("ID", "the item id", INT16_LOW, INT16_HIGH), "the corrected item"},
              {"--backdate", flag_value(), "take a --new-at more than a year before now"},
              {"--next-due", time_value("T", "the next due time"), "then set the item's due time to T"},
              {"--force", flag_value(), "take a --next-due before 1990 or after 2100"}},
             {},
             {"--comment", "--tech", "--new-at", "--new-item"},
             false,
             log_amend},
            {"history",
             "every entry of an item, voided ones and their voids included",
             {group_code, {"ITEM", integer_value("ITEM", "the item id", INT16_LOW, INT16_HIGH)}},
             {{"--from", time_value("T", "the first time"), "the first time; a date alone: its first second"},
              {"--to", time_value("T", "the last time", day_part::last_second),
               "the last time; a date alone: its last second"}},
             {},
             {},
             true,
             log_history},
            {"show",
             "the entry of this group, time and item",
             {group_code, {"TIME", time_value("T", "the time")},
              {"ITEM", integer_value("ITEM", "the item", INT32_LOW, INT32_HIGH)}},
             {},
             {},
             {},
             false,
             log_show},
            {"list",
             "the entries from..to in time order, of one group or (without one) of every group, across every month "
             "of the range",
             {{"GROUP_CODE", group_code.value, true}},
             {{"--all-groups", flag_value(), "every group's entries (the same as giving no GROUP_CODE)"},
              {"--from", time_value("T", "the first time"), "the first time; a date alone: its first second"},
              {"--to", time_value("T", "the last time", day_part::last_second),
               "the last time; a date alone: its last second, so that the whole day is taken in"},
              {"--max", integer_value("N", "--max", 1, 1000000), "the oldest N entries"},
              {"--last", integer_value("N", "--last", 1, 1000000), "the latest N entries"},
              {"--item", integer_value("ID", "the item", INT32_LOW, INT32_HIGH), "the entries of that item"},
              {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH, false),
               "the entries of that technician, whatever the case and accents"},
              {"--grep", text_value("TEXT", "--grep", 0, false),
               "the entries whose comment holds TEXT, whatever the case and accents"},
              {"--show-voided", flag_value(), "voided entries and their voids too, marked"}},
             {{"GROUP_CODE", "--all-groups"}, {"--max", "--last"}},
             {},
             true,
             log_list},
        },
        {"Every listing shows each entry's item with its description (\"-\" when the group has no such item).",
         "Each month's entries live in their own table, Kestrava/YYYY-MM.DBF, made from the template KV2Log.DBF on "
         "the month's first entry. An entry is filed under the month of its time in the local time of the host "
         "that writes it, and read back by its key from the month of the reader's local time: the command works in "
         "the site's zone (`kestrava site show`), whatever the workstation's TZ. A listed entry whose comment and "
         "technician cannot be read back is marked, and the listing fails (exit 1).",
         "Times that are plainly wrong are stopped, read back in words (exit 2, nothing written): an --at more than "
         "a day after now, an --at more than a year before now unless --backdate is given, and a --next-due before "
         "1990 or after 2100 unless --force is given.",
         "One item has one entry a second. An entry without --at that meets one of the same item in the same second "
         "is logged at the next free second, and log add says so; one with --at is refused (exit 2), naming the "
         "entry stored, its technician and comment.",
         "A listing that misses entries, because a month's table is locked by another process or damaged, prints "
         "what it could read, names the files it skipped and why, and exits 1; its JSON document says "
         "\"complete\": false.",
         "log add moves the item on after the entry is written: its time becomes the entry's, and its due moves by "
         "the rule of its schedule (`kestrava help rules`): every 30 days after done gives the day 30 days after "
         "the entry's; a counter's next reading becomes the reading at service (--reading, else its count) plus "
         "its interval. --next-due T sets the due to T instead, --keep-due leaves it. An entry logged late, for a "
         "time before the item's latest entry (or its time), moves nothing but what --next-due asks. If the entry "
         "is written but the item cannot be moved on, log add says exactly that and exits 1: the entry stays.",
         "The log stays append-only: a wrong entry is corrected, never changed. log void writes a new entry of the "
         "same group and item, its void, whose comment is \"VOID\", the voided entry's time in UTC (ISO 8601) and "
         "the reason (\"VOID 2026-03-05T07:30:00Z logged twice\"), at the first second after the voided entry that "
         "the item has free (within the hour). log amend writes the void and then the corrected entry: the voided "
         "entry's item, comment and technician with what --new-item, --comment and --tech change, at --new-at or "
         "the next second free after the void. Every view and export (log list, due, summary, report) leaves voided "
         "entries and voids out; --show-voided shows and counts them, marked; log history shows an item's whole "
         "story. A void is not voided (log add writes its entry again), and an entry is voided once. When the voided "
         "entry was the one that last moved its item on, the item is moved on again from its latest entry left (the "
         "corrected one, for amend), by its rule, as if the voided entry had never been made; --next-due sets the "
         "due instead. If the void is written and the corrected entry is not, amend says exactly that and exits 1."},
        {{"log add VALVES 1 --at \"2025-12-31 23:30\" --backdate --comment \"Seal replaced\" --tech JM", "history: more than a year ago"},
         {"log add VALVES 1 --at \"2026-01-20 08:00\" --backdate --comment \"Seals checked\" --tech JM",
          "its due moves by its rule"},
         {"log add VALVES 1 --at 2026-01-10 --backdate --comment \"Round of the 10th\" --tech JM",
          "logged late: moves nothing"},
         {"log add VALVES 2 --comment \"Packing replaced\" --reading 620", "a counter's reading"},
         {"log add VALVES 1 --comment \"Seals checked\" --tech JM --next-due 2026-02-15", ""},
         {"log list VALVES --from 2025-12-01 --to 2026-01-31", "the 31st included"},
         {"log list --from 2026-01-01 --grep seal --last 10", ""},
         {"log list --all-groups --format csv > entries.csv", "the sheet that `import log` reads"},
         {"log amend VALVES 1 --at \"2025-12-31 23:30\" --reason \"wrong mark\" --tech RS", "void it, and log it again"},
         {"log history VALVES 1", "every entry of the item, the voided one and its void too"}},
    };
    return command;
}

} // namespace kestrava_cli
