// Reading the platform's message log: one JSON object a line, each a report
// that the library posted, with the time it was logged and the workstation
// that logged it, a run of one report folded into one message; and, on a
// site whose tables are on a server, the site-wide table of every
// workstation's reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

// One message of the log, its texts trimmed as the report's fields are.
struct logged_message {
    size_t line = 0;       // its line in the log, 1 for the first; 0 for a row of the site-wide table
    bool has_time = false; // false when its time is not the log's UTC stamp
    uint32_t time = 0;
    std::string stamp; // the time as the log has it
    std::string workstation, sender, source, text;
    bool has_code = false;
    int32_t code = 0;
    std::string detail;     // for a failed connection to a server, what failed and why; else ""
    uint32_t repeated = 0;  // how many times the same report came again within the run
    uint32_t last = 0;      // when it last came, with repeated > 0
    bool on_site = false;   // the site-wide table on the server holds it too
};

// What the message's code means (explain_report_code), with its detail
// after it when it has one; "" without a code.
std::string logged_meaning(const logged_message &message);

struct message_log_contents {
    std::string path;                   // the log read
    bool exists = false;                // false when there is no such file
    std::string site_table;             // the site-wide table read as well, "" for none
    std::vector<logged_message> messages; // in the order of their times
    std::vector<std::string> problems;  // a line that is no message, a read that failed
};

// Which messages are read.
enum class message_scope {
    site, // every workstation's: with tables on a server, the site-wide table and what never reached it
    here  // this workstation's, from its own log
};

// Reads the message log the platform writes (OSTRIN_MESSAGE_LOG, else the
// one in the data directory) and, for the site's messages on a server, the
// site-wide table. Throws command_failure when the log exists but cannot
// be opened; a site-wide table that cannot be read is a problem.
message_log_contents read_message_log(message_scope scope = message_scope::site);

} // namespace kestrava_cli
