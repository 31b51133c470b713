// The message log's file as post_message writes it: opened and locked
// against every other writer for the length of one post, so that a post can
// read the last line, then append a line or rewrite the last one, and no
// other process or thread writes between. The one place where the message
// log calls the operating system.
#pragma once

#include <cstdint>
#include <string>

namespace ostrin_messages {

class locked_log_file {
  public:
    // Opens (creating it) and locks the file at path; is_open() is false
    // when either failed.
    explicit locked_log_file(const char *path);
    ~locked_log_file();
    locked_log_file(const locked_log_file &) = delete;
    locked_log_file &operator=(const locked_log_file &) = delete;
    bool is_open() const { return fd_ >= 0; }

    // The file's last line (without its newline) and where it starts; false
    // when the file is empty, its last line is longer than the part read,
    // or the file does not end in a newline (a torn line is no line).
    bool last_line(std::string &line, int64_t &offset);
    // Writes line at the end of the file; true when it was written whole.
    bool append(const std::string &line);
    // Writes line over the file from offset on and cuts the file after it.
    bool rewrite_from(int64_t offset, const std::string &line);

  private:
    int fd_ = -1;
};

} // namespace ostrin_messages
