// The documents written from the declarations: docs/commands.md, the
// command's reference page, and the list of every example of the help, for
// the test that runs them.
#pragma once

#include "command_line/declarations.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// The reference page in Markdown: the topics that are not in the help as
// its introduction, the overview, the other topics as its conventions, and
// every command's help.
std::string commands_markdown(const std::vector<const command_spec *> &commands, const std::vector<topic_spec> &topics);

// The manual page kestrava.1 (troff, man macros) of the command of version
// version: its synopsis, its global options and those of every listing,
// every command's help, and the topics.
std::string manual_page(const std::vector<const command_spec *> &commands, const std::vector<topic_spec> &topics,
                        const std::string &version);

// Every example of every command's help, one command line a line, in the
// order the help shows them.
std::string every_example(const std::vector<const command_spec *> &commands);

} // namespace kestrava_cli
