// Pop-up message screens: drawing into the overlay canvas, the message
// overlay rectangle, the one-shot timer with its callback, the persistent
// SD-reading and log-saving states and the switch-disabled pop-up.
#include "graphics/screen_message.h"

#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/linegraph.h"
#include "sdcard/sd_buffer.h"
#include "sdcard/sd_drv.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

unsigned short screen_message_num = 0;
BOOL is_show_screen_message = 0;
BOOL is_message_drawing = 0;
// This value is one pixel at the origin, not an empty rectangle; only screen_message_rect_cnt
// tells whether anything was drawn.
RECT screen_message_rect = make_rect(0, 0, 0, 0);
int32_t screen_message_rect_cnt = 0;
TOUCH_AREA screen_message_area = {{0, 0}, {0, 0}};
TIMER_ID message_timer_id = -1;
MSG_CALLBACK msg_callback = nullptr;
BOOL is_sw_disable_show = 0;

namespace {

// The link-waiting screen shown while another panel holds the link.
constexpr unsigned short SCREEN_LINK_WAITING = 0xE113;
// Serves as both the first show time and the re-arm period of the switch-disabled pop-up.
constexpr unsigned long SW_DISABLE_MSEC = 300;
// Bit of msg_sd_read_status that belongs to the line-graph file reader.
constexpr uint16_t SD_READ_LINEGRAPH = 0x8000;

using Lock = std::lock_guard<std::recursive_mutex>;

bool is_persistent_state() { return logging_write_msg_status != 0 || msg_sd_read_status != 0; }

// Grows the pop-up's rectangle by one bitmap's; the first one also gives
// the touch area.
void add_screen_message_rect(const RECT* r) {
    if (screen_message_rect_cnt == 0) {
        screen_message_rect = *r;
        // RECT stores bottom-left and top-right, while the touch area takes top-left as its start
        // and bottom-right as its end, so the y values change places.
        screen_message_area.start = {r->leftbottom.x, r->righttop.y};
        screen_message_area.end = {r->righttop.x, r->leftbottom.y};
    } else {
        grow_rect(&screen_message_rect, r);
    }
    ++screen_message_rect_cnt;
}

void draw_screen_by_number(unsigned short screen_num) {
    uchar* record = get_screen_address(screen_num);
    if (record != nullptr) draw_screen_message(record);
}

}  // namespace

// Recursive because the operations call each other with the lock held, for example show, then
// paint, then draw. As a local static it is constructed on first use.
std::recursive_mutex& screen_message_lock() {
    static std::recursive_mutex lock;
    return lock;
}

STATUS init_screen_message() {
    Lock lock(screen_message_lock());
    // Dropping the id first means that kill_message_timer, reached through
    // init_screen_message_use, finds no timer to kill.
    message_timer_id = -1;
    msg_callback = nullptr;
    return init_screen_message_use();
}

STATUS init_screen_message_use() {
    Lock lock(screen_message_lock());
    // The line-graph bit neither keeps a pop-up nor survives this call: 0x8001 leaves 0x0001 and
    // counts as another reader, while 0x8000 leaves 0 and doesn't.
    const bool other_readers = (msg_sd_read_status & ~SD_READ_LINEGRAPH) != 0;
    msg_sd_read_status = uint16_t(msg_sd_read_status & ~SD_READ_LINEGRAPH);
    if (is_show_screen_message &&
        (is_chgscr_redrawing || logging_write_msg_status != 0 || other_readers)) {
        // The kept pop-up also keeps its timer and callback; only a repaint is requested.
        is_draw_screen_msg = 1;
        return OK;
    }
    is_show_screen_message = 0;
    is_message_drawing = 0;
    kill_message_timer();
    screen_message_rect_cnt = 0;
    return OK;
}

STATUS show_screen_message(unsigned long show_time, unsigned short screen_num,
                           MSG_CALLBACK callback) {
    Lock lock(screen_message_lock());
    if (is_persistent_state()) {
        if (is_show_screen_message) {
            // The core variant is used because hide_screen_message would also bring the persistent
            // state's own message back.
            hide_screen_message_core();
            kill_message_timer();
        }
    } else if (is_show_screen_message) {
        // The callback passed with a repeated request is ignored; the one registered first stays.
        if (screen_num == screen_message_num) start_message_timer(show_time);
        return OK;
    }
    // A pop-up drawn without state (the link-waiting flash) leaves its
    // rectangle behind; a new pop-up starts its own.
    if (!is_show_screen_message) screen_message_rect_cnt = 0;
    // Must be set before painting, which looks the screen up by this number.
    screen_message_num = screen_num;
    paint_screen_message();
    msg_callback = callback;
    is_show_screen_message = 1;
    start_message_timer(show_time);
    return OK;
}

