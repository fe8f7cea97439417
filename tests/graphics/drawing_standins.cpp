// The drawing suite replaces the bitmap drawers and the pop-up message
// screens: what the drawing code hands them is recorded (graphics_fakes.h).
#include "graphics_fakes.h"

#include "graphics/bitmap_core.h"
#include "graphics/screen_message.h"

STATUS paint_screen_message() {
    ++fakes.screen_message_paints;
    return OK;
}
// The local static gives every caller the same mutex, and because it is recursive, a thread
// already holding it can lock it again.
std::recursive_mutex& screen_message_lock() {
    static std::recursive_mutex lock;
    return lock;
}
BOOL is_sw_disable_show;
STATUS paint_background_pattern(PATTERN* pat) {
    fakes.backgrounds.push_back(*pat);
    return OK;
}
// The rectangles are copied, so the record outlives the caller's, but data and target stay plain
// addresses and are compared as such.
STATUS draw_bitmap_core(RECT* clip, uchar* data, uchar, DWORD size, BOOL, RECT* rect, MARGINMASK*, uchar* target) {
    fakes.bitmaps.push_back({'p', *clip, *rect, data, target, size});
    return OK;
}
uchar* draw_packed_bmp_core(RECT* clip, uchar* data, uchar, DWORD size, BOOL, RECT* rect, MARGINMASK*, uchar* target) {
    fakes.bitmaps.push_back({'z', *clip, *rect, data, target, size});
    // The pointer comes back unadvanced, so to the caller the bitmap seems to have consumed no
    // bytes.
    return data;
}
uchar* draw_color_table_bmp_core(RECT* clip, uchar* data, uchar, DWORD size, BOOL, RECT* rect, MARGINMASK*, uchar* target,
    COLORTBL*) {
    fakes.bitmaps.push_back({'c', *clip, *rect, data, target, size});
    return data;
}
