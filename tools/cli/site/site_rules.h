// The planning rules of the site entered, read from its settings (defaults
// where it keeps none), so that every workstation plans alike.
#pragma once

#include "planning/schedule_rules.h"
#include "planning/site_planning.h"

#include <string>

namespace kestrava_cli {

// The planning rules of the site entered (the defaults before any).
site_planning site_planning_rules();
// The schedule rules alone, read anew only when the site's settings
// changed: for the rows of every view, each of which shows its schedule in
// words.
const schedule_rules &site_rules();
// The site's schedule in words: schedule_words under site_rules().
std::string site_schedule_words(const schedule_view &schedule);

} // namespace kestrava_cli
