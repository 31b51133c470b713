// kestrava demo: a short scripted story through the library on a fresh
// data directory. Each step is a kestrava command, shown as a user would
// type it and run by the same code as the command itself, so the story
// doubles as a tour of the commands.
#include "command_line/arguments.h"
#include "command_line/parser.h"
#include "commands/command_table.h"
#include "formats/formats.h"
#include "host/data_directory.h"
#include "host/reports.h"
#include "host/session.h"
#include "kestrava_tables.h"
#include "ostrin.h"
#include "site/site_context.h"
#include "site/site_zone.h"
#include "system/os.h"
#include "text/visible.h"
#include "values/errors.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace kestrava_cli {

namespace {

namespace fs = std::filesystem;

// An argument as a shell would need it typed: in double quotes where the
// Windows command prompt needs them (it takes backslashes as they are).
std::string shell_quoted(const std::string &argument) {
#if defined(_WIN32)
    if (!argument.empty() && argument.find_first_of(" \t\"&|<>^()%") == std::string::npos) return argument;
    return "\"" + argument + "\"";
#else
    if (!argument.empty() && argument.find_first_of(" \t\"'$`\\*?;&|<>()#") == std::string::npos) return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
#endif
}

// Prints a section title and the lines that explain it.
void heading(const char *title, const char *explanation) {
    std::printf("\n== %s ==\n%s", title, explanation);
}

// Shows one command line and runs it through the command's own parser and
// handler, in the format it names. A failure ends the demo unless the step
// expects it, in which case its message is shown as the user would see it.
void step(session &s, const command_arguments &demo, const std::vector<std::string> &words,
          bool expect_failure = false) {
    std::string shown = "$ kestrava";
    for (const std::string &word : words) shown += " " + shell_quoted(word);
    std::printf("\n%s\n", shown.c_str());
    std::fflush(stdout);
    command_line line = parse_command_line(demo.commands(), words);
    if (!line.sub) throw command_failure("the demo's step " + shown + " names no command");
    check_values(line);
    const size_t reports_before = s.echo().reports().size();
    s.set_format(line.globals.format);
    prepare_output(takes_text_line_ends(line.globals.format));
    try {
        line.sub->run(s, line.arguments);
        std::fflush(stdout);
        s.set_format(output_format::text);
        prepare_output(true);
        if (expect_failure) throw command_failure("the demo's deliberate failure did not fail");
    } catch (const command_failure &failure) {
        std::fflush(stdout);
        s.set_format(output_format::text);
        prepare_output(true);
        if (!expect_failure) throw;
        for (size_t i = reports_before; i < s.echo().reports().size(); ++i)
            std::printf("kestrava: report posted: %s\n", visible_text(format_report(s.echo().reports()[i])).c_str());
        std::printf("kestrava: %s\n(exit status 1)\n", visible_lines(failure.what()).c_str());
    }
    std::fflush(stdout);
}

// The file by which a demo's data directory is known: only the demo writes
// it, so --force replaces only what an earlier demo made.
constexpr const char *DEMO_MARKER_FILE = ".kestrava-demo";
// The sheet the demo imports, in its directory, and the report it writes,
// in a folder of its own there: a file the command writes never lies beside
// the tables.
constexpr const char *DEMO_SHEET_FILE = "fans.csv";
constexpr const char *DEMO_PAGES_FOLDER = "pages";
constexpr const char *DEMO_REPORT_FILE = "report.html";
constexpr const char *DEMO_WORKLIST_FILE = "worklist.html";

// The files the engine may keep beside a table: its journal, or its
// write-ahead log and that log's index.
bool is_engine_file_of(const std::string &name, const std::string &table) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        if (name == table + suffix) return true;
    return false;
}

// True when name is what a demo's data directory holds at its top level:
// the marker, the three tables, the site settings, the message log, the
// sheet and the report, or a file the engine keeps beside a table.
bool is_demo_top_file(const std::string &name) {
    for (const char *table : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE,
                              kestrava_tables::LOG_TEMPLATE_FILE})
        if (is_engine_file_of(name, table)) return true;
    return name == DEMO_MARKER_FILE || name == OSTRIN_MESSAGE_LOG_NAME || name == DEMO_SHEET_FILE ||
           name == DEMO_REPORT_FILE || name == SITE_SETTINGS_FILE;
}

