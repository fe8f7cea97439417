// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/draw_display.h"
#include "kernel/kernel_placeholders.h"

// PLACEHOLDER (flush and backlight): the backlight request is not kept.
void post_backlight_on(int) {}
// PLACEHOLDER (start-up run modes): no initial writes counted.
// PLACEHOLDER (screen change): no change pending, no redraw.
// PLACEHOLDER (start-up run modes): no initial writes counted.
