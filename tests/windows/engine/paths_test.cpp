// The stand-in engine's paths on Windows are in the ANSI code page, as the
// C runtime's file functions that Kestrava.dll copies the month template
// with take them: a table in a folder whose name is not ASCII is the file
// that the runtime and the wide Windows calls see under that name.
#include <windows.h>
// windows.h names an NTSTATUS STATUS_NO_MEMORY; the engine's is ostrin.h's.
#undef STATUS_NO_MEMORY

#include "engine_test_support.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

using namespace engine_test;

namespace {

// text (UTF-16) in the ANSI code page; "" when it has no exact form there.
std::string in_ansi(const std::wstring &text) {
    BOOL lost = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), int(text.size()), nullptr, 0,
                                     nullptr, &lost);
    if (length <= 0 || lost) return "";
    std::string ansi(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), int(text.size()), &ansi[0], length, nullptr,
                        nullptr);
    return ansi;
}

// Copies a file byte for byte with the C runtime, as Kestrava.dll copies
// the month template.
bool runtime_copy(const std::string &from, const std::string &to) {
    int in = _open(from.c_str(), _O_RDONLY | _O_BINARY);
    if (in < 0) return false;
    int out = _open(to.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    bool done = out >= 0;
    char buffer[1024];
    for (int n; done && (n = _read(in, buffer, sizeof buffer)) > 0;) done = _write(out, buffer, unsigned(n)) == n;
    _close(in);
    if (out >= 0) _close(out);
    return done;
}

TEST(EnginePaths, TablesInAFolderWithANonAsciiNameAreTheFilesOfThatName) {
    temp_dir dir;
    // "Müller é" under the temporary folder.
    const std::wstring wide_folder = dir.path().wstring() + L"\\M\u00fcller \u00e9";
    const std::string folder = in_ansi(wide_folder);
    ASSERT_FALSE(folder.empty()) << "the ANSI code page has no u-umlaut and e-acute";
    ASSERT_NE(folder.find('\xfc'), std::string::npos) << "the name is not ASCII in the ANSI code page";
    ASSERT_TRUE(CreateDirectoryW(wide_folder.c_str(), nullptr));

    const std::string made = folder + "\\made.DBF", copied = folder + "\\copied.DBF";
    create_test_table(made);
    EXPECT_NE(GetFileAttributesW((wide_folder + L"\\made.DBF").c_str()), INVALID_FILE_ATTRIBUTES);
    // The engine's file is the runtime's: a copy of it made with the
    // runtime opens, and takes records.
    ASSERT_TRUE(runtime_copy(made, copied));
    table_handle table;
    ASSERT_EQ(table.open(copied), STATUS_OK);
    EXPECT_EQ(table.insert(make_record(0, 1, 1, "a", 1, "A")), STATUS_OK);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.close(), STATUS_OK);
    // Nothing was made under another spelling of the name: the written
    // table's write-ahead log and its index lie beside it under its own.
    std::vector<std::string> names;
    ASSERT_EQ(ostrin_list_tables(folder.c_str(),
                                 [](const char *name, void *context) {
                                     static_cast<std::vector<std::string> *>(context)->push_back(name);
                                 },
                                 &names),
              STATUS_OK);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copied.DBF", "copied.DBF-shm", "copied.DBF-wal", "made.DBF"}));
}

} // namespace
