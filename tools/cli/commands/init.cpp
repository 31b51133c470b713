// kestrava init [--tz NAME]: makes a data directory without loading the
// library, since the library opens its tables as it loads, and pins the
// site's time zone in its settings.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "host/session.h"
#include "kestrava_tables.h"
#include "ostrin.h"
#include "site/site_settings_store.h"
#include "site/site_zone.h"
#include "values/errors.h"

#include <filesystem>

namespace kestrava_cli {

namespace {

// Makes the data directory with its three empty tables and the Kestrava
// folder, and keeps the site's zone: the one given, else the
// workstation's; a workstation that joins a site on a server takes the
// site's.
int run_init(session &s, const command_arguments &args) {
    // Without --data the current directory is used, and the output then names it as ".".
    const std::string directory = s.options().data_directory.empty() ? "." : s.options().data_directory;
    // The zone is settled before anything is made.
    const bool zone_given = args.has("--tz");
    // Empty when --tz is absent; the branch below then fills it from the workstation, so zone
    // holds a name from there on.
    std::string zone = args.text("--tz");
    if (zone_given) {
        // check_zone_name answers with the text of the problem, and an empty answer means the name
        // can be used.
        const std::string problem = check_zone_name(zone);
        if (!problem.empty()) throw usage_error(problem);
    } else {
        // An empty zone is the sign of failure here, and detail carries the reason into the
        // message.
        std::string detail;
        zone = workstation_zone(detail);
        if (zone.empty())
            throw usage_error("this workstation's time zone has no name that a site can keep (" + detail +
                              "): give it with --tz NAME");
    }
    std::unique_ptr<settings_store> store = chosen_settings_store();
    site_settings kept;
    std::vector<std::string> problems;
    // Decides between two rules: with a table server, settings that exist already mean a site to
    // join; without one, they mean a directory that is taken.
    const bool on_server = ostrin_table_server() != nullptr;
    // Tested before init_data_directory runs, so a refusal leaves the directory as it was.
    if (!on_server && std::filesystem::exists(std::filesystem::path(directory) / SITE_SETTINGS_FILE))
        throw command_failure((std::filesystem::path(directory) / SITE_SETTINGS_FILE).string() +
                              " already exists; nothing was changed");
    // Points into kept, so kept has to stay alive and unchanged while this is used. Null means
    // that no zone is stored yet and this run has to save one.
    const std::string *site_zone = nullptr;
    if (on_server && store->load(kept, problems)) site_zone = kept.find(ZONE_SETTING);
    // Only a zone named with --tz can conflict. If the site keeps Europe/Paris, --tz Asia/Tokyo is
    // refused, while a Tokyo workstation that gives no --tz joins and takes Europe/Paris. This too
    // comes before anything is made.
    if (site_zone && zone_given && !same_zone(*site_zone, zone))
        throw usage_error("the site on this server keeps the zone " + *site_zone + ", not " + zone +
                          ": `kestrava site set zone` changes a site's zone; nothing was changed");
    std::string message;
    // The message is filled in either way: on failure it is the error, on success it is the start
    // of the report that the lines below extend.
    if (!kestrava_tables::init_data_directory(directory, message)) throw command_failure(message);
    if (site_zone) {
        zone = *site_zone;
        message += "; it works in the site's time zone " + zone;
    } else {
        try {
            // Saved last, once the directory exists. A site that was joined skips this, so its
            // stored zone is not written again.
            store->save(ZONE_SETTING, zone);
        } catch (const command_failure &failure) {
            // The directory has been made by now and is not removed, so the error starts with the
            // success message and names the command that completes the missing step.
            throw command_failure(message + ", but its time zone was not kept: " + failure.what() +
                                  " (`kestrava site set zone " + zone + "` keeps it)");
        }
        message += "; the site's time zone is " + zone + ", kept in " + store->where();
    }
    // The zone reported is the one in force, which for a joined site may differ from the
    // workstation's.
    s.emit(json::object().set("created", directory).set("zone", zone).set("settings", store->where()),
           message + "\n");
    return EXIT_OK;
}

} // namespace

const command_spec &init_command() {
    // Declared as needing nothing because the tables do not exist yet when this runs: run_init
    // works through the settings store and init_data_directory and never calls s.api().
    static const command_spec command{
        "init",
        "create a data directory with its three empty tables",
        {{"",
          "",
          {},
          {{"--tz", text_value("NAME", "the time zone"), "the site's time zone, an IANA name such as Europe/Paris "
                                                         "(default: the workstation's: TZ, else the system's zone)"}},
          {},
          {},
          false,
          run_init}},
        {"Creates DIR (--data, with its parents) holding the empty group table KV2Group.DBF, the item table "
         "KV2Item.DBF, the log template KV2Log.DBF, the folder Kestrava/ for the monthly log tables and the site "
         "settings kestrava-site.conf, which keep the site's time zone. Every command then works in that zone (see "
         "`kestrava site --help`). Refuses, changing nothing, when any of those files exists.",
         "With OSTRIN_SERVER set (tables on a PostgreSQL server, shared by the workstations of a site), DIR gets the "
         "template and Kestrava/, and the group and item tables are created on the server, or joined when the server "
         "has them already (another workstation's init made them). A table there that is not Kestrava's is refused, "
         "changing nothing. The site's settings are kept on the server too: a workstation that joins takes the "
         "site's zone (a --tz of another zone is refused)."},
        {{"--data ./plant init", ""}, {"--data ./plant-paris init --tz Europe/Paris", ""}},
        command_needs::nothing,
    };
    return command;
}

} // namespace kestrava_cli
