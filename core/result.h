// The result codes of the exported functions under the names the library's
// code uses; their values are those of the public header.
#pragma once

#include "kestrava.h"

constexpr int RESULT_OK = KESTRAVA_RESULT_OK;
constexpr int RESULT_FAILED = KESTRAVA_RESULT_FAILED;
constexpr int RESULT_NO_MEMORY = KESTRAVA_RESULT_NO_MEMORY;
constexpr int RESULT_NOT_FOUND = KESTRAVA_RESULT_NOT_FOUND;
constexpr int RESULT_WRONG_SCHEDULE = KESTRAVA_RESULT_WRONG_SCHEDULE;