// True when name is a month's table "YYYY-MM.DBF" or a file the engine
// keeps beside it.
bool is_month_file(std::string name) {
    for (const std::string suffix : {"-journal", "-wal", "-shm"})
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.erase(name.size() - suffix.size());
            break;
        }
    if (name.size() != 11 || name.compare(7, 4, ".DBF") != 0 || name[4] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6})
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The first entry of dir that an earlier demo did not make (a file of
// another name or kind, a link, a folder), or "" when it holds only what a
// demo makes.
std::string stranger_in_demo_directory(const fs::path &dir) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const fs::file_type type = it->symlink_status(error).type();
        if (type == fs::file_type::regular && is_demo_top_file(name)) continue;
        if (type == fs::file_type::directory && name == DEMO_PAGES_FOLDER) {
            for (fs::directory_iterator page(it->path(), error); !error && page != end; page.increment(error))
                if (page->symlink_status(error).type() != fs::file_type::regular ||
                    (page->path().filename() != DEMO_REPORT_FILE && page->path().filename() != DEMO_WORKLIST_FILE))
                    return (fs::path(name) / page->path().filename()).string();
            if (error) return name + " (" + error.message() + ")";
            continue;
        }
        if (type == fs::file_type::directory && name == kestrava_tables::LOG_DIRECTORY) {
            for (fs::directory_iterator month(it->path(), error); !error && month != end; month.increment(error)) {
                const std::string month_name = month->path().filename().string();
                if (month->symlink_status(error).type() != fs::file_type::regular || !is_month_file(month_name))
                    return (fs::path(name) / month_name).string();
            }
            if (error) return name + " (" + error.message() + ")";
            continue;
        }
        return name;
    }
    return error ? "(" + error.message() + ")" : "";
}

// Makes dir ready for a fresh data directory: absent, empty, or, with
// --force, a directory that an earlier demo made and that holds nothing
// else, which is then removed. Anything else is refused as a usage error
// and left as it is: --force never removes a file that the demo did not
// make.
void clear_directory(const fs::path &dir, bool force) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(dir, error);
    if (status.type() == fs::file_type::not_found) return;
    if (status.type() != fs::file_type::directory)
        throw usage_error(dir.string() + " exists and is not a directory; it was left alone");
    if (!force) throw usage_error(dir.string() + " exists; give --force to replace an earlier demo's directory");
    if (fs::is_empty(dir, error) && !error) return;
    if (fs::symlink_status(dir / DEMO_MARKER_FILE, error).type() != fs::file_type::regular)
        throw usage_error(dir.string() + " was not made by the demo (it has no " + DEMO_MARKER_FILE +
                          "); it was left alone: name another DIR");
    const std::string stranger = stranger_in_demo_directory(dir);
    if (!stranger.empty())
        throw usage_error(dir.string() + " holds " + stranger + ", which the demo did not make; it was left alone: " +
                          "move that away or name another DIR");
    fs::remove_all(dir, error);
    if (error) throw command_failure("cannot remove " + dir.string() + ": " + error.message());
}

// Makes dir, with its parents, and marks it as made by the demo before
// anything else goes into it.
void make_demo_directory(const fs::path &dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) throw command_failure("cannot create directory " + dir.string() + ": " + error.message());
    std::ofstream marker(dir / DEMO_MARKER_FILE, std::ios::binary);
    marker << "Made by `kestrava demo`: `kestrava demo --force` may replace this directory.\n";
    if (!marker) throw command_failure("cannot write " + (dir / DEMO_MARKER_FILE).string());
}

