// Driving a listing's writer and checking the listing.
#include "listing/listing.h"

#include "values/errors.h"

#include <cstdio>

namespace kestrava_cli {

// Sends rows to a format writer, on standard output or in a staged file, and records what could
// not be read whole. Nothing is written until start_section runs, so the document and note may be
// set until then. finish writes the tail, commits the file and only then lets the check throw.
listing::listing(session &s, std::string what) : session_(s), check_(s, std::move(what)) {
    const global_options &given = s.options();
    writer_options options;
    options.header = !given.no_header;
    options.bom = given.bom;
    if (!given.output_path.empty()) {
        file_ = std::make_unique<staged_file>(given.output_path);
        options.path = file_->staging_path();
    }
    writer_ = make_listing_writer(given.format, file_ ? file_->stream() : stdout, options);
}

listing::listing(session &s, section only, std::string what) : listing(s, std::move(what)) {
    begin_section(std::move(only));
}

listing::~listing() {
    // Output cut short is handed to the session with its writer and file, which would otherwise
    // end with this object.
    if (begun_ && !finished_) session_.keep_cut_output(std::move(writer_), std::move(file_));
}

void listing::begin_section(section s) {
    // A section still pending had no rows; its head is written now so that it is not lost.
    if (pending_open_) start_section();
    writer_->end_section();
    pending_ = std::move(s);
    pending_open_ = true;
}

// Writes the listing's head on its first output, and the pending section's.
void listing::start_section() {
    if (!begun_) {
        writer_->begin(document_, note_);
        if (!file_) session_.mark_emitted();
        begun_ = true;
    }
    if (pending_open_) {
        writer_->begin_section(pending_);
        pending_open_ = false;
    }
}

void listing::add(const row &cells) {
    start_section();
    writer_->add(cells, nullptr);
}

void listing::add_incomplete(const row &cells, const std::string &problem) {
    check_.add_row_problem(problem);
    start_section();
    writer_->add(cells, &problem);
}

void listing::finish() {
    // Writes the head even when no row was added.
    start_section();
    json tail = json::object();
    check_.describe(tail);
    writer_->end(tail);
    finished_ = true;
    if (file_) {
        // The file takes its name whole, and the command says so.
        file_->commit();
        const std::string written = file_->path();
        file_.reset();
        const output_format format = session_.options().format;
        // The notice about the file is no listing, so any format but JSON becomes text for this
        // one emit, and the chosen format is put back afterwards.
        session_.set_format(format == output_format::json ? output_format::json : output_format::text);
        json doc = json::object().set("written", written).set("format", output_format_name(format));
        check_.describe(doc);
        session_.emit(doc, "wrote the listing to " + written + "\n");
        session_.set_format(format);
    }
    check_.finish();
}

} // namespace kestrava_cli
