// Writing CSV and TSV.
#include "formats/delimited_writer.h"

#include "formats/cell_forms.h"
#include "text/formula_guard.h"

namespace kestrava_cli {

namespace {

// A field as RFC 4180 writes it, fields parted by separator: quoted when it
// holds the separator, a quote or a line break, its quotes doubled. TSV is
// the same with tabs, as spreadsheets write and read it, so that an import
// reads back every field the command wrote.
std::string delimited_field(const std::string &field, char separator) {
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (field.find_first_of(special) == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

class delimited_writer : public listing_writer {
public:
    delimited_writer(output_format format, std::FILE *out, const writer_options &options)
        : format_(format), out_(out), options_(options) {}

    void do_begin(const json &, const std::string &) override {
        if (options_.bom) put("\xEF\xBB\xBF");
    }
    void do_begin_section(const section &s) override {
        if (sections_++) put(format_ == output_format::csv ? "\r\n" : "\n");
        section_ = s;
        if (!options_.header) return;
        std::vector<std::string> names;
        for (const column &c : s.columns)
            if (c.shown_to(SHOWN_IN_SHEETS)) names.push_back(c.name);
        put(delimited_line(names, format_));
    }
    void do_add(const row &cells, const std::string *problem) override {
        if (problem) return;
        std::vector<std::string> fields;
        for (size_t c = 0; c < section_.columns.size(); ++c)
            if (section_.columns[c].shown_to(SHOWN_IN_SHEETS)) {
                const cell &value = c < cells.size() ? cells[c] : cell::empty();
                // A text never reaches a spreadsheet as a formula.
                fields.push_back(value.type() == cell_type::text ? guard_formula(sheet_text(value)) : sheet_text(value));
            }
        put(delimited_line(fields, format_));
    }
    void do_end_section() override {}
    void do_end(const json &) override {}

private:
    void put(const std::string &text) { std::fwrite(text.data(), 1, text.size(), out_); }

    output_format format_;
    std::FILE *out_;
    writer_options options_;
    section section_;
    size_t sections_ = 0;
};

} // namespace

std::string delimited_line(const std::vector<std::string> &fields, output_format format) {
    const bool csv = format == output_format::csv;
    std::string line;
    const char separator = csv ? ',' : '\t';
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += separator;
        line += delimited_field(fields[i], separator);
    }
    return line + (csv ? "\r\n" : "\n");
}

std::unique_ptr<listing_writer> make_delimited_writer(output_format format, std::FILE *out,
                                                      const writer_options &options) {
    return std::make_unique<delimited_writer>(format, out, options);
}

} // namespace kestrava_cli
