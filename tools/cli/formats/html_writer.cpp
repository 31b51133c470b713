// Writing a listing's HTML page.
#include "formats/html_writer.h"

#include "formats/cell_forms.h"
#include "formats/html.h"

namespace kestrava_cli {

namespace {

// Writes a listing as an HTML page piece by piece, as its parts arrive. The calls must come in
// order: do_begin, then for each section its begin, rows and end, then do_end, since each one
// opens or closes elements that the others rely on. The section is kept from its begin call
// because its columns and texts are needed by later calls. Text from the listing passes through
// html_text or html_lines before it is put on the page.
const char *const STYLE =
    "body { font: 14px/1.4 \"DejaVu Sans\", Arial, sans-serif; color: #1f2933; margin: 24px; }\n"
    "h2 { font-size: 16px; color: #1f4e79; margin: 22px 0 6px; }\n"
    "table { border-collapse: collapse; font-size: 13px; }\n"
    "th, td { text-align: left; padding: 3px 8px; border-bottom: 1px solid #e4e7eb; vertical-align: top; }\n"
    "th { background: #f0f4f8; }\n"
    "td.num { text-align: right; font-variant-numeric: tabular-nums; }\n"
    "tr.incomplete td { background: #fef3f2; }\n"
    ".none { color: #7b8794; font-style: italic; }\n"
    ".incomplete-note { border: 2px solid #d92d20; background: #fef3f2; padding: 6px 12px; }\n";

// Lines of text as HTML, each escaped, parted by <br>.
std::string html_lines(const std::string &text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The break goes before each further line, so a closing line break adds none: "a\n\nb\n"
        // gives a, two breaks and b.
        if (!out.empty()) out += "<br>\n";
        out += html_text(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class html_writer : public listing_writer {
public:
    html_writer(std::FILE *out, const writer_options &options) : out_(out), options_(options) {}

    void do_begin(const json &, const std::string &note) override {
        // The mark stands ahead of the style and the note, so a long note can't push it out of the
        // first 4 KiB that check_output_file searches. The policy blocks every load, and its
        // style-src exception is what lets the inline style apply.
        put(std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") + HTML_LISTING_MARK +
            "\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
            "<title>Kestrava listing</title>\n<style>\n" + STYLE + "</style>\n</head>\n<body>\n");
        if (options_.header && !note.empty()) put("<p class=\"note\">" + html_lines(note) + "</p>\n");
    }
    void do_begin_section(const section &s) override {
        section_ = s;
        rows_ = 0;
        put("<section class=\"listing\" id=\"" + html_text(s.name) + "\">\n<h2>" + html_text(s.name) + "</h2>\n");
    }
    void do_add(const row &cells, const std::string *problem) override {
        // The table is opened by the first row, not by the section, so a section without rows can
        // show its empty text instead of a bare header.
        if (rows_++ == 0) {
            if (options_.header && !section_.note.empty()) put("<p class=\"note\">" + html_lines(section_.note) + "</p>\n");
            std::string head = "<table>\n";
            if (options_.header) {
                head += "<thead><tr>";
                for (const column &c : section_.columns)
                    if (c.shown_to(SHOWN_TO_PEOPLE)) head += "<th>" + html_text(c.title) + "</th>";
                head += "</tr></thead>\n";
            }
            put(head + "<tbody>\n");
        }
        // The problem goes into a quoted attribute, which holds because html_text escapes quotes
        // as well.
        std::string line = problem ? "<tr class=\"incomplete\" title=\"" + html_text(*problem) + "\">" : "<tr>";
        for (size_t c = 0; c < section_.columns.size(); ++c) {
            const column &col = section_.columns[c];
            if (!col.shown_to(SHOWN_TO_PEOPLE)) continue;
            line += col.right_aligned ? "<td class=\"num\">" : "<td>";
            // A row shorter than the columns gets empty cells, which keeps the later rows and the
            // header in line.
            line += html_text(c < cells.size() ? people_text(col, cells[c]) : "") + "</td>";
        }
        put(line + "</tr>\n");
    }
    void do_end_section() override {
        // Closes just what do_add opened: with no rows there is no table to close.
        if (rows_) put("</tbody>\n</table>\n");
        else if (options_.header && !section_.empty_text.empty())
            put("<p class=\"none\">" + html_lines(section_.empty_text) + "</p>\n");
        put("</section>\n");
    }
    void do_end(const json &tail) override {
        // The error is known only at the end, after the rows were written, so its note stands
        // below them.
        const json *error = tail.find("error");
        if (error && error->type() == json::kind::string)
            put("<p class=\"incomplete-note\" role=\"alert\">" + html_lines(error->text()) + "</p>\n");
        put("</body>\n</html>\n");
    }

private:
    void put(const std::string &text) { std::fwrite(text.data(), 1, text.size(), out_); }

    std::FILE *out_;
    writer_options options_;
    section section_;
    size_t rows_ = 0;
};

} // namespace

std::unique_ptr<listing_writer> make_html_writer(std::FILE *out, const writer_options &options) {
    return std::make_unique<html_writer>(out, options);
}

} // namespace kestrava_cli
