// What one run of the kestrava command shares between its parts: the
// global options, the loaded library and its one record handle, the echo
// of posted reports, and the printing of results as text or JSON.
#pragma once

#include "formats/formats.h"
#include "formats/output_file.h"
#include "formats/writer.h"
#include "host/library_loader.h"
#include "host/reports.h"
#include "values/json.h"

#include <functional>
#include <memory>
#include <string>

namespace kestrava_cli {

struct global_options {
    std::string data_directory;         // the directory the platform is pointed at ("" for the current one)
    std::string library_path;           // the library file to load
    output_format format = output_format::text; // --format, or --json for json
    bool no_header = false;             // listings print their rows only
    bool needs_data_directory = false;  // the command works in a data directory: check it before loading
    std::string output_path;            // -o FILE: the listing goes into FILE ("" for standard output)
    bool bom = false;                   // --bom: a CSV listing begins with UTF-8's byte order mark
};

// What a failed result means for the call that returned it; empty texts
// fall back to a general sentence.
struct result_meanings {
    std::string failed;         // RESULT_FAILED when the tables are open
    std::string not_found;      // RESULT_NOT_FOUND
    std::string wrong_schedule; // RESULT_WRONG_SCHEDULE
};

class session {
public:
    explicit session(global_options options);
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    const global_options &options() const { return options_; }
    // The format of what is printed from now on: the demo runs several
    // commands, each with its own, in one session.
    void set_format(output_format format) { options_.format = format; }
    // Where the listings of this command go (-o, "" for standard output),
    // and whether a CSV one begins with a byte order mark (--bom).
    void set_listing_output(std::string path, bool bom) {
        options_.output_path = std::move(path);
        options_.bom = bom;
    }

    // The library's exports, loading the library on first use; throws
    // command_failure when it cannot be loaded, or when the command needs a
    // data directory and the platform's is none (checked before loading).
    const kestrava_api &api();
    // The command's record handle, allocated on first use and released
    // when the session ends.
    kestrava_handle *handle();

    // Throws command_failure unless result is RESULT_OK: the message names
    // the result code and says what it means here, taking the cause from
    // the gate's report when the tables did not open, and naming the
    // server's failure when a report of this run says that the server
    // could not be reached (a record not found or refused may be one the
    // server never gave).
    void check(int result, const result_meanings &meanings);

    // Throws command_failure unless the write that returned result, begun
    // when reports_before reports had been posted, succeeded: what is
    // names what was not written ("the new group"). The cause is the
    // report posted during the write, else key_taken() when it says the
    // record's key is stored already, else what explain_refused_write
    // finds at table_path.
    void check_write(int result, size_t reports_before, const std::string &what,
                     const std::function<std::string()> &key_taken, const std::string &table_path);

    // What must be done before the command's first write (the site keeps
    // the zone it is written in); check_write does it too.
    void set_before_write(std::function<void()> hook) { before_write_ = std::move(hook); }
    void before_write() {
        if (before_write_) before_write_();
    }

    // "the library reported a failure on PATH: engine status 30 (not a table
    // file)" for the first report posted since reports_before; "" for none.
    std::string reported_cause(size_t reports_before) const;

    // "; the library reported a failure on PATH: engine status 101
    // (connection to the server lost): ..." for the last report of this run
    // that says the server could not be reached, else "; the connection to
    // the server failed in this run: ..." when the engine knows of such a
    // failure; "" for none.
    std::string server_failure_of_this_run() const;

    // " (see `kestrava messages`)" when reports were posted in this run and
    // stand in the message log where that command finds them; else "".
    std::string messages_hint() const;

    // Prints the command's result: doc as one JSON document in the json
    // format, else text as it stands.
    void emit(const json &doc, const std::string &text);
    // True once the command has begun to print its result.
    bool emitted() const { return emitted_; }
    void mark_emitted() { emitted_ = true; }

    // A listing that a failure cuts short hands its writer over as it
    // unwinds; close_cut_output then ends what it printed with the failure
    // (a JSON document gets "complete": false, "error" and "exit_status").
    // The file it was writing into, if any, is given up.
    void keep_cut_output(std::unique_ptr<listing_writer> writer, std::unique_ptr<staged_file> file) {
        cut_output_ = std::move(writer);
        cut_file_ = std::move(file);
    }
    void close_cut_output(int status, const std::string &message);

    const report_echo &echo() const { return *echo_; }
    report_echo &echo() { return *echo_; }

private:
    global_options options_;
    std::unique_ptr<report_echo> echo_;
    kestrava_api api_;
    bool loaded_ = false;
    bool emitted_ = false;
    std::unique_ptr<listing_writer> cut_output_;
    std::unique_ptr<staged_file> cut_file_;
    std::function<void()> before_write_;
    kestrava_handle *handle_ = nullptr;
};

// The name of a result code: "RESULT_NOT_FOUND".
std::string result_name(int result);

} // namespace kestrava_cli
