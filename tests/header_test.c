/* The public header alone, compiled as strict C99. */
#include "kestrava.h"

int header_test_result(void) { return KESTRAVA_RESULT_OK + (int)sizeof(kestrava_log_ref); }
