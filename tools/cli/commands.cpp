// The command table of the kestrava command, its help texts, and the init
// command, which makes a data directory without loading the library.
#include "commands.h"

#include "arguments.h"
#include "data_directory.h"
#include "errors.h"
#include "kestrava_tables.h"
#include "site/site_settings_store.h"
#include "site/site_zone.h"

#include <filesystem>
#include <string>

namespace kestrava_cli {

// kestrava init [--tz NAME]: makes the data directory with its three empty
// tables and the Kestrava folder, and pins the site's time zone in its
// settings. It runs before any library is loaded, since the library opens
// its tables as it loads.
int run_init(session &s, const arguments &args) {
    // --tz is the only option declared here, and it takes one value. The directory is not among
    // the command's own arguments: it comes from the session's options.
    const parsed_arguments parsed = parse_arguments(args, {{"--tz", option_arity::one}});
    expect_positionals(parsed, 0, "no arguments");
    // "." stands in for a directory that was not given, so that the paths built below and the
    // "created" value of the output always have a name to show.
    const std::string directory = s.options().data_directory.empty() ? "." : s.options().data_directory;
    // The length check gets the option as the user gave it, possibly empty, and not the "." put in
    // its place above. It stands before the first step that writes, like the other checks.
    check_data_directory_length(s.options().data_directory);
    // The zone is settled before anything is made.
    std::string zone = parsed.value("--tz");
    // has() is asked, not whether the value is empty: an empty name given with --tz goes to
    // check_zone_name() like any other name, and does not fall back to the workstation's zone
    // without a word.
    if (parsed.has("--tz")) {
        // The answer is a text that says what is wrong with the name; an empty one means that the
        // name can be used.
        const std::string problem = check_zone_name(zone);
        if (!problem.empty()) throw usage_error(problem);
    } else {
        std::string detail;
        // An empty zone means that the workstation's zone has no usable name, and detail then says
        // why. Guessing one here would fix the wrong months for the site's log, since entries are
        // filed by the month of their time in the zone; so the command stops and asks for --tz.
        zone = workstation_zone(detail);
        if (zone.empty())
            throw usage_error("this workstation's time zone has no name that a site can keep (" + detail +
                              "): give it with --tz NAME");
    }
    // The store is where the zone is kept in the end. It is opened this early because the site's
    // present settings have to be read before anything is made; the same store is used again below
    // to save the zone and to say where it is kept.
    std::unique_ptr<settings_store> store = chosen_settings_store();
    // site_zone will point into this object, so it has to stay alive and unchanged until the zone
    // has been copied out of it below.
    site_settings kept;
    std::vector<std::string> problems;
    // The two cases differ in what an existing setting means: with files it belongs to a site that
    // is already there and must not be overwritten, while on a server it may come from another
    // workstation's init, and this one joins.
    const bool on_server = ostrin_table_server() != nullptr;
    // This test stands before init_data_directory(), so the promise that nothing was changed
    // holds. It is a command_failure and not a usage_error: the command line itself is in order,
    // and the state of the directory is what stands in the way.
    if (!on_server && std::filesystem::exists(std::filesystem::path(directory) / SITE_SETTINGS_FILE))
        throw command_failure((std::filesystem::path(directory) / SITE_SETTINGS_FILE).string() +
                              " already exists; nothing was changed");
    // A workstation that joins a site on a server takes the site's zone.
    const std::string *site_zone = nullptr;
    // load() is called only for a server. When it fails, or when the settings have no zone,
    // site_zone stays null and this workstation goes on like the first of the site: it saves its
    // own zone below.
    if (on_server && store->load(kept, problems)) site_zone = kept.find(ZONE_SETTING);
    // Only a zone the user asked for can clash. With the site in Europe/Paris, `--tz UTC` is
    // refused, but a workstation that merely runs in UTC joins without an error and takes
    // Europe/Paris. same_zone() does the comparing, so the decision on which names match is made
    // there and not by a plain comparison of texts here.
    if (site_zone && parsed.has("--tz") && !same_zone(*site_zone, zone))
        throw usage_error("the site on this server keeps the zone " + *site_zone + ", not " + zone +
                          ": `kestrava site set zone` changes a site's zone; nothing was changed");
    // One text serves both outcomes: init_data_directory() puts the reason for a failure or the
    // account of what it made into it, and the steps below add the zone to the latter.
    std::string message;
    // This is the first step that changes anything. Checks that refuse the command belong above
    // it, since their messages say, or let the user assume, that nothing was made.
    if (!kestrava_tables::init_data_directory(directory, message)) throw command_failure(message);
    // A workstation that joins saves nothing: the zone is in the server's settings already, and
    // writing it again could only disturb what the other workstations share.
    if (site_zone) {
        // zone still holds the workstation's own zone or the one from --tz. It is replaced by the
        // site's, so that the message and the JSON output name the zone that really applies.
        zone = *site_zone;
        message += "; it works in the site's time zone " + zone;
    } else {
        // From here on the directory exists, so a failure can no longer say that nothing was
        // changed. The store's error is caught and thrown again with an account of both halves.
        try {
            store->save(ZONE_SETTING, zone);
        } catch (const command_failure &failure) {
            // The text starts with what was made, then gives the store's reason, then the command
            // that finishes the work. Without that hint the user might run init again, which
            // refuses a directory that has its files already. Only command_failure is caught;
            // other exceptions pass through as they are.
            throw command_failure(message + ", but its time zone was not kept: " + failure.what() +
                                  " (`kestrava site set zone " + zone + "` keeps it)");
        }
        // where() names the place in the store's own words, so the same line serves a settings
        // file and a server.
        message += "; the site's time zone is " + zone + ", kept in " + store->where();
    }
    // Both forms are handed over together, the JSON object and the text line. zone is the settled
    // one in either branch, and "created" is the directory as given, or ".", not an absolute path.
    s.emit(json::object().set("created", directory).set("zone", zone).set("settings", store->where()),
           message + "\n");
    return EXIT_OK;
}

// Splits a family's arguments into the subcommand and what follows it: {"list", "PUMPS"} returns
// "list" and leaves {"PUMPS"} in rest. rest is written only on a match, so it keeps its old
// content when this throws. It must not be the same object as args, because assign() may not read
// from the container that it is overwriting.
std::string take_subcommand(const arguments &args, const std::vector<std::string> &known, const char *family,
                            arguments &rest) {
    // The list of names is made before the checks because both messages below show it. An empty
    // text marks the first name, which gets no comma before it.
    std::string names;
    for (const std::string &name : known) names += (names.empty() ? "" : ", ") + name;
    // This has to come before the loop, which reads args[0] without asking whether there is one.
    if (args.empty()) throw usage_error(std::string(family) + " needs a subcommand: " + names);
    // The names are compared whole and with their case: neither a shortened name nor "List" for
    // "list" is accepted.
    for (const std::string &name : known)
        if (args[0] == name) {
            // Everything after the first word is passed on unread, options included; checking it
            // is left to the subcommand.
            rest.assign(args.begin() + 1, args.end());
            return name;
        }
    // Reached only when no name matched. The word is shown as typed, with the known names in the
    // order in which the caller listed them.
    throw usage_error("unknown subcommand " + std::string(family) + " " + args[0] + " (known: " + names + ")");
}

// The table is a local static: it is built at the first call, and each later call returns the same
// objects, so references and pointers to its rows stay good until the program ends. The rows are
// const, so a caller cannot change a help text or a handler for the others.
const std::vector<command_spec> &all_commands() {
    // A row gives the name, a one-line summary, the whole help text and the function that runs the
    // command, followed by two more values. The help texts are adjacent literals joined into one
    // string: a line without its "\n" runs into the next. They are plain prose, so limits such as
    // 8 bytes for a code or 80 for a description have to be changed here by hand when the checks
    // change, and the sheet columns named under group and item have to agree with those under
    // import.
    static const std::vector<command_spec> commands = {
        {"init", "create a data directory with its three empty tables",
         "usage: kestrava [--data DIR] init [--tz NAME]\n"
         "\n"
         "Creates DIR (with its parents) holding the empty group table KV2Group.DBF,\n"
         "the item table KV2Item.DBF, the log template KV2Log.DBF, the folder\n"
         "Kestrava/ for the monthly log tables and the site settings\n"
         "kestrava-site.conf, which keep the site's time zone: the workstation's\n"
         "(TZ, else the system's zone), or NAME, an IANA name such as Europe/Paris.\n"
         "Every command then works in that zone (see `kestrava site --help`).\n"
         "Refuses, changing nothing, when any of those files exists.\n"
         "\n"
         "With OSTRIN_SERVER set (tables on a PostgreSQL server, shared by the\n"
         "workstations of a site), DIR gets the template and Kestrava/, and the\n"
         "group and item tables are created on the server, or joined when the\n"
         "server has them already (another workstation's init made them). A table\n"
         "there that is not Kestrava's is refused, changing nothing. The site's\n"
         "settings are kept on the server too: a workstation that joins takes the\n"
         "site's zone (a --tz of another zone is refused).\n"
         "\n"
         "examples:\n"
         "  kestrava --data ./plant init\n"
         "  kestrava --data ./plant-paris init --tz Europe/Paris\n",
         run_init, false, nullptr},
        {"group", "add, list, show and change groups",
         "usage:\n"
         "  kestrava group add CODE DESCRIPTION    add a group\n"
         "  kestrava group list                    every group, in description order\n"
         "  kestrava group show CODE               one group\n"
         "  kestrava group show --desc TEXT        the first group, in description order,\n"
         "                                         with this description\n"
         "  kestrava group set CODE [--code NEW] [--desc TEXT]\n"
         "                                         change a group's code or description\n"
         "\n"
         "CODE holds at most 8 bytes and DESCRIPTION at most 80; they are stored\n"
         "padded with spaces. A code already taken by another group is refused.\n"
         "group list --format csv writes the sheet that `kestrava import groups`\n"
         "reads: code,description.\n"
         "\n"
         "examples:\n"
         "  kestrava group add PUMPS \"Pumps and circulation\"\n"
         "  kestrava group set PUMPS --desc \"Pumps, circulation and valves\"\n"
         "  kestrava group list --format csv > groups.csv\n",
         run_group, true, "list"},
        {"item", "add, list, show and change a group's items; set a counted schedule's count",
         "usage:\n"
         "  kestrava item add GROUP_CODE ID [OPTIONS]    add an item to a group\n"
         "  kestrava item list [GROUP_CODE] [--all]      the group's items in their order, or\n"
         "                                               every group's; --all includes\n"
         "                                               disabled items\n"
         "  kestrava item show GROUP_CODE ID             one item\n"
         "  kestrava item set GROUP_CODE ID [OPTIONS]    change an item\n"
         "  kestrava item count GROUP_CODE ID COUNT      set the count of a counted schedule\n"
         "\n"
         "options of add and set:\n"
         "  --order N                  position among the group's items, 0-65535 (add: the\n"
         "                             id, or 0 for a negative id)\n"
         "  --desc TEXT                description, at most 80 bytes\n"
         "  --disabled, --enabled      take the item out of use, or back into use\n"
         "  --schedule TYPE [VALUE...] the schedule: types 3 (one 16-bit value), 4 and 5\n"
         "                             (one 32-bit value), 6, the counted schedule (three\n"
         "                             32-bit values, the second is the count); other\n"
         "                             types take no value\n"
         "  --time T, --due T          the item's two times (see `kestrava help times`)\n"
         "\n"
         "ID is the item's id within its group, -32768 to 32767.\n"
         "\n"
         "item list --format csv writes the sheet that `kestrava import items` reads:\n"
         "group,id,position,disabled,description,schedule_type,value_1,value_2,value_3,\n"
         "time,due. The library gives back an item's order but not its order value:\n"
         "position is the item's place in its group's order (0 first, disabled items\n"
         "counted).\n"
         "\n"
         "examples:\n"
         "  kestrava item add PUMPS 1 --desc \"Check seals\" --schedule 3 14 --due 2026-01-15\n"
         "  kestrava item add PUMPS 2 --desc \"Replace bearings\" --schedule 6 500 0 500\n"
         "  kestrava item count PUMPS 2 120\n"
         "  kestrava item list --all --format csv > items.csv\n",
         run_item, true, "list"},
        {"log", "add, show and list maintenance entries",
         "usage:\n"
         "  kestrava log add GROUP_CODE ITEM [--at T] [--comment TEXT] [--tech MARK]\n"
         "               [--next-due T]\n"
         "                                   log maintenance done on an item of the group\n"
         "                                   (--at defaults to now; TEXT at most 80 bytes,\n"
         "                                   MARK at most 4); --next-due then sets the\n"
         "                                   item's due time to T and its time to the\n"
         "                                   entry's\n"
         "  kestrava log show GROUP_CODE T ITEM\n"
         "                                   the entry of this group, time and item\n"
         "  kestrava log list [GROUP_CODE | --all-groups] [--from T] [--to T]\n"
         "               [--max N | --last N] [--item ID] [--tech MARK] [--grep TEXT]\n"
         "                                   the entries from..to in time order, of one\n"
         "                                   group or (without one) of every group, across\n"
         "                                   every month of the range; a date without a\n"
         "                                   clock time means the whole day: --from at its\n"
         "                                   first second, --to at its last. --max N gives\n"
         "                                   the oldest N, --last N the latest N; --item,\n"
         "                                   --tech and --grep keep the entries of that\n"
         "                                   item, of that technician, and whose comment\n"
         "                                   holds TEXT (letters A-Z in either case)\n"
         "\n"
         "Every listing shows each entry's item with its description (\"-\" when the\n"
         "group has no such item).\n"
         "\n"
         "Each month's entries live in their own table, Kestrava/YYYY-MM.DBF, made\n"
         "from the template KV2Log.DBF on the month's first entry. An entry is filed\n"
         "under the month of its time in the local time (TZ) of the host that writes\n"
         "it, and read back by its key from the month of the reader's local time: every\n"
         "host of one data directory must use one TZ. A listed entry whose comment and\n"
         "technician cannot be read back is marked, and the listing fails (exit 1).\n"
         "\n"
         "A listing that misses entries, because a month's table is locked by another\n"
         "process or damaged, prints what it could read, names the files it skipped\n"
         "and why, and exits 1; its JSON document says \"complete\": false.\n"
         "\n"
         "If the entry is written but the item's due time cannot be moved, log add\n"
         "says exactly that and exits 1: the entry stays.\n"
         "\n"
         "examples:\n"
         "  kestrava log add PUMPS 1 --at \"2025-12-31 23:30\" --comment \"Seal replaced\" --tech JM\n"
         "  kestrava log add PUMPS 1 --comment \"Seals checked\" --tech JM --next-due 2026-02-15\n"
         "  kestrava log list PUMPS --from 2025-12-01 --to 2026-01-31   # the 31st included\n"
         "  kestrava log list --from 2026-01-01 --grep seal --last 10\n",
         run_log, true, "list"},
        {"due", "what is due or overdue, with the last entry of each item",
         "usage: kestrava due [GROUP_CODE] [--within DAYS] [--at T] [--history MONTHS]\n"
         "\n"
         "Lists the items in use whose due time is set and falls at or before the\n"
         "moment T (default now) plus DAYS (default 0), across every group or in one,\n"
         "by due time: each with its group, id, description, due time, how long it is\n"
         "overdue or until it is due, its schedule (a counted schedule with its three\n"
         "values), and the last entry logged for it in the months searched: the month\n"
         "of T and the MONTHS - 1 before it (default 12; 0 searches none), up to T.\n"
         "Disabled items never appear; an item whose due time is 0 has none.\n"
         "\n"
         "examples:\n"
         "  kestrava due\n"
         "  kestrava due PUMPS --within 14\n"
         "  kestrava due --at 2026-03-31 --history 3 --format csv\n",
         run_due, true, "*"},
        {"summary", "a range of months at a glance: entries per group, month and technician",
         "usage: kestrava summary [--from T] [--to T]\n"
         "\n"
         "Counts the entries of every group in each month of the range, the entries\n"
         "of each technician, and lists the items in use that came due in the range\n"
         "with no entry from their due time to its end (an entry before the due time\n"
         "belongs to the round before). The range is --from to --to, a date meaning\n"
         "the whole day; without --to it ends with the current month (or --from's,\n"
         "when that is later), and without --from it starts with the month in which\n"
         "it ends: by default, the current month. Text or JSON.\n"
         "\n"
         "examples:\n"
         "  kestrava summary\n"
         "  kestrava summary --from 2026-01-01 --to 2026-03-31\n",
         run_summary, true, nullptr},
        {"report", "the maintenance report as one HTML page, to open or print",
         "usage: kestrava report [--from T] [--to T] [--at T] [--within DAYS] [-o FILE]\n"
         "\n"
         "Writes one self-contained HTML page (inline CSS and SVG, no script, nothing\n"
         "fetched, laid out for A4 paper too): the items due and overdue by T (default\n"
         "now) plus DAYS (default 14) with the last entry of each in the range, a heat\n"
         "map of the entries per group and month, the latest 20 entries, and the\n"
         "reports of the message log in the range. The range is --from to --to;\n"
         "without --to it ends with the current month (or --from's, when that is\n"
         "later), and without --from it starts eleven months before the month in\n"
         "which it ends: by default, the last twelve months. Every text is escaped.\n"
         "\n"
         "The page goes to standard output, or with -o FILE (--output FILE) into\n"
         "FILE, which is replaced only when it is a page an earlier report wrote (any\n"
         "other file is refused and left alone). With --json, -o is required and the\n"
         "document names the file. A report that could not read everything (a month\n"
         "locked or damaged) says so at its top, is written all the same, and the\n"
         "command exits 1.\n"
         "\n"
         "examples:\n"
         "  kestrava report -o report.html\n"
         "  kestrava report --from 2026-01-01 --to 2026-03-31 > q1.html\n",
         run_report, true, nullptr},
        {"import", "add groups or items from a CSV sheet",
         "usage:\n"
         "  kestrava import groups FILE [--update]\n"
         "  kestrava import items FILE [--update]\n"
         "\n"
         "Reads a CSV sheet (RFC 4180; a header row of column names is required) in\n"
         "the columns that `group list --format csv` and `item list --format csv`\n"
         "write: code,description for groups; group,id,position,disabled,description,\n"
         "schedule_type,value_1,value_2,value_3,time,due for items. code, or group\n"
         "and id, are required; the other columns may stand in any order or be left\n"
         "out. An empty field is an empty description or an unset time (times as\n"
         "`kestrava help times` shows, ISO 8601 with an offset as the sheets have\n"
         "them). Every row is checked first: if any is\n"
         "bad, each bad row is listed with its line and why, nothing is written, and\n"
         "the exit status is 2. A row whose group code, or group and item id, is\n"
         "there already is refused unless --update is given, which changes the\n"
         "columns the sheet has; so importing a sheet twice never duplicates\n"
         "anything. Otherwise every row is written, and the command says how many\n"
         "were added and updated. Items name their group by code: import the groups\n"
         "first.\n"
         "\n"
         "examples (the sheets of `group list` and `item list --all`, into a new\n"
         "data directory, then back with a change):\n"
         "  kestrava --data ./site init\n"
         "  kestrava --data ./site import groups groups.csv\n"
         "  kestrava --data ./site import items items.csv\n"
         "  kestrava import items items.csv --update\n",
         run_import, true, nullptr},
        {"site", "show and change the site's settings (its time zone first of all)",
         "usage:\n"
         "  kestrava site show                     every setting, with its value\n"
         "  kestrava site set KEY VALUE [--force]  keep VALUE for KEY\n"
         "\n"
         "The site settings belong to the site, not to a workstation: a site whose\n"
         "tables are files keeps them in the data directory's text file\n"
         "kestrava-site.conf (replaced whole at each change, never half-written); a\n"
         "site whose tables are on a server (OSTRIN_SERVER) keeps them in the\n"
         "server's table KV2Site.DBF, so every workstation works by the same ones.\n"
         "\n"
         "settings:\n"
         "  zone  the site's time zone, an IANA name (Europe/Paris, UTC). Every\n"
         "        command reads, shows and files times in it, and runs the library in\n"
         "        it, whatever the workstation's TZ; a workstation whose own zone\n"
         "        differs is told so in one line. init keeps the workstation's zone\n"
         "        (or --tz NAME); a data directory made before sites kept one gets\n"
         "        the zone in use at its first write, with a notice. A site whose log\n"
         "        holds months keeps its zone unless --force is given: entries are\n"
         "        filed by the month of their time in the zone.\n"
         "\n"
         "examples:\n"
         "  kestrava site show\n"
         "  kestrava --json site show\n"
         "  kestrava site set zone UTC\n",
         run_site, true, "show"},
        {"messages", "show the reports in the platform's message log",
         "usage: kestrava messages [--since T] [--here]\n"
         "\n"
         "Shows each report of the message log (OSTRIN_MESSAGE_LOG, else\n"
         "ostrin-messages.jsonl in the data directory), one a line: its local time,\n"
         "the workstation that logged it (OSTRIN_WORKSTATION, else the host's name),\n"
         "the sender program, the source that reported, the code in hex with its\n"
         "meaning (an engine status or a runtime error number) and the text. The\n"
         "same report again within a minute of the first is logged once more, with\n"
         "how many times it came: it is shown as \"(repeated N more times, the last\n"
         "at T)\". With the site's tables on a server (OSTRIN_SERVER), the reports\n"
         "of every workstation of the site are shown, from the server's table of\n"
         "reports, with those of this one that never reached it (a failed\n"
         "connection's); --here shows this workstation's only. A line of the log\n"
         "that is no message, or a table of reports that cannot be read, is named,\n"
         "and the command then exits 1.\n"
         "\n"
         "examples:\n"
         "  kestrava messages --since 2026-01-01\n"
         "  kestrava messages --here\n",
         run_messages, false, "*"},
        {"table", "look into any table file: definition, keys and records",
         "usage: kestrava table FILE\n"
         "\n"
         "Opens FILE read-only through the record-file engine and shows its record\n"
         "length, its keys and their segments, its record count and its records in\n"
         "the order of key 0: decoded field by field for Kestrava's group, item and\n"
         "log tables, in hex for any other table. Changes nothing and does not load\n"
         "the library. FILE is a path as given: it is not looked for in the data\n"
         "directory.\n"
         "\n"
         "examples:\n"
         "  kestrava table plant/KV2Group.DBF\n"
         "  kestrava table plant/Kestrava/2025-12.DBF\n",
         run_table, false, nullptr},
        {"demo", "run the demonstration story on a fresh data directory",
         "usage: kestrava demo [DIR] [--force]\n"
         "\n"
         "Creates the data directory DIR (default ./kestrava-demo) and runs a short\n"
         "story through the library, showing each command and what it printed:\n"
         "groups and items with every kind of schedule, maintenance entries over\n"
         "several months and a year boundary, listings in order, a range query over\n"
         "a month without a table, a counted schedule's count, the views (what is\n"
         "due, the whole site's log, a summary, a sheet out and one in), one\n"
         "deliberate failure that posts a report, the table files and the message\n"
         "log, and ends by writing the maintenance report DIR/report.html and saying\n"
         "where it is. The demo marks DIR as its own with a file .kestrava-demo.\n"
         "\n"
         "A DIR that exists is refused (exit 2) unless --force is given and DIR is\n"
         "empty, or DIR is an earlier demo's (it holds .kestrava-demo) and holds\n"
         "nothing but what a demo makes; the demo then removes it and starts again.\n"
         "Any other directory, a data directory of your own included, is left as it\n"
         "is. The demo's tables are always files in DIR: OSTRIN_SERVER is passed over.\n"
         "\n"
         "example:\n"
         "  kestrava demo --force\n",
         run_demo, false, nullptr},
    };
    // A reference is returned and not a copy, so that pointers to single rows can be kept by the
    // caller.
    return commands;
}

} // namespace kestrava_cli
