// Diagnostic message line. Every internal fault, refused operation and
// failed system call of the panel is reported through put_message: the text
// is formatted like printf, cut to the width of the message line and written
// as one line to standard output.
#pragma once

#include "kernel/model.h"

// Formats, cuts to the message line's width, writes the text and a newline
// to standard output. Returns 0. May be called from any thread.
int put_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits until the touch screen is released and pressed again (the operator
// must see an internal fault). Main thread only.
int pause_plc(const char* msg);

// Resets the message line's rectangle for the current orientation.
void set_put_rect();
