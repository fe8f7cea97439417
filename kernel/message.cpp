#include "kernel/message.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

static_assert(mesg_max_len < mesg_buf_size);

namespace {
// Read by any thread that reports, set once by the graphics layer.
std::atomic<PUT_MESSAGE_DRAW> message_draw{nullptr};

int put_text(char* mesg) {
    mesg[mesg_max_len] = '\0';
    std::puts(mesg);
    // Diagnostics must reach a log even when the process ends abruptly.
    std::fflush(stdout);
    if (PUT_MESSAGE_DRAW draw = message_draw.load(std::memory_order_acquire)) draw(mesg);
    return 0;
}
}  // namespace

int put_message(const char* format, ...) {
    // Local buffer: threads that fail to start others report concurrently
    // with the main thread.
    char mesg[mesg_buf_size];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(mesg, sizeof mesg, format, ap);
    va_end(ap);
    return put_text(mesg);
}

void set_put_message_draw(PUT_MESSAGE_DRAW draw) { message_draw.store(draw, std::memory_order_release); }

PUT_MESSAGE_DRAW get_put_message_draw() { return message_draw.load(std::memory_order_acquire); }

int put_call_error(const char* call, const char* func, int line, const char* label, int err, int spaces) {
    char reason[96];
    // GNU strerror_r: thread-safe, answers a pointer to the text.
    const char* text = strerror_r(err, reason, sizeof reason);
    return put_message("%s%s func = [%s] Line = [%d] %s = [%s]", call, spaces == 1 ? "" : " ", func, line,
                       label, text);
}
