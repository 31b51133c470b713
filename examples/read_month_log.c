/* read_month_log: prints one group's log entries of one calendar month, in
 * time order, with each entry's technician and comment.
 *
 *   read_month_log GROUP_CODE YYYY-MM
 *
 * The range query gives (time, item) pairs; each entry's comment and mark
 * are then read by its key. A month is a month of the site's zone, as the
 * library files entries. Exit status 0 when every entry was read, 1 when
 * the library refused a call, 2 for wrong arguments. */
#include "example_support.h"

static const char *program = "read_month_log";

int main(int argc, char **argv) {
    use_site_zone(); /* before any time is read or shown */
    char code[KESTRAVA_CODE_WIDTH];
    int year, month;
    char rest;
    uint32_t from = 0, next_month = 0;
    if (argc != 3 || !to_field(code, sizeof code, argv[1]) || sscanf(argv[2], "%4d-%2d%c", &year, &month, &rest) != 2 ||
        month < 1 || month > 12 || !local_time_value(year, month, 1, 0, 0, &from) ||
        !local_time_value(year, month + 1, 1, 0, 0, &next_month)) {
        fprintf(stderr, "usage: %s GROUP_CODE YYYY-MM\n", program);
        return 2;
    }
    uint32_t to = next_month - 1; /* both ends are in the range */

    kestrava_handle *handle = NULL;
    if (!succeeded(program, kestrava_get_handle(&handle), "no memory for a handle")) return 1;
    int status = 1;
    int32_t group = 0;
    kestrava_log_ref *refs = NULL;
    int size = 64, found = 0;
    /* The range query works on the group in the handle. */
    if (!succeeded(program, kestrava_group_readby_code(handle, code), "no group with that code")) goto done;
    kestrava_group_get_unique(handle, &group);
    /* The answer has no count: a full array is asked for again, larger.
     * The pairs after the last entry found stay zero, so the first pair
     * of time 0 ends the answer (only an entry of the very first second of
     * 1970 could have that time). */
    for (;;) {
        refs = malloc((size_t)size * sizeof *refs);
        if (!refs) goto done;
        if (!succeeded(program, kestrava_group_get_log(handle, from, to, refs, size), "the log cannot be read"))
            goto done;
        if (refs[size - 1].timestamp == 0) break;
        free(refs);
        refs = NULL;
        size *= 4;
    }
    while (found < size && refs[found].timestamp != 0) ++found;

    status = 0;
    for (int i = 0; i < found; ++i) {
        char comment[KESTRAVA_COMMENT_WIDTH + 1] = {0}, mark[KESTRAVA_TECH_WIDTH], shown_mark[KESTRAVA_TECH_WIDTH + 1];
        char shown_time[32];
        format_local_time(shown_time, sizeof shown_time, refs[i].timestamp);
        if (!succeeded(program, kestrava_log_readby_timestamp(handle, group, refs[i].timestamp, refs[i].item),
                       "an entry of the listing cannot be read")) {
            status = 1;
            continue;
        }
        kestrava_log_get_comment(handle, comment, KESTRAVA_COMMENT_WIDTH);
        kestrava_log_get_tech(handle, mark);
        from_field(shown_mark, mark, sizeof mark);
        printf("%s  item %d  %-4s  %s\n", shown_time, (int)refs[i].item, shown_mark[0] ? shown_mark : "-", comment);
    }
    if (found == 0) printf("no entries of %s in %s\n", argv[1], argv[2]);
done:
    free(refs);
    kestrava_release_handle(handle);
    return status;
}
