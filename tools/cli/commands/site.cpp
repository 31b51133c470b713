// kestrava site show|set|migrate: the site's settings, which every
// workstation of the site shares (the data directory's file, or a table on
// the server), and the move of a site between its files and a server.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "listing/listing.h"
#include "site/site_context.h"
#include "site/site_migrate.h"
#include "site/site_zone.h"
#include "values/errors.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace kestrava_cli {

namespace {

// site show: every key, kept or not, with its value.
int site_show(session &s, const command_arguments &) {
    // Comes before the site is entered, so that a wrong directory is reported as such and not as a
    // failure of the settings store.
    require_data_directory();
    // The settings, the store that keeps them, the zone in use and the problems met all come from
    // this one context.
    site_context &site = enter_site(s, site_entry::settings);
    listing out(s);
    out.document().set("kept_in", site.store->where()).set("kept", site.kept);
    json values = json::object();
    // The document's values member holds only what the site keeps. Defaults appear in the rows
    // alone, so a program can tell a kept value from one that merely applies.
    for (const auto &[key, value] : site.settings.values()) values.set(key, value);
    out.document().set("values", values);
    // The closing note names the place of the settings even when nothing is there yet; site.kept
    // being false then explains why the rows show defaults.
    out.begin_section({"settings",
                       {column("key", "KEY"), column("value", "VALUE").when_empty("-"), column("set", "SET"),
                        column("meaning", "MEANING")},
                       "",
                       "the site's settings, kept in " + site.store->where() +
                           (site.kept ? "" : " (not made yet: the first write makes it)") + "\n"});
    // Problems found while entering the site go into the listing's own check, so that all rows are
    // still printed and finish() deals with the problems afterwards.
    for (const std::string &problem : site.problems) out.check().add_problem(problem);
    // Makes one row for a full key. It serves the declared keys, the members of a family and the
    // unknown keys alike, so the rule for value and origin stands in one place.
    const auto add = [&](const std::string &key, const std::string &meaning) {
        const std::string *kept = site.settings.find(key);
        // A kept value wins, even an empty one; otherwise the settings give the default, which is
        // empty for a key that has none.
        std::string value = kept ? *kept : site.settings.value(key);
        // The origin follows from the two values: with nothing kept, grace and its default of 10%
        // read as "default", while a key without a default reads as "not set".
        const char *set = kept ? "kept" : value.empty() ? "not set" : "default";
        // A site that keeps no zone yet works in the workstation's.
        if (!kept && key == ZONE_SETTING && !site.zone.empty()) {
            // Only the row is changed. The workstation's zone is not saved, and it does not enter
            // the document's values member, since the site does not keep it.
            value = site.zone;
            set = "this workstation's";
        }
        // An empty value becomes an empty cell and not an empty text, so that the column's
        // when_empty mark can stand in for it.
        out.add({cell::text(key), value.empty() ? cell::empty() : cell::text(value), cell::text(set),
                 cell::text(meaning)});
    };
    // Declared keys come first and in their declared order; whatever else the site keeps follows
    // after the loop.
    for (const setting_key &declared : setting_keys()) {
        // A declared name that ends in a dot stands for a family of keys, such as rule. for rule.3
        // and rule.4. It has no value of its own, so its members are listed instead. A declared
        // name must not be empty, since back() needs a last character.
        if (declared.name.back() == '.') {
            // The set joins the members with a default and the members kept, and shows a key that
            // is both only once: with defaults for rule.3 to rule.6 and rule.7 kept, five rows
            // come out. It sorts by text, so rule.10 would stand before rule.3.
            std::set<std::string> members;
            for (const auto &member : declared.member_defaults) members.insert(member.first);
            // Compares just the first characters, as many as the family's name has. A key shorter
            // than that name does not match, so no length test is needed.
            for (const auto &[key, value] : site.settings.values())
                if (key.compare(0, declared.name.size(), declared.name) == 0) members.insert(key);
            for (const std::string &key : members) add(key, declared.meaning);
            continue;
        }
        add(declared.name, declared.meaning);
    }
    // Keys that are kept but not declared are shown and not dropped, so a setting written by
    // another version stays visible. This relies on find_setting_key accepting family members too;
    // otherwise a kept rule.7 would be listed a second time here.
    for (const auto &[key, value] : site.settings.values())
        if (!find_setting_key(key)) add(key, "(not known to this version of kestrava)");
    out.finish();
    return EXIT_OK;
}

// True when any month of the site holds a table (it may hold entries).
bool site_has_months() {
    // The call wants somewhere to put the first and last month, but only its answer matters here:
    // whether there is a span at all.
    int first = 0, last = 0;
    return month_table_span(first, last);
}

// site set KEY VALUE [--force].
int site_set(session &s, const command_arguments &args) {
    const std::string &key = args.text("KEY"), &value = args.text("VALUE");
    // The key and value are judged before the data directory is looked at, so a mistyped setting
    // is a usage error wherever the command is run, and nothing has been opened or written by
    // then.
    const std::string problem = check_setting(key, value);
    if (!problem.empty()) throw usage_error(problem);
    require_data_directory();
    site_context &site = enter_site(s, site_entry::settings);
    // Null when the site keeps no value for the key. The tests below lean on this difference: a
    // default in force does not count as kept.
    const std::string *kept = site.settings.find(key);
    // Nothing is written when the kept text is the same already, and the answer says changed:
    // false. A value that merely equals the default is not caught here: the first `site set grace
    // 10%` is saved, and the site then keeps it as its own.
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
    // Reached by every key but a zone held back above. A first zone passes without --force because
    // nothing was kept, and so does another name for which same_zone finds no difference. With
    // --force, only the setting is written here and no entry is moved: one filed at 23:30 UTC on
    // 30 November stays in November's table, though under Europe/Berlin it is looked for in
    // December's.
    site.store->save(key, value);
    // In the document, was is null when the site kept no value before, which sets a first write
    // apart from a change.
    s.emit(json::object()
               .set("key", key)
               .set("value", value)
               .set("was", kept ? json(*kept) : json())
               .set("changed", true)
               .set("kept_in", site.store->where()),
           key + " = " + value + (kept ? " (was " + *kept + ")" : "") + ", kept in " + site.store->where() + "\n");
    return EXIT_OK;
}

// "0123456789abcdef".
std::string checksum_text(uint64_t value) {
    // Sixteen digits and the closing NUL need 17 bytes, so 24 leave room.
    char text[24];
    // Leading zeros are written so that every checksum has the same width and two can be compared
    // by eye: 255 becomes 00000000000000ff. The cast matches the argument to %llx on platforms
    // where uint64_t is another type than unsigned long long.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// site migrate --to-server | --to-files: moves the site, checks it, and
// says where everything is. It reads and writes both sides whatever the
// data directory holds now, so it enters no site.
int site_migrate(session &s, const command_arguments &args) {
    // Without --to-server the move goes to the files, so one of the two flags has to be settled
    // before this runs. The spec below names both in its option lists for that purpose.
    const bool to_server = args.has("--to-server");
    // The copying and checking happen inside this call, and the rest of the function only tells of
    // the result. If it throws, no success is reported here.
    const migration_result result = migrate_site(to_server ? migration::to_server : migration::to_files);

    json doc = json::object()
                   .set("from", result.source)
                   .set("to", result.target)
                   .set("already_there", result.already_there);
    // A repeated move ends here: no table was handled this time, so the document has no tables
    // member, and it names the folder that took the files in the earlier run.
    if (result.already_there) {
        s.emit(doc.set("moved_to", result.moved_to),
               "the site is on " + result.target + " already; its files were moved to " + result.moved_to +
                   " before: nothing to do\n");
        return EXIT_OK;
    }
    // The text and the document are built side by side from the same result, and emit receives
    // both at the end.
    std::string text = "moved the site from " + result.source + " to " + result.target +
                       ", every table checked on both sides (its records counted, and a checksum of them all):\n";
    json tables = json::array();
    size_t width = 0;
    // A first pass finds the longest name, because padding a row needs the width of them all.
    for (const migrated_table &table : result.tables) width = std::max(width, table.name.size());
    for (const migrated_table &table : result.tables) {
        tables.push(json::object()
                        .set("name", table.name)
                        .set("records", table.records)
                        .set("added", table.added)
                        .set("present", table.present)
                        .set("checksum", checksum_text(table.checksum)));
        // Names are filled up to the longest: beside KV2Group.DBF with 12 characters, KV2Item.DBF
        // with 11 gets one space more. Since width is the greatest size, the unsigned subtraction
        // cannot wrap around.
        text += "  " + table.name + std::string(width - table.name.size(), ' ') + "  " +
                std::to_string(table.records) + (table.records == 1 ? " record: " : " records: ") +
                std::to_string(table.added) + " added, " + std::to_string(table.present) + " already present" +
                ", checksum " + checksum_text(table.checksum) + "\n";
    }
    doc.set("tables", tables);
    // Only the move to the server sets files aside, so moved_to and moved are in the document for
    // that direction alone. After a move to the files the text says instead that the server's
    // tables stay.
    if (to_server) {
        json moved = json::array();
        std::string names;
        for (const std::string &name : result.moved) {
            moved.push(name);
            // The separator goes before each name but the first, so the list does not end in a
            // comma.
            names += (names.empty() ? "" : ", ") + name;
        }
        doc.set("moved_to", result.moved_to).set("moved", moved);
        text += "the local files were moved out of the way, into " + result.moved_to + " (" + names +
                "): nothing reads them now; this workstation works on the server, with OSTRIN_SERVER set\n";
    } else {
        // The user is told to unset the variable because it decides which side is used: as long as
        // it is set, the workstation keeps working on the server and not on the files just
        // written.
        text += "the server's tables are left as they were. Unset OSTRIN_SERVER on this workstation to work with "
                "the files of " + data_directory_shown() + "\n";
    }
    s.emit(doc, text);
    return EXIT_OK;
}

} // namespace

// Holds three subcommands, each with its handler. KEY, VALUE and the flags are looked up by these
// exact names in site_set and site_migrate, so both sides must change together. The flag before
// the handler is true for show, which answers with a listing, and false for set and migrate, which
// emit a single document. The help paragraphs that begin with two spaces carry their own line
// breaks and indentation, so a longer line there has to be broken by hand.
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
          site_set},
         {"migrate",
          "move a site in files onto the server, or the server's into files here",
          {},
          {{"--to-server", flag_value(), "move the data directory's site onto the server that OSTRIN_SERVER names"},
           {"--to-files", flag_value(), "take the server's site into the data directory's files"}},
          {{"--to-server", "--to-files"}},
          {"--to-server", "--to-files"},
          false,
          site_migrate}},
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
         "        filed by the month of their time in the zone.",
         "  rule.TYPE  the rule of schedule type TYPE, which sets an item's next due\n"
         "        time when work is logged (`kestrava help rules`): days-after-done,\n"
         "        hours-after-done, months-after-done, days-from-due, months-from-due,\n"
         "        counter (type 6 only) or none. Defaults: rule.3 days-after-done,\n"
         "        rule.4 hours-after-done, rule.5 months-from-due, rule.6 counter,\n"
         "        any other type none.",
         "  grace  how late work still counts as on time in the compliance of\n"
         "        summary and report: N% of the interval, Nd or Nh (default 10%).",
         "  counter-grace  the same for the counter: N% of the interval or a\n"
         "        number of counter units (default 10%).",
         "site migrate copies every group, item and month and the settings between the data directory's files and "
         "the server that OSTRIN_SERVER names, record by record with their unique numbers, then checks every table "
         "on both sides (its records counted, and a checksum of them all). A record there already, identical, is "
         "counted as present; a server (or files) holding another site's data is refused before anything is "
         "written. --to-server then moves the local files out of the way, into DIR/moved-to-server/, and says so; "
         "--to-files leaves the server's tables as they are (unset OSTRIN_SERVER afterwards). Going to the files, "
         "each table is copied in one commit, either way. Ctrl-C or SIGTERM stops it between two records (exit "
         "status 130 or 143) and says what was written, which stays (the tables copied whole; none of the table "
         "under way): run it again to finish, and once more, it does nothing. Stop the site's other hosts first."},
        {{"site show", ""}, {"--json site show", ""}, {"site set zone UTC", ""}},
        command_needs::data_directory,
    };
    return command;
}

} // namespace kestrava_cli
