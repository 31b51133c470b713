// Taking, checking and writing items.
#include "imports/item_import.h"

#include "host/data_directory.h"
#include "host/item_changes.h"
#include "host/site.h"
#include "kestrava_tables.h"
#include "site/site_rules.h"
#include "values/fields.h"
#include "text/visible.h"
#include "values/errors.h"
#include "values/integers.h"
#include "values/times.h"
#include "views/record_rows.h"

#include <map>

namespace kestrava_cli {

namespace {

// Turns sheet rows into stored items in three steps that share one vector of rows. take parses a
// row without touching the store and throws on a bad one; check_stored resolves group codes,
// compares each row with the stored item and gathers refusals by line; write stores one row by its
// index. check_stored fills group_unique and exists, which write relies on, so it has to run
// first. The optional members of fields record which columns the sheet has: an unset one is
// neither compared nor changed.
struct item_row {
    size_t line = 0;
    std::string group_code;
    int32_t group_unique = 0;
    int32_t id = 0;
    item_changes fields; // order is the sheet's position
    bool exists = false;
    bool present = false; // stored already as the sheet has it
};

// The fields of row that differ from the stored item, each with both values;
// "" when none does. position is the stored item's place in its group.
std::string item_differences(const item_row &row, const item_view &stored, size_t position) {
    std::vector<std::string> parts;
    const item_changes &f = row.fields;
    // The sheet's position is compared with the place passed in by the caller, not with anything
    // in the item view. The cast cannot go wrong, as parse_item_row admits only 0 to UINT16_HIGH.
    if (f.order && size_t(*f.order) != position)
        parts.push_back(conflict_part("position", std::to_string(*f.order), std::to_string(position)));
    if (f.disabled && *f.disabled != stored.disabled)
        parts.push_back(conflict_part("disabled", *f.disabled ? "1" : "0", stored.disabled ? "1" : "0"));
    // parse_item_row holds the description padded to KESTRAVA_DESC_WIDTH, so it is trimmed before
    // comparing. Without that, a short description would differ from its stored form by the
    // padding alone.
    if (f.desc && trim_field(f.desc->data(), f.desc->size()) != stored.desc)
        parts.push_back(conflict_part("description", trim_field(f.desc->data(), f.desc->size()), stored.desc));
    // Type and values decide whether schedules differ; the wording serves only the message.
    if (f.schedule && (f.schedule->type != stored.schedule.type || f.schedule->values != stored.schedule.values))
        parts.push_back(conflict_part("schedule", site_schedule_words(*f.schedule), site_schedule_words(stored.schedule)));
    // A zero time is shown as empty text, the counterpart of an empty cell, which parse_item_row
    // reads as 0.
    const auto time_text = [](uint32_t t) { return t ? iso_time(t) : std::string(); };
    if (f.time && *f.time != stored.time) parts.push_back(conflict_part("time", time_text(*f.time), time_text(stored.time)));
    if (f.due && *f.due != stored.due) parts.push_back(conflict_part("due", time_text(*f.due), time_text(stored.due)));
    std::string text;
    for (const std::string &part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

// Reads one item row's fields; throws usage_error naming the first that is
// bad.
item_row parse_item_row(const sheet &read, const csv_record &record) {
    item_row row;
    row.line = record.line;
    row.group_code = read.field(record, "group");
    check_field(row.group_code, KESTRAVA_CODE_WIDTH, "the group code", false);
    // The range is checked on the parsed number, so the narrowing cast cannot lose digits.
    row.id = static_cast<int32_t>(parse_integer(read.field(record, "id"), INT16_LOW, INT16_HIGH, "the id"));
    // has tells a sheet without the column from one with it. Without the column the optional stays
    // unset, so an update leaves the stored order alone.
    if (read.has("position"))
        row.fields.order = static_cast<int>(parse_integer(read.field(record, "position"), 0, UINT16_HIGH, "the position"));
    if (read.has("disabled")) {
        const std::string &flag = read.field(record, "disabled");
        // Only the exact texts 0 and 1 pass, so an empty cell or "true" is refused rather than
        // read as enabled.
        if (flag != "0" && flag != "1") throw usage_error("disabled is " + quoted(flag) + ", not 0 or 1");
        row.fields.disabled = flag == "1";
    }
    if (read.has("description")) {
        std::string desc(KESTRAVA_DESC_WIDTH, ' ');
        pad_field(read.field(record, "description"), desc.size(), desc.data(), "the description");
        row.fields.desc = desc;
    }
    const char *const value_columns[] = {"value_1", "value_2", "value_3"};
    // The rule in words, where the sheet has it: the schedule itself when
    // the row gives no type, else a check that the two say the same.
    const std::string rule = read.has("rule") ? read.field(record, "rule") : std::string();
    // A schedule_type column whose cell is empty counts as no type, which lets the rule column
    // supply the schedule for that row.
    const bool typed = read.has("schedule_type") && !read.field(record, "schedule_type").empty();
    if (!rule.empty() && !typed) {
        // With the rule as the only source, a filled value cell would have no type to belong to,
        // so it is refused instead of being dropped.
        for (const char *column : value_columns)
            if (read.has(column) && !read.field(record, column).empty())
                throw usage_error(std::string(column) + " is given without a schedule_type");
        row.fields.schedule = schedule_from_words(site_rules(), rule);
    } else if (read.has("schedule_type")) {
        // Reached with a type in the row, or with the column there and both type and rule empty.
        // In the second case the type becomes "0", so the row still sets a schedule.
        std::vector<std::string> schedule = {read.field(record, "schedule_type")};
        if (schedule.front().empty()) schedule.front() = "0";
        // Only filled cells join the list: type 6 with value_1 100 and the others empty gives
        // {"6", "100"}.
        for (const char *column : value_columns)
            if (!read.field(record, column).empty()) schedule.push_back(read.field(record, column));
        row.fields.schedule = parse_schedule(schedule);
        const std::string words = site_schedule_words(*row.fields.schedule);
        // The texts are compared exactly, so a rule worded differently from site_schedule_words is
        // refused even if it means the same.
        if (!rule.empty() && rule != words)
            throw usage_error("the rule \"" + rule + "\" is not the schedule that schedule_type and the values give, "
                              "\"" + words + "\" (`kestrava site show` lists the rules)");
    } else {
        // Here the sheet has no schedule_type column and the row has no rule, so filled values
        // could not take effect.
        for (const char *column : value_columns)
            if (!read.field(record, column).empty())
                throw usage_error(std::string(column) + " is given without a schedule_type column");
    }
    for (const char *column : {"time", "due"}) {
        if (!read.has(column)) continue;
        const std::string &text = read.field(record, column);
        // An empty cell sets the time to 0, which is a change like any other, while a missing
        // column leaves the optional unset.
        const uint32_t value = text.empty() ? 0 : parse_time(text, std::string("the ") + column);
        (std::string(column) == "time" ? row.fields.time : row.fields.due) = value;
    }
    return row;
}

// Keeps the rows in the order they were taken. row_line, present and write all use the same index
// into rows_, so rows must not be moved or removed between these calls.
class item_importer : public importer {
public:
    explicit item_importer(bool update) : update_(update) {}

    const char *what() const override { return "items"; }
    std::vector<std::string> columns() const override { return sheet_names(item_columns(true)); }
    // Only the key is required. Each other column may be missing, and the has tests in
    // parse_item_row then leave its field unset.
    std::vector<std::string> required_columns() const override { return {"group", "id"}; }

    void take(const sheet &read, const csv_record &record) override {
        item_row row = parse_item_row(read, record);
        // emplace keeps the first entry when the key is there already, so earlier.first leads to
        // the line that had it first. A row that fails to parse never gets here and so cannot make
        // a later row look like a duplicate.
        auto earlier = seen_.emplace(std::make_pair(row.group_code, row.id), row.line);
        if (!earlier.second)
            throw usage_error("item " + std::to_string(row.id) + " of group " + row.group_code + " is on line " +
                              std::to_string(earlier.first->second) + " too");
        rows_.push_back(std::move(row));
    }

    // The groups, and the items: each group's items are read once.
    void check_stored(session &s, std::vector<bad_row> &bad) override {
        const kestrava_api &api = s.api();
        group_lookup groups;
        std::map<int32_t, std::map<int32_t, site_item>> items; // by group unique, then id
        for (item_row &row : rows_) {
            const group_view &group = groups.find(s, row.group_code);
            // A group is listed only the first time it is met. The map entry is made before the
            // listing, so a group without items is not listed again either. A unique of 0 means no
            // such group, and nothing is listed for it.
            if (group.unique && !items.count(group.unique)) {
                std::map<int32_t, site_item> &by_id = items[group.unique];
                // Items that could not be read whole stay out of the map; the direct read below
                // notices them.
                for (site_item &found : list_site_items(s, group))
                    if (found.read) by_id.emplace(found.item.id, std::move(found));
            }
            row.group_unique = group.unique;
            if (!row.group_unique) {
                bad.push_back({row.line, "no group with code " + row.group_code});
                continue;
            }
            const std::map<int32_t, site_item> &by_id = items[row.group_unique];
            const auto stored = by_id.find(row.id);
            // An id missing from the map is either new or stored but unreadable. The direct read
            // tells them apart, and is skipped when the map has the item.
            row.exists = stored != by_id.end() ||
                         api.item_readby_id(s.handle(), row.group_unique, row.id) == KESTRAVA_RESULT_OK;
            if (!row.exists) continue;
            if (stored == by_id.end()) {
                bad.push_back({row.line, "item " + std::to_string(row.id) + " of group " + row.group_code +
                                             " is stored but could not be read whole to compare it"});
                continue;
            }
            const std::string differences = item_differences(row, stored->second.item, stored->second.position);
            // present is set with or without --update, so a row that changes nothing is known as
            // such in both modes. With --update a differing row is not refused and keeps present
            // false.
            row.present = differences.empty();
            if (!row.present && !update_)
                bad.push_back({row.line, "item " + std::to_string(row.id) + " of group " + row.group_code +
                                             " is stored otherwise (" + differences + "): --update changes it"});
        }
    }

    size_t row_count() const override { return rows_.size(); }
    size_t row_line(size_t i) const override { return rows_[i].line; }
    bool present(size_t i) const override { return rows_[i].present; }

    bool write(session &s, size_t i) override {
        const item_row &row = rows_[i];
        const kestrava_api &api = s.api();
        kestrava_handle *handle = s.handle();
        const std::string what = "item " + std::to_string(row.id) + " of group " + row.group_code;
        if (row.exists) {
            // Reads the stored item into the handle first, so that fields the sheet lacks keep
            // their stored values when the item is written back. The item may have gone since
            // check_stored, hence the message.
            s.check(api.item_readby_id(handle, row.group_unique, row.id), {"", what + " is gone", ""});
        } else {
            // A new item gets its id, an order and a blank description before the sheet's fields
            // are applied. apply_changes must come after these defaults, or they would overwrite
            // the sheet's values. Id 7 gets order 7 and id -5 gets order 0 unless the sheet has a
            // position.
            api.item_new(handle, row.group_unique);
            api.item_set_id(handle, row.id);
            // Without a position an item takes its place by id, as `item add` gives it.
            api.item_set_order(handle, row.id >= 0 ? row.id : 0);
            api.item_set_desc(handle, std::string(KESTRAVA_DESC_WIDTH, ' ').data());
        }
        apply_changes(s, row.fields);
        // Counted before the write, so that check_write can tell this write's reports from earlier
        // ones.
        const size_t reports_before = s.echo().reports().size();
        s.check_write(api.item_write(handle), reports_before, what, nullptr,
                      data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE);
        // True for an added item, false for an updated one.
        return !row.exists;
    }

private:
    bool update_;
    std::vector<item_row> rows_;
    std::map<std::pair<std::string, int32_t>, size_t> seen_; // (group, id) to its line
};

} // namespace

std::unique_ptr<importer> make_item_importer(bool update) { return std::make_unique<item_importer>(update); }

} // namespace kestrava_cli
