// Ctrl-C (SIGINT) and SIGTERM during work that writes many records (an
// import, a migration): while an interruption_guard lives, the signal is
// only noted, and the work asks between two writes whether to stop, so that
// it stops with nothing half-written and says how far it got. A signal the
// command was started with ignored (a job in a shell's background) stays
// ignored.
#pragma once

#include "values/errors.h"

#include <string>

namespace kestrava_cli {

class interruption_guard {
  public:
    interruption_guard();
    ~interruption_guard();
    interruption_guard(const interruption_guard &) = delete;
    interruption_guard &operator=(const interruption_guard &) = delete;
};

// Writes that belong together (an entry and its item's due time, a void and
// the corrected entry): while one lives, Ctrl-C and SIGTERM wait for them
// to end, and when one came, a line on stderr says so and that the command
// went on to its end first.
class unit_of_writes {
  public:
    explicit unit_of_writes(std::string what) : what_(std::move(what)) {}
    ~unit_of_writes();
    unit_of_writes(const unit_of_writes &) = delete;
    unit_of_writes &operator=(const unit_of_writes &) = delete;

  private:
    interruption_guard guard_;
    std::string what_;
};

// True once SIGINT or SIGTERM came while a guard lived.
bool interruption_requested();

// The exit status of work stopped by the signal that came: 130 for SIGINT,
// 143 for SIGTERM (128 and the signal's number, as a shell reports it).
int interrupted_exit_status();

// "Ctrl-C (SIGINT)" or "SIGTERM".
std::string interruption_name();

// Thrown when work stopped at an interruption: the message says what was
// written and what a rerun does; the command exits with status.
class work_interrupted : public command_failure {
  public:
    work_interrupted(const std::string &message, int status) : command_failure(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

} // namespace kestrava_cli
