/* record_work: records maintenance done on one item and reads the entry
 * back from the log, as a host does when a technician reports work.
 *
 *   record_work GROUP_CODE ITEM_ID COMMENT [TECH ["YYYY-MM-DD HH:MM"]]
 *
 * The time defaults to now. The data directory is the platform's
 * (OSTRIN_DATA_DIR, or the current directory), opened when the library is
 * loaded; `kestrava --data DIR init` makes one. Exit status 0 when the
 * entry was written and read back, 1 when the library refused, 2 for
 * wrong arguments. */
#include "example_support.h"

static const char *program = "record_work";

int main(int argc, char **argv) {
    use_site_zone(); /* before any time is read or shown */
    char code[KESTRAVA_CODE_WIDTH], tech[KESTRAVA_TECH_WIDTH];
    int id;
    uint32_t when = (uint32_t)time(NULL);
    if (argc < 4 || argc > 6 || !to_field(code, sizeof code, argv[1]) || !parse_int(argv[2], -32768, 32767, &id) ||
        strlen(argv[3]) > KESTRAVA_COMMENT_WIDTH || !to_field(tech, sizeof tech, argc > 4 ? argv[4] : "") ||
        (argc > 5 && !parse_local_time(argv[5], &when))) {
        fprintf(stderr, "usage: %s GROUP_CODE ITEM_ID COMMENT [TECH [\"YYYY-MM-DD HH:MM\"]]\n"
                        "(a code of at most 8 bytes, an id from -32768 to 32767, a comment of at most 80\n"
                        "bytes, a technician's mark of at most 4)\n", program);
        return 2;
    }

    kestrava_handle *handle = NULL;
    if (!succeeded(program, kestrava_get_handle(&handle), "no memory for a handle")) return 1;
    int status = 1;
    int32_t group = 0;
    /* The code buffer is the key of the read: the library may write into it. */
    if (!succeeded(program, kestrava_group_readby_code(handle, code), "no group with that code")) goto done;
    kestrava_group_get_unique(handle, &group);
    /* The log names the item by its id and never checks it: check it here. */
    if (!succeeded(program, kestrava_item_readby_id(handle, group, id), "the group has no item with that id"))
        goto done;

    /* Note the order: time, group, item. */
    kestrava_log_new(handle, when, group, id);
    kestrava_log_set_comment(handle, argv[3]);
    kestrava_log_set_tech(handle, tech);
    /* Creates the month's table on the month's first entry. FAILED also
     * when an entry with this group, time and item exists already: one
     * item has one entry a second, which a read by that key tells. */
    int written = kestrava_log_write(handle);
    if (written != KESTRAVA_RESULT_OK) {
        char shown_time[32];
        format_local_time(shown_time, sizeof shown_time, when);
        if (kestrava_log_readby_timestamp(handle, group, when, id) == KESTRAVA_RESULT_OK)
            fprintf(stderr, "%s: %s item %d has an entry at %s already, to the second: give another time\n",
                    program, argv[1], id, shown_time);
        else
            succeeded(program, written, "the entry was not written");
        goto done;
    }

    /* Read it back by its key (group, time, item) into a cleared record. */
    kestrava_log_new(handle, 0, 0, 0);
    if (!succeeded(program, kestrava_log_readby_timestamp(handle, group, when, id), "the entry cannot be read back"))
        goto done;
    char comment[KESTRAVA_COMMENT_WIDTH + 1] = {0}, mark[KESTRAVA_TECH_WIDTH], shown_mark[KESTRAVA_TECH_WIDTH + 1];
    char shown_time[32];
    kestrava_log_get_comment(handle, comment, KESTRAVA_COMMENT_WIDTH); /* no terminator: the buffer is cleared */
    kestrava_log_get_tech(handle, mark);
    from_field(shown_mark, mark, sizeof mark);
    format_local_time(shown_time, sizeof shown_time, when);
    printf("%s item %d at %s by %s: %s\n", argv[1], id, shown_time, shown_mark[0] ? shown_mark : "-", comment);
    status = 0;
done:
    kestrava_release_handle(handle);
    return status;
}
