// Noting SIGINT and SIGTERM: the one place where the command handles
// signals.
#include "site/interruption.h"

#include <csignal>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kestrava_cli {

namespace {

volatile std::sig_atomic_t signal_seen = 0;

#if defined(_WIN32)
// Guards alive: while there is one, a stop is noted for the work to see.
volatile LONG guards = 0;

// A console's Ctrl-C is SIGINT, its Ctrl-Break SIGTERM (the stop that a
// console window's user asks for besides Ctrl-C). The system calls this on
// a thread of its own. Outside a guard the process ends at once with the
// status a shell gives a process that such a signal ended, as on POSIX
// systems: without this the system would end it through ExitProcess,
// whose unloading of the libraries can wait for a lock that the stopped
// work holds. Each record's write is whole or not made. Closing the
// console, logging off and shutting down are left to the system.
BOOL WINAPI note_console_event(DWORD event) {
    int number = 0;
    if (event == CTRL_C_EVENT) number = SIGINT;
    else if (event == CTRL_BREAK_EVENT) number = SIGTERM;
    else return FALSE;
    if (guards > 0) {
        signal_seen = number;
        return TRUE;
    }
    TerminateProcess(GetCurrentProcess(), UINT(128 + number));
    return TRUE;
}

// Installed for the whole life of the process.
struct console_events {
    console_events() { SetConsoleCtrlHandler(note_console_event, TRUE); }
} console_events_noted;
#else
extern "C" void note_signal(int number) { signal_seen = number; }

struct sigaction previous_interrupt {}, previous_terminate {};

// Notes number with noting, keeping its disposition before in previous;
// a signal ignored stays ignored (a shell starts a job in the background
// with SIGINT ignored, so that Ctrl-C at the terminal is not for it).
void note_unless_ignored(int number, const struct sigaction &noting, struct sigaction &previous) {
    if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    sigaction(number, &noting, nullptr);
}
#endif

} // namespace

interruption_guard::interruption_guard() {
    signal_seen = 0;
#if defined(_WIN32)
    InterlockedIncrement(&guards);
#else
    struct sigaction noting {};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    // A wait in a system call goes on: the work looks at the signal
    // between two writes, never in the middle of one.
    noting.sa_flags = SA_RESTART;
    note_unless_ignored(SIGINT, noting, previous_interrupt);
    note_unless_ignored(SIGTERM, noting, previous_terminate);
#endif
}

interruption_guard::~interruption_guard() {
#if defined(_WIN32)
    InterlockedDecrement(&guards);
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

std::string interruption_name() {
#if defined(_WIN32)
    return signal_seen == SIGTERM ? "Ctrl-Break" : "Ctrl-C";
#else
    return signal_seen == SIGTERM ? "SIGTERM" : "Ctrl-C (SIGINT)";
#endif
}

} // namespace kestrava_cli
