// kestrava_bench: builds the fixture data directories in a temporary folder,
// runs the host process on each, and prints one table of ours, floor and
// ratio for every operation, with the growth from the smallest to the
// largest table, then the memory run.
//   kestrava_bench [--quick] [--sizes N,N,...] [--memory-entries N] [--keep]
#include <sys/utsname.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "measure.h"

namespace {
namespace fs = std::filesystem;

// One result line of a host: a figure of ours and of the floor.
struct row {
    std::string section, operation, unit;
    long records = 0;
    double ours = 0, floor = 0, second = 0; // second: 0 when the row has no second floor
};

// The command line.
struct options {
    bool quick = false, keep = false;
    std::vector<long> sizes = {1000, 100000, 1000000};
    long memory_entries = 1000000;
};

// Reads the options; stops with the usage on anything else.
options parse(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quick") {
            o.quick = true;
            o.sizes = {1000, 100000};
            o.memory_entries = 100000;
        } else if (arg == "--keep") {
            o.keep = true;
        } else if (arg == "--sizes" && i + 1 < argc) {
            o.sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) o.sizes.push_back(std::atol(item.c_str()));
        } else if (arg == "--memory-entries" && i + 1 < argc) {
            o.memory_entries = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--sizes N,N,...] [--memory-entries N] [--keep]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

// The host program, built beside this one.
std::string host_path() { return (fs::read_symlink("/proc/self/exe").parent_path() / "kestrava_bench_host").string(); }

// Runs the host on dir with args and returns its output lines; stops when
// the host fails.
std::vector<std::string> run_host(const std::string &dir, const std::string &args) {
    std::string command = "OSTRIN_DATA_DIR='" + dir + "' OSTRIN_MESSAGE_LOG= TZ=UTC '" + host_path() + "' " + args;
    FILE *pipe = popen(command.c_str(), "r");
    bench::require(pipe != nullptr, "cannot start the host");
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::fprintf(stderr, "  %s\n", line.c_str());
        lines.push_back(line);
    }
    bench::require(pclose(pipe) == 0, ("host failed: " + args).c_str());
    return lines;
}

// The tab-separated fields of line.
std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// A further floor of a row: its name and figure.
struct further_floor {
    std::string section, operation, name;
    long records = 0;
    double ns = 0;
};
std::vector<further_floor> further_floors;
// The bounds of snapshots: what, and its median, 99th percentile and most
// in milliseconds.
std::vector<std::vector<std::string>> bounds;

// Sorts a host's output lines into figures and memory lines.
void collect(const std::vector<std::string> &lines, std::vector<row> &rows, std::vector<std::vector<std::string>> &memory) {
    for (const std::string &line : lines) {
        std::vector<std::string> f = split(line);
        if ((f.size() == 7 || f.size() == 8) && f[0] == "row")
            rows.push_back({f[1], f[2], f[4], std::atol(f[3].c_str()), std::atof(f[5].c_str()), std::atof(f[6].c_str()),
                            f.size() == 8 ? std::atof(f[7].c_str()) : 0});
        else if (f.size() == 6 && f[0] == "floor")
            further_floors.push_back({f[1], f[2], f[4], std::atol(f[3].c_str()), std::atof(f[5].c_str())});
        else if (f.size() == 5 && f[0] == "bound")
            bounds.push_back(f);
        else if (f.size() == 5 && f[0] == "memory")
            memory.push_back(f);
    }
}

std::string micro(double ns);

// Prints the further floors, each beside ours for the same row.
void print_further_floors(const std::vector<row> &rows) {
    if (further_floors.empty()) return;
    std::printf("\n| operation | records | unit | ours µs | further floor | its µs | ours / it |\n");
    std::printf("|---|---:|---|---:|---|---:|---:|\n");
    for (const further_floor &f : further_floors)
        for (const row &r : rows)
            if (r.section == f.section && r.operation == f.operation && r.records == f.records)
                std::printf("| %s | %ld | %s | %s | %s | %s | %.2f |\n", r.operation.c_str(), r.records,
                            r.unit.c_str(), micro(r.ours).c_str(), f.name.c_str(), micro(f.ns).c_str(), r.ours / f.ns);
    std::printf("\nFurther floors: LMDB (Debian's liblmdb, the same records filed under the same encoded key "
                "values, one read transaction a call and a cursor walk, durable writes with its default "
                "flush); months kept open (a connection to every month of the range kept open, its statement "
                "prepared, as a host that owns its files would); rollback journal (a copy of the month under "
                "the rollback journal with synchronous=EXTRA, as the engine wrote before its write-ahead log).\n");
}

// Prints the bounds of reads that share a snapshot.
void print_bounds() {
    if (bounds.empty()) return;
    std::printf("\n| snapshot bound | median ms | 99th percentile ms | most ms |\n|---|---:|---:|---:|\n");
    for (const auto &b : bounds)
        std::printf("| %s | %s | %s | %s |\n", b[1].c_str(), b[2].c_str(), b[3].c_str(), b[4].c_str());
}

// The value of the first "prefix: value" line of a /proc file.
std::string first_line_of(const char *path, const char *prefix) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

