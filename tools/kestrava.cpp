// The kestrava command: the command-line host of the Kestrava library.
// Usage: kestrava [--data DIR] COMMAND. The data directory is --data DIR,
// else OSTRIN_DATA_DIR, else the current directory. Each command is a row of
// the table below.
#include "kestrava_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a command gets: the data directory and its own arguments.
struct command_context {
    std::string data_directory;
    std::vector<std::string> arguments;
};

// kestrava init: makes the data directory with its three empty tables.
int command_init(const command_context &context) {
    if (!context.arguments.empty()) {
        std::fprintf(stderr, "kestrava: init takes no arguments\n");
        return 2;
    }
    std::string message;
    bool made = kestrava_tables::init_data_directory(context.data_directory, message);
    std::fprintf(made ? stdout : stderr, "%s%s\n", made ? "" : "kestrava: ", message.c_str());
    return made ? 0 : 1;
}

struct command {
    const char *name;
    int (*run)(const command_context &);
    const char *help;
};

const command commands[] = {
    {"init", command_init, "create the data directory and its empty tables; refuses if a table exists"},
};

void print_usage(FILE *to) {
    std::fprintf(to, "usage: kestrava [--data DIR] COMMAND\n"
                     "  DIR defaults to $OSTRIN_DATA_DIR, else the current directory\ncommands:\n");
    for (const command &c : commands) std::fprintf(to, "  %-8s %s\n", c.name, c.help);
}

} // namespace

int main(int argc, char **argv) {
    command_context context;
    const char *setting = std::getenv("OSTRIN_DATA_DIR");
    context.data_directory = setting && *setting ? setting : ".";
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--data") == 0 && at + 1 < argc) {
            context.data_directory = argv[++at];
        } else if (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0) {
            print_usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "kestrava: unknown option %s\n", argv[at]);
            print_usage(stderr);
            return 2;
        }
    }
    if (at >= argc) {
        print_usage(stderr);
        return 2;
    }
    for (const command &c : commands) {
        if (std::strcmp(argv[at], c.name) == 0) {
            context.arguments.assign(argv + at + 1, argv + argc);
            return c.run(context);
        }
    }
    std::fprintf(stderr, "kestrava: unknown command %s\n", argv[at]);
    print_usage(stderr);
    return 2;
}
