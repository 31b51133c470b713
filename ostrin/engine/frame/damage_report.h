// The engine's own report, through the platform's message service, of a
// record whose stored key is not the key its data holds: a tool other than
// the engine changed the record and not its key. A read that meets such a
// record fails with STATUS_DAMAGED; this report names the table and the
// record, so that the operator and the host's listing (which may end its
// walk there without telling its caller) know what was missed.
#pragma once

#include "engine/frame/open_table.h"

#include <cstdint>

namespace ostrin_engine {

// Posts a report (kind 5, source "Ostrin", the code of STATUS_DAMAGED with
// bit 31 set) whose text is "<path>: record <id> disagrees with its stored
// key <key_number>", its last 128 characters when longer. Never fails.
void report_disagreeing_record(const open_table &table, int64_t id, int key_number) noexcept;

} // namespace ostrin_engine
