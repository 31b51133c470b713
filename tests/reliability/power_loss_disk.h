// A model of a disk that loses power, for the power-loss tests. While it
// records, every change to a file under its root (a write, a truncation)
// since that file's last sync, and every change to a directory (a name
// added, removed or renamed) since that directory's last sync, is pending;
// a sync of the file or of the directory makes its changes durable. The
// file layers (the SQLite VFS and the library's own file calls) make their
// changes on the real files as usual and tell the model of each; at a chosen
// change the power goes, that change and every later operation fail, and
// lose_power puts the files back as a restart would find them: only what was
// durable, or with each file and directory keeping a random prefix of its
// pending changes, the last write kept torn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace power_loss {

// What survives of the pending changes when the power goes.
enum class mode {
    drop_pending, // none: every file and directory is as at its last sync
    keep_prefix,  // each file and directory keeps a random prefix of its
                  // pending changes, the last write of a file cut at a random
                  // byte, so that the sector it ends in is torn
};

// What one power loss did, for the test's figures.
struct cut_report {
    std::string operation;             // the change the power went at, or "after the last call"
    int file_changes_pending = 0;      // writes and truncations not yet synced
    int file_changes_kept = 0;         // of those, kept by keep_prefix
    int torn_writes = 0;               // kept writes cut short
    int directory_changes_pending = 0; // names added, removed or renamed, not yet synced
    int directory_changes_kept = 0;
};

// Starts recording changes under root (an absolute path without links),
// counting the files and directories there as durable as they are now. The
// power goes at the cut_at-th change from now on (1-based); 0 never.
void begin(const std::string &root, int cut_at);
// True while recording.
bool recording();

// For the file layers. powered() is false once the power has gone: every
// operation then fails. change() counts one change that the caller is about
// to make (operation names it); false when the power goes at it or has gone,
// and the change is then not made.
bool powered();
bool change(const char *operation);

// True when path is under the root, so that its changes are modelled.
bool modelled(const std::string &path);
// True when a file has the name path now.
bool exists(const std::string &path);
// The model's number for the file that path names, after the layer opened it
// (created: the open made it, empty); -1 for a path outside the root or a
// name that has no file.
int open_file(const std::string &path, bool created);
// Changes made to the file with number file (-1 is ignored).
void wrote(int file, int64_t offset, const void *data, size_t size);
void truncated(int file, int64_t size);
void synced(int file);
// Changes made to names: removing one, giving an existing file a second
// name, renaming within a directory (replacing whatever had the new name).
void removed(const std::string &path);
void linked(const std::string &existing, const std::string &path);
void renamed(const std::string &from, const std::string &to);
// A sync of the directory at path: its names as they are now are durable.
void directory_synced(const std::string &directory);

// Ends the round with a power loss: the power goes now unless it has gone
// already, and every file and directory the round touched is put back on
// disk as how says (random draws the prefixes). Call it once the file layers
// have closed their files. Recording stops; the report says what was done.
cut_report lose_power(mode how, std::mt19937 &random);

} // namespace power_loss
