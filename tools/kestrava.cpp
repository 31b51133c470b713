// The kestrava command: the command-line host of the Kestrava library.
// It parses its options, points the platform at the data directory, and
// only then loads the library (whose load opens the tables) and runs one
// command. Exit status: 0 done, 1 the library or platform refused or a
// listing is incomplete, 2 a usage error (nothing was changed).
#include "cli/commands.h"
#include "cli/data_directory.h"
#include "cli/errors.h"
#include "cli/session.h"
#include "cli/site/interruption.h"
#include "cli/site/site_context.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace kestrava_cli;

namespace {

const char *const TIMES_HELP =
    "Times are typed and shown in local time (TZ honoured):\n"
    "  YYYY-MM-DD             that day: its first second, or its last as the end of\n"
    "                         a range (--to), so that the whole day is taken in\n"
    "  \"YYYY-MM-DD HH:MM\"     a clock time (a T may stand for the space)\n"
    "  \"YYYY-MM-DD HH:MM:SS\"\n"
    "  ... +02:00             a clock time with its UTC offset (also Z, +0200, +02):\n"
    "                         the moment that ISO 8601 names, in any time zone\n"
    "  @SECONDS               the raw value: seconds since 1970-01-01 00:00:00 UTC\n"
    "  now                    the current time\n"
    "A date or clock time that does not exist (2025-02-30, an hour skipped by a\n"
    "clock change) is refused, and so is a clock time of the hour that repeats\n"
    "when the clock is set back, unless its offset says which of the two it is.\n"
    "Such a time is shown with its offset (\"2026-10-25 02:30:00 +01:00\"); JSON\n"
    "gives every time as {\"seconds\": N, \"local\": \"YYYY-MM-DD HH:MM:SS\",\n"
    "\"iso\": \"YYYY-MM-DDTHH:MM:SS+HH:MM\"}.\n";

// The overview that `kestrava help` prints.
std::string overview_text() {
    std::string text = "usage: kestrava [--data DIR] [--format FORMAT | --json] [--no-header] COMMAND [ARGUMENTS]\n"
                       "       kestrava --version\n"
                       "\n"
                       "  --data DIR      the data directory (default: $OSTRIN_DATA_DIR, else the\n"
                       "                  current directory)\n"
                       "  --format FORMAT text (the default), json (one JSON document), or, for a\n"
                       "                  listing, csv (RFC 4180, CRLF line ends) or tsv\n"
                       "  --json          the same as --format json\n"
                       "  --no-header     listings print their rows without the header line\n"
                       "  --library FILE  the library to load (default: $KESTRAVA_LIBRARY, else\n"
                       "                  libkestrava.so.1 in ../lib from the command's folder)\n"
                       "  --version, -V   the command's version and the library's it loads\n"
                       "An option's value may also follow it after '=': --data=DIR.\n"
                       "\n"
                       "commands:\n";
    char line[160];
    for (const command_spec &c : all_commands()) {
        std::snprintf(line, sizeof line, "  %-9s %s\n", c.name, c.summary);
        text += line;
    }
    return text + "\n`kestrava help COMMAND` or `kestrava COMMAND --help` says more;\n"
                  "`kestrava help times` shows how times are written.\n"
                  "Exit status: 0 done, 1 the library refused or a listing is incomplete (reports\n"
                  "echoed on stderr), 2 usage error.\n";
}

const command_spec *find_command(const std::string &name) {
    for (const command_spec &c : all_commands())
        if (name == c.name) return &c;
    return nullptr;
}

// Prints a help text: as it stands, or with --json as a document
// {"help": TEXT} with the command it is for, or the list of commands.
int print_help_text(const global_options &options, const std::string &text, const command_spec *command,
                    bool list_commands) {
    if (options.format != output_format::json) {
        std::fputs(text.c_str(), stdout);
        return EXIT_OK;
    }
    json doc = json::object();
    if (command) doc.set("command", command->name);
    if (list_commands) {
        json commands = json::array();
        for (const command_spec &c : all_commands())
            commands.push(json::object().set("name", c.name).set("summary", c.summary));
        doc.set("commands", commands);
    }
    std::printf("%s\n", doc.set("help", text).dump().c_str());
    return EXIT_OK;
}

// kestrava help [COMMAND|times].
int print_help(const global_options &options, const std::vector<std::string> &args) {
    if (args.size() > 1) throw usage_error("unexpected argument " + args[1] + " (expected help [COMMAND|times])");
    if (args.empty()) return print_help_text(options, overview_text(), nullptr, true);
    if (args[0] == "times") return print_help_text(options, TIMES_HELP, nullptr, false);
    const command_spec *c = find_command(args[0]);
    if (!c) throw usage_error("no help on " + args[0] + ": it is no command");
    return print_help_text(options, c->help, c, false);
}

// kestrava --version: the command's version, and the library's, which it
// loads to find out (its file name carries its version).
int print_version(session &s, const std::vector<std::string> &args) {
    if (!args.empty()) throw usage_error("unexpected argument " + args[0] + " (--version takes none)");
    if (s.options().format != output_format::json) {
        std::printf("kestrava %s\n", KESTRAVA_COMMAND_VERSION);
        std::fflush(stdout);
    }
    std::string file, version;
    loaded_library_file(s.api(), file, version);
    s.emit(json::object()
               .set("command", json::object().set("name", "kestrava").set("version", KESTRAVA_COMMAND_VERSION))
               .set("library", json::object().set("file", file).set("version", version.empty() ? json() : json(version))),
           "library " + (version.empty() ? std::string("of unknown version") : version) + " (" + file + ")\n");
    return EXIT_OK;
}

// True when a command's arguments ask for its help, before any "--".
bool asks_for_help(const std::vector<std::string> &args) {
    for (const std::string &a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// Takes the global options out of args (before any "--"), wherever they
// stand, so that `kestrava group list --json` works as `kestrava --json
// group list` does; an option's value may follow it or be joined to it
// with '=' (--data=DIR). --json is --format json. Throws usage_error for
// --data, --library or --format without a value, for a value given to a
// flag, and for two formats.
void take_global_options(std::vector<std::string> &args, global_options &options) {
    std::vector<std::string> rest;
    bool ended = false;
    std::string format_given; // the option that chose the format, for the message on a second one
    const auto choose_format = [&](output_format format, const std::string &option) {
        if (!format_given.empty() && format != options.format)
            throw usage_error("give one format: " + format_given + " and " + option + " differ");
        options.format = format;
        format_given = option;
    };
    for (size_t at = 0; at < args.size(); ++at) {
        const std::string &a = args[at];
        const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        if (ended || a == "--") {
            ended = true;
            rest.push_back(a);
        } else if (name == "--json" || name == "--no-header") {
            if (equals != std::string::npos) throw usage_error("option " + name + " takes no value");
            if (name == "--json") choose_format(output_format::json, "--json");
            else options.no_header = true;
        } else if (name == "--data" || name == "--library" || name == "--format") {
            std::string value;
            if (equals != std::string::npos) value = a.substr(equals + 1);
            else if (at + 1 < args.size()) value = args[++at];
            else throw usage_error("option " + name + " needs a value");
            if (name == "--format") {
                choose_format(parse_output_format(value), "--format " + value);
                continue;
            }
            if (value.empty()) throw usage_error(name == "--data" ? "--data needs a directory" : "--library needs a file");
            (name == "--data" ? options.data_directory : options.library_path) = value;
        } else {
            rest.push_back(a);
        }
    }
    args = rest;
}

// Throws usage_error when rows are asked for (CSV or TSV) from what prints
// no listing: command with args (nullptr for help and --version).
void check_format_fits(const global_options &options, const command_spec *command, const std::vector<std::string> &args,
                       const std::string &name) {
    if (!is_delimited(options.format)) return;
    const char *listing = command ? command->listing_subcommand : nullptr;
    if (listing && (std::string(listing) == "*" || (!args.empty() && args[0] == listing))) return;
    std::string what = name;
    if (command && !args.empty() && args[0].rfind("-", 0) != 0) what += " " + args[0];
    throw usage_error(std::string("--format ") + output_format_name(options.format) +
                      " is for listings; " + what + " prints text or JSON");
}

// In the json format, prints an error as the command's one JSON document
// on stdout, so that a script always has a document to read.
void print_json_error(const global_options &options, int status, const std::string &message) {
    if (options.format == output_format::json)
        std::printf("%s\n", json::object()
                                .set("error", message)
                                .set("exit_status", status)
                                .dump()
                                .c_str());
}

// Prints an error as text on stderr and, with --json and unless the
// command printed its document already, as the command's one JSON
// document on stdout.
void print_error(const global_options &options, int status, const std::string &message, const char *command,
                 bool document_printed) {
    std::fprintf(stderr, "kestrava: %s\n", message.c_str());
    if (status == EXIT_USAGE && command)
        std::fprintf(stderr, "see `kestrava help %s`\n", command);
    else if (status == EXIT_USAGE)
        std::fprintf(stderr, "see `kestrava help`\n");
    if (!document_printed) print_json_error(options, status, message);
}

// Points the platform at the data directory and says what the command
// needs of it; called before the library is loaded.
void prepare_platform(global_options &options, const std::string &name, const command_spec *command) {
    // The platform reads its settings from the environment when the
    // library loads; set the data directory before anything is loaded.
    if (!options.data_directory.empty() && setenv("OSTRIN_DATA_DIR", options.data_directory.c_str(), 1) != 0)
        throw command_failure("cannot set OSTRIN_DATA_DIR");
    // The demo makes its own data directory, named by its DIR argument:
    // only a --data given on the command line reaches it (to be refused),
    // not the environment's.
    if (options.data_directory.empty() && name != "demo") {
        const char *setting = std::getenv("OSTRIN_DATA_DIR");
        options.data_directory = setting ? setting : "";
    }
    // The table command opens the file it is given, whatever the data
    // directory, the demo checks its own, and --version needs none; every
    // other command works in the data directory.
    if (command && name != "table" && name != "demo") check_data_directory_length(options.data_directory);
    options.needs_data_directory = command && command->works_in_data_directory;
    if (options.library_path.empty()) options.library_path = default_library_path();
}

// Runs the command line args and returns the exit status.
int run_command_line(std::vector<std::string> args) {
    global_options options;
    const char *command_name = nullptr;
    std::unique_ptr<session> s;
    try {
        take_global_options(args, options);
        if (args.empty()) {
            std::fputs(overview_text().c_str(), stderr);
            print_json_error(options, EXIT_USAGE, "no command given");
            return EXIT_USAGE;
        }
        const std::string name = args[0];
        args.erase(args.begin());
        if (name == "help" || name == "--help" || name == "-h") {
            check_format_fits(options, nullptr, args, "help");
            return print_help(options, args);
        }
        const bool version = name == "--version" || name == "-V";
        const command_spec *command = version ? nullptr : find_command(name);
        if (!command && !version) {
            if (name.size() > 1 && name[0] == '-') throw usage_error("unknown option " + name);
            throw usage_error("unknown command " + name);
        }
        if (command) {
            command_name = command->name;
            if (asks_for_help(args)) {
                check_format_fits(options, nullptr, args, name + " --help");
                return print_help_text(options, command->help, command, false);
            }
        }
        check_format_fits(options, command, args, name);
        prepare_platform(options, name, command);
        s = std::make_unique<session>(options);
        // All the command's time work, and the library's, runs in the
        // site's zone: entered before any time is read.
        if (command && command->works_in_data_directory && name != "site") enter_site(*s, site_entry::working);
        else if (command && name == "messages") enter_site(*s, site_entry::messages);
        return version ? print_version(*s, args) : command->run(*s, args);
    } catch (const work_interrupted &stopped) {
        print_error(options, stopped.status(), stopped.what(), command_name, s && s->emitted());
        return stopped.status();
    } catch (const usage_error &error) {
        print_error(options, EXIT_USAGE, error.what(), command_name, s && s->emitted());
        return EXIT_USAGE;
    } catch (const command_failure &error) {
        print_error(options, EXIT_FAILED, error.what(), command_name, s && s->emitted());
        return EXIT_FAILED;
    } catch (const std::exception &error) {
        print_error(options, EXIT_FAILED, std::string("unexpected failure: ") + error.what(), command_name,
                    s && s->emitted());
        return EXIT_FAILED;
    }
}

// True when standard output is a pipe or socket whose reader has gone.
bool reader_has_gone() {
    if (errno == EPIPE) return true;
    struct pollfd out {};
    out.fd = STDOUT_FILENO;
    out.events = POLLOUT;
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

} // namespace

// Output that could not be written (a full disk, a closed pipe) fails the
// command, so a script never takes a cut-off listing for the whole. A
// reader that stopped reading (`kestrava log list G | head -1`, with
// SIGPIPE ignored) wanted no more: that failure is not worth a message.
int main(int argc, char **argv) {
    int status = run_command_line(std::vector<std::string>(argv + 1, argv + argc));
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!reader_has_gone())
            std::fprintf(stderr, "kestrava: the output could not be written%s%s\n", errno ? ": " : "",
                         errno ? std::strerror(errno) : "");
        if (status == EXIT_OK) status = EXIT_FAILED;
    }
    return status;
}
