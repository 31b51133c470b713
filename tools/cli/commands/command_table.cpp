// The table of commands.
#include "commands/command_table.h"

namespace kestrava_cli {

// Collects the commands' declarations into one list, built on the first call and shared by every
// later one.
const std::vector<const command_spec *> &all_commands() {
    // Holds addresses, not copies, so each accessor must return an object that outlives the list,
    // as demo_command does with its static.
    static const std::vector<const command_spec *> commands = {
        &init_command(),    &group_command(),  &item_command(),   &log_command(),     &due_command(),
        &plan_command(),    &summary_command(), &report_command(), &worklist_command(), &import_command(),
        &site_command(),    &messages_command(), &table_command(), &demo_command(),   &help_command(),
        &docs_command(),
    };
    return commands;
}

} // namespace kestrava_cli
