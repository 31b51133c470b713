// The engine's table of open files and the position blocks that name its
// entries. A position block holds only a slot number and a generation; both
// are checked against the table at every call, so a block that was never
// opened, was closed, or was forged names nothing and touches no memory.
#pragma once

#include "engine/open_table.h"

#include <memory>

namespace ostrin_engine {

// Most tables open at once in one process.
constexpr unsigned MAX_OPEN_TABLES = 1024;

// Puts table into a free slot and writes the block naming it into
// position_block (OSTRIN_POSITION_BLOCK_SIZE bytes). STATUS_TOO_MANY_OPEN
// when every slot is taken.
int32_t register_open_table(std::shared_ptr<open_table> table, void *position_block);

// Finds the table that position_block names. STATUS_NOT_OPEN for a block
// naming no open table, STATUS_INHERITED for one opened by the parent of a
// forked process.
int32_t find_open_table(const void *position_block, std::shared_ptr<open_table> &table);

// Takes the table that position_block names out of the table of open files
// and wipes the block; the caller then closes it. The same results as
// find_open_table, except that an inherited table is taken out too (and
// given back, so that the caller forgets it without closing it).
int32_t unregister_open_table(void *position_block, std::shared_ptr<open_table> &table);

// This process's id, as open tables record it.
long current_pid();

} // namespace ostrin_engine
