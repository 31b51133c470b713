// The shared contract over Kestrava's table layouts, run against the
// platform double's in-memory engine through Ostrin.dll's engine_open and
// engine_call, as Kestrava.dll reaches it. The Linux build runs the same
// cases against the real engine.
#include <windows.h>
// windows.h names an NTSTATUS STATUS_NO_MEMORY; the engine's is ostrin.h's.
#undef STATUS_NO_MEMORY

#include <string>

#include "kestrava_tables_contract.h"
#include "ostrin_double.h"

using namespace kestrava_contract;

namespace {

// A temporary folder with an empty file for each of the three tables: the
// double opens a table where a file exists and keeps its records in memory.
class MemoryEngineContract : public ::testing::TestWithParam<contract_case> {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        static int counter = 0;
        dir_ = std::string(temp) + "kestrava-engine-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++counter) + "\\";
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        for (const char *name : {GROUP_FILE, ITEM_FILE, LOG_FILE}) {
            HANDLE file = CreateFileA((dir_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            CloseHandle(file);
        }
        double_reset();
    }
    void TearDown() override {
        for (const char *name : {GROUP_FILE, ITEM_FILE, LOG_FILE}) DeleteFileA((dir_ + name).c_str());
        RemoveDirectoryA(dir_.c_str());
        double_reset();
    }

    std::string dir_;
};

TEST_P(MemoryEngineContract, Sequence) {
    contract_runner(GetParam(), {engine_open, engine_call, dir_}).run(GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Engine, MemoryEngineContract, ::testing::ValuesIn(cases()), case_name);

} // namespace
