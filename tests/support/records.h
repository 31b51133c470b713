// Text and record helpers of the tests: fixed-width texts for the exported
// setters and reading them back, writing a group or a log entry through the
// exports, the bytes of a record, and whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrava.h"

// text padded with spaces (or cut) to exactly width bytes, as the fixed-width
// setters take it.
std::string fixed(const std::string &text, size_t width);

// Writes a new group with code and desc into handle's group record; the
// result of kestrava_group_write. The assigned number is left in the handle.
int write_new_group(kestrava_handle *handle, const std::string &code, const std::string &desc);
// Starts a log entry in handle (time, group, item, comment) and writes it;
// the result of kestrava_log_write.
int write_log_entry(kestrava_handle *handle, uint32_t time, int32_t group, int32_t item, const char *comment = "");

// The group's description in handle, spaces and all (80 bytes).
std::string group_desc(kestrava_handle *handle);
int32_t group_unique(kestrava_handle *handle);
int32_t item_unique(kestrava_handle *handle);
// The log comment in handle, without its padding.
std::string log_comment(kestrava_handle *handle);

// The size bytes at address, for comparing records byte for byte.
std::vector<unsigned char> bytes_of(const void *address, size_t size);

// The whole file at path; empty when it does not open.
std::string contents_of(const std::string &path);
// Makes the file at path hold exactly bytes.
void write_file(const std::string &path, const std::string &bytes);
