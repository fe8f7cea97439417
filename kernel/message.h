// Diagnostic message line.
#pragma once

// Formats like printf and reports the text as one diagnostic line. Returns 0.
int put_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
