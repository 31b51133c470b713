// The kestrava command: the command-line host of the Kestrava library.
// It parses its command line by the commands' declarations, points the
// platform at the data directory, and only then loads the library (whose
// load opens the tables) and runs one command. Exit status: 0 done, 1 the
// library or platform refused or a listing is incomplete, 2 a usage error
// (nothing was changed).
#include "command_line/help.h"
#include "command_line/parser.h"
#include "commands/command_table.h"
#include "formats/formats.h"
#include "host/data_directory.h"
#include "host/session.h"
#include "site/interruption.h"
#include "site/site_context.h"
#include "system/os.h"
#include "text/visible.h"
#include "values/errors.h"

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

// kestrava --version: the command's version, and the library's, which it
// loads to find out (its file name carries its version).
int print_version(session &s) {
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

// Throws usage_error when a listing's format is asked of what prints none:
// what names it ("help", "--version").
void check_no_listing_format(const global_options &options, const std::string &what) {
    if (is_listing_only(options.format))
        throw usage_error(std::string("--format ") + output_format_name(options.format) + " is for listings; " + what +
                          " prints text or JSON");
}

// In the json format, prints an error as the command's one JSON document
// on stdout, so that a script always has a document to read.
void print_json_error(const global_options &options, int status, const std::string &message) {
    if (options.format == output_format::json)
        std::printf("%s\n", json::object().set("error", message).set("exit_status", status).dump().c_str());
}

// Prints an error as text on stderr and, with --json, in the command's JSON
// document on stdout: the one that a listing cut short had begun, else a
// document of its own unless the command printed its document already.
void print_error(const global_options &options, int status, const std::string &message, const std::string &command,
                 session *s) {
    // Whatever the message quotes is shown safely.
    std::fprintf(stderr, "kestrava: %s\n", visible_lines(message).c_str());
    if (status == EXIT_USAGE && !command.empty()) std::fprintf(stderr, "see `kestrava help %s`\n", command.c_str());
    else if (status == EXIT_USAGE) std::fprintf(stderr, "see `kestrava help`\n");
    if (s) s->close_cut_output(status, message);
    if (!s || !s->emitted()) print_json_error(options, status, message);
}

// Points the platform at the data directory and says what the command
// needs of it; called before the library is loaded. command is nullptr for
// --version.
void prepare_platform(global_options &options, const command_spec *command) {
    // The platform reads its settings from the environment when the
    // library loads; set the data directory before anything is loaded.
    if (!options.data_directory.empty() && !set_environment("OSTRIN_DATA_DIR", options.data_directory))
        throw command_failure("cannot set OSTRIN_DATA_DIR");
    if (options.data_directory.empty() && !(command && command->makes_its_own_data_directory)) {
        const char *setting = std::getenv("OSTRIN_DATA_DIR");
        options.data_directory = setting ? setting : "";
    }
    if (command && command->checks_data_directory_length) check_data_directory_length(options.data_directory);
    options.needs_data_directory =
        command && (command->needs == command_needs::data_directory || command->needs == command_needs::site);
    if (options.library_path.empty()) options.library_path = default_library_path();
}

// Runs the command line args and returns the exit status.
int run_command_line(const std::vector<std::string> &args) {
    global_options options;
    std::string command_name;
    std::unique_ptr<session> s;
    try {
        // The globals are known as soon as they are read, for the error
        // document of a line that fails later.
        parse_progress progress;
        command_line line;
        try {
            line = parse_command_line(all_commands(), args, &progress);
        } catch (const usage_error &) {
            options = progress.globals;
            command_name = progress.command;
            throw;
        }
        options = line.globals;
        prepare_output(takes_text_line_ends(options.format));
        if (line.command) command_name = line.command->name;
        if (line.help) {
            check_no_listing_format(options, command_name.empty() ? "help" : command_name + " --help");
            print_help(options.format, all_commands(), all_topics(), command_name);
            return EXIT_OK;
        }
        if (!line.command && !line.version) {
            std::fputs(overview_help(all_commands(), all_topics()).c_str(), stderr);
            print_json_error(options, EXIT_USAGE, "no command given");
            return EXIT_USAGE;
        }
        if (line.version) check_no_listing_format(options, "--version");
        prepare_platform(options, line.command);
        s = std::make_unique<session>(options);
        if (line.version) return print_version(*s);
        // All the command's time work, and the library's, runs in the
        // site's zone: entered before any time is read.
        if (line.command->needs == command_needs::site) {
            enter_site(*s, site_entry::working);
            s->set_before_write(pin_site_zone_before_write);
        } else if (line.command->needs == command_needs::message_log) {
            enter_site(*s, site_entry::messages);
        }
        check_values(line);
        if (line.sub->listing) s->set_listing_output(line.arguments.text("--output"), line.arguments.has("--bom"));
        return line.sub->run(*s, line.arguments);
    } catch (const work_interrupted &stopped) {
        print_error(options, stopped.status(), stopped.what(), command_name, s.get());
        return stopped.status();
    } catch (const usage_error &error) {
        print_error(options, EXIT_USAGE, error.what(), command_name, s.get());
        return EXIT_USAGE;
    } catch (const command_failure &error) {
        print_error(options, EXIT_FAILED, error.what(), command_name, s.get());
        return EXIT_FAILED;
    } catch (const std::exception &error) {
        print_error(options, EXIT_FAILED, std::string("unexpected failure: ") + error.what(), command_name, s.get());
        return EXIT_FAILED;
    }
}

} // namespace

// Output that could not be written (a full disk, a closed pipe) fails the
// command, so a script never takes a cut-off listing for the whole. A
// reader that stopped reading (`kestrava log list G | head -1`, with
// SIGPIPE ignored) wanted no more: that failure is not worth a message.
int main(int argc, char **argv) {
    raise_open_file_limit();
    prepare_output(true);
    std::vector<std::string> arguments;
    try {
        arguments = program_arguments(argc, argv);
    } catch (const command_failure &error) {
        std::fprintf(stderr, "kestrava: %s\n", error.what());
        return EXIT_FAILED;
    }
    int status = run_command_line(arguments);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!output_reader_gone())
            std::fprintf(stderr, "kestrava: the output could not be written%s%s\n", errno ? ": " : "",
                         errno ? std::strerror(errno) : "");
        if (status == EXIT_OK) status = EXIT_FAILED;
    }
    return status;
}
