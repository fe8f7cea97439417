/*
 * Writes start-up steps to an optional stream, flushing each line; the pointer is loaded once, so
 * the null test and the write use the same stream.
 */
#include "kernel/startup_trace.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<FILE*> trace_out{nullptr};
}

void set_startup_trace(FILE* out) { trace_out.store(out); }

void trace_startup(const char* step) {
    FILE* out = trace_out.load();
    if (out == nullptr) return;
    std::fprintf(out, "startup: %s\n", step);
    std::fflush(out);
}

int take_startup_trace_option(int argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace-startup") == 0) {
            set_startup_trace(stderr);
            continue;
        }
        argv[out++] = argv[i];
    }
    // Removing the option from three arguments leaves out at 2 and argv[2] null.
    if (out < argc) argv[out] = nullptr;
    return out;
}
