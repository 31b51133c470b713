// The kestrava command: the command-line host of the Kestrava library.
// It parses its options, points the platform at the data directory, and
// only then loads the library (whose load opens the tables) and runs one
// command. Exit status: 0 done, 1 the library or platform refused, 2 a
// usage error (nothing was changed).
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using namespace kestrava_cli;

namespace {

const char *const TIMES_HELP =
    "Times are typed and shown in local time (TZ honoured):\n"
    "  YYYY-MM-DD             midnight of that day\n"
    "  \"YYYY-MM-DD HH:MM\"     a clock time (a T may stand for the space)\n"
    "  \"YYYY-MM-DD HH:MM:SS\"\n"
    "  @SECONDS               the raw value: seconds since 1970-01-01 00:00:00 UTC\n"
    "  now                    the current time\n"
    "A date or clock time that does not exist (2025-02-30, an hour skipped by a\n"
    "clock change) is refused.\n";

// The overview that `kestrava help` prints.
void print_overview(FILE *to) {
    std::fprintf(to, "usage: kestrava [--data DIR] [--json] COMMAND [ARGUMENTS]\n"
                     "\n"
                     "  --data DIR      the data directory (default: $OSTRIN_DATA_DIR, else the\n"
                     "                  current directory)\n"
                     "  --json          print one JSON document instead of text\n"
                     "  --library FILE  the library to load (default: $KESTRAVA_LIBRARY, else\n"
                     "                  libkestrava.so.1 in ../lib from the command's folder)\n"
                     "\n"
                     "commands:\n");
    for (const command_spec &c : all_commands()) std::fprintf(to, "  %-9s %s\n", c.name, c.summary);
    std::fprintf(to, "\n`kestrava help COMMAND` or `kestrava COMMAND --help` says more;\n"
                     "`kestrava help times` shows how times are written.\n"
                     "Exit status: 0 done, 1 the library refused (reports echoed on stderr), 2 usage error.\n");
}

const command_spec *find_command(const std::string &name) {
    for (const command_spec &c : all_commands())
        if (name == c.name) return &c;
    return nullptr;
}

// kestrava help [COMMAND|times].
int print_help(const std::vector<std::string> &args) {
    if (args.empty()) {
        print_overview(stdout);
        return EXIT_OK;
    }
    if (args[0] == "times") {
        std::fputs(TIMES_HELP, stdout);
        return EXIT_OK;
    }
    const command_spec *c = find_command(args[0]);
    if (!c) throw usage_error("no help on " + args[0] + ": it is no command");
    std::fputs(c->help, stdout);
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
// group list` does. Throws usage_error for --data or --library without a
// value.
void take_global_options(std::vector<std::string> &args, global_options &options) {
    std::vector<std::string> rest;
    bool ended = false;
    for (size_t at = 0; at < args.size(); ++at) {
        const std::string &a = args[at];
        if (ended || a == "--") {
            ended = true;
            rest.push_back(a);
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "--data" || a == "--library") {
            if (at + 1 >= args.size()) throw usage_error("option " + a + " needs a value");
            (a == "--data" ? options.data_directory : options.library_path) = args[++at];
            if (a == "--data" && options.data_directory.empty()) throw usage_error("--data needs a directory");
        } else {
            rest.push_back(a);
        }
    }
    args = rest;
}

// With --json, prints an error as the command's one JSON document on
// stdout, so that a script always has a document to read.
void print_json_error(const global_options &options, int status, const std::string &message) {
    if (options.json)
        std::printf("%s\n", json::object()
                                .set("error", message)
                                .set("exit_status", status)
                                .dump()
                                .c_str());
}

// Prints an error as text on stderr and, with --json, as the command's
// one JSON document on stdout.
void print_error(const global_options &options, int status, const std::string &message, const char *command) {
    std::fprintf(stderr, "kestrava: %s\n", message.c_str());
    if (status == EXIT_USAGE && command)
        std::fprintf(stderr, "see `kestrava help %s`\n", command);
    else if (status == EXIT_USAGE)
        std::fprintf(stderr, "see `kestrava help`\n");
    print_json_error(options, status, message);
}

// Runs the command line args and returns the exit status.
int run_command_line(std::vector<std::string> args) {
    global_options options;
    const char *command_name = nullptr;
    try {
        take_global_options(args, options);
        if (args.empty()) {
            print_overview(stderr);
            print_json_error(options, EXIT_USAGE, "no command given");
            return EXIT_USAGE;
        }
        const std::string name = args[0];
        args.erase(args.begin());
        if (name == "help" || name == "--help" || name == "-h") return print_help(args);
        const command_spec *command = find_command(name);
        if (!command) throw usage_error("unknown command " + name);
        command_name = command->name;
        if (asks_for_help(args)) {
            std::fputs(command->help, stdout);
            return EXIT_OK;
        }
        // The platform reads its settings from the environment when the
        // library loads; set the data directory before anything is loaded.
        if (!options.data_directory.empty() && setenv("OSTRIN_DATA_DIR", options.data_directory.c_str(), 1) != 0)
            throw command_failure("cannot set OSTRIN_DATA_DIR");
        // The demo makes its own data directory, named by its DIR argument:
        // only a --data given on the command line reaches it (to be
        // refused), not the environment's.
        if (options.data_directory.empty() && name != "demo") {
            const char *setting = std::getenv("OSTRIN_DATA_DIR");
            options.data_directory = setting ? setting : "";
        }
        // The table command opens the file it is given, whatever the data
        // directory, and the demo checks its own; every other command works
        // in the data directory.
        if (name != "table" && name != "demo") check_data_directory_length(options.data_directory);
        if (options.library_path.empty()) options.library_path = default_library_path();
        session s(options);
        return command->run(s, args);
    } catch (const usage_error &error) {
        print_error(options, EXIT_USAGE, error.what(), command_name);
        return EXIT_USAGE;
    } catch (const command_failure &error) {
        print_error(options, EXIT_FAILED, error.what(), command_name);
        return EXIT_FAILED;
    } catch (const std::exception &error) {
        print_error(options, EXIT_FAILED, std::string("unexpected failure: ") + error.what(), command_name);
        return EXIT_FAILED;
    }
}

} // namespace

// Output that could not be written (a full disk, a closed pipe) fails the
// command, so a script never takes a cut-off listing for the whole.
int main(int argc, char **argv) {
    int status = run_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrava: the output could not be written: %s\n", std::strerror(errno));
        if (status == EXIT_OK) status = EXIT_FAILED;
    }
    return status;
}
