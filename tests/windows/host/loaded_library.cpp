// The fixture that loads Kestrava.dll against the platform double.
#include "host/loaded_library.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ostrin_double.h"
#include "temporary_folder.h"

namespace {

// GetProcAddress gives a generic function pointer; this turns it into the
// declared type without a cast between function types.
template <typename F> F as_function(FARPROC address) {
    F function;
    // memcpy moves the raw pointer bytes, so unequal widths would leave part of the result unset
    // or overrun it; the build stops instead.
    static_assert(sizeof function == sizeof address, "function pointer width");
    std::memcpy(&function, &address, sizeof function);
    return function;
}

void write_file(const std::string &path, const std::vector<char> &bytes) {
    // Empty bytes still create the file, which is all the double needs to open a table there.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int16_t posted_report::word_at(size_t offset) const {
    int16_t word;
    // Copying avoids an unaligned read at odd offsets; offset + 2 must not pass the end of the
    // block.
    std::memcpy(&word, block.data() + offset, 2);
    return word;
}

int16_t posted_report::kind() const {
    int16_t value;
    std::memcpy(&value, record.data(), 2);
    return value;
}

int32_t posted_report::code() const {
    int32_t value;
    std::memcpy(&value, record.data() + 12, 4);
    return value;
}

std::string posted_report::text(size_t offset, size_t width) const {
    // Takes exactly width bytes, with padding spaces and zero bytes included, so comparisons must
    // spell out the padding.
    return std::string(reinterpret_cast<const char *>(record.data()) + offset, width);
}

std::vector<posted_report> posted_reports() {
    std::vector<posted_report> reports;
    for (int32_t i = 0; i < double_message_count(); ++i) {
        posted_report r;
        // double_message writes full-size copies, so both vectors need their final size first.
        r.block.resize(DOUBLE_MESSAGE_BLOCK_SIZE);
        r.record.resize(DOUBLE_REPORT_RECORD_SIZE);
        double_message(i, r.block.data(), r.record.data());
        reports.push_back(r);
    }
    return reports;
}

std::string opened_path(int index, int32_t *status) {
    char path[MAX_PATH];
    int32_t result = double_open_path(index, path, sizeof path);
    if (status) *status = result;
    // On -1 path was never written and must not be read.
    return result == -1 ? std::string() : std::string(path);
}

std::vector<char> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<char> LoadedLibraryTest::template_bytes() {
    // Longer than two copy buffers, with the bytes a text-mode copy would
    // change: CR LF, a lone LF and Ctrl-Z.
    std::vector<char> bytes(2500);
    // The cast keeps the low 8 bits: byte 37 is 259, stored as 3. Since 7 is odd, each run of 256
    // bytes holds every value once.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const char special[] = {'\r', '\n', '\n', 0x1A, 0};
    std::memcpy(bytes.data() + 100, special, sizeof special);
    return bytes;
}

void LoadedLibraryTest::SetUp() {
    root_ = make_temporary_folder("host");
    ASSERT_FALSE(root_.empty());
    // The trailing backslash lets file names be appended directly.
    data_dir_ = root_ + "\\";
    ASSERT_TRUE(CreateDirectoryA((data_dir_ + "Kestrava").c_str(), nullptr));
    write_file(data_dir_ + "KV2Group.DBF", {});
    write_file(data_dir_ + "KV2Item.DBF", {});
    write_file(data_dir_ + "KV2Log.DBF", template_bytes());
    double_reset();
    // Loading the DLL already opens its tables, so the files, the reset and the prefix must all
    // come before load().
    double_set_data_directory(data_dir_.c_str());
    load();
}

void LoadedLibraryTest::TearDown() {
    // Unloading comes first, so the library closes its tables while the folder still exists.
    unload();
    remove_tree(root_);
}

void LoadedLibraryTest::load() {
    module_ = LoadLibraryA("Kestrava.dll");
    ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << GetLastError();
// The assertion ends load() at the first export that isn't found, leaving the later pointers null.
#define KESTRAVA_RESOLVE(name)                                                                                      \
    api_.name = as_function<decltype(api_.name)>(GetProcAddress(module_, "kestrava_" #name));                      \
    ASSERT_NE(api_.name, nullptr) << "kestrava_" #name;
    KESTRAVA_EXPORTS(KESTRAVA_RESOLVE)
#undef KESTRAVA_RESOLVE
}

void LoadedLibraryTest::unload() {
    // The null check lets a test unload by itself before TearDown does so again. Clearing api_
    // drops pointers into code that may no longer be mapped.
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    api_ = kestrava_api{};
}

std::string LoadedLibraryTest::month_path(int year, int month) const {
    char name[32];
    // Zero padding keeps the name's width fixed: 2004 and 3 give Kestrava\2004-03.DBF.
    std::snprintf(name, sizeof name, "Kestrava\\%04d-%02d.DBF", year, month);
    return data_dir_ + name;
}
