// Reading checked arguments.
#include "command_line/arguments.h"

namespace kestrava_cli {

// Gives text() a default fallback that lives as long as the program, so the reference returned for
// an absent name stays valid.
const std::string &command_arguments::empty_text() {
    static const std::string empty;
    return empty;
}

// Returns a reference to the stored text or to fallback itself. A fallback built from a literal
// lives only until the calling expression ends, so copy the result there.
const std::string &command_arguments::text(const std::string &name, const std::string &fallback) const {
    auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second.text;
}

int64_t command_arguments::integer(const std::string &name, int64_t fallback) const {
    auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second.number;
}

uint32_t command_arguments::time(const std::string &name, uint32_t fallback) const {
    auto found = values_.find(name);
    // Times share the number member with integers, so a given one is narrowed to 32 bits here.
    return found == values_.end() ? fallback : static_cast<uint32_t>(found->second.number);
}

const std::vector<std::string> &command_arguments::words(const std::string &name) const {
    static const std::vector<std::string> none;
    auto found = values_.find(name);
    return found == values_.end() ? none : found->second.words;
}

} // namespace kestrava_cli
