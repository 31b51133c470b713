// How long the walks begun on each key of a table went on for, kept by the
// table's path from its close to its next open in this process, so that a
// monthly table switched away from and back starts its walks with batches
// of the length it had learned instead of learning it again. A hint only:
// it sizes read-ahead batches and changes no record a walk sees.
#pragma once

#include "engine/frame/open_table.h"

namespace ostrin_engine {

// Keeps the walk lengths table has learned (the walk under way included)
// under its path.
void remember_walk_lengths(const open_table &table);

// Gives table the walk lengths kept under its path, if any.
void recall_walk_lengths(open_table &table);

} // namespace ostrin_engine
