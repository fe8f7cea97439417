// Diagnostic message line. Every internal fault, refused operation and
// failed system call of the panel is reported through put_message: the text
// is formatted like printf, cut to the width of the message line and written
// as one line to standard output; once the text rasterisers are up they draw
// it on the screen's message line through the drawing hook.
#pragma once

#include "kernel/model.h"

#include <cerrno>

// Characters kept of a message: the message line's width in the 8-pixel
// font, less a margin.
#if PANEL_MODEL == MODEL_QV310
inline constexpr int mesg_max_len = 58;
#elif PANEL_MODEL == MODEL_QV320
inline constexpr int mesg_max_len = 78;
#else
inline constexpr int mesg_max_len = 98;
#endif
// Size of the formatting buffer (a longer text is cut there first).
inline constexpr int mesg_buf_size = 110;

// Formats, cuts at mesg_max_len characters, writes the text and a newline to
// standard output and hands it to the drawing hook. Returns 0. May be called
// from any thread.
int put_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Draws a message text (already cut) on the screen's message line. Set by
// the graphics layer once it can draw text; null until then, and while it is
// null messages go to standard output only.
typedef void (*PUT_MESSAGE_DRAW)(const char* text);
void set_put_message_draw(PUT_MESSAGE_DRAW draw);
PUT_MESSAGE_DRAW get_put_message_draw();

// Reports a failed call in the one form every module uses:
//   "<call>  func = [<function>] Line = [<line>] <label> = [<reason>]"
// `reason` is the C library's text for the error number `err`. `label` is
// "errno" for calls that set errno, "ret" for calls that return an error
// number (a few messages say "error"). A handful of messages ("malloc func",
// "image_read func") have one space after the call: pass `spaces` 1.
// Returns 0.
int put_call_error(const char* call, const char* func, int line, const char* label, int err,
                   int spaces = 2);

// "<call>  func = [...] Line = [...] errno = [...]" for the current errno.
#define PUT_ERRNO_MESSAGE(call) put_call_error((call), __func__, __LINE__, "errno", errno)
// "<call>  func = [...] Line = [...] ret = [...]" for a returned error number.
#define PUT_RET_MESSAGE(call, ret) put_call_error((call), __func__, __LINE__, "ret", (ret))

// Waits until the touch screen is released and pressed again (the operator
// must see an internal fault). Main thread only. C linkage: the tests of
// modules that stop here answer the wait by the linker's --wrap.
extern "C" int pause_plc(const char* msg);

// Resets the message line's rectangle for the current orientation.
void set_put_rect();
