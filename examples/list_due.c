/* list_due: lists what is due by a day, walking every group in description
 * order and each group's items in their order, as a host's work list does.
 *
 *   list_due [YYYY-MM-DD]
 *
 * An item is listed when it is in use and its due time is set (not 0) and
 * falls before the end of the day (default today). The list functions
 * return no count: each is asked with a larger array until the answer no
 * longer fills it. Exit status 0 when the walk was complete, 1 when the
 * library refused a call, 2 for wrong arguments. */
#include "example_support.h"

static const char *program = "list_due";

/* Lists the unique numbers of all groups (group is 1) or of the items of
 * the group in the handle (group is 0) into a growing array. Returns it
 * (free it) with their number in *found, or NULL after a refused call or
 * when memory runs out. A unique number is never 0, so the first 0 ends
 * the answer. */
static int32_t *list_uniques(kestrava_handle *handle, int group, int *found) {
    int size = 16;
    for (;;) {
        int32_t *uniques = malloc((size_t)size * sizeof *uniques);
        if (!uniques) return NULL;
        int result = group ? kestrava_group_list(handle, uniques, size)
                           : kestrava_group_get_items(handle, uniques, size, 0); /* items in use only */
        if (!succeeded(program, result, group ? "the groups cannot be listed" : "the items cannot be listed")) {
            free(uniques);
            return NULL;
        }
        if (uniques[size - 1] == 0 || size > (1 << 24)) {
            *found = 0;
            while (*found < size && uniques[*found] != 0) ++*found;
            return uniques;
        }
        free(uniques); /* full: there may be more */
        size *= 4;
    }
}

int main(int argc, char **argv) {
    use_site_zone(); /* before any time is read or shown */
    char today[11];
    time_t now = time(NULL);
    strftime(today, sizeof today, "%Y-%m-%d", localtime(&now));
    const char *day = argc > 1 ? argv[1] : today;
    int year, month, date;
    char rest;
    uint32_t next_day = 0;
    /* Due by the day's last second: the first of the next day, less one. */
    if (argc > 2 || sscanf(day, "%4d-%2d-%2d%c", &year, &month, &date, &rest) != 3 ||
        !local_time_value(year, month, date + 1, 0, 0, &next_day)) {
        fprintf(stderr, "usage: %s [YYYY-MM-DD]\n", program);
        return 2;
    }
    uint32_t by = next_day - 1;

    kestrava_handle *handle = NULL;
    if (!succeeded(program, kestrava_get_handle(&handle), "no memory for a handle")) return 1;
    int groups = 0, shown = 0, status = 1;
    int32_t *group_uniques = list_uniques(handle, 1, &groups);
    if (!group_uniques) goto done;
    status = 0;
    for (int g = 0; g < groups; ++g) {
        /* The item listing works on the group in the handle. */
        if (!succeeded(program, kestrava_group_readby_unique(handle, group_uniques[g]), "a group cannot be read")) {
            status = 1;
            continue;
        }
        char code[KESTRAVA_CODE_WIDTH], shown_code[KESTRAVA_CODE_WIDTH + 1];
        kestrava_group_get_code(handle, code);
        from_field(shown_code, code, sizeof code);
        int items = 0;
        int32_t *item_uniques = list_uniques(handle, 0, &items);
        if (!item_uniques) {
            status = 1;
            continue;
        }
        for (int i = 0; i < items; ++i) {
            if (!succeeded(program, kestrava_item_readby_unique(handle, item_uniques[i]), "an item cannot be read")) {
                status = 1;
                continue;
            }
            uint32_t due = 0;
            int32_t id = 0;
            char desc[KESTRAVA_DESC_WIDTH], shown_desc[KESTRAVA_DESC_WIDTH + 1], shown_due[32];
            kestrava_item_get_due(handle, &due);
            if (due == 0 || due > by) continue;
            kestrava_item_get_id(handle, &id);
            kestrava_item_get_desc(handle, desc);
            from_field(shown_desc, desc, sizeof desc);
            format_local_time(shown_due, sizeof shown_due, due);
            printf("%-8s %6d  due %s  %s\n", shown_code, (int)id, shown_due, shown_desc);
            ++shown;
        }
        free(item_uniques);
    }
    free(group_uniques);
    if (shown == 0 && status == 0) printf("nothing is due by %s\n", day);
done:
    kestrava_release_handle(handle);
    return status;
}
