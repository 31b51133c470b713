// A second process for the Windows engine tests, started by them with
// CreateProcess (Windows has no fork). Commands:
//
//   insert PATH COUNT PREFIX [GO]   waits for the event GO when named, then
//                                   inserts COUNT records of the engine
//                                   tests' table into PATH through the
//                                   engine, tagged PREFIX and a number
//                                   (PREFIX000, PREFIX001...)
//   hold PATH HELD RELEASE          takes the write lock of the SQLite file
//                                   PATH, signals the event HELD, and keeps
//                                   the lock until the event RELEASE
//
// The exit code is 0 when everything was done, else the number of refused
// inserts, or 100 and up for a failure to start.
#include <windows.h>
// windows.h names an NTSTATUS STATUS_NO_MEMORY; the engine's is ostrin.h's.
#undef STATUS_NO_MEMORY

#include "engine_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace engine_test;

namespace {

constexpr DWORD WAIT_LIMIT_MS = 60000;

// Waits for the named event; false when there is no such event or it is not
// signalled in time.
bool wait_for(const char *name) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (!event) return false;
    const bool signalled = WaitForSingleObject(event, WAIT_LIMIT_MS) == WAIT_OBJECT_0;
    CloseHandle(event);
    return signalled;
}

bool signal(const char *name) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!event) return false;
    const bool done = SetEvent(event) != 0;
    CloseHandle(event);
    return done;
}

int insert(const char *path, int count, const char *prefix, const char *go) {
    if (std::strlen(prefix) != 1 || count < 0 || count > 999) return 100;
    if (go && !wait_for(go)) return 101;
    table_handle table;
    if (table.open(path) != STATUS_OK) return 102;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%s%03d", prefix, i);
        // Keys 3 (the tag) and 4 (prefix, number) take no duplicates.
        if (table.insert(make_record(0, int16_t(prefix[0]), uint32_t(i), tag, uint16_t(i), tag)) != STATUS_OK)
            ++refused;
    }
    table.close();
    return refused;
}

int hold(const char *path, const char *held, const char *release) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 110;
    int code = 0;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        code = 111;
    else if (!signal(held))
        code = 112;
    else if (!wait_for(release))
        code = 113;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return code;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "insert" && (argc == 5 || argc == 6))
        return insert(argv[2], std::atoi(argv[3]), argv[4], argc == 6 ? argv[5] : nullptr);
    if (command == "hold" && argc == 5) return hold(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: %s insert PATH COUNT PREFIX [GO] | hold PATH HELD RELEASE\n", argv[0]);
    return 120;
}
