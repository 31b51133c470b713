// kestrava init: makes a data directory without loading the library, since
// the library opens its tables as it loads.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "host/session.h"
#include "kestrava_tables.h"
#include "values/errors.h"

namespace kestrava_cli {

namespace {

// Makes the data directory with its three empty tables and the Kestrava
// folder.
int run_init(session &s, const command_arguments &) {
    const std::string directory = s.options().data_directory.empty() ? "." : s.options().data_directory;
    std::string message;
    if (!kestrava_tables::init_data_directory(directory, message)) throw command_failure(message);
    s.emit(json::object().set("created", directory), message + "\n");
    return EXIT_OK;
}

} // namespace

const command_spec &init_command() {
    static const command_spec command{
        "init",
        "create a data directory with its three empty tables",
        {{"", "", {}, {}, {}, {}, false, run_init}},
        {"Creates DIR (--data, with its parents) holding the empty group table KV2Group.DBF, the item table "
         "KV2Item.DBF, the log template KV2Log.DBF and the folder Kestrava/ for the monthly log tables. Refuses, "
         "changing nothing, when any of the three table files exists.",
         "With OSTRIN_SERVER set (tables on a PostgreSQL server, shared by the workstations of a site), DIR gets the "
         "template and Kestrava/, and the group and item tables are created on the server, or joined when the server "
         "has them already (another workstation's init made them). A table there that is not Kestrava's is refused, "
         "changing nothing."},
        {{"--data ./plant init", ""}},
        command_needs::nothing,
    };
    return command;
}

} // namespace kestrava_cli
