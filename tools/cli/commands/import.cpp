// kestrava import groups|items|log FILE: a site's groups, tasks and history
// from a sheet, in the columns that `group list`, `item list` and `log
// list` write as CSV.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "imports/group_import.h"
#include "imports/item_import.h"
#include "imports/log_import.h"
#include "views/record_rows.h"

namespace kestrava_cli {

namespace {

// The separator given with --separator, or 0 to recognise it.
char separator_of(const command_arguments &args) {
    // An option that was not given reads as an empty string here, which becomes 0.
    const std::string &given = args.text("--separator");
    // "tab" has to be tested before the first character is taken, or it would give the letter t.
    // The other declared choices are one character long, so given[0] is the whole value: ";" gives
    // ';'.
    return given.empty() ? 0 : given == "tab" ? '\t' : given[0];
}

// The importer is a temporary that lasts until the end of the full expression, so it outlives the
// run_import call that uses it. What run_import returns becomes the exit status. The --update flag
// goes to the importer, not to run_import, so the handling of rows already stored is settled by
// the importer.
int import_groups(session &s, const command_arguments &args) {
    return run_import(s, args.text("FILE"), *make_group_importer(args.has("--update")), separator_of(args));
}

// Works as import_groups does, with the item importer. The groups have to be stored before this
// runs, because items name their group by code.
int import_items(session &s, const command_arguments &args) {
    return run_import(s, args.text("FILE"), *make_item_importer(args.has("--update")), separator_of(args));
}

// Takes no update flag, in line with the declaration, which offers only --separator for the log:
// an entry stored with other values is refused, never changed by an import.
int import_log(session &s, const command_arguments &args) {
    return run_import(s, args.text("FILE"), *make_log_importer(), separator_of(args));
}

// Joins the sheet names of the columns with commas for the help text. The comma goes before each
// name except the first, so names a, b and c give "a,b,c" and an empty list gives "".
std::string names_of(const std::vector<column> &columns) {
    std::string names;
    for (const std::string &name : sheet_names(columns)) names += (names.empty() ? "" : ",") + name;
    return names;
}

} // namespace

const command_spec &import_command() {
    // These three locals are built on every call, but only those of the first call go into the
    // static command below. They exist so that the subcommands share one wording for the file and
    // the options.
    const positional_spec file{"FILE", path_value("FILE", "the sheet")};
    // separator_of relies on this list: a new choice longer than one character needs its own
    // branch there, as "tab" has, or only its first character would be used.
    const option_spec separator{"--separator", choice_value("SEP", "the separator", {",", ";", "tab"}),
                                "what parts the fields: a comma, a semicolon or a tab (default: the one the header "
                                "shows)"};
    // Holds --separator as well as --update, so groups and items accept both, while the log is
    // given the separator alone.
    const std::vector<option_spec> update = {
        {"--update", flag_value(), "change the rows that are there already, in the columns the sheet has"}, separator};
    // The column lists in the help text are computed by names_of from the same column functions
    // that describe the sheets, so a column added there shows up in the help without an edit here.
    // The sentence on which columns are required is plain text and has to be kept in step by hand.
    // All of it is put together once, on the first call.
    static const command_spec command{
        "import",
        "add groups, items or log entries from a CSV sheet",
        {{"groups", "add groups", {file}, update, {}, {}, false, import_groups},
         {"items", "add items to their groups", {file}, update, {}, {}, false, import_items},
         {"log", "add maintenance entries: history from a sheet", {file}, {separator}, {}, {}, false, import_log}},
        {"Reads a CSV sheet (RFC 4180; a header row of column names is required) in the columns that `group list "
         "--format csv`, `item list --format csv` and `log list --format csv` write, the names in any case and with "
         "spaces around them: " +
             names_of(group_columns()) + " for groups; " + names_of(item_columns(true)) + " for items; " +
             names_of(entry_columns(true)) +
             " for log entries. code, or group and id, or time, group and item, are required; the other columns may "
             "stand in any order or be left out (a log sheet's description is its item's, and is not read). An "
             "empty field is an empty description or an unset time (times as `kestrava help times` shows, ISO 8601 "
             "with an offset as the sheets have them). Fields parted by semicolons (as a French spreadsheet saves "
             "CSV) or tabs are recognised by the header, or named with --separator; a text behind an apostrophe, as "
             "sheets hold one that would start a formula, is taken without it. XLSX files are not read: save the "
             "sheet as CSV.",
         "Every row is checked first: if any is bad, each bad row is listed with its line and why, nothing is "
         "written, and the exit status is 2. A row that is stored already as the sheet has it is counted as "
         "already present and not written again, so an import can be run again: one that was interrupted "
         "finishes the job. A row whose group code, or group and item id, is stored with other values is a "
         "conflict, listed with both, and refused unless --update is given, which changes the columns the sheet "
         "has. A log entry of the same group, time and item stored with another comment or technician is always "
         "refused: the log keeps its entries (`kestrava log amend` corrects one). An entry's time may not lie more "
         "than a day after now; history may be of any age. Items name their group by code, entries their group "
         "and item: import the groups first, then the items, then the log. The command says how many rows were "
         "added, already present and updated.",
         "The rows of an import are written in one commit (the engine's write batch, in files and on a server "
         "alike): Ctrl-C or SIGTERM stops it between two rows (exit status 130 or 143), and a row the library "
         "refuses, a full disk or a connection to the server that breaks stops it too, and then none of its rows "
         "is written, which the command says; the same command run again writes them. An import of the log whose "
         "entries go into several months commits the months one after the other: should a month's commit fail "
         "after an earlier month's (a flush that fails, a disk that fills with the last few pages), the command "
         "says which months hold their entries and which do not, and the same command run again finds the "
         "entries written present and writes the rest."},
        {{"--data ./site init", "a new data directory for the sheets of `group list` and `item list --all`"},
         {"--data ./site import groups groups.csv", ""},
         {"--data ./site import items items.csv", ""},
         {"import items items.csv --update", "back into the first, changing what the sheet has"},
         {"--data ./site import log entries.csv", "the history of `log list --all-groups --format csv`"}},
    };
    return command;
}

} // namespace kestrava_cli
