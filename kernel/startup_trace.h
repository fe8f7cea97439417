// Trace of the start-up steps: when switched on, every step of the start-up
// sequence is written as one line "startup: <step>" to the given stream, so
// that a test can check their order.
#pragma once

#include <cstdio>

// Null switches the trace off (the default).
void set_startup_trace(FILE* out);
void trace_startup(const char* step);

// Host-only option "--trace-startup": taken out of argv (like "--root")
// and switches the trace on to standard error. Returns the new argc.
int take_startup_trace_option(int argc, char** argv);
