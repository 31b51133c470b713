// Text for an HTML page: every text that comes from the tables is escaped
// before it goes into the page, so that a comment holding markup is shown
// as the characters it holds and never read as markup.
#pragma once

#include <string>

namespace kestrava_cli {

// text as HTML character data or a quoted attribute value: & < > " '
// escaped, well-formed UTF-8 kept, and every byte that is not (a code
// page's character) or is a control character shown as U+FFFD, the
// replacement character.
std::string html_text(const std::string &text);

} // namespace kestrava_cli
