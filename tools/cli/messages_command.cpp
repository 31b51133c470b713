// kestrava messages: the reports in the platform's message log, listed
// readably with each code explained.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "listing.h"
#include "message_log_reader.h"
#include "reports.h"
#include "times.h"

namespace kestrava_cli {

// Turns the message log into a listing, keeping the log's own order. The arguments are checked
// before the log is read, and the log is read whole before the first row is added. What the reader
// could not use goes to the listing's check, so finish() prints the messages that were read and
// then fails.
int run_messages(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--since", option_arity::one}});
    expect_positionals(parsed, 0, "no arguments");
    bool since_given = parsed.has("--since");
    uint32_t since = since_given ? parse_time(parsed.value("--since"), "the time") : 0;

    const message_log_contents log = read_message_log();
    listing out(s, {{"TIME"}, {"SENDER"}, {"SOURCE"}, {"CODE"}, {"MEANING"}, {"TEXT"}},
                {"time", "sender", "source", "code", "meaning", "text"}, "messages");
    out.document().set("log", log.path);
    out.set_empty_text("no messages in " + log.path + (log.exists ? "" : " (there is no such file)") +
                       (since_given ? " since " + format_time(since) : "") + "\n");
    for (const std::string &problem : log.problems) out.check().add_problem(problem);
    for (const logged_message &message : log.messages) {
        // With --since, a message without a usable time is left out, as it cannot be compared;
        // without the option it is listed under its raw stamp. A message logged exactly at since
        // is kept.
        if (since_given && (!message.has_time || message.time < since)) continue;
        json row = json::object().set("time", message.has_time ? time_json(message.time) : json());
        if (!message.has_time) row.set("stamp", message.stamp);
        row.set("sender", message.sender).set("source", message.source);
        const std::string hex = message.has_code ? code_hex(message.code) : "";
        const std::string meaning = logged_meaning(message);
        // Without a code the JSON row has none of these three members, while the text and
        // delimited rows keep their columns and leave them empty.
        if (message.has_code) row.set("code", message.code).set("code_hex", hex).set("meaning", meaning);
        row.set("text", message.text);
        out.add({{message.has_time ? format_time(message.time) : message.stamp, message.sender, message.source, hex,
                  meaning, message.text},
                 std::move(row),
                 {message.has_time ? iso_time(message.time) : message.stamp, message.sender, message.source, hex,
                  meaning, message.text}});
    }
    out.finish();
    return EXIT_OK;
}

} // namespace kestrava_cli
