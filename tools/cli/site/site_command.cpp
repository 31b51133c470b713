// kestrava site show|set: the site's settings, which every workstation of
// the site shares (the data directory's file, or a table on the server).
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "errors.h"
#include "listing.h"
#include "site_context.h"
#include "site_migrate.h"
#include "site_zone.h"

#include <algorithm>
#include <cstdio>

namespace kestrava_cli {

namespace {

// site show: every key, kept or not, with its value.
int site_show(session &s, const arguments &args) {
    expect_positionals(parse_arguments(args, {}), 0, "no arguments");
    // current_site() dereferences the pointer that enter_site leaves behind, so this runs only
    // after run_site has entered the site.
    site_context &site = current_site();
    listing out(s, {{"KEY"}, {"VALUE"}, {"SET"}, {"MEANING"}}, {"key", "value", "set", "meaning"}, "settings");
    out.document().set("kept_in", site.store->where()).set("kept", site.kept);
    out.set_note("the site's settings, kept in " + site.store->where() +
                 (site.kept ? "" : " (not made yet: the first write makes it)") + "\n");
    // Entering with site_entry::settings lets kept values that cannot be taken through; they are
    // reported here beside the rows instead of ending the command.
    for (const std::string &problem : site.problems) out.check().add_problem(problem);
    json values = json::object();
    for (const auto &[key, value] : site.settings.values()) values.set(key, value);
    out.document().set("values", values);
    const auto add = [&](const std::string &key, const std::string &meaning) {
        // The pointer, not the value, tells kept from default: a kept value that equals the
        // default still shows as "kept". With no kept value, value() supplies the text, and an
        // empty one reads "not set".
        const std::string *kept = site.settings.find(key);
        std::string value = kept ? *kept : site.settings.value(key);
        const char *set = kept ? "kept" : value.empty() ? "not set" : "default";
        // A site that keeps no zone yet works in the workstation's.
        if (!kept && key == ZONE_SETTING && !site.zone.empty()) {
            // With no zone kept, enter_site has put the workstation's zone in site.zone. It is
            // empty when that zone could not be named, and the row then stays as worked out above.
            value = site.zone;
            set = "this workstation's";
        }
        // One row in three forms, which differ for an empty value: "-" in the text table, null in
        // the JSON object and an empty string in the plain fields. The order must match the
        // columns and field names given to the listing.
        out.add({{key, value.empty() ? "-" : value, set, meaning},
                 json::object()
                     .set("key", key)
                     .set("value", value.empty() ? json() : json(value))
                     .set("set", set)
                     .set("meaning", meaning),
                 {key, value, set, meaning}});
    };
    for (const setting_key &declared : setting_keys()) {
        // A declared name ending in a dot stands for a family of keys: each key in the settings
        // that begins with it gets a row, and a family with none gets no row. back() needs the
        // declared name not to be empty.
        if (declared.name.back() == '.') {
            for (const auto &[key, value] : site.settings.values())
                if (key.compare(0, declared.name.size(), declared.name) == 0) add(key, declared.meaning);
            continue;
        }
        add(declared.name, declared.meaning);
    }
    // Keys without a declaration come last, so that a kept value still shows when this program
    // does not know its key.
    for (const auto &[key, value] : site.settings.values())
        if (!find_setting_key(key)) add(key, "(not known to this version of kestrava)");
    out.finish();
    return EXIT_OK;
}

// True when any month of the site holds a table (it may hold entries).
bool site_has_months() {
    // Only whether there is a span counts here; the two months are filled in because the call
    // needs somewhere to put them.
    int first = 0, last = 0;
    return month_table_span(first, last);
}

// site set KEY VALUE [--force].
int site_set(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--force", option_arity::flag}});
    expect_positionals(parsed, 2, "KEY VALUE");
    const std::string &key = parsed.positionals[0], &value = parsed.positionals[1];
    const std::string problem = check_setting(key, value);
    if (!problem.empty()) throw usage_error(problem);
    site_context &site = current_site();
    const std::string *kept = site.settings.find(key);
    // Setting the same value again writes nothing and succeeds, with "changed" false. A value that
    // merely equals the default has no kept entry, so it goes on and is written.
    if (kept && *kept == value) {
        s.emit(json::object().set("key", key).set("value", value).set("changed", false).set("kept_in",
                                                                                            site.store->where()),
               key + " is " + value + " already (in " + site.store->where() + ")\n");
        return EXIT_OK;
    }
    // Entries are filed by the month of their time in the zone: in another
    // zone an entry near a month's end is looked for in the other month.
    if (key == ZONE_SETTING && kept && !same_zone(*kept, value) && !parsed.has("--force") && site_has_months())
        throw usage_error("the site's log holds months filed by its zone " + *kept + ": in " + value +
                          " an entry near the end of a month would be looked for in the next or the previous "
                          "month's table. --force changes the zone all the same");
    // save gets only the key and the value, not site.settings, so kept still points at the old
    // value for the "was" below. A new zone is not applied to this process either; the next
    // command to enter the site takes it up.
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

// "0123456789abcdef".
std::string checksum_text(uint64_t value) {
    // Sixteen digits and the closing null take 17 of the 24 bytes. Zeros pad on the left, so 255
    // gives "00000000000000ff"; the cast makes the argument fit %llx where uint64_t is another
    // type.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// site migrate --to-server | --to-files: moves the site, checks it, and
// says where everything is.
int site_migrate(session &s, const arguments &args) {
    parsed_arguments parsed =
        parse_arguments(args, {{"--to-server", option_arity::flag}, {"--to-files", option_arity::flag}});
    expect_positionals(parsed, 0, "no arguments");
    // The two sides are equal both when neither flag is given and when both are, so this one test
    // leaves exactly one direction.
    if (parsed.has("--to-server") == parsed.has("--to-files"))
        throw usage_error("give --to-server or --to-files: where the site goes");
    const bool to_server = parsed.has("--to-server");
    // A failed copy, check or move throws out of this call, so the report below describes only a
    // migration that ran to its end.
    const migration_result result = migrate_site(to_server ? migration::to_server : migration::to_files);

    json doc = json::object()
                   .set("from", result.source)
                   .set("to", result.target)
                   .set("already_there", result.already_there);
    // Set when no site files are left here, the folder of moved files exists and the server lists
    // the group table. No tables were copied in this run, so there are none to list.
    if (result.already_there) {
        s.emit(doc.set("moved_to", result.moved_to),
               "the site is on " + result.target + " already; its files were moved to " + result.moved_to +
                   " before: nothing to do\n");
        return EXIT_OK;
    }
    std::string text = "moved the site from " + result.source + " to " + result.target +
                       ", every table checked on both sides (its records counted, and a checksum of them all):\n";
    json tables = json::array();
    size_t width = 0;
    // The longest name sets the column width, so the subtraction in the padding below cannot go
    // under zero: beside a 20-character month name, the 12 characters of KV2Group.DBF get 8
    // spaces.
    for (const migrated_table &table : result.tables) width = std::max(width, table.name.size());
    for (const migrated_table &table : result.tables) {
        tables.push(json::object()
                        .set("name", table.name)
                        .set("records", table.records)
                        .set("added", table.added)
                        .set("present", table.present)
                        .set("checksum", checksum_text(table.checksum)));
        text += "  " + table.name + std::string(width - table.name.size(), ' ') + "  " +
                std::to_string(table.records) + (table.records == 1 ? " record: " : " records: ") +
                std::to_string(table.added) + " added, " + std::to_string(table.present) + " already present" +
                (table.checksum ? ", checksum " + checksum_text(table.checksum) : "") + "\n";
    }
    doc.set("tables", tables);
    // moved and moved_to are filled only on the way to the server. Names come in the order moved,
    // latest month first and the group table last; journals moved along with a table are not
    // named.
    if (to_server) {
        json moved = json::array();
        std::string names;
        for (const std::string &name : result.moved) {
            moved.push(name);
            names += (names.empty() ? "" : ", ") + name;
        }
        doc.set("moved_to", result.moved_to).set("moved", moved);
        text += "the local files were moved out of the way, into " + result.moved_to + " (" + names +
                "): nothing reads them now; this workstation works on the server, with OSTRIN_SERVER set\n";
    } else {
        text += "the server's tables are left as they were. Unset OSTRIN_SERVER on this workstation to work with "
                "the files of " + data_directory_shown() + "\n";
    }
    s.emit(doc, text);
    return EXIT_OK;
}

} // namespace

// The site family: dispatches to its subcommands.
int run_site(session &s, const arguments &args) {
    arguments rest;
    const std::string sub = take_subcommand(args, {"show", "set", "migrate"}, "site", rest);
    // A migration reads and writes both sides, whatever the data directory
    // holds now.
    if (sub == "migrate") return site_migrate(s, rest);
    // Both remaining subcommands need the site entered first. A migration must not come this way:
    // enter_site refuses files that a server would hide, which is how a site stands before it
    // moves to the server.
    require_data_directory();
    enter_site(s, site_entry::settings);
    if (sub == "show") return site_show(s, rest);
    return site_set(s, rest);
}

} // namespace kestrava_cli
