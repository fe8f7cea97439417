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