STATUS show_screen_message_sd(unsigned long show_time, unsigned short screen_num,
                              MSG_CALLBACK callback) {
    Lock lock(screen_message_lock());
    if (msg_sd_read_status != 0 && is_show_screen_message) {
        hide_screen_message_core();
        kill_message_timer();
    }
    // A pop-up still up at this point is painted over, not hidden. Its count is kept, so the box
    // grows to cover both and hiding later restores the whole area.
    if (!is_show_screen_message) screen_message_rect_cnt = 0;
    screen_message_num = screen_num;
    paint_screen_message();
    msg_callback = callback;
    is_show_screen_message = 1;
    start_message_timer(show_time);
    return OK;
}

STATUS paint_screen_message() {
    Lock lock(screen_message_lock());
    // Painting the same screen again adds the same rectangles, so the box stays put while the
    // count rises; here only zero or non-zero matters.
    draw_screen_by_number(screen_message_num);
    if (screen_message_rect_cnt == 0) return OK;  // nothing was drawn
    // One message overlay: a pop-up painted again over itself moves its
    // entry instead of leaving a second one behind that hiding would miss.
    const int i = get_top_rect_index(AREA_ID_MESSAGE);
    if (i != TOP_RECT_NONE)
        top_rects[i].rect = screen_message_rect;
    else
        set_top_rect(&screen_message_rect, AREA_ID_MESSAGE);
    return OK;
}

STATUS only_paint_screen_message(unsigned short screen_num) {
    Lock lock(screen_message_lock());
    screen_message_num = screen_num;
    draw_screen_by_number(screen_num);
    return OK;
}

STATUS draw_screen_message(uchar* screen_data) {
    Lock lock(screen_message_lock());
    // The line graph stays stopped until restart_draw_line_request at the end, so an early return
    // added in between would leave it stopped.
    stop_draw_linegraph();
    COLOR_FACT colours{};
    uchar* part_bitmaps = nullptr;
    int basebit_bank = 0, partbit_bank = 0;
    uchar* base_bitmaps =
        SearchAddressBasebit(screen_data, &colours, &part_bitmaps, &basebit_bank, &partbit_bank);
    is_message_drawing = 1;
    DWORD byte_base = 0;
    Analysis_BaseScreen(screen_data, nullptr, base_bitmaps, basebit_bank, 0, &byte_base);
    is_message_drawing = 0;
    restart_draw_line_request();
    return OK;
}

STATUS draw_screen_message_bmp(RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte,
                               BOOL is_across, uchar head_bank, COLORTBL* ctbl) {
    Lock lock(screen_message_lock());
    RECT r;
    revise_rect_outside__(rect, &r);
    // Recorded before any clipping, so the box can reach beyond the canvas.
    add_screen_message_rect(&r);
    uchar* overlay = get_canvas_address(MMAP_OVERLAY_CANVAS);
    RECT clip = vdisplay_rect;
    // Copied because the function returns a shared static record that the next call rewrites.
    MARGINMASK mask = *get_marginmask_rect(&r);
    // A colour table takes precedence over compress, and only the value 1 selects the packed
    // format.
    if (ctbl != nullptr)
        draw_color_table_bmp_core(&clip, bmp, head_bank, DWORD(bmp_byte), is_across, &r, &mask,
                                  overlay, ctbl);
    else if (compress == 1)
        draw_packed_bmp_core(&clip, bmp, head_bank, DWORD(bmp_byte), is_across, &r, &mask, overlay);
    else
        draw_bitmap_core(&clip, bmp, head_bank, DWORD(bmp_byte), is_across, &r, &mask, overlay);
    // Straight to the LCD, over every overlay.
    RECT shown, lcd;
    // Parts in the margin reach the overlay canvas but not the LCD. A left edge of -3 in LCD
    // coordinates is 5 on the canvas, is clipped to 8 and comes back as LCD column 0.
    if (!intersect_rect(&r, &display_rect, &shown)) return OK;
    undo_rect_outside(&shown, &lcd);
    forward_bitmap_mask_core(&shown, &lcd, MMAP_OVERLAY_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                             &real_rect, &mask);
    return OK;
}

