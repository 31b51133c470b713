// The two ways a command ends early: a usage error (exit status 2), raised
// by argument and value parsing before anything is written, and a failure
// the library or the platform returned (exit status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace kestrava_cli {

// Exit statuses of the kestrava command.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Thrown for anything the user typed that the command cannot take: an
// unknown option, a missing argument, a value that does not fit its field.
// Commands parse and check all their input before they change anything, so
// this never leaves partial work behind.
class usage_error : public std::runtime_error {
public:
    explicit usage_error(const std::string &message) : std::runtime_error(message) {}
};

// Thrown when the library or the platform refused the work; the message
// says what failed and what the result means for this command.
class command_failure : public std::runtime_error {
public:
    explicit command_failure(const std::string &message) : std::runtime_error(message) {}
};

// Thrown when the commit of rows written together failed after part of
// them had committed (one table file of several): those stay written. The
// message is what failed, what was kept and what a rerun does; a command
// that can tell which rows were kept says so in its place.
class written_in_part : public command_failure {
public:
    written_in_part(const std::string &failed, const std::string &kept, const std::string &rerun)
        : command_failure(failed + ": " + kept + "; " + rerun), failed_(failed), rerun_(rerun) {}
    const std::string &failed() const { return failed_; }
    const std::string &rerun() const { return rerun_; }

private:
    std::string failed_, rerun_;
};

} // namespace kestrava_cli
