// kestrava_bench_host: the process the driver starts for each scenario, with
// OSTRIN_DATA_DIR naming the fixture so the library opens its tables there
// when it loads.
//   kestrava_bench_host keyed N SCALE | walks SCALE | snapshots | memory ENTRIES | count SCENARIO SIDE CALLS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"

int main(int argc, char **argv) {
    const char *dir = std::getenv("OSTRIN_DATA_DIR");
    if (!dir || argc < 2) {
        std::fprintf(stderr,
                     "usage: OSTRIN_DATA_DIR=DIR %s keyed N SCALE | walks SCALE | memory ENTRIES | count SCENARIO SIDE "
                     "CALLS\n",
                     argv[0]);
        return 2;
    }
    bench::effort work;
    std::string scenario = argv[1];
    if (scenario == "keyed" && argc == 4) {
        work.scale = std::atof(argv[3]);
        bench::run_keyed(dir, std::atol(argv[2]), work);
    } else if (scenario == "walks") {
        work.scale = std::atof(argv[2]);
        bench::run_walks(dir, work);
    } else if (scenario == "snapshots") {
        bench::run_snapshots(dir);
    } else if (scenario == "snapshot-role" && argc == 5) {
        return bench::run_snapshot_role(argv[2], argv[3], std::atoi(argv[4]));
    } else if (scenario == "memory") {
        bench::run_memory(dir, std::atol(argv[2]));
    } else if (scenario == "count" && argc == 5) {
        bench::run_count(dir, argv[2], argv[3], std::atoi(argv[4]));
    } else {
        std::fprintf(stderr, "%s: unknown scenario %s\n", argv[0], argv[1]);
        return 2;
    }
    return 0;
}
