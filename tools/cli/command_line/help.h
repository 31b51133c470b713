// The help texts, written from the declarations: the overview that
// `kestrava help` prints, a command's help (`kestrava help COMMAND`, the
// same as `kestrava COMMAND --help`) and a topic's (`kestrava help times`).
#pragma once

#include "command_line/declarations.h"
#include "formats/formats.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// The widest line of a help text.
constexpr size_t HELP_WIDTH = 79;

// Lines of text wrapped at width, each after indent spaces ("" for an empty
// text). A paragraph that begins with two spaces is kept as written.
std::string wrap_paragraph(const std::string &text, size_t width, size_t indent = 0);

// The usage of the whole command, its global options and its commands.
std::string overview_help(const std::vector<const command_spec *> &commands, const std::vector<topic_spec> &topics);

// A command's help: its usage lines, its options, its description and its
// examples.
std::string command_help(const command_spec &command);

// A topic's paragraphs.
std::string topic_help(const topic_spec &topic);

// Prints the help of name (a command or a topic; "" for the overview) on
// standard output: as text, or as the JSON document {"help": TEXT} with
// "command" for a command's help and "commands" (name and summary of each)
// for the overview. Throws usage_error when name is neither.
void print_help(output_format format, const std::vector<const command_spec *> &commands,
                const std::vector<topic_spec> &topics, const std::string &name);

} // namespace kestrava_cli
