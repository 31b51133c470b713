// The kestrava command's commands and help topics, in the order `kestrava
// help` and the documents show them. Each command is declared in its own
// file of this folder (init.cpp, group.cpp, ...).
#pragma once

#include "command_line/declarations.h"

#include <vector>

namespace kestrava_cli {

const std::vector<const command_spec *> &all_commands();
const std::vector<topic_spec> &all_topics();

// The declarations, one per file.
const command_spec &init_command();
const command_spec &group_command();
const command_spec &item_command();
const command_spec &log_command();
const command_spec &due_command();
const command_spec &plan_command();
const command_spec &summary_command();
const command_spec &report_command();
const command_spec &worklist_command();
const command_spec &import_command();
const command_spec &site_command();
const command_spec &messages_command();
const command_spec &table_command();
const command_spec &demo_command();
const command_spec &help_command();
const command_spec &docs_command();

} // namespace kestrava_cli