int run_demo(session &s, const command_arguments &args) {
    if (s.options().format != output_format::text)
        throw usage_error("demo tells its story as text; it has no other format");
    const std::string dir = args.text("DIR", "kestrava-demo");
    check_data_directory_length(dir);
    // --data would be passed over without a word: say where the directory goes.
    if (!s.options().data_directory.empty())
        throw usage_error("demo makes its own data directory: name it as `kestrava demo DIR`, not with --data");

    clear_directory(dir, args.has("--force"));
    make_demo_directory(dir);
    // The story shows the reports where they happen, on standard output.
    s.echo().set_printing(false);
    // The platform reads its settings as the library loads and at each
    // report: point it at the demo's own directory, whose message log is the
    // one in it. Its tables are files there, never a site's server.
    const char *server = std::getenv("OSTRIN_SERVER");
    if (server && *server)
        std::fprintf(stderr, "kestrava: the demo keeps its tables in files in %s; OSTRIN_SERVER is passed over\n",
                     dir.c_str());
    if (!set_environment("OSTRIN_DATA_DIR", dir) || !unset_environment("OSTRIN_MESSAGE_LOG") ||
        !unset_environment("OSTRIN_SERVER"))
        throw command_failure("cannot set the platform's settings");

    std::printf("Kestrava demo: a maintenance log kept by the library in %s.\n"
                "Every command below runs as `kestrava --data %s ...` would.\n",
                dir.c_str(), shell_quoted(dir).c_str());

    heading("A fresh data directory",
            "The library opens its group and item tables as it loads, so they must exist first.\n");
    std::printf("\n$ kestrava init\n");
    std::string message;
    if (!kestrava_tables::init_data_directory(dir, message)) throw command_failure(message);
    // The site's zone, as init keeps it: the workstation's, else UTC.
    std::string zone_detail, zone = workstation_zone(zone_detail);
    if (zone.empty()) zone = "UTC";
    settings_file_store()->save(ZONE_SETTING, zone);
    enter_site(s, site_entry::working);
    std::printf("%s; the site's time zone is %s, kept in %s\n", message.c_str(), zone.c_str(),
                (fs::path(dir) / SITE_SETTINGS_FILE).string().c_str());

    heading("Groups", "Groups are listed in the order of their descriptions.\n");
    step(s, args, {"group", "add", "PUMPS", "Pumps and circulation"});
    step(s, args, {"group", "add", "BOILER", "Boiler house"});
    step(s, args, {"group", "add", "FANS", "Air handling and fans"});
    step(s, args, {"group", "list"});
    step(s, args, {"group", "set", "FANS", "--desc", "Ventilation fans"});
    step(s, args, {"group", "list"});

    heading("Items and their schedules",
            "Each kind of schedule: type 3 takes one 16-bit value, 4 and 5 one 32-bit value,\n"
            "6 (the counted schedule) three 32-bit values whose second is the count, any\n"
            "other type none. The library stores them; the command, as the host, gives each\n"
            "type a rule (`kestrava help rules`): 3 every N days after done, 4 every N hours\n"
            "after done, 5 every N months from the previous due, 6 the counter.\n");
    step(s, args, {"item", "add", "PUMPS", "1", "--order", "20", "--desc", "Inspect shaft seals", "--schedule", "3", "30",
             "--due", "2026-01-15"});
    step(s, args, {"item", "add", "PUMPS", "2", "--order", "40", "--desc", "Lubricate bearings", "--schedule", "4", "720"});
    step(s, args, {"item", "add", "PUMPS", "3", "--order", "10", "--desc", "Overhaul impeller", "--schedule", "6", "500", "0",
             "500"});
    step(s, args, {"item", "add", "PUMPS", "4", "--order", "30", "--desc", "Old strainer check", "--schedule", "0",
             "--disabled"});
    step(s, args, {"item", "add", "BOILER", "1", "--desc", "Burner service", "--schedule", "5", "12", "--time",
             "2025-06-01", "--due", "2026-06-01"});
    std::printf("\nItems come back in their order, not their id; a disabled item only with --all:\n");
    step(s, args, {"item", "list", "PUMPS"});
    step(s, args, {"item", "list", "PUMPS", "--all"});

    heading("Maintenance done",
            "Entries go into one table per month, Kestrava/YYYY-MM.DBF, each made from the\n"
            "template on its month's first entry. These span November 2025 to March 2026,\n"
            "over the year's end; February 2026 gets no entry and so no table. Each entry\n"
            "moves its item on by its rule: its time to the entry's, its due to the next.\n");
    step(s, args, {"log", "add", "PUMPS", "1", "--at", "2025-11-20 09:15", "--backdate", "--comment", "Seals dry, no leak",
             "--tech", "JM"});
    step(s, args, {"log", "add", "PUMPS", "2", "--at", "2025-12-15 14:00", "--backdate", "--comment", "Bearings greased",
             "--tech", "AK"});
    step(s, args, {"log", "add", "PUMPS", "1", "--at", "2025-12-31 23:30", "--backdate", "--comment",
             "Night round before the new year", "--tech", "JM"});
    step(s, args, {"log", "add", "PUMPS", "3", "--at", "2026-01-02 07:45", "--backdate", "--comment",
             "Impeller worn, spare ordered", "--tech", "AK", "--reading", "20"});
    step(s, args, {"log", "add", "BOILER", "1", "--at", "2026-01-05 10:00", "--backdate", "--comment", "Burner cleaned",
             "--tech", "RS"});
    std::printf("\n--next-due sets the next due time by hand instead of by the rule:\n");
    step(s, args, {"log", "add", "PUMPS", "1", "--at", "2026-03-10 08:30", "--backdate", "--comment", "Seal replaced", "--tech", "JM",
             "--next-due", "2026-04-09"});
    std::printf("\nA range query walks month by month; a month without a table (February) is\n"
                "passed over quietly:\n");
    step(s, args, {"log", "list", "PUMPS", "--from", "2025-12-20", "--to", "2026-03-31"});
    step(s, args, {"log", "show", "PUMPS", "2025-12-31 23:30", "1"});

    heading("A counted schedule",
            "The count is the second value of a type 6 schedule; it is set by group code and id.\n"
            "The counter rule makes the item due once its count reaches the third value.\n");
    step(s, args, {"item", "count", "PUMPS", "3", "120"});
    step(s, args, {"item", "count", "PUMPS", "3", "530"});
    step(s, args, {"log", "add", "PUMPS", "3", "--at", "2026-03-28 11:00", "--backdate", "--comment", "Impeller replaced", "--tech",
             "AK", "--reading", "545"});
    step(s, args, {"item", "show", "PUMPS", "3"});

    heading("The views a maintenance team works from",
            "What is due (as it stood at the end of March), the whole site's log, a range of\n"
            "months at a glance, and sheets out and in.\n");
    step(s, args, {"due", "--at", "2026-03-31", "--within", "30"});
    step(s, args, {"log", "list", "--from", "2025-12-01", "--to", "2026-03-31"});
    step(s, args, {"log", "list", "--grep", "seal", "--last", "2"});
    step(s, args, {"summary", "--from", "2025-11-01", "--to", "2026-03-31"});
    step(s, args, {"item", "list", "--all", "--format", "csv"});
    const fs::path sheet = fs::path(dir) / DEMO_SHEET_FILE;
    {
        std::ofstream csv(sheet, std::ios::binary);
        csv << "group,id,description,schedule_type,value_1,due\r\n"
               "FANS,1,Replace filters,4,2160,2026-03-20T00:00:00+00:00\r\n"
               "FANS,2,Check belt tension,3,30,\r\n";
        if (!csv) throw command_failure("cannot write " + sheet.string());
    }
    std::printf("\nA sheet of the fans' tasks, in the columns that the CSV above has:\n");
    step(s, args, {"import", "items", sheet.string()});
    step(s, args, {"item", "list", "FANS"});

    heading("Planning the work",
            "What is overdue, due today and coming; the forecast of every occurrence of the\n"
            "rules, as a list and as a calendar; compliance; and a work list to print.\n");
    step(s, args, {"due", "--at", "2026-03-31", "--within", "14"});
    step(s, args, {"plan", "--at", "2026-03-31", "--to", "2026-06-30"});
    step(s, args, {"plan", "--at", "2026-03-31", "--by", "week"});
    step(s, args, {"summary", "--from", "2026-01-01", "--to", "2026-03-31", "--at", "2026-03-31"});
    // The pages the demo writes go in a folder of their own, away from the
    // tables.
    std::error_code error;
    const fs::path pages = fs::path(dir) / DEMO_PAGES_FOLDER;
    fs::create_directory(pages, error);
    if (error) throw command_failure("cannot create directory " + pages.string() + ": " + error.message());
    const std::string worklist = (pages / DEMO_WORKLIST_FILE).string();
    step(s, args, {"worklist", "--at", "2026-03-31", "--within", "14", "--tech", "JM", "-o", worklist});

    heading("A deliberate failure",
            "Someone has left a file that is no table where April 2026's table belongs. The\n"
            "write fails with RESULT_FAILED, and the library posts a report to the platform's\n"
            "message log for the operator; the command echoes it on standard error.\n");
    const fs::path stray = fs::path(dir) / kestrava_tables::LOG_DIRECTORY / "2026-04.DBF";
    {
        std::ofstream junk(stray, std::ios::binary);
        junk << "notes for April, not a table\n";
        if (!junk) throw command_failure("cannot write " + stray.string());
    }
    std::printf("\n$ echo \"notes for April, not a table\" > %s\n", shell_quoted(stray.string()).c_str());
    step(s, args, {"log", "add", "PUMPS", "2", "--at", "2026-04-02 08:00", "--backdate", "--comment", "Bearings greased", "--tech", "AK"},
         true);
    std::printf("\nThe operator moves the stray file away; April's next entry makes its table:\n"
                "\n$ rm %s\n",
                shell_quoted(stray.string()).c_str());
    std::error_code removed;
    if (!fs::remove(stray, removed)) throw command_failure("cannot remove " + stray.string() + ": " + removed.message());

    heading("Inside the table files", "The engine's own view of two of the files, read-only.\n");
    step(s, args, {"table", (fs::path(dir) / kestrava_tables::GROUP_TABLE_FILE).string()});
    step(s, args, {"table", (fs::path(dir) / kestrava_tables::LOG_DIRECTORY / "2025-12.DBF").string()});

    heading("The message log", "What an operator reads afterwards:\n");
    step(s, args, {"messages"});

    heading("The maintenance report",
            "One HTML page to open or print: what is due, a heat map of the entries per group\n"
            "and month, the latest entries and the reports of the message log.\n");
    const std::string report = (pages / DEMO_REPORT_FILE).string();
    step(s, args, {"report", "--from", "2025-11-01", "--to", "2026-03-31", "--at", "2026-03-31", "-o", report});

    const fs::path report_path = fs::absolute(report, error);
    std::printf("\nThe demo is done. Its maintenance report is\n  %s\n"
                "and its data directory %s stays for you to explore, e.g.\n"
                "  kestrava --data %s due --at 2026-03-31\n",
                (error ? fs::path(report) : report_path).string().c_str(), dir.c_str(), shell_quoted(dir).c_str());
    return EXIT_OK;
}

} // namespace

