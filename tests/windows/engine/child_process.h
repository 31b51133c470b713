// Other processes for the Windows engine tests: windows_engine_child.exe
// started with CreateProcess, and the named events that they and the test
// signal each other with.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// An event with a name of its own (this process's id and a count), made
// when constructed, closed when destroyed. Manual reset: once set, every
// wait sees it.
class named_event {
  public:
    named_event() {
        static unsigned counter = 0;
        name_ = "kestrava-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        event_ = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
    }
    ~named_event() {
        if (event_) CloseHandle(event_);
    }
    named_event(const named_event &) = delete;
    named_event &operator=(const named_event &) = delete;

    bool made() const { return event_ != nullptr; }
    const std::string &name() const { return name_; }
    void set() { SetEvent(event_); }
    // True when the event is set within milliseconds.
    bool wait(DWORD milliseconds) { return WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0; }

  private:
    std::string name_;
    HANDLE event_ = nullptr;
};

// windows_engine_child.exe, from the test program's own folder, run with
// arguments. A child still running when this goes is ended.
class child_process {
  public:
    explicit child_process(const std::vector<std::string> &arguments) {
        char own[MAX_PATH];
        DWORD length = GetModuleFileNameA(nullptr, own, sizeof own);
        std::string program(own, length);
        program = program.substr(0, program.find_last_of('\\') + 1) + "windows_engine_child.exe";
        std::string line = "\"" + program + "\"";
        for (const std::string &argument : arguments) line += " \"" + argument + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &started)) {
            CloseHandle(started.hThread);
            process_ = started.hProcess;
        }
    }
    ~child_process() {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
        CloseHandle(process_);
    }
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;

    bool started() const { return process_ != nullptr; }
    // Waits for the child's end (a minute at most) and gives its exit code;
    // -1 when it did not end in time or never started.
    int exit_code() {
        if (!process_ || WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return int(code);
    }

  private:
    HANDLE process_ = nullptr;
};