// The filesystem type of path, from /proc/mounts (longest matching mount).
std::string filesystem_of(const std::string &path) {
    std::ifstream mounts("/proc/mounts");
    std::string best, type;
    for (std::string device, point, kind, rest; mounts >> device >> point >> kind && std::getline(mounts, rest);)
        if (path.rfind(point, 0) == 0 && point.size() >= best.size()) best = point, type = kind;
    return type;
}

// Nanoseconds as microseconds with three significant figures or so.
std::string micro(double ns) {
    char text[32];
    double us = ns / 1000;
    std::snprintf(text, sizeof text, us >= 100 ? "%.0f" : us >= 10 ? "%.1f" : "%.2f", us);
    return text;
}

// Prints the figures as a Markdown table, with the growth of each keyed
// operation from the smallest to the largest table on the largest's row.
void print_table(const std::vector<row> &rows, const options &o) {
    std::printf("| operation | records | unit | ours µs | floor µs | ratio | second floor µs | ratio | growth %ld→%ld "
                "ours / floor |\n",
                o.sizes.front(), o.sizes.back());
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const row &r : rows) {
        std::string growth;
        if (r.section == "keyed" && r.records == o.sizes.back() && o.sizes.size() > 1)
            for (const row &small : rows)
                if (small.section == r.section && small.operation == r.operation && small.records == o.sizes.front()) {
                    char text[48];
                    std::snprintf(text, sizeof text, "%.2fx / %.2fx", r.ours / small.ours, r.floor / small.floor);
                    growth = text;
                }
        std::string second, second_ratio;
        if (r.second > 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%.2f", r.ours / r.second);
            second = micro(r.second);
            second_ratio = text;
        }
        std::printf("| %s | %ld | %s | %s | %s | %.2f | %s | %s | %s |\n", r.operation.c_str(), r.records,
                    r.unit.c_str(), micro(r.ours).c_str(), micro(r.floor).c_str(), r.ours / r.floor, second.c_str(),
                    second_ratio.c_str(), growth.c_str());
    }
    if (std::any_of(rows.begin(), rows.end(), [](const row &r) { return r.second > 0; }))
        std::printf("\nSecond floor: for a listing or range, the statement the engine's file store steps (the id, "
                    "record and stored key through the key's index, in key and id order, with a row limit), stepped "
                    "by a plain SQLite program on a connection of its own that fetches and checks them as the "
                    "store does; for a month switch, "
                    "every month's connection kept open with its statement prepared.\n");
}
} // namespace

int main(int argc, char **argv) {
    options o = parse(argc, argv);
    const double scale = o.quick ? 0.4 : 1.0;
    std::string pattern = (fs::temp_directory_path() / "kestrava-bench-XXXXXX").string();
    bench::require(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary directory");
    const std::string root = pattern;

    std::vector<row> rows;
    std::vector<std::vector<std::string>> memory;
    char scale_text[16];
    std::snprintf(scale_text, sizeof scale_text, "%.2f", scale);
    for (long n : o.sizes) {
        std::string dir = root + "/keyed-" + std::to_string(n);
        double start = bench::now_ns();
        bench::make_keyed_fixture(dir, n);
        std::fprintf(stderr, "keyed fixture of %ld records built in %.1f s\n", n, (bench::now_ns() - start) / 1e9);
        collect(run_host(dir, "keyed " + std::to_string(n) + " " + scale_text), rows, memory);
        if (!o.keep) fs::remove_all(dir);
    }
    {
        std::string dir = root + "/walks";
        double start = bench::now_ns();
        bench::make_walk_fixture(dir);
        std::fprintf(stderr, "walk fixture built in %.1f s\n", (bench::now_ns() - start) / 1e9);
        collect(run_host(dir, std::string("walks ") + scale_text), rows, memory);
        collect(run_host(dir, "snapshots"), rows, memory);
        if (!o.keep) fs::remove_all(dir);
    }
    if (o.memory_entries > 0) {
        std::string dir = root + "/memory";
        bench::make_empty_fixture(dir);
        collect(run_host(dir, "memory " + std::to_string(o.memory_entries)), rows, memory);
        if (!o.keep) fs::remove_all(dir);
    }
    if (!o.keep) fs::remove_all(root);

    utsname system{};
    uname(&system);
    const char *sync = std::getenv("OSTRIN_SYNC");
    std::printf("Machine: %s, %ld CPUs, %.0f GiB memory, %s %s; fixtures on %s; SQLite %s; OSTRIN_SYNC=%s%s\n\n",
                first_line_of("/proc/cpuinfo", "model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / (1 << 30), system.sysname,
                system.release, filesystem_of(root).c_str(), sqlite3_libversion(),
                sync && *sync ? sync : "(unset: full)", o.quick ? "; quick mode" : "");
    print_table(rows, o);
    print_further_floors(rows);
    print_bounds();
    if (!memory.empty()) {
        std::printf("\n| memory run (%ld log entries, 12 months) | entries | peak RSS MiB | seconds |\n",
                    o.memory_entries);
        std::printf("|---|---:|---:|---:|\n");
        for (const auto &m : memory)
            std::printf("| %s | %s | %.1f | %s |\n", m[1].c_str(), m[2].c_str(), std::atof(m[3].c_str()) / 1024,
                        m[4].c_str());
    }
    return 0;
}