const command_spec &demo_command() {
    static const command_spec command{
        "demo",
        "run the demonstration story on a fresh data directory",
        {{"",
          "",
          {{"DIR", path_value("DIR", "the demo's directory"), true}},
          {{"--force", flag_value(), "replace an earlier demo's directory, or fill an empty one"}},
          {},
          {},
          false,
          run_demo}},
        {"Creates the data directory DIR (default ./kestrava-demo) and runs a short story through the library, "
         "showing each command and what it printed: groups and items with every kind of schedule, maintenance "
         "entries over several months and a year boundary, listings in order, a range query over a month without a "
         "table, a counted schedule's count, the views (what is due, the whole site's log, a summary, a sheet out "
         "and one in), planning (what is due, the forecast as a list and a calendar, compliance, and the work list "
         "DIR/pages/worklist.html), one deliberate failure that posts a report, the table files and the message log, "
         "and ends by writing the maintenance report DIR/pages/report.html and saying where it is. The demo marks DIR "
         "as its own with "
         "a file .kestrava-demo.",
         "A DIR that exists is refused (exit 2) unless --force is given and DIR is empty, or DIR is an earlier "
         "demo's (it holds .kestrava-demo) and holds nothing but what a demo makes; the demo then removes it and "
         "starts again. Any other directory, a data directory of your own included, is left as it is. The demo's "
         "tables are always files in DIR: OSTRIN_SERVER is passed over."},
        {{"demo --force", ""}},
        command_needs::nothing,
        false,
        false,
        true,
    };
    return command;
}

} // namespace kestrava_cli
