// Driving a listing's writer and checking the listing.
#include "listing/listing.h"

#include "values/errors.h"

#include <cstdio>

namespace kestrava_cli {

listing::listing(session &s, std::string what)
    : session_(s), check_(s, std::move(what)),
      writer_(make_listing_writer(s.options().format, stdout, writer_options{!s.options().no_header})) {}

listing::listing(session &s, section only, std::string what) : listing(s, std::move(what)) {
    begin_section(std::move(only));
}

listing::~listing() {
    if (begun_ && !finished_) session_.keep_cut_output(std::move(writer_));
}

void listing::begin_section(section s) {
    if (pending_open_) start_section();
    writer_->end_section();
    pending_ = std::move(s);
    pending_open_ = true;
}

// Writes the listing's head on its first output, and the pending section's.
void listing::start_section() {
    if (!begun_) {
        writer_->begin(document_, note_);
        session_.mark_emitted();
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
    start_section();
    json tail = json::object();
    check_.describe(tail);
    writer_->end(tail);
    finished_ = true;
    check_.finish();
}

} // namespace kestrava_cli
