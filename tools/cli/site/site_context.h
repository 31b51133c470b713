// The site a command works on, as it stands before the command runs: its
// settings as kept, and the zone this process works in. Every command that
// works in a data directory enters the site first, so that all its date and
// time work, and the library's, runs in the site's zone.
#pragma once

#include "host/session.h"
#include "site/site_settings.h"
#include "site/site_settings_store.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrava_cli {

struct site_context {
    std::unique_ptr<settings_store> store;
    site_settings settings;
    bool kept = false;                 // the site keeps settings (a file, or a table on the server)
    std::vector<std::string> problems; // values kept that could not be taken
    std::string zone;                  // the zone this process works in: the site's, else the workstation's
    bool zone_is_the_sites = false;    // false when the site keeps no zone yet
};

// How strictly entering takes the settings kept.
enum class site_entry {
    working,  // a command on the site's data: kept values that cannot be taken fail it
    settings, // `site`: shows and mends the settings, whatever they hold
    messages  // `messages`: reads the message log, in the site's zone where it has one
};

// Refuses a data directory whose files a server would hide (refuse_mixed_site;
// not for messages), loads the settings, makes the site's zone this process's local time, and
// prints one line on stderr when the workstation's own zone is another.
// A site that keeps no zone yet works in the workstation's. Throws
// command_failure for settings that cannot be read (not for messages), and,
// when working, for values that cannot be taken. When the site's server
// cannot be reached, the library is asked first (through s), so that the
// failure is the one every host sees, reported to the message log.
site_context &enter_site(session &s, site_entry entry);

// The site entered (enter_site must have been called).
site_context &current_site();
// The site entered, or nullptr before enter_site.
const site_context *entered_site();

// Called before a command's first write: a site that keeps no zone yet
// (a data directory made before sites kept one) has the zone it works in
// pinned now, with a one-line notice on stderr. Does nothing after the
// first call of a run.
void pin_site_zone_before_write();

} // namespace kestrava_cli
