// Peak resident memory of a host that writes many log entries across twelve
// months through the library and then walks them all, group by group. The
// monthly tables go through the no-sync VFS (see nosync_vfs.h): this run
// measures memory, not time.
#include <sys/resource.h>

#include <cstdio>
#include <vector>

#include "fixtures.h"
#include "host.h"
#include "kestrava.h"
#include "measure.h"
#include "nosync_vfs.h"
#include "ostrin.h"

namespace bench {

namespace {
// Peak resident set of this process so far, in KiB.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void emit_memory(const char *phase, long entries, double seconds) {
    std::printf("memory\t%s\t%ld\t%ld\t%.1f\n", phase, entries, peak_rss_kib(), seconds);
    std::fflush(stdout);
}

constexpr int MEMORY_GROUPS = 100;
} // namespace

void run_memory(const std::string &, long entries) {
    register_nosync_vfs();
    require(ostrin_set_vfs(NOSYNC_VFS_NAME) == STATUS_OK, "no-sync VFS");
    kestrava_handle *handle = nullptr;
    require(kestrava_get_handle(&handle) == KESTRAVA_RESULT_OK, "handle");
    // The groups whose entries are written (their table was opened at load,
    // through the default VFS: these writes are durable).
    for (int group = 1; group <= MEMORY_GROUPS; ++group) {
        kestrava_group_new(handle);
        char code[9];
        std::snprintf(code, sizeof code, "MEM%05d", group);
        kestrava_group_set_code(handle, code);
        require(kestrava_group_write(handle) == KESTRAVA_RESULT_OK, "group write");
    }
    emit_memory("loaded", 0, 0);

    double start = now_ns();
    const long per_month = entries / 12;
    long written = 0;
    for (int month = 1; month <= 12; ++month) {
        uint32_t first = month_start(2022, month);
        long in_month = month == 12 ? entries - written : per_month;
        for (long k = 0; k < in_month; ++k) {
            kestrava_log_new(handle, first + uint32_t(k / MEMORY_GROUPS) * 2, int32_t(1 + k % MEMORY_GROUPS), 1);
            kestrava_log_set_comment(handle, "Checked and cleaned");
            require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "log write");
        }
        written += in_month;
    }
    emit_memory("after writes", written, (now_ns() - start) / 1e9);

    start = now_ns();
    long walked = 0;
    std::vector<kestrava_log_ref> out(size_t(entries / MEMORY_GROUPS + 13));
    for (int group = 1; group <= MEMORY_GROUPS; ++group) {
        require(kestrava_group_readby_unique(handle, group) == KESTRAVA_RESULT_OK, "group read");
        require(kestrava_group_get_log(handle, month_start(2022, 1), month_start(2023, 1) - 1, out.data(),
                                       int(out.size())) == KESTRAVA_RESULT_OK,
                "log walk");
        for (const kestrava_log_ref &ref : out) walked += ref.timestamp != 0;
    }
    require(walked == written, "every entry walked");
    emit_memory("after walk", walked, (now_ns() - start) / 1e9);
    kestrava_release_handle(handle);
}

} // namespace bench
