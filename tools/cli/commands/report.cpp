// kestrava report: the maintenance report of the data directory as one HTML
// page, on standard output or in a file.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "formats/output_file.h"
#include "host/partial_answer.h"
#include "report/report_contents.h"
#include "values/errors.h"
#include "values/times.h"

#include <cstdio>
#include <ctime>

namespace kestrava_cli {

namespace {

// report [--from T] [--to T] [--at T] [--within DAYS] [-o FILE]. Without
// --to the range ends with the current month (or --from's, when that is
// later); without --from it starts eleven months before the month in which
// it ends.
int run_report(session &s, const command_arguments &args) {
    report_request request;
    // The clock is read once and kept in the request, so the default end month and the default of
    // --at come from the same moment even when the command starts just before midnight at a
    // month's end.
    request.now = static_cast<uint32_t>(std::time(nullptr));
    // Whether an option was typed is kept apart from its value: a 0 below may mean an absent
    // option or a typed time of @0, and only these two flags tell them apart.
    const bool has_from = args.has("--from"), has_to = args.has("--to");
    request.from = args.time("--from", 0);
    request.to = args.time("--to", 0);
    if (!has_to) {
        // The default end is the month's last second and not the present moment: run on 10 May
        // 2026, the range reaches 2026-05-31 23:59:59, so entries dated later in the month are
        // still inside it.
        request.to = month_last_second(month_of(request.now));
        // A --from later in the current month stays below that end and changes nothing. Only one
        // in a later month moves it: in May 2026, --from 2026-08-15 gives an end at the last
        // second of August 2026.
        if (has_from && request.from > request.to) request.to = month_last_second(month_of(request.from));
    }
    // Needs the final request.to, so it comes after the block that may set it. Eleven months back
    // with both ends counted makes twelve: an end in May 2026 gives a start at the first second of
    // June 2025.
    if (!has_from) request.from = month_first_second(month_after(month_of(request.to), -11));
    // When both ends were typed, nothing above has put them in order, so a reversed range is
    // turned down here, before a table is read. Equal times pass: a range of one second is
    // allowed.
    if (request.from > request.to) throw usage_error("the first time lies after the last time");
    // The moment at which due work is judged does not depend on the range: a report of a past
    // quarter still shows what is due now unless --at says otherwise.
    request.at = args.time("--at", request.now);
    // The 14 is repeated in the option's help text below, and the bounds 0 to 36500 are declared
    // there with it; a change of the default has to be made in both places.
    request.within_days = args.integer("--within", 14);
    request.show_voided = args.has("--show-voided");
    // An empty text stands for no -o from here on and sends the page to standard output.
    const std::string &output = args.text("--output");
    if (output.empty() && s.options().format == output_format::json)
        throw usage_error("report --json needs -o FILE: the page goes to the file, the JSON document to standard "
                          "output");
    // The existing file is examined before the months are read, so a path that must not be
    // replaced is refused at once and not after a long read. REPORT_GENERATOR_MARK is what tells
    // an earlier report's page from other files.
    if (!output.empty()) check_output_file(output, REPORT_GENERATOR_MARK, "a report");

    // Made before the reading starts and handed to it, so that what cannot be read is gathered in
    // one place: the document describes it further down, and finish() turns it into the command's
    // result at the end.
    answer_check check(s, "report");
    // Everything is read before the first byte of the page is written. An exception in here
    // therefore leaves neither half a page on standard output nor a staged file.
    const report_contents contents = read_report_contents(s, request, check);
    if (output.empty()) {
        // The page arrives in parts and each is passed on as it comes, so it is never held as one
        // string here. Writing by size and not as a C string keeps a part whole even if it holds a
        // NUL byte.
        render_report_page(contents, [](const std::string &part) { std::fwrite(part.data(), 1, part.size(), stdout); });
        // The page went straight to stdout and not through s.emit, so the session has to be told
        // separately that output has been made.
        s.mark_emitted();
    } else {
        // Written beside its path, and renamed over it when whole.
        staged_file page(output, true);
        // The same renderer as above with another sink, so the page in a file and the page on
        // standard output cannot drift apart. The lambda may capture by reference because page
        // outlives the call.
        render_report_page(contents,
                           [&](const std::string &part) { std::fwrite(part.data(), 1, part.size(), page.stream()); });
        // Follows the last part, because the rename puts the page in place of the old one: if
        // rendering throws, this is not reached and the earlier report keeps its name. It also
        // precedes the message below, which says that the file is written.
        page.commit();
        // The document gives the range as worked out above, defaults included, so a caller who
        // typed no times learns which months the page covers.
        json doc = json::object()
                       .set("written", output)
                       .set("from", time_json(request.from))
                       .set("to", time_json(request.to));
        // Adds what the reading missed to the document, so it has to run before the document is
        // emitted.
        check.describe(doc);
        s.emit(doc, "wrote the report of " + contents.data_directory + " from " + format_time(request.from) + " to " +
                        format_time(request.to) + " to " + output + "\n");
    }
    // Last on purpose: an incomplete report is still written and announced, and only then does the
    // check make the command fail. Moved above the output, it would withhold the page that the
    // help promises in that case.
    check.finish();
    return EXIT_OK;
}

} // namespace

// Options are tied to run_report by their spelling: a name changed here must change in its args
// calls too. The --to value is declared with day_part::last_second, so --to 2026-03-31 means
// 23:59:59 of that day and takes the whole day in, while --from with the same date means its first
// second. The spec is built on the first call and lives until the program ends, so the reference
// may be kept.
const command_spec &report_command() {
    static const command_spec command{
        "report",
        "the maintenance report as one HTML page, to open or print",
        {{"",
          "",
          {},
          {{"--from", time_value("T", "the first time"), "the range's first time"},
           {"--to", time_value("T", "the last time", day_part::last_second), "the range's last time"},
           {"--at", time_value("T", "the time"), "what is due stands at this moment (default: now)"},
           {"--within", integer_value("DAYS", "the days of --within", 0, 36500),
            "what comes due in these days after T is shown too, {range} (default 14)"},
           {"--output", output_path_value("FILE", "the report's file"), "write the page into FILE", "-o"},
           {"--show-voided", flag_value(), "count and list voided entries and their voids too (left out by default)"}},
          {},
          {},
          false,
          run_report}},
        {"Writes one self-contained HTML page (inline CSS and SVG, no script, nothing fetched, laid out for A4 paper "
         "too): the items due and overdue by T plus DAYS with the last entry of each in the range, a heat map of the "
         "entries per group and month, the latest 20 entries, and the reports of the message log in the range. "
         "Without --to the range ends with the current month (or --from's, when that is later), and without --from "
         "it starts eleven months before the month in which it ends: by default, the last twelve months. Every text "
         "is escaped.",
         "The page goes to standard output, or with -o FILE into FILE, which is replaced only when it is a page an "
         "earlier report wrote (any other file is refused and left alone). With --json, -o is required and the "
         "document names the file. A report that could not read everything (a month locked or damaged) says so at "
         "its top, is written all the same, and the command exits 1."},
        {{"report -o report.html", ""}, {"report --from 2026-01-01 --to 2026-03-31 > q1.html", ""}},
    };
    return command;
}

} // namespace kestrava_cli
