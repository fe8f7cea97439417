// PLACEHOLDERS: stand-ins for graphics services that are not built yet. They
// do nothing visible; each is removed when the real service lands.

// PLACEHOLDERS of graphics services the start-up calls; they do nothing and
// go away when the real code lands.
#include "graphics/canvas.h"
#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"

STATUS init_screen_message() { return OK; }
// PLACEHOLDERS: stand-ins for drawing services that are not built yet (the
// pop-up message screens and the stored-bitmap drawers). They do nothing
// visible; each is removed when the real service lands.
#include "graphics/bitmap_core.h"
#include "graphics/screen_message.h"

BOOL is_sw_disable_show = 0;
STATUS paint_screen_message() { return OK; }

STATUS draw_bitmap_core(RECT*, uchar*, uchar, DWORD, BOOL, RECT*, MARGINMASK*, uchar*) {
    return OK;
}
uchar* draw_packed_bmp_core(RECT*, uchar* bmp, uchar, DWORD, BOOL, RECT*, MARGINMASK*, uchar*) {
    return bmp;
}
uchar* draw_color_table_bmp_core(RECT*, uchar* bmp, uchar, DWORD, BOOL, RECT*, MARGINMASK*, uchar*,
                                 COLORTBL*) {
    return bmp;
}
STATUS paint_background_pattern(PATTERN*) { return OK; }
