// Guarding texts that would start a formula.
#include "text/formula_guard.h"

namespace kestrava_cli {

namespace {

// True when text, after its leading apostrophes, starts a formula.
bool starts_formula_after_apostrophes(const std::string &text) {
    const size_t at = text.find_first_not_of('\'');
    if (at == std::string::npos) return false;
    const char c = text[at];
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

} // namespace

std::string guard_formula(const std::string &text) {
    return starts_formula_after_apostrophes(text) ? "'" + text : text;
}

std::string unguard_formula(const std::string &text) {
    return !text.empty() && text[0] == '\'' && starts_formula_after_apostrophes(text) ? text.substr(1) : text;
}

} // namespace kestrava_cli
