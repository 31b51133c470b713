// Moving a site between the files of its data directory and a server's
// tables (`kestrava site migrate`): every table record by record, its
// unique numbers kept, then each table checked on both sides (the count of
// its records and a checksum of every record), and only then, going to the
// server, the local files moved out of the way. A record the target holds
// already, identical, is counted as present, so a migration that was
// interrupted is finished by running it again, and one that was done is a
// no-op.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

enum class migration { to_server, to_files };

// One table (or the settings) as the migration moved it.
struct migrated_table {
    std::string name;      // relative to the data directory: "KV2Group.DBF", "Kestrava/2026-04.DBF"
    uint32_t records = 0;  // in the source, and so in the target
    uint32_t added = 0;    // written into the target by this run
    uint32_t present = 0;  // found in the target already, identical
    uint64_t checksum = 0; // of every record in key order, the same on both sides
};

struct migration_result {
    std::string source, target; // where the site was and where it is now, as a person reads it
    bool already_there = false; // nothing to move: the site was where it was asked to go
    std::vector<migrated_table> tables;
    std::string moved_to;           // the folder the local files went to ("" for none)
    std::vector<std::string> moved; // what went there, relative to the data directory
};

// Moves the platform's data directory's site in direction; OSTRIN_SERVER
// names the server either way. Each record goes through write_batch, so
// an interruption stops between two records. Throws usage_error when there
// is no server named or no site to move, command_failure for a record that
// differs on the two sides, a check that fails or a write the engine
// refuses (what stays, and that a rerun goes on from there), and
// work_interrupted.
migration_result migrate_site(migration direction);

// The folder in the data directory that a migration to the server moves
// the local files into.
constexpr const char *MOVED_TO_SERVER_FOLDER = "moved-to-server";

} // namespace kestrava_cli
