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

} // namespace kestrava_cli
