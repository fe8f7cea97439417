// Fakes of the kernel and graphics services the part handlers call.
#include "scansupport/part_runtime_fakes.h"

#include <string>

#include "graphics/canvas_area.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/event_mng.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "scansupport/scan_fakes.h"

PartRuntimeFakes part_runtime;

BOOL is_chgscr_redrawing = FALSE;
BOOL is_chgscr_for_redraw = FALSE;
BOOL is_reserve_chgscr_redraw = FALSE;
BOOL is_chgscr_redraw_cancel_momentary = FALSE;

void reset_part_runtime_fakes() {
    // The event queue is not part of this state: it lives in scan_fakes and is emptied with that,
    // not here.
    part_runtime = PartRuntimeFakes{};
    is_chgscr_redrawing = FALSE;
    is_chgscr_for_redraw = FALSE;
    is_reserve_chgscr_redraw = FALSE;
    is_chgscr_redraw_cancel_momentary = FALSE;
}

// Takes from the front while post_event() adds at the back, so events come out in posting order,
// and each one is delivered once.
int get_event() {
    if (scan_fakes.posted.empty()) return EVENT_NOTHING;
    const int ev = scan_fakes.posted.front();
    scan_fakes.posted.erase(scan_fakes.posted.begin());
    return ev;
}
int get_event_count() { return int(scan_fakes.posted.size()); }

BOOL is_system_started() { return part_runtime.system_started ? TRUE : FALSE; }
BOOL is_1st_showing() { return part_runtime.first_showing ? TRUE : FALSE; }
int beep_touch() {
    ++part_runtime.beeps;
    return 0;
}
int chgscr_for_redraw() {
    ++part_runtime.redraw_requests;
    return 0;
}

// An area the fake memory map does not have gives null, as get_mmap_address() does.
uchar* get_canvas_address(int id) { return static_cast<uchar*>(get_mmap_address(id)); }

namespace {
// One draw lands in two logs: the name and rectangle in scan_fakes.draws, the bitmap details in
// part_runtime.bitmaps. The colour table is copied, so a caller may reuse its own, but the bitmap
// and the colours inside the table are kept as pointers only.
void record_bitmap(const char* name, const uchar* bmp, DWORD bytes, const RECT* rect, const COLORTBL* ctbl) {
    record_draw(name, rect);
    part_runtime.bitmaps.push_back({name, bmp, bytes, ctbl != nullptr, ctbl != nullptr ? *ctbl : COLORTBL{}});
}
}  // namespace

STATUS draw_bitmap_core(RECT*, uchar* bmp, uchar, DWORD byte_size, BOOL, RECT* draw_rect, MARGINMASK*, uchar*) {
    record_bitmap("draw_bitmap_core", bmp, byte_size, draw_rect, nullptr);
    return OK;
}
// The bitmap pointer comes back as it was given, since nothing is unpacked here; a test cannot use
// it to find the end of the packed data.
uchar* draw_packed_bmp_core(RECT*, uchar* bmp, uchar, DWORD byte_size, BOOL, RECT* draw_rect, MARGINMASK*, uchar*) {
    record_bitmap("draw_packed_bmp_core", bmp, byte_size, draw_rect, nullptr);
    return bmp;
}
uchar* draw_color_table_bmp_core(RECT*, uchar* bmp, uchar, DWORD byte_size, BOOL, RECT* draw_rect, MARGINMASK*,
                                 uchar*, COLORTBL* ctbl) {
    record_bitmap("draw_color_table_bmp_core", bmp, byte_size, draw_rect, ctbl);
    return bmp;
}
