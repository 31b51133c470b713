// Taking, checking and writing groups.
#include "imports/group_import.h"

#include "host/data_directory.h"
#include "kestrava_tables.h"
#include "values/fields.h"
#include "values/errors.h"
#include "views/record_rows.h"

#include <cstring>
#include <map>
#include <optional>

namespace kestrava_cli {

namespace {

// code is the fixed-width key handed to the library; code_text is the sheet's own text, kept for
// messages and for spotting duplicates.
struct group_row {
    size_t line = 0;
    char code[KESTRAVA_CODE_WIDTH];
    std::string code_text;
    std::optional<std::string> desc; // padded to 80 bytes; absent column: unchanged
    bool exists = false;
    bool present = false; // stored already as the sheet has it
};

// The calls build on each other: take fills rows_, check_stored sets exists and present on those
// rows, and write relies on both flags. The row index in the other methods counts rows_, not lines
// of the sheet.
class group_importer : public importer {
public:
    explicit group_importer(bool update) : update_(update) {}

    const char *what() const override { return "groups"; }
    std::vector<std::string> columns() const override { return sheet_names(group_columns()); }
    std::vector<std::string> required_columns() const override { return {"code"}; }

    void take(const sheet &read, const csv_record &record) override {
        group_row row;
        row.line = record.line;
        row.code_text = read.field(record, "code");
        pad_field(row.code_text, sizeof row.code, row.code, "the code", false);
        if (read.has("description")) {
            std::string desc(KESTRAVA_DESC_WIDTH, ' ');
            pad_field(read.field(record, "description"), desc.size(), desc.data(), "the description");
            // Set only when the sheet has the column, so that a missing column (leave the
            // description alone) stays distinct from an empty cell (make it blank).
            row.desc = desc;
        }
        auto earlier = seen_.emplace(row.code_text, row.line);
        if (!earlier.second)
            throw usage_error("the code " + row.code_text + " is on line " + std::to_string(earlier.first->second) +
                              " too");
        rows_.push_back(row);
    }

    // Runs once before writing and again after a commit that failed part-way, so it has to judge
    // by what is stored at that moment. A code that is not found leaves present as it was, which
    // is false for a row that was due to be written.
    void check_stored(session &s, std::vector<bad_row> &bad) override {
        const kestrava_api &api = s.api();
        for (group_row &row : rows_) {
            char key[KESTRAVA_CODE_WIDTH];
            std::memcpy(key, row.code, sizeof key);
            row.exists = api.group_readby_code(s.handle(), key) == KESTRAVA_RESULT_OK;
            if (!row.exists) continue;
            const group_view stored = read_group(s);
            // Without a description column the stored text stands in for the sheet's, so an
            // existing group then counts as present and is not written.
            const std::string desc = row.desc ? trim_field(row.desc->data(), row.desc->size()) : stored.desc;
            row.present = desc == stored.desc;
            // With --update a differing row is not bad; it stays not present, and that is what
            // gets it written.
            if (!row.present && !update_)
                bad.push_back({row.line, "group " + row.code_text + " is stored with another description (" +
                                             conflict_part("description", desc, stored.desc) +
                                             "): --update changes it"});
        }
    }

    size_t row_count() const override { return rows_.size(); }
    size_t row_line(size_t i) const override { return rows_[i].line; }
    bool present(size_t i) const override { return rows_[i].present; }

    bool write(session &s, size_t i) override {
        const group_row &row = rows_[i];
        const kestrava_api &api = s.api();
        if (row.exists) {
            char key[KESTRAVA_CODE_WIDTH];
            std::memcpy(key, row.code, sizeof key);
            s.check(api.group_readby_code(s.handle(), key), {"", "the group " + row.code_text + " is gone", ""});
            // row.desc holds a value here: an existing row without one was marked present by
            // check_stored, and run_import skips those. The read just above is needed because the
            // handle has served other rows since the check.
            api.group_set_desc(s.handle(), row.desc->data());
        } else {
            api.group_new(s.handle());
            api.group_set_code(s.handle(), row.code);
            // The temporary string of spaces lives until the end of this statement, so its pointer
            // is valid throughout the call.
            api.group_set_desc(s.handle(), row.desc ? row.desc->data() : std::string(KESTRAVA_DESC_WIDTH, ' ').data());
        }
        // Counted in a statement of its own: as an argument beside group_write it could be
        // evaluated after the write and miss the report that explains a failure.
        const size_t reports_before = s.echo().reports().size();
        s.check_write(api.group_write(s.handle()), reports_before, "the group " + row.code_text, nullptr,
                      data_directory_prefix() + kestrava_tables::GROUP_TABLE_FILE);
        return !row.exists;
    }

private:
    bool update_;
    std::vector<group_row> rows_;
    std::map<std::string, size_t> seen_; // code to the line it is on
};

} // namespace

std::unique_ptr<importer> make_group_importer(bool update) { return std::make_unique<group_importer>(update); }

} // namespace kestrava_cli
