// A listing writer renders any listing in one format as it is read:
// sections of declared columns and their rows, each written as it comes,
// so that memory stays flat however many rows there are.
#pragma once

#include "formats/columns.h"
#include "formats/formats.h"
#include "values/json.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kestrava_cli {

struct writer_options {
    bool header = true;  // the header line, the notes and the empty texts (--no-header leaves them out)
    bool bom = false;    // a CSV listing begins with UTF-8's byte order mark
    std::string path;    // the file a spreadsheet writer makes (XLSX writes files, not streams)
};

class listing_writer {
public:
    virtual ~listing_writer() = default;
    // Opens the listing: head holds the JSON document's members before its
    // rows ("group": "PUMPS"), note the lines people read first.
    void begin(const json &head, const std::string &note) { do_begin(head, note); }
    // Opens a section, ending the one open before.
    void begin_section(const section &s) {
        end_section();
        do_begin_section(s);
        section_open_ = true;
    }
    // A row of the open section, one cell per column; problem is null for a
    // row read whole, else what is missing of it and why.
    void add(const row &cells, const std::string *problem) { do_add(cells, problem); }
    // Ends the open section, if one is.
    void end_section() {
        if (!section_open_) return;
        section_open_ = false;
        do_end_section();
    }
    // Closes the listing, ending its open section: tail holds the JSON
    // document's members after its rows ("complete", "reports").
    void end(const json &tail) {
        const json *complete = tail.find("complete");
        incomplete_ = complete && complete->type() == json::kind::boolean && complete->integer() == 0;
        end_section();
        do_end(tail);
    }

protected:
    // True while the listing is ended as incomplete: a section without rows
    // then says nothing of having none, as it may hold what was not read.
    bool ending_incomplete() const { return incomplete_; }

    virtual void do_begin(const json &head, const std::string &note) = 0;
    virtual void do_begin_section(const section &s) = 0;
    virtual void do_add(const row &cells, const std::string *problem) = 0;
    virtual void do_end_section() = 0;
    virtual void do_end(const json &tail) = 0;

private:
    bool section_open_ = false;
    bool incomplete_ = false;
};

// A writer of format printing to out, which stays the caller's (for XLSX,
// making options.path).
std::unique_ptr<listing_writer> make_listing_writer(output_format format, std::FILE *out, const writer_options &options);

} // namespace kestrava_cli
