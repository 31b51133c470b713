// kestrava site show|set: the site's settings, which every workstation of
// the site shares (the data directory's file, or a table on the server).
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "listing/listing.h"
#include "site/site_context.h"
#include "site/site_zone.h"
#include "values/errors.h"

namespace kestrava_cli {

namespace {

// site show: every key, kept or not, with its value.
int site_show(session &s, const command_arguments &) {
    require_data_directory();
    site_context &site = enter_site(s, site_entry::settings);
    listing out(s);
    out.document().set("kept_in", site.store->where()).set("kept", site.kept);
    json values = json::object();
    for (const auto &[key, value] : site.settings.values()) values.set(key, value);
    out.document().set("values", values);
    out.begin_section({"settings",
                       {column("key", "KEY"), column("value", "VALUE").when_empty("-"), column("set", "SET"),
                        column("meaning", "MEANING")},
                       "",
                       "the site's settings, kept in " + site.store->where() +
                           (site.kept ? "" : " (not made yet: the first write makes it)") + "\n"});
    for (const std::string &problem : site.problems) out.check().add_problem(problem);
    const auto add = [&](const std::string &key, const std::string &meaning) {
        const std::string *kept = site.settings.find(key);
        std::string value = kept ? *kept : site.settings.value(key);
        const char *set = kept ? "kept" : value.empty() ? "not set" : "default";
        // A site that keeps no zone yet works in the workstation's.
        if (!kept && key == ZONE_SETTING && !site.zone.empty()) {
            value = site.zone;
            set = "this workstation's";
        }
        out.add({cell::text(key), value.empty() ? cell::empty() : cell::text(value), cell::text(set),
                 cell::text(meaning)});
    };
    for (const setting_key &declared : setting_keys()) {
        if (declared.name.back() == '.') {
            for (const auto &[key, value] : site.settings.values())
                if (key.compare(0, declared.name.size(), declared.name) == 0) add(key, declared.meaning);
            continue;
        }
        add(declared.name, declared.meaning);
    }
    for (const auto &[key, value] : site.settings.values())
        if (!find_setting_key(key)) add(key, "(not known to this version of kestrava)");
    out.finish();
    return EXIT_OK;
}

// True when any month of the site holds a table (it may hold entries).
bool site_has_months() {
    int first = 0, last = 0;
    return month_table_span(first, last);
}

// site set KEY VALUE [--force].
int site_set(session &s, const command_arguments &args) {
    const std::string &key = args.text("KEY"), &value = args.text("VALUE");
    const std::string problem = check_setting(key, value);
    if (!problem.empty()) throw usage_error(problem);
    require_data_directory();
    site_context &site = enter_site(s, site_entry::settings);
    const std::string *kept = site.settings.find(key);
    if (kept && *kept == value) {
        s.emit(json::object().set("key", key).set("value", value).set("changed", false).set("kept_in",
                                                                                            site.store->where()),
               key + " is " + value + " already (in " + site.store->where() + ")\n");
        return EXIT_OK;
    }
    // Entries are filed by the month of their time in the zone: in another
    // zone an entry near a month's end is looked for in the other month.
    if (key == ZONE_SETTING && kept && !same_zone(*kept, value) && !args.has("--force") && site_has_months())
        throw usage_error("the site's log holds months filed by its zone " + *kept + ": in " + value +
                          " an entry near the end of a month would be looked for in the next or the previous "
                          "month's table. --force changes the zone all the same");
    site.store->save(key, value);
    s.emit(json::object()
               .set("key", key)
               .set("value", value)
               .set("was", kept ? json(*kept) : json())
               .set("changed", true)
               .set("kept_in", site.store->where()),
           key + " = " + value + (kept ? " (was " + *kept + ")" : "") + ", kept in " + site.store->where() + "\n");
    return EXIT_OK;
}

} // namespace

const command_spec &site_command() {
    static const command_spec command{
        "site",
        "show and change the site's settings (its time zone first of all)",
        {{"show", "every setting, with its value", {}, {}, {}, {}, true, site_show},
         {"set",
          "keep VALUE for KEY",
          {{"KEY", text_value("KEY", "the setting")}, {"VALUE", text_value("VALUE", "the value")}},
          {{"--force", flag_value(), "change the zone of a site whose log holds months"}},
          {},
          {},
          false,
          site_set}},
        {"The site settings belong to the site, not to a workstation: a site whose tables are files keeps them in "
         "the data directory's text file kestrava-site.conf (replaced whole at each change, never half-written); a "
         "site whose tables are on a server (OSTRIN_SERVER) keeps them in the server's table KV2Site.DBF, so every "
         "workstation works by the same ones.",
         "settings:",
         "  zone  the site's time zone, an IANA name (Europe/Paris, UTC). Every\n"
         "        command reads, shows and files times in it, and runs the library in\n"
         "        it, whatever the workstation's TZ; a workstation whose own zone\n"
         "        differs is told so in one line. init keeps the workstation's zone\n"
         "        (or --tz NAME); a data directory made before sites kept one gets\n"
         "        the zone in use at its first write, with a notice. A site whose log\n"
         "        holds months keeps its zone unless --force is given: entries are\n"
         "        filed by the month of their time in the zone."},
        {{"site show", ""}, {"--json site show", ""}, {"site set zone UTC", ""}},
        command_needs::data_directory,
    };
    return command;
}

} // namespace kestrava_cli
