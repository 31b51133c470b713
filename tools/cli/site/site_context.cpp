// Entering the site: its settings and its zone.
#include "site/site_context.h"

#include "values/errors.h"
#include "site/site_storage.h"
#include "site/site_zone.h"

#include <cstdio>

namespace kestrava_cli {

namespace {
site_context *entered = nullptr;
bool pinned_this_run = false;
} // namespace

site_context &enter_site(session &s, site_entry entry) {
    static site_context context;
    if (entry != site_entry::messages) refuse_mixed_site();
    context = site_context{};
    context.store = chosen_settings_store();
    try {
        context.kept = context.store->load(context.settings, context.problems);
    } catch (const command_failure &failure) {
        // The message log is read where the settings cannot be, in the
        // workstation's zone.
        if (entry != site_entry::messages) {
            if (!dynamic_cast<const settings_unreachable *>(&failure)) throw;
            // The library's first call fails the same way, and posts the
            // report an operator looks for; if the server answers now, the
            // settings are read again.
            const int result = s.api().group_readby_unique(s.handle(), 0);
            s.check(result == KESTRAVA_RESULT_FAILED ? result : KESTRAVA_RESULT_OK, {});
            context.kept = context.store->load(context.settings, context.problems);
        }
    }
    if (entry == site_entry::working && !context.problems.empty()) {
        std::string message = "the site settings in " + context.store->where() + " cannot be taken:";
        for (const std::string &problem : context.problems) message += "\n  " + problem;
        throw command_failure(message + "\n`kestrava site set KEY VALUE` mends them");
    }
    std::string detail;
    const std::string own = workstation_zone(detail);
    if (const std::string *zone = context.settings.find(ZONE_SETTING)) {
        context.zone = *zone;
        context.zone_is_the_sites = true;
        use_zone(*zone);
        if (own.empty() || !same_zone(own, *zone))
            std::fprintf(stderr, "kestrava: this site's times are in its zone %s (this workstation's %s)\n",
                         zone->c_str(), own.empty() ? "TZ names no zone" : ("is " + own).c_str());
    } else {
        context.zone = own;
    }
    entered = &context;
    pinned_this_run = false;
    return context;
}

site_context &current_site() { return *entered; }

const site_context *entered_site() { return entered; }

void pin_site_zone_before_write() {
    if (!entered || pinned_this_run) return;
    pinned_this_run = true;
    site_context &site = *entered;
    if (site.zone_is_the_sites) return;
    if (site.zone.empty()) {
        std::string detail;
        workstation_zone(detail);
        std::fprintf(stderr,
                     "kestrava: this site keeps no time zone, and this workstation's cannot be named (%s): "
                     "`kestrava site set zone NAME` sets one\n",
                     detail.c_str());
        return;
    }
    // Another process may have kept a zone since this one read the
    // settings: that one stays the site's, and this command says that it
    // worked in its own.
    const std::string kept = site.store->keep_unless_set(ZONE_SETTING, site.zone);
    if (kept != site.zone) {
        std::fprintf(stderr,
                     "kestrava: the site's time zone was set to %s in %s while this command ran, which read and "
                     "wrote its times in this workstation's zone %s\n",
                     kept.c_str(), site.store->where().c_str(), site.zone.c_str());
        site.settings.set(ZONE_SETTING, kept);
        site.kept = true;
        return;
    }
    site.settings.set(ZONE_SETTING, site.zone);
    site.kept = true;
    site.zone_is_the_sites = true;
    use_zone(site.zone);
    std::fprintf(stderr,
                 "kestrava: this site's time zone is now %s, this workstation's, kept in %s "
                 "(`kestrava site set zone NAME` changes it)\n",
                 site.zone.c_str(), site.store->where().c_str());
}

} // namespace kestrava_cli
