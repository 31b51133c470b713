// Writing a listing's spreadsheet.
#include "formats/xlsx_writer.h"

#include "formats/cell_forms.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "values/errors.h"
#include "values/times.h"

#include <xlsxwriter.h>

#include <algorithm>

namespace kestrava_cli {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// The widest a column is made, in characters.
constexpr size_t WIDEST_COLUMN = 60;

// A field's bytes as the XML of a sheet must hold them: well-formed UTF-8
// as it is, any other byte as the Latin-1 character of its value (as the
// JSON documents show it).
std::string utf8_for_sheet(const std::string &text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        uint32_t cp = 0;
        const size_t length = c < 0x80 ? 1 : utf8_sequence(text, at, cp);
        if (length) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++at;
    }
    return out;
}

// A sheet's name: at most 31 characters, none of []:*?/\.
std::string sheet_name(const std::string &name) {
    std::string out;
    for (char c : name)
        if (std::string("[]:*?/\\").find(c) == std::string::npos) out += c;
    return out.substr(0, 31).empty() ? "listing" : out.substr(0, 31);
}

class xlsx_writer : public listing_writer {
public:
    explicit xlsx_writer(const writer_options &options) : options_(options) {}
    ~xlsx_writer() override {
        // A listing given up leaves its workbook unwritten: the file it
        // staged is removed with it.
        if (workbook_) workbook_close(workbook_);
    }

    void do_begin(const json &, const std::string &) override {
        lxw_workbook_options settings{};
        settings.constant_memory = LXW_TRUE;
        settings.use_zip64 = LXW_TRUE;
        workbook_ = workbook_new_opt(options_.path.c_str(), &settings);
        if (!workbook_) throw command_failure("cannot make the spreadsheet " + options_.path);
        header_ = workbook_add_format(workbook_);
        format_set_bold(header_);
        time_ = workbook_add_format(workbook_);
        format_set_num_format(time_, "yyyy-mm-dd hh:mm:ss");
        date_ = workbook_add_format(workbook_);
        format_set_num_format(date_, "yyyy-mm-dd");
        days_ = workbook_add_format(workbook_);
        format_set_num_format(days_, "0.00");
        percent_ = workbook_add_format(workbook_);
        format_set_num_format(percent_, "0.0%");
    }

    void do_begin_section(const section &s) override {
        section_ = s;
        shown_.clear();
        for (size_t c = 0; c < s.columns.size(); ++c)
            if (s.columns[c].shown_to(SHOWN_IN_SHEETS)) shown_.push_back(c);
        widths_.assign(shown_.size(), 8);
        std::string name = sheet_name(s.name);
        // Two sections never share a sheet's name.
        for (int n = 2; std::find(names_.begin(), names_.end(), name) != names_.end(); ++n)
            name = sheet_name(s.name).substr(0, 28) + "_" + std::to_string(n);
        names_.push_back(name);
        sheet_ = workbook_add_worksheet(workbook_, name.c_str());
        row_ = 0;
        if (!options_.header) return;
        for (size_t i = 0; i < shown_.size(); ++i) {
            const column &c = s.columns[shown_[i]];
            const std::string title = c.type == cell_type::duration ? c.name + " (days)" : c.name;
            worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(i), title.c_str(), header_);
            widths_[i] = std::max(widths_[i], display_width(title));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        row_ = 1;
    }

    void do_add(const row &cells, const std::string *problem) override {
        if (problem) return;
        for (size_t i = 0; i < shown_.size(); ++i) {
            const size_t c = shown_[i];
            if (c < cells.size()) write(static_cast<lxw_col_t>(i), cells[c]);
        }
        ++row_;
    }

    void do_end_section() override {
        for (size_t i = 0; i < shown_.size(); ++i)
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                                 static_cast<double>(std::min(widths_[i], WIDEST_COLUMN) + 2), nullptr);
        if (options_.header && !shown_.empty())
            worksheet_autofilter(sheet_, 0, 0, row_ > 1 ? row_ - 1 : 1, static_cast<lxw_col_t>(shown_.size() - 1));
    }

    void do_end(const json &) override {
        lxw_workbook *workbook = workbook_;
        workbook_ = nullptr;
        const lxw_error error = workbook_close(workbook);
        if (error != LXW_NO_ERROR)
            throw command_failure("cannot write the spreadsheet " + options_.path + ": " + lxw_strerror(error));
    }

private:
    void widen(lxw_col_t column, size_t places) { widths_[column] = std::max(widths_[column], places); }

    void write(lxw_col_t column, const cell &value) {
        if (!value.has_value()) return;
        switch (value.type()) {
        case cell_type::text: {
            const std::string text = utf8_for_sheet(value.string());
            worksheet_write_string(sheet_, row_, column, text.c_str(), nullptr);
            widen(column, display_width(text));
            return;
        }
        case cell_type::integer:
        case cell_type::count:
            worksheet_write_number(sheet_, row_, column, static_cast<double>(value.number()), nullptr);
            widen(column, std::to_string(value.number()).size());
            return;
        case cell_type::flag:
            worksheet_write_boolean(sheet_, row_, column, value.number() != 0, nullptr);
            widen(column, 5);
            return;
        case cell_type::share:
            worksheet_write_number(sheet_, row_, column, value.fraction(), percent_);
            widen(column, 6);
            return;
        case cell_type::duration:
            worksheet_write_number(sheet_, row_, column, static_cast<double>(value.number()) / SECONDS_PER_DAY, days_);
            widen(column, 8);
            return;
        case cell_type::time:
        case cell_type::date: {
            clock_reading r;
            if (!local_clock_reading(static_cast<uint32_t>(value.number()), r)) {
                const std::string text = sheet_text(value);
                worksheet_write_string(sheet_, row_, column, text.c_str(), nullptr);
                return;
            }
            const bool date = value.type() == cell_type::date;
            lxw_datetime when{r.year, r.month, r.day, date ? 0 : r.hour, date ? 0 : r.minute,
                              date ? 0.0 : static_cast<double>(r.second)};
            worksheet_write_datetime(sheet_, row_, column, &when, date ? date_ : time_);
            widen(column, date ? 10 : 19);
            return;
        }
        }
    }

    writer_options options_;
    lxw_workbook *workbook_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    lxw_format *header_ = nullptr, *time_ = nullptr, *date_ = nullptr, *days_ = nullptr, *percent_ = nullptr;
    section section_;
    std::vector<size_t> shown_;
    std::vector<size_t> widths_;
    std::vector<std::string> names_;
    lxw_row_t row_ = 0;
};

} // namespace

std::unique_ptr<listing_writer> make_xlsx_writer(const writer_options &options) {
    return std::make_unique<xlsx_writer>(options);
}

} // namespace kestrava_cli
