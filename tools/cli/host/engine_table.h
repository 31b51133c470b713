// One table opened through the stand-in platform's engine calls, for the
// site layer's own tables (the settings on a server, the site-wide table
// of reports) and for copying a site's tables record by record (site
// migrate). Closed when it goes.
#pragma once

#include "ostrin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

// Where engine_table opens a table: where the platform keeps tables now (a
// server with OSTRIN_SERVER set, else files), or the files of this machine
// whatever OSTRIN_SERVER says.
enum class table_place { chosen, local_file };

class engine_table {
  public:
    engine_table() = default;
    ~engine_table() { close(); }
    engine_table(const engine_table &) = delete;
    engine_table &operator=(const engine_table &) = delete;

    // Opens the table at path; the engine's status (STATUS_FILE_NOT_FOUND
    // when there is none).
    int32_t open(const std::string &path, table_place place, bool read_only);
    void close();
    bool is_open() const { return open_; }
    const std::string &path() const { return path_; }

    const ostrin_table_def &definition() const { return def_; }
    uint16_t record_length() const { return def_.record_length; }
    int32_t count(uint32_t &records);

    // Key-0 reads and the writes, into and from record (the record length).
    // first and next walk the table in key 0's order (STATUS_END_OF_TABLE
    // at its end); equal finds the record whose key 0 is that of probe.
    int32_t first(std::vector<uint8_t> &record);
    int32_t next(std::vector<uint8_t> &record);
    int32_t equal(const std::vector<uint8_t> &probe, std::vector<uint8_t> &record);
    int32_t insert(const std::vector<uint8_t> &record);
    // Rewrites the current record (the last one read) with record.
    int32_t update(const std::vector<uint8_t> &record);

    // The bytes of key 0 in record, as the engine takes them in a key buffer.
    std::vector<uint8_t> key_of(const std::vector<uint8_t> &record) const;

  private:
    int32_t get(int32_t operation, std::vector<uint8_t> &record);

    uint8_t block_[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths_[OSTRIN_MAX_KEYS] = {};
    ostrin_table_def def_{};
    std::vector<uint8_t> key_;
    std::string path_;
    bool open_ = false;
};

// "engine status 85 (busy)".
std::string engine_status_text(int32_t status);

} // namespace kestrava_cli
