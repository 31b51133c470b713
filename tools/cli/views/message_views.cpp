// Listing the message log.
#include "views/message_views.h"

#include "host/reports.h"
#include "listing/listing.h"
#include "values/times.h"

namespace kestrava_cli {

// Reads the message log, then opens the listing and adds a row per message, less those that since
// rules out. Problems met in the reading are handed to the listing's check before the rows. Data
// output gets the bare text, with the repeat count and last time in columns of their own, while
// people get one text with the repeats written into it.
void list_messages(session &s, std::optional<uint32_t> since, message_scope scope) {
    const message_log_contents log = read_message_log(scope);
    listing out(s);
    out.document().set("log", log.path);
    if (!log.site_table.empty()) out.document().set("site_table", log.site_table);
    out.begin_section({"messages",
                       // A line whose time is not the log's stamp shows the stamp as it stands.
                       {column("time", "TIME", cell_type::time), column("workstation", "WORKSTATION").when_empty("-"),
                        column("sender", "SENDER"), column("source", "SOURCE"),
                        column("code", "CODE", cell_type::integer).shown(SHOWN_AS_DATA),
                        column("code_hex", "CODE").left(), column("meaning", "MEANING"),
                        column("text", "TEXT").shown(SHOWN_AS_DATA), column("shown_text", "TEXT").shown(SHOWN_TO_PEOPLE),
                        column("repeated", "REPEATED", cell_type::count).shown(SHOWN_AS_DATA),
                        column("last", "LAST", cell_type::time).shown(SHOWN_AS_DATA)},
                       "no messages in " + log.path + (log.exists ? "" : " (there is no such file)") +
                           (log.site_table.empty() ? "" : " or in " + log.site_table) +
                           (since ? " since " + format_time(*since) : "") + "\n",
                       ""});
    for (const std::string &problem : log.problems) out.check().add_problem(problem);
    for (const logged_message &m : log.messages) {
        // A run counts from its last report.
        const uint32_t latest = m.repeated ? m.last : m.time;
        // A run first seen at 100 and last at 900 passes a since of 500. A message with no time
        // cannot be placed, so any since drops it.
        if (since && (!m.has_time || latest < *since)) continue;
        std::string shown = m.text;
        // Three repeats give "(repeated 3 more times, the last at ...)"; a count of one keeps
        // "time" singular.
        if (m.repeated)
            shown += " (repeated " + std::to_string(m.repeated) + " more time" + (m.repeated == 1 ? "" : "s") +
                     ", the last at " + format_time(m.last) + ")";
        // The eleven cells must keep the order of the columns above; a message without a code
        // leaves all three code cells empty.
        out.add({m.has_time ? cell::time(m.time) : cell::text(m.stamp),
                 m.workstation.empty() ? cell::empty() : cell::text(m.workstation), cell::text(m.sender),
                 cell::text(m.source), m.has_code ? cell::integer(m.code) : cell::empty(),
                 m.has_code ? cell::text(code_hex(m.code)) : cell::empty(),
                 m.has_code ? cell::text(logged_meaning(m)) : cell::empty(), cell::text(m.text), cell::text(shown),
                 cell::count(m.repeated), m.repeated ? cell::time(m.last) : cell::empty()});
    }
    out.finish();
}

} // namespace kestrava_cli
