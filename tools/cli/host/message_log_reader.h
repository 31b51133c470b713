// Reading the platform's message log: one JSON object a line, each a report
// that the library posted, with the time it was logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrava_cli {

// One message of the log, its texts trimmed as the report's fields are.
struct logged_message {
    size_t line = 0;       // its line in the log, 1 for the first
    bool has_time = false; // false when its time is not the log's UTC stamp
    uint32_t time = 0;
    std::string stamp; // the time as the log has it
    std::string sender, source, text;
    bool has_code = false;
    int32_t code = 0;
    std::string detail; // for a failed connection to a server, what failed and why; else ""
};

// What the message's code means (explain_report_code), with its detail
// after it when it has one; "" without a code.
std::string logged_meaning(const logged_message &message);

struct message_log_contents {
    std::string path;                  // the log read
    bool exists = false;               // false when there is no such file
    std::vector<std::string> problems; // a line that is no message, a read that failed
};

// Reads the message log the platform writes (OSTRIN_MESSAGE_LOG, else the
// one in the data directory), handing each message to each as it is read,
// so that a log of any length takes the same memory. Throws command_failure
// when it exists but cannot be opened.
message_log_contents read_message_log(const std::function<void(const logged_message &)> &each);

} // namespace kestrava_cli