STATUS hide_screen_message() {
    Lock lock(screen_message_lock());
    hide_screen_message_core();
    // Log saving is tested before SD reading, so its message wins when both are active. A timer
    // callback that passes the NG on stays registered.
    if (logging_write_msg_status == MSG_STATUS_DISPLAY) {
        if (is_terminate_sd_forced) return OK;
        redraw_saving_log_file();
        return NG;
    }
    if (msg_sd_read_status != 0) draw_sd_reading_msg();
    return OK;
}

STATUS hide_screen_message_core() {
    Lock lock(screen_message_lock());
    is_show_screen_message = 0;
    // Only the count is cleared; the coordinates must survive, because the keyboard, the dirty
    // marking and the guide test below still use them.
    screen_message_rect_cnt = 0;
    const int i = get_top_rect_index(AREA_ID_MESSAGE);
    // The overlay entry has to go before the flush, which leaves registered overlays alone and
    // would not restore the area.
    if (i != TOP_RECT_NONE) delete_top_rect(i);
    redraw_keyboard(&screen_message_rect);
    delete_screen_message();
    if (alarmlist_guide_state) {
        const int g = get_top_rect_index(AREA_ID_GUIDE);
        RECT overlap;
        if (g != TOP_RECT_NONE && intersect_rect(&top_rects[g].rect, &screen_message_rect, &overlap))
            is_draw_guide = 1;
    }
    const bool monitor_busy = curr_screen.screen_no >= SCREEN_PLC_MONITOR_FIRST &&
                              curr_screen.screen_no <= SCREEN_PLC_MONITOR_LAST &&
                              moni_draw_stat != STAT_MONI_DRAW_NORMAL;
    // With a redraw region pending, the flush is left for later, after the parts have been drawn
    // again; flushing now would show the restored background without them.
    if (redraw_area_num <= 0 && !monitor_busy) flush_canvas();
    return OK;
}

STATUS delete_screen_message() {
    Lock lock(screen_message_lock());
    return add_canvas_(&screen_message_rect, 0);
}

STATUS start_message_timer(unsigned long show_time) {
    Lock lock(screen_message_lock());
    // Stopping the old timer first means that its id isn't lost when the new one is stored, so the
    // pop-up holds one timer at most.
    kill_message_timer();
    message_timer_id = start_expire_timer(TIMER_ONESHOT, TIMER_COUNT(show_time));
    return OK;
}

STATUS kill_message_timer() {
    Lock lock(screen_message_lock());
    // Ids of zero or below count as no timer, here and in check_screen_msg_timer.
    if (message_timer_id > 0) kill_timer(message_timer_id);
    message_timer_id = -1;
    return OK;
}

STATUS check_screen_msg_timer() {
    Lock lock(screen_message_lock());
    if (message_timer_id <= 0 || !is_expired_timer(message_timer_id)) return OK;
    message_timer_id = -1;  // a one-shot timer frees its slot when it expires
    // Remembered so that a replacement made during the call can be noticed. The id was cleared
    // earlier, so a timer started by the callback keeps its new id.
    const MSG_CALLBACK callback = msg_callback;
    if (callback == nullptr) return OK;
    const STATUS result = callback();
    // A callback that put another one in its place (by showing a new
    // pop-up) keeps that one.
    if (result != NG && !is_persistent_state() && msg_callback == callback) msg_callback = nullptr;
    return OK;
}

STATUS draw_sw_disable() {
    Lock lock(screen_message_lock());
    // The flag makes repeated calls harmless: only the first one after clear_sw_disable requests
    // the pop-up.
    if (machine_config.network_config.is_show_waiting && !is_sw_disable_show) {
        is_sw_disable_show = 1;
        show_screen_message(SW_DISABLE_MSEC, SCREEN_LINK_WAITING, check_draw_sw_disable);
    }
    return OK;
}

STATUS check_draw_sw_disable() {
    Lock lock(screen_message_lock());
    // Polls the flag at each expiry: while it is set, the timer is armed for another 300 ms and NG
    // keeps this callback in place.
    if (is_sw_disable_show) {
        start_message_timer(SW_DISABLE_MSEC);
        return NG;
    }
    hide_screen_message();
    return OK;
}

STATUS clear_sw_disable() {
    Lock lock(screen_message_lock());
    // Only withdraws the request. The pop-up goes at its next timer expiry, so it stays up without
    // flicker if draw_sw_disable sets the flag again before then.
    is_sw_disable_show = 0;
    return OK;
}
