// The command's operating system on POSIX systems.
#include "system/os.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kestrava_cli {

// Answers the command's questions to a POSIX system with thin calls to its C library: arguments,
// environment, open-file limit, calendar fields and the program's own path. Nothing is kept
// between calls. system_zone finds no zone itself and only says where it is read.
std::vector<std::string> program_arguments(int argc, char **argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepare_output(bool) {}

void raise_open_file_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

bool output_reader_gone() {
    // errno is tested first, so this belongs right after the failed write; poll with a zero
    // timeout then asks the pipe itself without waiting.
    if (errno == EPIPE) return true;
    struct pollfd out {};
    out.fd = STDOUT_FILENO;
    out.events = POLLOUT;
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

bool set_environment(const std::string &name, const std::string &value, bool replace) {
    return ::setenv(name.c_str(), value.c_str(), replace ? 1 : 0) == 0;
}

bool unset_environment(const std::string &name) { return ::unsetenv(name.c_str()) == 0; }

std::string executable_path() {
    char executable[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    return length > 0 ? std::string(executable, static_cast<size_t>(length)) : std::string();
}

char path_separator() { return '/'; }

std::string default_zone_database() { return "/usr/share/zoneinfo"; }

std::string system_zone(std::string &detail) {
    detail = "the system's zone is read from /etc/localtime";
    return "";
}

int64_t utc_time_of(std::tm &fields) { return int64_t(::timegm(&fields)); }

} // namespace kestrava_cli
