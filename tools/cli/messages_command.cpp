// kestrava messages: the reports in the platform's message log, listed
// readably with each code explained; on a site whose tables are on a
// server, every workstation's from the site-wide table.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "listing.h"
#include "message_log_reader.h"
#include "ostrin.h"
#include "reports.h"
#include "times.h"

namespace kestrava_cli {

// Reads the message log, of this workstation alone with --here and otherwise of the site, before
// the listing starts, then turns each message into one row. Every row is built in three forms at
// once: cells for people, a JSON object and the fields of a sheet. Messages older than --since are
// skipped, and problems met while reading go to the listing's check rather than stopping the loop,
// so the messages that were read are still listed.
int run_messages(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--since", option_arity::one}, {"--here", option_arity::flag}});
    expect_positionals(parsed, 0, "no arguments");
    bool since_given = parsed.has("--since");
    uint32_t since = since_given ? parse_time(parsed.value("--since"), "the time") : 0;

    const message_log_contents log = read_message_log(parsed.has("--here") ? message_scope::here : message_scope::site);
    listing out(s, {{"TIME"}, {"WORKSTATION"}, {"SENDER"}, {"SOURCE"}, {"CODE"}, {"MEANING"}, {"TEXT"}},
                {"time", "workstation", "sender", "source", "code", "meaning", "text", "repeated", "last"},
                "messages");
    out.document().set("log", log.path);
    if (!log.site_table.empty()) out.document().set("site_table", log.site_table);
    out.set_empty_text("no messages in " + log.path + (log.exists ? "" : " (there is no such file)") +
                       (log.site_table.empty() ? "" : " or in " + log.site_table) +
                       (since_given ? " since " + format_time(since) : "") + "\n");
    for (const std::string &problem : log.problems) out.check().add_problem(problem);
    for (const logged_message &message : log.messages) {
        // A run counts from its last report.
        const uint32_t latest = message.repeated ? message.last : message.time;
        // A run first reported at 10:00 and last at 12:00 passes --since 11:00, though its time
        // column shows 10:00. A message without a time cannot be compared, so it is listed only
        // when --since is absent.
        if (since_given && (!message.has_time || latest < since)) continue;
        json row = json::object().set("time", message.has_time ? time_json(message.time) : json());
        // JSON keeps "time" as null here and gives the raw stamp under its own key; the other two
        // forms put the stamp in the time column.
        if (!message.has_time) row.set("stamp", message.stamp);
        row.set("workstation", message.workstation).set("sender", message.sender).set("source", message.source);
        const std::string hex = message.has_code ? code_hex(message.code) : "";
        const std::string meaning = logged_meaning(message);
        // Without a code these three keys are absent, so a reader can tell no code from code 0.
        if (message.has_code) row.set("code", message.code).set("code_hex", hex).set("meaning", meaning);
        row.set("text", message.text);
        std::string text = message.text;
        if (message.repeated) {
            row.set("repeated", message.repeated).set("last", time_json(message.last));
            text += " (repeated " + std::to_string(message.repeated) + " more time" +
                    (message.repeated == 1 ? "" : "s") + ", the last at " + format_time(message.last) + ")";
        }
        // The last list must follow the order of the nine names given to the listing. It takes
        // message.text without the repeat note, since the count and last time have their own
        // columns.
        out.add({{message.has_time ? format_time(message.time) : message.stamp,
                  message.workstation.empty() ? "-" : message.workstation, message.sender,
                  message.source, hex, meaning, text},
                 std::move(row),
                 {message.has_time ? iso_time(message.time) : message.stamp, message.workstation, message.sender,
                  message.source, hex, meaning, message.text, std::to_string(message.repeated),
                  message.repeated ? iso_time(message.last) : ""}});
    }
    out.finish();
    return EXIT_OK;
}

} // namespace kestrava_cli
