// Texts that a spreadsheet would run as a formula: one that begins with
// '=', '+', '-', '@', a tab or a carriage return. A sheet the command
// writes holds such a text behind an apostrophe, as spreadsheets write a
// text typed so, and an import takes the apostrophe away again, so that a
// sheet exported, imported and exported again comes out the same.
#pragma once

#include <string>

namespace kestrava_cli {

// text, with an apostrophe before it when, after the apostrophes it begins
// with, it would start a formula ("=SUM(A1)" becomes "'=SUM(A1)", and
// "'=x" becomes "''=x", so that guard and unguard undo each other).
std::string guard_formula(const std::string &text);

// text with one apostrophe less when guard_formula put one there.
std::string unguard_formula(const std::string &text);

} // namespace kestrava_cli
