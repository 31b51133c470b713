/*
 * A host that loads the library with dlopen, opens all three of its tables
 * (a group write, a log write that creates a month, a listing) and returns
 * from main without dlclose: the library's unload then runs from the exit
 * handlers, after the static destructors of everything loaded with it.
 * Usage: engine_exit_host LIBRARY, with OSTRIN_DATA_DIR naming a data
 * directory. Exits 0 when every call did what it should; the process's
 * exit itself is what the test watches.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "kestrava.h"

/* Resolves name in library into *function; 0 when it is missing. */
static int resolve(void *library, const char *name, void **function) {
    *function = dlsym(library, name);
    if (!*function) fprintf(stderr, "engine_exit_host: no %s in the library\n", name);
    return *function != NULL;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: engine_exit_host LIBRARY\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "engine_exit_host: %s\n", dlerror());
        return 2;
    }
    __typeof__(kestrava_get_handle) *get_handle;
    __typeof__(kestrava_group_new) *group_new;
    __typeof__(kestrava_group_set_code) *group_set_code;
    __typeof__(kestrava_group_write) *group_write;
    __typeof__(kestrava_group_get_unique) *group_get_unique;
    __typeof__(kestrava_log_new) *log_new;
    __typeof__(kestrava_log_write) *log_write;
    __typeof__(kestrava_group_list) *group_list;
    __typeof__(kestrava_release_handle) *release_handle;
    if (!resolve(library, "kestrava_get_handle", (void **)&get_handle) ||
        !resolve(library, "kestrava_group_new", (void **)&group_new) ||
        !resolve(library, "kestrava_group_set_code", (void **)&group_set_code) ||
        !resolve(library, "kestrava_group_write", (void **)&group_write) ||
        !resolve(library, "kestrava_group_get_unique", (void **)&group_get_unique) ||
        !resolve(library, "kestrava_log_new", (void **)&log_new) ||
        !resolve(library, "kestrava_log_write", (void **)&log_write) ||
        !resolve(library, "kestrava_group_list", (void **)&group_list) ||
        !resolve(library, "kestrava_release_handle", (void **)&release_handle))
        return 2;

    kestrava_handle *handle = NULL;
    int32_t unique = 0, uniques[4];
    if (get_handle(&handle) != KESTRAVA_RESULT_OK || group_new(handle) != KESTRAVA_RESULT_OK ||
        group_set_code(handle, "EXIT    ") != KESTRAVA_RESULT_OK || group_write(handle) != KESTRAVA_RESULT_OK ||
        group_get_unique(handle, &unique) != KESTRAVA_RESULT_OK || unique == 0 ||
        log_new(handle, 1000000000u, unique, 1) != KESTRAVA_RESULT_OK || log_write(handle) != KESTRAVA_RESULT_OK ||
        group_list(handle, uniques, 4) != KESTRAVA_RESULT_OK || uniques[0] != unique) {
        fprintf(stderr, "engine_exit_host: a call failed\n");
        return 1;
    }
    release_handle(handle);
    return 0;
}
