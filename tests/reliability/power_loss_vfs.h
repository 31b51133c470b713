// A SQLite VFS for the power-loss tests: SQLite's default VFS, with every
// change it makes to files under the power-loss model's root (creating,
// writing, truncating, syncing and deleting them, and syncing their
// directory) told to the model, and every operation failing once the power
// has gone. The engine is pointed at it with ostrin_set_vfs.
#pragma once

namespace power_loss_vfs {

// The VFS's name, for ostrin_set_vfs.
constexpr const char *NAME = "kestrava-power-loss";

// Registers the VFS (once) over SQLite's default one, and watches the
// default one's directory syncs, which it makes inside its own calls.
void install();

} // namespace power_loss_vfs
