/* A host linked with the Kestrava library: adds the group named on its
 * command line to the data directory in OSTRIN_DATA_DIR, reads it back by
 * its code and prints "group CODE unique N". Exits 1 on any failure. */
#include <kestrava.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    kestrava_handle *handle = NULL;
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH], key[KESTRAVA_CODE_WIDTH];
    int32_t unique = 0;
    size_t length;
    if (argc != 2 || (length = strlen(argv[1])) == 0 || length > sizeof code) return 1;
    memset(code, ' ', sizeof code);
    memcpy(code, argv[1], length);
    memset(desc, ' ', sizeof desc);
    memcpy(desc, "added by the host", 17);
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) return 1;
    kestrava_group_new(handle);
    kestrava_group_set_code(handle, code);
    kestrava_group_set_desc(handle, desc);
    if (kestrava_group_write(handle) != KESTRAVA_RESULT_OK) return 1;
    kestrava_group_new(handle);
    memcpy(key, code, sizeof key);
    if (kestrava_group_readby_code(handle, key) != KESTRAVA_RESULT_OK) return 1;
    kestrava_group_get_unique(handle, &unique);
    printf("group %s unique %d\n", argv[1], (int)unique);
    kestrava_release_handle(handle);
    return unique > 0 ? 0 : 1;
}
