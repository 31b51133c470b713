// Taking, checking and writing log entries.
#include "imports/log_import.h"

#include "host/data_directory.h"
#include "host/records.h"
#include "site/time_checks.h"
#include "values/fields.h"
#include "values/errors.h"
#include "values/integers.h"
#include "values/times.h"
#include "views/record_rows.h"

#include <ctime>
#include <map>
#include <tuple>

namespace kestrava_cli {

namespace {

// Adds log entries from a sheet in three steps over one vector of rows. take parses a row and
// refuses bad fields and repeated keys; check_stored finds the group, makes sure the item exists
// and looks for an entry with the same group, time and item; write adds one row as a new entry. A
// stored entry equal to the row marks it present, and a different one is reported as a conflict.
// write uses the group_unique that check_stored fills in, so that step has to come first.
struct entry_row {
    size_t line = 0;
    std::string group_code;
    int32_t group_unique = 0;
    uint32_t time = 0;
    int32_t item = 0;
    std::string comment; // NUL-terminated for the library, at most 80 bytes
    // The mark padded to the library's width, which write passes on. It has no initial value, so
    // pad_field must fill it before use; tech_text keeps the sheet's text for comparing and for
    // messages.
    char tech[KESTRAVA_TECH_WIDTH];
    std::string tech_text;
    bool present = false;
};

class log_importer : public importer {
public:
    // The clock is read once, so every row of the sheet is held against the same moment however
    // long the import takes.
    log_importer() : now_(static_cast<uint32_t>(std::time(nullptr))) {}

    const char *what() const override { return "entries"; }
    std::vector<std::string> columns() const override { return sheet_names(entry_columns(true)); }
    // These three columns make up the key by which rows and stored entries are matched.
    std::vector<std::string> required_columns() const override { return {"time", "group", "item"}; }

    void take(const sheet &read, const csv_record &record) override {
        entry_row row;
        row.line = record.line;
        row.group_code = read.field(record, "group");
        check_field(row.group_code, KESTRAVA_CODE_WIDTH, "the group code", false);
        row.time = parse_time(read.field(record, "time"), "the time");
        // History is old by nature: only a time ahead of the clock is refused.
        check_entry_time(row.time, now_, true, "the time");
        row.item = static_cast<int32_t>(parse_integer(read.field(record, "item"), INT16_LOW, INT16_HIGH, "the item"));
        row.comment = read.field(record, "comment");
        check_field(row.comment, KESTRAVA_COMMENT_WIDTH, "the comment");
        row.tech_text = read.field(record, "tech");
        pad_field(row.tech_text, sizeof row.tech, row.tech, "the technician mark");
        // The description is the item's, which the items' sheet carries.
        auto earlier = seen_.emplace(std::make_tuple(row.group_code, row.time, row.item), row.line);
        if (!earlier.second)
            throw usage_error("the entry of group " + row.group_code + " for item " + std::to_string(row.item) +
                              " at " + format_time(row.time) + " is on line " + std::to_string(earlier.first->second) +
                              " too");
        // The row is moved only now, because the key and the message above still read its members.
        rows_.push_back(std::move(row));
    }

    void check_stored(session &s, std::vector<bad_row> &bad) override {
        const kestrava_api &api = s.api();
        group_lookup groups;
        // Remembers for each group and item whether the item is stored. A missing item is
        // remembered too, so 500 entries for the same item cost one item read.
        std::map<std::pair<int32_t, int32_t>, bool> items;
        for (entry_row &row : rows_) {
            row.group_unique = groups.find(s, row.group_code).unique;
            // A unique of 0 stands for a group that was not found. The row is reported and
            // skipped, as the reads below need a real group.
            if (!row.group_unique) {
                bad.push_back({row.line, "no group with code " + row.group_code + " (import the groups first)"});
                continue;
            }
            auto item = items.find({row.group_unique, row.item});
            if (item == items.end())
                item = items
                           .emplace(std::make_pair(row.group_unique, row.item),
                                    api.item_readby_id(s.handle(), row.group_unique, row.item) == KESTRAVA_RESULT_OK)
                           .first;
            if (!item->second) {
                bad.push_back({row.line, "group " + row.group_code + " has no item " + std::to_string(row.item) +
                                             " (import the items first)"});
                continue;
            }
            if (api.log_readby_timestamp(s.handle(), row.group_unique, row.time, row.item) != KESTRAVA_RESULT_OK)
                continue;
            // read_log is given only the session: it takes the entry that the read above left on
            // the handle. No other library read may come between the two.
            const log_view stored = read_log(s);
            // Trimmed so that padding around the sheet's comment does not count as a difference
            // from the stored one.
            const std::string comment = trim_field(row.comment.data(), row.comment.size());
            row.present = stored.comment == comment && stored.tech == row.tech_text;
            if (!row.present) {
                std::string parts;
                // Names only the fields that differ. At least one does, since present is false
                // here, so the parentheses in the message are never empty.
                if (stored.comment != comment) parts = conflict_part("comment", comment, stored.comment);
                if (stored.tech != row.tech_text)
                    parts += (parts.empty() ? "" : "; ") + conflict_part("tech", row.tech_text, stored.tech);
                bad.push_back({row.line, "group " + row.group_code + " has an entry for item " +
                                             std::to_string(row.item) + " at " + format_time(row.time) +
                                             " already, otherwise (" + parts +
                                             "): the log keeps its entries; `kestrava log amend` corrects one"});
            }
        }
    }

    size_t row_count() const override { return rows_.size(); }
    size_t row_line(size_t i) const override { return rows_[i].line; }
    bool present(size_t i) const override { return rows_[i].present; }
    // Labels the row by the month of its own time, the same time that gives write its table path.
    // Rows of one sheet can therefore belong to different months.
    std::string row_table(size_t i) const override { return "month " + month_label(month_of(rows_[i].time)); }

    bool write(session &s, size_t i) override {
        const entry_row &row = rows_[i];
        const kestrava_api &api = s.api();
        // Starts a new entry with its whole key; the comment and mark are set on it before
        // log_write stores it. The order matters, as the setters work on the entry the handle
        // holds.
        api.log_new(s.handle(), row.time, row.group_unique, row.item);
        api.log_set_comment(s.handle(), row.comment.c_str());
        api.log_set_tech(s.handle(), row.tech);
        // Taken before log_write so that reports posted by this write can be told from older ones.
        const size_t reports_before = s.echo().reports().size();
        s.check_write(api.log_write(s.handle()), reports_before,
                      "the entry of group " + row.group_code + " for item " + std::to_string(row.item) + " at " +
                          format_time(row.time),
                      nullptr, month_table_path(row.time));
        // Every successful write adds an entry, as this importer has no update mode.
        return true;
    }

private:
    uint32_t now_;
    std::vector<entry_row> rows_;
    std::map<std::tuple<std::string, uint32_t, int32_t>, size_t> seen_; // key to the line it is on
};

} // namespace

std::unique_ptr<importer> make_log_importer() { return std::make_unique<log_importer>(); }

} // namespace kestrava_cli
