// The text measure behind the log comment: how much of a fixed-width text is
// left once its trailing spaces are dropped.
#pragma once

// The number of bytes from the start of text up to and including its last
// byte that is not a space, looking at no more than width bytes and stopping
// at the first NUL. 0 for a text that is empty, all spaces or starts with
// NUL; a negative width looks at nothing. Only the space (0x20) is blank.
int trimmed_length(const char *text, int width);
