// kestrava import groups|items FILE: a site's groups and tasks from a
// sheet, in the columns that `group list` and `item list` write as CSV.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "imports/group_import.h"
#include "imports/item_import.h"
#include "views/record_rows.h"

namespace kestrava_cli {

namespace {

// The separator given with --separator, or 0 to recognise it.
char separator_of(const command_arguments &args) {
    const std::string &given = args.text("--separator");
    return given.empty() ? 0 : given == "tab" ? '\t' : given[0];
}

int import_groups(session &s, const command_arguments &args) {
    return run_import(s, args.text("FILE"), *make_group_importer(args.has("--update")), separator_of(args));
}

int import_items(session &s, const command_arguments &args) {
    return run_import(s, args.text("FILE"), *make_item_importer(args.has("--update")), separator_of(args));
}

std::string names_of(const std::vector<column> &columns) {
    std::string names;
    for (const std::string &name : sheet_names(columns)) names += (names.empty() ? "" : ",") + name;
    return names;
}

} // namespace

const command_spec &import_command() {
    const positional_spec file{"FILE", path_value("FILE", "the sheet")};
    const std::vector<option_spec> update = {
        {"--update", flag_value(), "change the rows that are there already, in the columns the sheet has"},
        {"--separator", choice_value("SEP", "the separator", {",", ";", "tab"}),
         "what parts the fields: a comma, a semicolon or a tab (default: the one the header shows)"}};
    static const command_spec command{
        "import",
        "add groups or items from a CSV sheet",
        {{"groups", "add groups", {file}, update, {}, {}, false, import_groups},
         {"items", "add items to their groups", {file}, update, {}, {}, false, import_items}},
        {"Reads a CSV sheet (RFC 4180; a header row of column names is required) in the columns that `group list "
         "--format csv` and `item list --format csv` write, the names in any case and with spaces around them: " +
             names_of(group_columns()) + " for groups; " + names_of(item_columns(true)) +
             " for items. code, or group and id, are required; the other columns may stand in any order or be left "
             "out. An empty field is an empty description or an unset time (times as `kestrava help times` shows, "
             "ISO 8601 with an offset as the sheets have them). Fields parted by semicolons (as a French "
             "spreadsheet saves CSV) or tabs are recognised by the header, or named with --separator; a text "
             "behind an apostrophe, as sheets hold one that would start a formula, is taken without it. XLSX "
             "files are not read: save the sheet as CSV.",
         "Every row is checked first: if any is bad, each bad row is listed with its line and why, nothing is "
         "written, and the exit status is 2. A row whose group code, or group and item id, is there already is "
         "refused unless --update is given; so importing a sheet twice never duplicates anything. Otherwise every "
         "row is written, and the command says how many were added and updated. Items name their group by code: "
         "import the groups first."},
        {{"--data ./site init", "a new data directory for the sheets of `group list` and `item list --all`"},
         {"--data ./site import groups groups.csv", ""},
         {"--data ./site import items items.csv", ""},
         {"import items items.csv --update", "back into the first, changing what the sheet has"}},
    };
    return command;
}

} // namespace kestrava_cli
