// A command's arguments as its handler reads them: every value checked by
// its declared type before the handler runs, by name ("--from", "CODE").
#pragma once

#include "command_line/declarations.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrava_cli {

class command_arguments {
public:
    // Whether the option or positional was given.
    bool has(const std::string &name) const { return values_.count(name) != 0; }
    // A text, path, output path or choice; fallback when not given.
    const std::string &text(const std::string &name, const std::string &fallback = empty_text()) const;
    int64_t integer(const std::string &name, int64_t fallback) const;
    uint32_t time(const std::string &name, uint32_t fallback) const;
    // The values of a words option.
    const std::vector<std::string> &words(const std::string &name) const;

    // "group set": the command and subcommand, for messages.
    const std::string &command_name() const { return command_name_; }
    // The commands of this command line's table: for a command that runs
    // other command lines (the demo) or describes them (help).
    const std::vector<const command_spec *> &commands() const { return *commands_; }

private:
    friend class command_line_parser;
    struct value {
        std::string text;
        int64_t number = 0;
        std::vector<std::string> words;
    };
    static const std::string &empty_text();

    std::map<std::string, value> values_;
    std::string command_name_;
    const std::vector<const command_spec *> *commands_ = nullptr;
};

} // namespace kestrava_cli
