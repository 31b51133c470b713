// Reports as the platform's message service carries them: decoding a
// posted message block, explaining a report code, and echoing the reports
// that the library posts while a command runs to standard error.
#pragma once

#include "values/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

// One report, its texts trimmed of trailing spaces and NULs.
struct report {
    std::string sender; // the host program's name from the message block
    int kind = 0;       // 5 for the library's reports
    std::string source; // who reported: "Kestrava" or the host program
    int32_t code = 0;   // bit 31 set for a failure
    std::string text;   // what failed: a path, or a fixed message
};

// Reads the report out of a message block as the library builds it. False
// when the block carries no report record of the expected length.
bool decode_message_block(const void *block, report &decoded);

// What a report code means: "engine status 12 (file not found)" for
// (status + 40000) with bit 31 set, "runtime error 2 (No such file or
// directory)" for (errno + 100000000) with bit 31 set; a code with bit 31
// clear is a notice and is explained the same way with "notice: " first.
std::string explain_report_code(int32_t code);

// What the code of a report posted in this run means, as
// explain_report_code says, followed for a failed connection to the server
// by this process's last connection failure: "engine status 102 (login
// refused by the server): the server refused the login (host=...): ...".
std::string explain_report_of_this_run(int32_t code);

// True when the report's code is the engine's failure to reach the server,
// a connection lost, or a login refused.
bool is_connection_report(int32_t code);

// The code as the message log writes it: 0x80009C4C.
std::string code_hex(int32_t code);

// The report that the library's gate posts when its tables did not open.
constexpr const char *TABLES_NOT_OPEN_TEXT = "Kestrava files not opened";

// While alive, every report posted in this process is printed to standard
// error as it is posted and kept in reports(). One at a time.
class report_echo {
public:
    report_echo();
    ~report_echo();
    report_echo(const report_echo &) = delete;
    report_echo &operator=(const report_echo &) = delete;

    const std::vector<report> &reports() const { return reports_; }
    // The reports posted since the first `from` of them.
    std::vector<report> reports_since(size_t from) const;
    // Whether each report is printed to standard error as it is posted (it
    // is, unless the caller shows the reports itself).
    void set_printing(bool printing) { printing_ = printing; }
    // The gate's report that the tables are not open, or nullptr.
    const report *tables_not_open_report() const;

private:
    std::vector<report> reports_;
    bool printing_ = true;
    friend struct report_echo_access;
};

// One line for a report: "Kestrava: Kestrava files not opened [0x80009C4C
// engine status 12 (file not found)]".
std::string format_report(const report &r);

// A report as the JSON documents give it: source, code, code_hex, meaning
// and text.
json report_json(const report &r);

// The path of the message log the platform writes: OSTRIN_MESSAGE_LOG, or
// ostrin-messages.jsonl in the data directory.
std::string message_log_path();

// True when every one of reports stands in the message log, where
// `kestrava messages` finds it: the platform passes over a log that it
// cannot write, so a report seen by the hook may be in no file at all. Looks
// at the log's last lines only, where the reports of this run are.
bool message_log_holds(const std::vector<report> &reports);

} // namespace kestrava_cli
