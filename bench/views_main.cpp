// kestrava_bench_views: times the kestrava command's views (due, summary,
// report, plan, log list of every group) on the views fixture, a data directory of
// 100 groups, 10,000 items and 100,000 entries over 24 months. Each view is
// the whole command as a user runs it, its output written to a file; each
// figure is the median of several runs (the fastest beside it), every run
// checked to have exited 0 and printed what it should, with the peak
// resident memory of the run that took the most. --entries N makes the
// fixture of N entries instead (the memory of the listings at 10^6). Then
// the imports of the fixture's sheets into a new data directory: its
// groups, its items three times over (30,000) and its entries, each import
// timed whole.
//   kestrava_bench_views [--rounds N] [--entries N] [--keep]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "measure.h"

namespace {
namespace fs = std::filesystem;

// One view: what it is called in the table, its arguments after --data,
// and the least number of lines its output must have.
struct view {
    std::string name;
    std::vector<std::string> arguments;
    size_t least_lines;
};

// The kestrava command, built beside this program.
std::string command_path() { return (fs::read_symlink("/proc/self/exe").parent_path() / "kestrava").string(); }

// Runs the command with arguments, standard output into out; returns the
// seconds it took, with its peak resident memory in KiB in max_rss, and
// stops the benchmark when it did not exit 0.
double run_once(const std::vector<std::string> &arguments, const std::string &out, long &max_rss) {
    std::vector<char *> argv;
    std::string program = command_path();
    argv.push_back(program.data());
    std::vector<std::string> copies(arguments);
    for (std::string &a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double start = bench::now_ns();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    bench::require(child > 0 && wait4(child, &status, 0, &usage) == child, "cannot run the command");
    max_rss = usage.ru_maxrss;
    const double seconds = (bench::now_ns() - start) / 1e9;
    bench::require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a view did not exit 0");
    return seconds;
}

size_t count_lines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// Writes the item sheet at from to to with copies of its rows: copy c of a
// row has the row's item id plus c * offset (the id is the second field).
void multiply_items(const std::string &from, const std::string &to, int copies, int offset) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::string line;
    bench::require(bool(std::getline(in, line)), "an item sheet without its header");
    out << line << '\n';
    std::vector<std::string> rows;
    while (std::getline(in, line)) rows.push_back(line);
    for (int c = 0; c < copies; ++c)
        for (const std::string &row : rows) {
            const size_t first = row.find(','), second = row.find(',', first + 1);
            bench::require(first != std::string::npos && second != std::string::npos, "an item row without its id");
            const int id = std::atoi(row.substr(first + 1, second - first - 1).c_str()) + c * offset;
            out << row.substr(0, first + 1) << id << row.substr(second) << '\n';
        }
    bench::require(bool(out.flush()), "cannot write the item sheet");
}

// The imports: the fixture's own sheets (written by the command's list
// views, as a user exports a site) read into a new data directory, the
// items three times over (30,000 in the 100 groups), each import the
// whole command, into a new directory each round, rows a second beside it.
void imports(const std::string &fixture, const std::string &root, int rounds) {
    const std::string sheets = root + "/sheets", out = root + "/out";
    fs::create_directories(sheets);
    long rss = 0;
    run_once({"--data", fixture, "group", "list", "--format", "csv"}, sheets + "/groups.csv", rss);
    run_once({"--data", fixture, "item", "list", "--all", "--format", "csv"}, sheets + "/fixture-items.csv", rss);
    run_once({"--data", fixture, "log", "list", "--all-groups", "--format", "csv"}, sheets + "/log.csv", rss);
    multiply_items(sheets + "/fixture-items.csv", sheets + "/items.csv", 3, 1000);
    struct import_step {
        const char *kind;
        std::string sheet;
    };
    const import_step steps[] = {{"groups", sheets + "/groups.csv"}, {"items", sheets + "/items.csv"},
                                 {"log", sheets + "/log.csv"}};
    std::vector<std::vector<double>> times(3);
    std::vector<long> peaks(3, 0);
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        const std::string site = root + "/imported-" + std::to_string(r);
        run_once({"--data", site, "init"}, out, rss);
        for (size_t s = 0; s < 3; ++s) {
            times[s].push_back(run_once({"--data", site, "import", steps[s].kind, steps[s].sheet}, out, rss));
            peaks[s] = std::max(peaks[s], rss);
        }
        fs::remove_all(site);
    }
    std::printf("\n| import (one commit) | rows | median s | fastest s | rows a second | peak MiB |\n"
                "|---|---:|---:|---:|---:|---:|\n");
    for (size_t s = 0; s < 3; ++s) {
        const size_t rows = count_lines(steps[s].sheet) - 1;
        std::vector<double> sorted = times[s];
        std::sort(sorted.begin(), sorted.end());
        const double median = bench::median(times[s]);
        std::printf("| import %s | %zu | %.2f | %.2f | %.0f | %.1f |\n", steps[s].kind, rows, median, sorted.front(),
                    double(rows) / median, double(peaks[s]) / 1024.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 5, entries = bench::VIEWS_ENTRIES;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (arg == "--entries" && i + 1 < argc) entries = std::atoi(argv[++i]);
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--entries N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (rounds < 1) rounds = 1;
    if (entries < bench::VIEWS_MONTHS) entries = bench::VIEWS_MONTHS;
    std::string pattern = (fs::temp_directory_path() / "kestrava-bench-views-XXXXXX").string();
    bench::require(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary directory");
    const std::string root = pattern, dir = root + "/site", out = root + "/out";
    const double built = bench::now_ns();
    bench::make_views_fixture(dir, entries);
    std::fprintf(stderr, "views fixture built in %.1f s: %s\n", (bench::now_ns() - built) / 1e9, dir.c_str());
    setenv("TZ", "UTC", 1);
    unsetenv("OSTRIN_MESSAGE_LOG");
    unsetenv("OSTRIN_DATA_DIR");

    const std::string now = "@" + std::to_string(bench::VIEWS_NOW);
    const std::string all = std::to_string(entries);
    const std::vector<view> views = {
        {"due (every group, due within 7 days, 12 months searched)", {"due", "--at", now, "--within", "7"}, 5000},
        {"due of one group", {"due", "G0000001", "--at", now, "--within", "7"}, 40},
        {"summary of one month (December 2025)", {"summary", "--from", "2025-12-01", "--to", "2025-12-31"}, 100},
        {"summary of all 24 months", {"summary", "--from", "2024-01-01", "--to", "2025-12-31"}, 100},
        {"report of the last twelve months", {"report", "--at", now, "--from", "2025-01-01", "--to", "2025-12-31"}, 100},
        {"plan of the next year (every occurrence, counters estimated)",
         {"plan", "--at", now, "--from", "2026-01-01", "--to", "2026-12-31"}, 100000},
        {"plan of the next year, week by week", {"plan", "--at", now, "--from", "2026-01-01", "--to", "2026-12-31",
                                                  "--by", "week"}, 50},
        {"log list --all-groups, all " + all + " entries (text)", {"log", "list", "--all-groups"}, size_t(entries)},
        {"log list --all-groups, all " + all + " entries (CSV)", {"log", "list", "--all-groups", "--format", "csv"},
         size_t(entries)},
        {"log list --all-groups, all " + all + " entries (JSON)", {"log", "list", "--all-groups", "--json"}, 1},
        {"log list --all-groups --last 20", {"log", "list", "--all-groups", "--last", "20"}, 20},
        {"log list of one group (" + std::to_string(entries / bench::VIEWS_GROUPS) + " entries)",
         {"log", "list", "G0000001"}, size_t(entries / bench::VIEWS_GROUPS)},
    };
    std::printf("| view | median s | fastest s | output lines | peak MiB |\n|---|---:|---:|---:|---:|\n");
    for (const view &v : views) {
        std::vector<std::string> arguments = {"--data", dir};
        arguments.insert(arguments.end(), v.arguments.begin(), v.arguments.end());
        std::vector<double> times;
        size_t lines = 0;
        long peak = 0;
        for (int r = 0; r < rounds; ++r) {
            long rss = 0;
            times.push_back(run_once(arguments, out, rss));
            peak = std::max(peak, rss);
            lines = count_lines(out);
            bench::require(lines >= v.least_lines, ("a view printed too little: " + v.name).c_str());
        }
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        std::printf("| %s | %.2f | %.2f | %zu | %.1f |\n", v.name.c_str(), bench::median(times), sorted.front(), lines,
                    double(peak) / 1024.0);
        std::fflush(stdout);
    }
    imports(dir, root, rounds);
    if (!keep) fs::remove_all(root);
    return 0;
}
