/* A library preloaded into the command by its tests: fsync and fdatasync
 * of a file whose path ends with FAILING_SYNC_OF fail with EIO, as a disk
 * that fails its flush would, after the first FAILING_SYNC_PASSES of them
 * (0 when unset) went through; every other call goes to the system. It
 * steers the flush at one chosen table's commit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Whether fd is open on a file whose path ends with the setting. */
static int failing(int fd) {
    const char *suffix = getenv("FAILING_SYNC_OF");
    if (!suffix || !*suffix) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return 0;
    path[length] = '\0';
    const size_t wanted = strlen(suffix);
    if ((size_t)length < wanted || strcmp(path + length - wanted, suffix) != 0) return 0;
    static long seen;
    const char *passes = getenv("FAILING_SYNC_PASSES");
    return ++seen > (passes ? atol(passes) : 0);
}

__attribute__((visibility("default"))) int fsync(int fd) {
    static int (*system_fsync)(int);
    if (failing(fd)) {
        errno = EIO;
        return -1;
    }
    if (!system_fsync) system_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return system_fsync(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd) {
    static int (*system_fdatasync)(int);
    if (failing(fd)) {
        errno = EIO;
        return -1;
    }
    if (!system_fdatasync) system_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return system_fdatasync(fd);
}
