// The engine's table of open files and the position blocks that name its
// entries. A position block holds only a slot number and a generation; both
// are checked against the table at every call, so a block that was never
// opened, was closed, or was forged names nothing and touches no memory.
// Finding a table takes no lock but the table's own: a call on one table
// waits for no call on another.
#pragma once

#include "engine/frame/open_table.h"
#include "engine/storage/process_id.h"

#include <memory>
#include <mutex>

namespace ostrin_engine {

// Most tables open at once in one process.
constexpr unsigned MAX_OPEN_TABLES = 1024;

// The open table a call found, with its mutex held until this goes.
class found_table {
  public:
    found_table() = default;
    found_table(const found_table &) = delete;
    found_table &operator=(const found_table &) = delete;

    open_table &operator*() const { return *table_; }
    open_table *operator->() const { return table_; }

  private:
    friend int32_t find_open_table(const void *position_block, found_table &found);
    friend int32_t close_registered_table(void *position_block);
    open_table *table_ = nullptr;
    std::unique_lock<table_mutex> lock_;
};

// Enters the table that store opened (stored, of sound definition def) into
// a free slot (start_open_table) and writes the block naming it into
// position_block (OSTRIN_POSITION_BLOCK_SIZE bytes). STATUS_TOO_MANY_OPEN
// when every slot is taken, STATUS_NO_MEMORY when no entry could be made for
// a free one; stored is left to the caller then.
int32_t register_open_table(table_store &store, std::unique_ptr<stored_table> &stored, const char *path,
                            bool read_only, const ostrin_table_def &def, void *position_block);

// Finds the table that position_block names and locks it. STATUS_NOT_OPEN
// for a block naming no open table, STATUS_INHERITED for one opened by the
// parent of a forked process (whose mutex is never taken here).
int32_t find_open_table(const void *position_block, found_table &found);

// Closes the table that position_block names: keeps the walk lengths it
// learned, closes it in its store (close_open_table), frees its slot and
// wipes the block. A table inherited across fork is forgotten instead,
// never closed (its store's connection belongs to the parent): the block is
// wiped and the status is STATUS_INHERITED. STATUS_NOT_OPEN for a block
// naming no open table.
int32_t close_registered_table(void *position_block);

} // namespace ostrin_engine
