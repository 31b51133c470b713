// Noting SIGINT and SIGTERM: the one place where the command handles
// signals.
#include "site/interruption.h"

#include <csignal>
#include <cstdio>

namespace kestrava_cli {

namespace {

volatile std::sig_atomic_t signal_seen = 0;

extern "C" void note_signal(int number) { signal_seen = number; }

#if defined(_WIN32)
using handler_type = void (*)(int);
handler_type previous_interrupt = SIG_DFL, previous_terminate = SIG_DFL;
#else
struct sigaction previous_interrupt {}, previous_terminate {};
#endif

} // namespace

interruption_guard::interruption_guard() {
    signal_seen = 0;
#if defined(_WIN32)
    previous_interrupt = std::signal(SIGINT, note_signal);
    previous_terminate = std::signal(SIGTERM, note_signal);
#else
    struct sigaction noting {};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    // A wait in a system call goes on: the work looks at the signal
    // between two writes, never in the middle of one.
    noting.sa_flags = SA_RESTART;
    sigaction(SIGINT, &noting, &previous_interrupt);
    sigaction(SIGTERM, &noting, &previous_terminate);
#endif
}

interruption_guard::~interruption_guard() {
#if defined(_WIN32)
    std::signal(SIGINT, previous_interrupt);
    std::signal(SIGTERM, previous_terminate);
#else
    sigaction(SIGINT, &previous_interrupt, nullptr);
    sigaction(SIGTERM, &previous_terminate, nullptr);
#endif
}

bool interruption_requested() { return signal_seen != 0; }

unit_of_writes::~unit_of_writes() {
    if (interruption_requested())
        std::fprintf(stderr, "kestrava: %s came while %s was being written: the command went on to its end first\n",
                     interruption_name().c_str(), what_.c_str());
}

int interrupted_exit_status() { return 128 + (signal_seen ? int(signal_seen) : SIGINT); }

std::string interruption_name() { return signal_seen == SIGTERM ? "SIGTERM" : "Ctrl-C (SIGINT)"; }

} // namespace kestrava_cli
