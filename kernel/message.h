// Diagnostic message line.
#pragma once

int put_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
