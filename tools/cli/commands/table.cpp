// kestrava table FILE: a read-only look into any table file.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "values/errors.h"
#include "views/table_views.h"

namespace kestrava_cli {

namespace {

int run_table(session &s, const command_arguments &args) {
    // The check takes the place of the listing and is not added to it. FILE goes to either view
    // just as typed, without the data directory put before it.
    if (args.has("--check")) check_table_keys(s, args.text("FILE"));
    else show_table(s, args.text("FILE"));
    // Reached when the view returns normally. Neither view hands back a result that is used here,
    // so a record that disagrees with its keys has to fail the command from within
    // check_table_keys.
    return EXIT_OK;
}

} // namespace

// command_needs::nothing goes with a command that works on a path as given: it can be run on a
// single table file where no data directory exists. FILE and --check are found by these names in
// run_table, so they are changed in both places or not at all.
const command_spec &table_command() {
    static const command_spec command{
        "table",
        "look into any table file: definition, keys and records",
        {{"",
          "",
          {{"FILE", path_value("FILE", "the table file")}},
          {{"--check", flag_value(),
            "list instead the records whose stored keys are not the keys their data holds, and fail when there is one"}},
          {},
          {},
          true,
          run_table}},
        {"Opens FILE read-only through the record-file engine and shows its record length, its record count, its "
         "keys and their segments, and its records in the order of key 0: decoded field by field for Kestrava's "
         "group, item and log tables, in hex for any other table. Changes nothing and does not load the library. "
         "FILE is a path as given: it is not looked for in the data directory, and it is the file on this machine also "
         "with OSTRIN_SERVER set (the server's tables are no files).",
         "With --check it reads every record in the order of every key and lists those whose stored value of a key "
         "is not the value their data holds, as a tool other than the engine leaves a record it changed: every read "
         "that meets such a record on that key fails, so listings leave it out. It fails when it finds one."},
        {{"table kestrava-demo/KV2Group.DBF", ""},
         {"table kestrava-demo/Kestrava/2025-12.DBF", ""},
         {"table kestrava-demo/KV2Item.DBF --check", "no record disagrees with its stored keys"}},
        command_needs::nothing,
        false,
    };
    return command;
}

} // namespace kestrava_cli
