// This process's id, as the engine and its stores compare it to tell a
// forked child from the process that opened a table.
#pragma once

namespace ostrin_engine {

// Asked of the system once; a forked child has its own from before anything
// else runs in it (the fork handler of the table of open files).
long current_pid();

} // namespace ostrin_engine
