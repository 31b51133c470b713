// The tests' text and record helpers.
#include "support/records.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

// Converts between ordinary strings and the fixed-width fields of the library's records, and moves
// whole files in and out of memory. The writers fill the record inside the handle and then write
// it, returning the status of that last step; the readers look only at what the handle currently
// holds.
std::string fixed(const std::string &text, size_t width) {
    // At width 4, "ABCDE" is cut to "ABCD" and "AB" gains two spaces.
    std::string field = text.substr(0, std::min(text.size(), width));
    field.resize(width, ' ');
    return field;
}

int write_new_group(kestrava_handle *handle, const std::string &code, const std::string &desc) {
    kestrava_group_new(handle);
    kestrava_group_set_code(handle, fixed(code, KESTRAVA_CODE_WIDTH).c_str());
    kestrava_group_set_desc(handle, fixed(desc, KESTRAVA_DESC_WIDTH).c_str());
    return kestrava_group_write(handle);
}

int write_log_entry(kestrava_handle *handle, uint32_t time, int32_t group, int32_t item, const char *comment) {
    kestrava_log_new(handle, time, group, item);
    kestrava_log_set_comment(handle, comment);
    return kestrava_log_write(handle);
}

std::string group_desc(kestrava_handle *handle) {
    char desc[KESTRAVA_DESC_WIDTH + 1] = {};
    kestrava_group_get_desc(handle, desc);
    // The explicit length keeps the trailing spaces, so comparisons need a text padded to full
    // width.
    return std::string(desc, KESTRAVA_DESC_WIDTH);
}

int32_t group_unique(kestrava_handle *handle) {
    int32_t unique = 0;
    kestrava_group_get_unique(handle, &unique);
    return unique;
}

int32_t item_unique(kestrava_handle *handle) {
    // The item record starts with its unique number; no getter exports it.
    int32_t unique = 0;
    // Relies on the item record directly following the group record at the start of the handle.
    std::memcpy(&unique, reinterpret_cast<const unsigned char *>(handle) + KESTRAVA_GROUP_RECORD_SIZE, 4);
    return unique;
}

std::string log_comment(kestrava_handle *handle) {
    // The extra zero byte ends the text even when the comment fills its whole width.
    char comment[KESTRAVA_COMMENT_WIDTH + 1] = {};
    kestrava_log_get_comment(handle, comment, KESTRAVA_COMMENT_WIDTH);
    return comment;
}

std::vector<unsigned char> bytes_of(const void *address, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(address);
    return std::vector<unsigned char>(bytes, bytes + size);
}

std::string contents_of(const std::string &path) {
    // Binary mode keeps line endings as stored. A file that fails to open reads as empty, just
    // like an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
