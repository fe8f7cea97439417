// Canvas compositor: the dirty region, the overlay rectangles, the key
// table, the flowing-message strip and the flush into the LCD frame memory.
#include "graphics/canvas.h"

#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "store/basic_com.h"
#include "store/machine_config.h"

#include <cstring>
#include <mutex>

// Drawing code paints into the work canvas and reports each rectangle, which is merged into one
// bounding dirty region. A flush clips that region, cuts off the flow strip and copies the rest to
// LCD memory around the registered overlays. Overlay windows are copied from their own canvas, and
// the queued switches, strip, error code and battery icon follow, because later copies would cover
// them. Keyboard, guide and strip changes mostly set flags here that the next flush consumes. The
// canvas setup calls clear this state when a screen is entered.
RECT canvas_partarea;
// Tested for zero or nonzero only. At zero canvas_partarea holds a stale rectangle and must not be
// read.
int32_t canvas_partcnt = 0;

TOP_RECT top_rects[TOP_RECT_MAX];
// Entries 0 to top_rects_cnt - 1 are valid and contiguous; removing one moves the later entries
// down, so an index must not be kept across a delete.
int32_t top_rects_cnt = 0;

// The three flags form the keyboard's cycle. Registering a window sets keyboard_flush and clears
// the other two; forwarding clears keyboard_flush and sets is_there_key; keyboard_flushed lets
// later flushes through while a keyboard is up.
uint16_t is_there_key = 0;
uint16_t keyboard_flush = 0;
uint16_t keyboard_flushed = 0;
uint16_t is_flow_over_key = 0;

uint16_t is_draw_guide = 0;
uint16_t is_flow_over_guide = 0;
uint16_t is_draw_screen_msg = 0;

uint16_t is_there_flow = 0;
// Asks the next flush to copy the strip once, whereas is_there_flow stays set as long as the band
// is reserved.
uint16_t is_flow_drawing = 0;
RECT flow_canvas_area;
RECT flow_frame_area;
RECT flow_draw_rect = make_rect(0, model::canvas_height - 1, model::canvas_width - 1, 0);
MARGINMASK flow_mask = {0, 0};

// Line-graph rectangles gathered in line_area wait here, outside the dirty region, until a flush
// merges them.
uint16_t is_set_line_rect = 0;
RECT line_area;

RECT reverse_rect;
uint16_t is_reverse_rect = 0;
// Set while the reversal still has to be applied to the whole rectangle; the flush that applies it
// moves the state on to is_reverse_rect, after which only newly drawn overlaps are turned over.
uint16_t is_reverse_first = 0;
uint8_t reverse_status = 0;
uint16_t reverse_part_num = 0;

// Holds the callers' pointers, not copies, so the switch data must stay valid until the flush has
// drawn it.
uchar* key_table[KEY_TABLE_MAX];
RECT* key_switch_rect = nullptr;

uint16_t is_battery_show = 0;

uint16_t is_cnvs_redraw_scrchg = 0;
uint16_t lcdwork_draw_1st = 0;

namespace {

// The line-graph thread reports its rectangles while the main thread
// composes; the dirty region is only touched under this lock, and a flush
// holds it from start to end so that no report is lost between reading the
// region and emptying it. Recursive: the flush itself adds rectangles.
std::recursive_mutex region_lock;
using RegionLock = std::lock_guard<std::recursive_mutex>;

// Both axes are inverted (left 0 and right -1, bottom -1 and top 0), so a flush that forwards
// nothing starts with a frame that covers no pixel.
constexpr RECT empty_rect = make_rect(0, -1, -1, 0);

bool is_keyboard_up() { return always_keyboard_num != 255 || inputting != 0; }

uchar* lcd_memory() { return get_canvas_address(MMAP_LCD_MEMORY); }
uchar* work_canvas() { return get_canvas_address(MMAP_WORK_CANVAS); }

void draw_battery_icon() {
    // The icon goes straight into LCD memory and exists in no canvas, so a copy over its corner
    // erases it and it has to be drawn again afterwards.
    make_icon_core(&real_rect, &default_icon_pos, &black, &white, ICON_BATTERY, lcd_memory());
}

// The flushed area (LCD coordinates) reaches the error box.
bool reaches_error_box(const RECT& frame) {
    // Rows grow downwards, so leftbottom.y is the largest row. Only the box's left and bottom
    // edges are compared; an area entirely above the box therefore also passes.
    return frame.righttop.x >= err_rect.leftbottom.x && frame.righttop.y <= err_rect.leftbottom.y;
}

// The flushed area (LCD coordinates) reaches the battery icon's corner.
bool reaches_battery_icon(const RECT& frame) {
    if (frame.leftbottom.y < default_icon_pos.y) return false;
    // On a vertical display the row test alone decides; otherwise the area must also extend to the
    // icon's column.
    return is_vertical() || frame.righttop.x >= default_icon_pos.x;
}

// Cuts the flowing-message band off a canvas rectangle.
void cut_flow_strip(RECT* r) {
    if (!is_there_flow) return;
    if (!is_vertical()) {
        // The band lies at the bottom here. With its first row at 220, a rectangle ending at row
        // 239 is shortened to 219; one that starts inside the band ends up with bottom above top,
        // which is empty.
        if (r->leftbottom.y >= flow_frame_area.righttop.y)
            r->leftbottom.y = short(flow_frame_area.righttop.y - 1);
    } else if (r->leftbottom.x <= flow_frame_area.righttop.x) {
        // On a vertical display the band lies at the left, so the left edge moves to the first
        // column after it. The right edge is raised along with it, so a rectangle inside the band
        // becomes one column wide rather than inverted.
        const short col = short(flow_frame_area.righttop.x + 1);
        r->leftbottom.x = col;
        if (r->righttop.x < col) r->righttop.x = col;
    }
}

void clamp_to_display(RECT* r) {
    // Each edge is limited by itself, so a rectangle wholly outside comes out inverted. With
    // display columns 8 to 327, columns 0 to 5 become left 8 and right 5.
    if (r->leftbottom.x < display_rect.leftbottom.x) r->leftbottom.x = display_rect.leftbottom.x;
    if (r->righttop.y < display_rect.righttop.y) r->righttop.y = display_rect.righttop.y;
    if (r->leftbottom.y > display_rect.leftbottom.y) r->leftbottom.y = display_rect.leftbottom.y;
    if (r->righttop.x > display_rect.righttop.x) r->righttop.x = display_rect.righttop.x;
}

// Copies a canvas rectangle of area `from` to the LCD at the rectangle
// minus the margin.
void copy_to_lcd(const RECT* r, int from) {
    // Clipping and strip cutting may leave nothing to copy; callers rely on this test instead of
    // checking for themselves.
    if (is_empty_rect(r)) return;
    RECT lcd;
    undo_rect_outside(r, &lcd);
    forward_bitmap_mask_core(r, &lcd, from, MMAP_LCD_MEMORY, &vdisplay_rect, &real_rect,
                             get_marginmask_rect(r));
}

// Copies the work canvas to the LCD over draw_area, around every overlay
// rectangle from `index` on: each overlay splits the area into at most four
// pieces that go on to the next overlay.
void forward_frame_area_(const RECT* draw_area, int top_rects_index) {
    if (is_empty_rect(draw_area)) return;
    // Recursion depth is the number of overlays. A 100 by 100 area with a 20 by 20 overlay in its
    // middle leaves the surrounding pieces, each then tested against the next overlay only; a
    // fully covered area leaves none and the branch ends.
    if (top_rects_index < top_rects_cnt) {
        REGION_RECTS pieces;
        get_subtract_rects(draw_area, &top_rects[top_rects_index].rect, &pieces);
        for (int i = 0; i < pieces.rect_cnt; ++i)
            forward_frame_area_(&pieces.rect[i], top_rects_index + 1);
        return;
    }
    copy_to_lcd(draw_area, MMAP_WORK_CANVAS);
}

// The same from the overlay canvas, skipping the overlays in the exception
// list: an overlay's own window shows everywhere except under the others.
void forward_line_to_frame_(const RECT* draw_area, int top_rects_index, const int* exception_index,
                            int exception_cnt) {
    if (is_empty_rect(draw_area)) return;
    // Scanning restarts after each skip because the next index may be an exception listed earlier.
    // With exceptions {2, 1} and index 1, the first pass moves to 2, the second to 3, and the
    // third finds no match.
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < exception_cnt; ++i)
            if (exception_index[i] == top_rects_index) {
                ++top_rects_index;
                moved = true;
                break;
            }
    }
    if (top_rects_index < top_rects_cnt) {
        REGION_RECTS pieces;
        get_subtract_rects(draw_area, &top_rects[top_rects_index].rect, &pieces);
        for (int i = 0; i < pieces.rect_cnt; ++i)
            forward_line_to_frame_(&pieces.rect[i], top_rects_index + 1, exception_index,
                                   exception_cnt);
        return;
    }
    copy_to_lcd(draw_area, MMAP_OVERLAY_CANVAS);
}

// The keyboard covers the guide and stays under a pop-up message.
void forward_keyboard_bitmap() {
    const int kb = get_top_rect_index(AREA_ID_KEYBOARD);
    if (kb != TOP_RECT_NONE) {
        // Works on a copy, since change_frame_rect clips its argument in place and the registered
        // rectangle must keep its value.
        RECT r = top_rects[kb].rect, frame;
        change_frame_rect(&r, &frame);
        const int exceptions[2] = {kb, get_top_rect_index(AREA_ID_GUIDE)};
        forward_line_to_frame_(&r, 0, exceptions, 2);
    }
    // The state advances even when no keyboard window is registered, so the request is not
    // repeated by the next flush.
    keyboard_flush = 0;
    is_there_key = 1;
    restart_draw_line_request();
}

// Forwards the flowing-message strip to its band, around a keyboard window
// that reaches into it.
void draw_flow_canvas() {
    // Without a keyboard over the band, the whole strip goes out in a single copy.
    if (!is_flow_over_key) {
        RECT dest;
        undo_rect_outside(&flow_frame_area, &dest);
        forward_bitmap_mask_core(&flow_canvas_area, &dest, MMAP_FLOW_CANVAS, MMAP_LCD_MEMORY,
                                 &flow_draw_rect, &real_rect, &flow_mask);
        return;
    }
    REGION_RECTS pieces;
    const int kb = get_top_rect_index(AREA_ID_KEYBOARD);
    if (kb != TOP_RECT_NONE) {
        get_subtract_rects(&flow_frame_area, &top_rects[kb].rect, &pieces);
    } else {
        pieces.rect_cnt = 1;
        pieces.rect[0] = flow_frame_area;
    }
    // The strip keeps the band's first row at its row 8 and the LCD's
    // column 0 at its column 8; d is the band's first LCD row.
    const int d = (model::lcd_height - 1) - (flow_frame_area.leftbottom.y - flow_frame_area.righttop.y);
    for (int i = 0; i < pieces.rect_cnt; ++i) {
        const RECT& p = pieces.rect[i];
        RECT dest, src;
        undo_rect_outside(&p, &dest);
        // Maps each LCD piece back to strip coordinates. If the LCD had 240 rows and the band 20,
        // d would be 239 - 19 = 220, and LCD row 225 would be read from strip row 225 - 220 + 8 =
        // 13.
        src = make_rect(dest.leftbottom.x + model::canvas_margin,
                        dest.leftbottom.y - d + model::canvas_margin,
                        dest.righttop.x + model::canvas_margin,
                        dest.righttop.y - d + model::canvas_margin);
        forward_bitmap_mask_core(&src, &dest, MMAP_FLOW_CANVAS, MMAP_LCD_MEMORY, &flow_draw_rect,
                                 &real_rect, &flow_mask);
    }
}

// Draws the queued switches again; a switch drawn into the overlay canvas
// is copied to the LCD at once.
void check_key_table(RECT* frame_rect, BOOL* is_draw_err, BOOL* is_draw_icon) {
    // Slots are filled from the front, so an empty first slot means an empty queue. The frame and
    // both redraw flags then keep what the flush has set so far.
    if (key_table[0] == nullptr) return;
    *is_draw_err = canvas_partcnt != 0 && reaches_error_box(*frame_rect);
    *is_draw_icon = canvas_partcnt != 0 && reaches_battery_icon(*frame_rect);
    // The tests above have used the old region, which is already forwarded; starting from zero
    // makes the count and area describe only what the switches add.
    canvas_partcnt = 0;
    for (int i = 0; i < KEY_TABLE_MAX; ++i) {
        if (key_table[i] == nullptr) continue;
        draw_switch(key_table[i]);
        if (key_switch_rect != nullptr) {
            // Line-graph drawing is held off during the copy from the overlay canvas and requested
            // again after it.
            stop_draw_linegraph();
            RECT r = *key_switch_rect, frame;
            change_frame_rect(&r, &frame);
            copy_to_lcd(&r, MMAP_OVERLAY_CANVAS);
            restart_draw_line_request();
            key_switch_rect = nullptr;
        }
        key_table[i] = nullptr;
    }
    // What the switches added counts only for the error-box and battery
    // tests of this flush.
    if (canvas_partcnt != 0) change_frame_rect_flow(&canvas_partarea, frame_rect);
}

}  // namespace

// ---------------------------------------------------------------- region

STATUS add_canvas_(const RECT* rect, BOOL draw_reverse) {
    // Returns NG without touching the region when the rectangle is rejected.
    if (is_over_vdisplay(rect)) return NG;
    RegionLock lock(region_lock);
    // The region is one bounding box: columns 0 to 9 and then 100 to 109 give 0 to 109, including
    // the untouched columns between. The first report replaces the area instead of growing it,
    // because the old value is stale.
    if (canvas_partcnt == 0)
        canvas_partarea = *rect;
    else
        grow_rect(&canvas_partarea, rect);
    ++canvas_partcnt;
    // What was drawn inside a switch shown reversed is shown reversed again.
    if (draw_reverse && is_reverse_rect && reverse_status) {
        RECT overlap;
        // Only the overlap is turned over; inverting the whole switch would restore the parts
        // already shown reversed.
        if (intersect_rect(&reverse_rect, rect, &overlap))
            turnover_bmp_core(&vdisplay_rect, &overlap, work_canvas());
    }
    return OK;
}

STATUS delete_canvas_area() {
    RegionLock lock(region_lock);
    // Resetting the count is enough, since the next report overwrites the area.
    canvas_partcnt = 0;
    return OK;
}

STATUS add_canvas_linegraph(const RECT* rect) {
    RegionLock lock(region_lock);
    // Graph rectangles are set aside only while a flow strip exists and no keyboard has been
    // forwarded. Otherwise they join the dirty region directly, taking the lock a second time.
    if (!is_there_flow || is_there_key) return add_canvas_(rect, 1);
    if (!is_set_line_rect) {
        line_area = *rect;
        is_set_line_rect = 1;
    } else {
        grow_rect(&line_area, rect);
    }
    return OK;
}

STATUS change_frame_rect(RECT* work_rect, RECT* frame_rect) {
    // Both arguments are written: work_rect is clipped in place and frame_rect receives the LCD
    // position. Pass a copy if the original is still needed.
    clamp_to_display(work_rect);
    undo_rect_outside(work_rect, frame_rect);
    return OK;
}

STATUS change_frame_rect_flow(RECT* work_rect, RECT* frame_rect) {
    clamp_to_display(work_rect);
    cut_flow_strip(work_rect);
    undo_rect_outside(work_rect, frame_rect);
    return OK;
}

STATUS set_canvas_core(RECT* rect) {
    RECT frame;
    change_frame_rect(rect, &frame);
    // Copies at once, bypassing the dirty region and ignoring the overlays, so it also paints over
    // a window lying in the rectangle.
    copy_to_lcd(rect, MMAP_WORK_CANVAS);
    return OK;
}

STATUS set_canvas_put(RECT* rect) {
    set_canvas_core(rect);
    if (is_battery_show) draw_battery_icon();
    return OK;
}

STATUS flush_canvas() {
    // A pop-up painted again by the flush takes its own lock; it is always
    // taken before the region's.
    std::lock_guard<std::recursive_mutex> popup_lock(screen_message_lock());
    RegionLock lock(region_lock);
    BOOL is_draw_err = FALSE, is_draw_icon = FALSE;
    RECT frame = empty_rect;

    // Merged first so that the graph area takes part in this flush; while a keyboard waits to be
    // forwarded, it stays set aside for a later one.
    if (is_set_line_rect && !keyboard_flush) {
        add_canvas_(&line_area, 1);
        is_set_line_rect = 0;
    }
    if (canvas_partcnt != 0) {
        // A keyboard window drawn but neither forwarded nor cancelled holds
        // every flush back, with the region kept.
        if (is_keyboard_up()) {
            if (!keyboard_flush && !keyboard_flushed) {
                // The pending part redraw is posted again, because returning here leaves
                // redraw_area_num as it is and the work undone.
                if (machine_info.event_id == EVENT_REDRAW_PARTS && redraw_area_num > 0)
                    post_event(EVENT_REDRAW_PARTS);
                return OK;
            }
            keyboard_flushed = 1;
        }
        change_frame_rect_flow(&canvas_partarea, &frame);
        // The first reversal covers the whole switch and must precede the copy to the LCD. From
        // then on add_canvas_ reverses whatever is drawn inside it.
        if (is_reverse_first) {
            if (reverse_status == 1) turnover_bmp_core(&vdisplay_rect, &reverse_rect, work_canvas());
            is_reverse_first = 0;
            is_reverse_rect = 1;
        }
        if (keyboard_flush) forward_keyboard_bitmap();
        if (is_draw_guide) {
            draw_alarmlist_guide();
            is_draw_guide = 0;
            // Looked up after the guide is drawn, so an entry registered during the drawing is
            // found. The guide is in canvas coordinates, hence verr_rect and default_icon_frame
            // instead of the LCD rectangles used for the frame.
            const int g = get_top_rect_index(AREA_ID_GUIDE);
            if (g != TOP_RECT_NONE) {
                const RECT& guide = top_rects[g].rect;
                is_draw_err = guide.righttop.x >= verr_rect.leftbottom.x &&
                              guide.righttop.y <= verr_rect.leftbottom.y;
                is_draw_icon = guide.righttop.x >= default_icon_frame.leftbottom.x &&
                               guide.leftbottom.y >= default_icon_frame.righttop.y;
            }
        }
        if (is_draw_screen_msg) {
            paint_screen_message();
            is_draw_screen_msg = 0;
        }
        // Starts at overlay 0, so the work canvas never overwrites a registered window.
        forward_frame_area_(&canvas_partarea, 0);
    }
    check_key_table(&frame, &is_draw_err, &is_draw_icon);
    // Runs even with an empty dirty region, so a moving message needs no reported rectangle. The
    // icon is then always marked for redraw because the strip may have covered it.
    if (is_flow_drawing) {
        draw_flow_canvas();
        is_flow_drawing = 0;
        is_draw_icon = TRUE;
    }
    if ((canvas_partcnt != 0 && reaches_error_box(frame)) || is_draw_err) redraw_error_code();
    if (is_battery_show &&
        (is_draw_icon || (canvas_partcnt != 0 && reaches_battery_icon(frame))))
        draw_battery_icon();
    // Also discards what the queued switches reported; those rectangles served only the tests
    // above.
    canvas_partcnt = 0;
    redraw_area_num = 0;
    return OK;
}

// ---------------------------------------------------------------- overlays

int set_top_rect(const RECT* rect, TOP_AREA_ID id) {
    // A full list refuses the entry rather than writing past its end.
    if (top_rects_cnt >= TOP_RECT_MAX) return TOP_RECT_NONE;
    // Does not look for an existing entry with the same id; callers check first, as the lookup
    // would find only the earlier one.
    top_rects[top_rects_cnt].rect = *rect;
    top_rects[top_rects_cnt].id = id;
    return top_rects_cnt++;
}

int get_top_rect_index(TOP_AREA_ID id) {
    for (int i = 0; i < top_rects_cnt; ++i)
        if (top_rects[i].id == id) return i;
    return TOP_RECT_NONE;
}

STATUS delete_top_rect(int index) {
    if (index < 0 || index >= top_rects_cnt) return OK;
    // Closes the gap to keep the list contiguous: removing entry 0 of a keyboard and guide pair
    // leaves the guide at 0. An index out of range, as after a failed lookup, is ignored.
    for (int i = index; i + 1 < top_rects_cnt; ++i) top_rects[i] = top_rects[i + 1];
    --top_rects_cnt;
    return OK;
}

// ---------------------------------------------------------------- keyboard

STATUS set_keyboard_area(const RECT* rect) {
    // Until this window is forwarded or cancelled, keyboard_flush also keeps line-graph rectangles
    // out of the flush.
    keyboard_flush = 1;
    is_there_key = 0;
    keyboard_flushed = 0;
    // A window already registered keeps its first rectangle; a different one passed later is not
    // stored.
    if (get_top_rect_index(AREA_ID_KEYBOARD) == TOP_RECT_NONE) {
        set_top_rect(rect, AREA_ID_KEYBOARD);
        if (is_flow_drawing) is_flow_over_key = rect->leftbottom.y >= flow_frame_area.righttop.y;
    }
    return OK;
}

STATUS cancel_start_keyboard() {
    keyboard_flush = 0;
    // Marking the window as flushed although it was not forwarded releases the hold in
    // flush_canvas, which would otherwise keep returning early while input is active.
    keyboard_flushed = 1;
    return OK;
}

STATUS init_canvas_keyboard() {
    is_there_key = 0;
    keyboard_flush = 0;
    keyboard_flushed = 0;
    is_flow_over_key = 0;
    // Queued switches are dropped undrawn. The overlay entry is not removed here; callers do that
    // themselves.
    for (auto& slot : key_table) slot = nullptr;
    return OK;
}

STATUS delete_keyboard() {
    const int kb = get_top_rect_index(AREA_ID_KEYBOARD);
    if (kb == TOP_RECT_NONE) return OK;
    // Copied before the delete, which shifts the list and would leave another overlay at this
    // index.
    const RECT kb_rect = top_rects[kb].rect;
    const int g = get_top_rect_index(AREA_ID_GUIDE);
    RECT overlap;
    const bool over_guide = g != TOP_RECT_NONE && intersect_rect(&kb_rect, &top_rects[g].rect, &overlap);
    // The uncovered area becomes dirty, so the next flush copies the work canvas back over the
    // window, now that it is no longer an overlay.
    add_canvas_(&kb_rect, 1);
    delete_top_rect(kb);
    init_canvas_keyboard();
    clear_over_keyboard();
    if (is_there_flow) draw_flowdisplay_main(0, 0);
    // The guide is an overlay that the work canvas copy skips, so the part the keyboard hid comes
    // back only if the guide is drawn again.
    if (over_guide) is_draw_guide = 1;
    return OK;
}

STATUS redraw_keyboard(const RECT* update_rect) {
    if (!is_keyboard_up()) return OK;
    const int kb = get_top_rect_index(AREA_ID_KEYBOARD);
    RECT overlap;
    // Only an update that touches the keyboard window posts the event; updates elsewhere leave the
    // keyboard alone.
    if (kb != TOP_RECT_NONE && intersect_rect(&top_rects[kb].rect, update_rect, &overlap))
        post_event(EVENT_CHANGE_GROUP);
    return OK;
}

// ---------------------------------------------------------------- guide

STATUS forward_alarm_guide(const RECT* rect) {
    RECT copy = *rect, frame;
    change_frame_rect(&copy, &frame);
    int g = get_top_rect_index(AREA_ID_GUIDE);
    if (g == TOP_RECT_NONE) g = set_top_rect(&copy, AREA_ID_GUIDE);
    const RECT guide = g != TOP_RECT_NONE ? top_rects[g].rect : copy;
    // Cut only after registration, so the stored guide still includes the part under the strip.
    // The overlap test below needs that full extent, while the copy must leave the band alone.
    cut_flow_strip(&copy);
    if (is_there_flow) is_flow_over_guide = guide.leftbottom.y >= flow_frame_area.righttop.y;
    const int exceptions[1] = {g};
    forward_line_to_frame_(&copy, 0, exceptions, 1);
    return OK;
}

// ---------------------------------------------------------------- flow strip

STATUS add_canvas_flow(const RECT* rect) {
    is_flow_drawing = 1;
    is_there_flow = 1;
    flow_canvas_area = *rect;
    if (!is_vertical()) {
        // The band takes the strip's height at the bottom of the display. A strip of rows 8 to 27
        // gives h = 19, and with the last display row at 247 the band is rows 228 to 247, 20 rows
        // in both.
        const int h = rect->leftbottom.y - rect->righttop.y;
        flow_frame_area = make_rect(display_rect.leftbottom.x, display_rect.leftbottom.y,
                                    display_rect.righttop.x, display_rect.leftbottom.y - h);
    } else {
        const int w = rect->righttop.x - rect->leftbottom.x;
        flow_frame_area = make_rect(display_rect.leftbottom.x, display_rect.leftbottom.y,
                                    display_rect.leftbottom.x + w, display_rect.righttop.y);
    }
    const int kb = get_top_rect_index(AREA_ID_KEYBOARD);
    // Recomputed because the band has just been placed; a window counts as over it when its bottom
    // row reaches the band's first row.
    is_flow_over_key = (is_there_key || keyboard_flush) && kb != TOP_RECT_NONE &&
                       top_rects[kb].rect.leftbottom.y >= flow_frame_area.righttop.y;
    const int g = get_top_rect_index(AREA_ID_GUIDE);
    if (g != TOP_RECT_NONE)
        is_flow_over_guide = top_rects[g].rect.leftbottom.y >= flow_frame_area.righttop.y;
    return OK;
}

STATUS remove_canvas_flow() {
    is_there_flow = 0;
    is_flow_over_key = 0;
    if (is_flow_over_guide) {
        is_flow_over_guide = 0;
        // The guide gets back the part the strip hid, at the next flush that has a dirty region.
        is_draw_guide = 1;
    }
    return OK;
}

// ---------------------------------------------------------------- key table, reverse

STATUS set_key_table(uchar* tbl) {
    for (auto& slot : key_table)
        if (slot == nullptr) {
            slot = tbl;
            return OK;
        }
    return OK;  // full: the task is dropped
}

STATUS set_reverse_area(const RECT* target, unsigned short part_num) {
    // Once a reversal has been applied, a new target is ignored until the state is reset. Before
    // that, a second call simply replaces the first.
    if (is_reverse_rect) return OK;
    reverse_rect = *target;
    reverse_part_num = part_num;
    is_reverse_first = 1;
    return OK;
}

// ---------------------------------------------------------------- screen change

STATUS init_qv_canvas() {
    init_canvas_areas_from_mmap();
    // Cleared before init_canvas_use, so its branch for an in-place redraw finds no reversal to
    // carry over.
    is_reverse_rect = 0;
    is_reverse_first = 0;
    reverse_status = 0;
    reverse_part_num = 0;
    is_sw_disable_show = 0;
    return init_canvas_use();
}

STATUS init_canvas_use() {
    RegionLock lock(region_lock);
    canvas_partcnt = 0;
    is_there_flow = 0;
    is_flow_drawing = 0;
    is_flow_over_guide = 0;
    is_set_line_rect = 0;
    init_canvas_keyboard();
    is_draw_guide = 0;
    is_draw_screen_msg = 0;
    is_cnvs_redraw_scrchg = 0;
    // Forgets every overlay at once; the keyboard and guide have to register again before copies
    // avoid them.
    top_rects_cnt = 0;
    if (!is_chgscr_redrawing) {
        is_reverse_rect = 0;
        is_reverse_first = 0;
    } else if (is_reverse_rect || is_reverse_first) {
        // An in-place redraw shows the touched switch reversed again.
        is_reverse_first = 1;
        is_reverse_rect = 0;
    }
    // The carried-over rectangle is turned over only if reverse_status is set to 1 again before
    // the flush.
    reverse_status = 0;
    return OK;
}

STATUS init_canvas_area() {
    uchar* work = work_canvas();
    const uchar* base = get_canvas_address(MMAP_BASE_CANVAS);
    // The work canvas starts as a copy of the base canvas, which puts the background under the
    // parts drawn later.
    if (work != nullptr && base != nullptr) std::memcpy(work, base, canvas_geometry::canvas_bytes);
    const RUN_MODE mode = machine_info.run_mode;
    const bool menu = mode == RUNMODE_SYSMENU || mode == RUNMODE_SET_SHUKKA ||
                      mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_ENV;
    const bool monitor = curr_screen.screen_no >= SCREEN_PLC_MONITOR_FIRST &&
                         curr_screen.screen_no <= SCREEN_PLC_MONITOR_LAST;
    // Marks the whole display dirty for the menu modes, except on monitor screens, and for any
    // in-place redraw. In other cases the region is left to later reports.
    if ((menu && !monitor) || is_chgscr_redrawing) add_canvas_(&display_rect, 1);
    is_cnvs_redraw_scrchg = 0;
    lcdwork_draw_1st = 1;
    return OK;
}

STATUS set_canvas_redraw() {
    is_cnvs_redraw_scrchg = 1;
    return OK;
}

STATUS draw_base_bmp(const RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte,
                     BOOL is_across, uchar head_bank, COLORTBL* ctbl) {
    // While either flag is set the base canvas keeps its contents; init_canvas_area clears the
    // first one.
    if (is_cnvs_redraw_scrchg || machine_info.screen_changing) return OK;
    RECT r, clip = vdisplay_rect;
    revise_rect_outside__(rect, &r);
    uchar* base = get_canvas_address(MMAP_BASE_CANVAS);
    MARGINMASK mask = *get_marginmask_rect(&r);
    // A color table takes precedence over the compress value, and only compress == 1 selects the
    // packed format. All three paths draw into the base canvas and report no dirty area.
    if (ctbl != nullptr)
        draw_color_table_bmp_core(&clip, bmp, head_bank, DWORD(bmp_byte), is_across, &r, &mask,
                                  base, ctbl);
    else if (compress == 1)
        draw_packed_bmp_core(&clip, bmp, head_bank, DWORD(bmp_byte), is_across, &r, &mask, base);
    else
        draw_bitmap_core(&clip, bmp, head_bank, DWORD(bmp_byte), is_across, &r, &mask, base);
    return OK;
}

STATUS draw_background_pattern(const RGB* pat_color, const RGB* back_color, uchar pat_kind) {
    if (is_cnvs_redraw_scrchg || machine_info.screen_changing) return OK;
    PATTERN pat{};
    pat.ptrn_code = pat_kind;
    pat.ptrn_clr = *pat_color;
    pat.grph_clr = *back_color;
    return paint_background_pattern(&pat);
}

// ---------------------------------------------------------------- battery mark

STATUS set_low_battery_(BOOL is_start_setting) {
    if (is_battery_show || curr_screen.screen_no == SCREEN_BATTERY_SETTING) return OK;
    // At start-up setting only the flag is raised, and the icon appears with a later draw or
    // flush.
    if (!is_start_setting) draw_battery_icon();
    is_battery_show = 1;
    return OK;
}

STATUS set_recover_battery() {
    if (is_battery_show &&
        (curr_screen.screen_no == SCREEN_BATTERY_SETTING || !machine_info.is_batflag_on)) {
        // Nothing is erased here: the next flush copies the work canvas over the icon, and with
        // the flag cleared it is not drawn again. Passing 0 keeps a reversed switch from being
        // turned over a second time.
        add_canvas_(&default_icon_frame, 0);
        is_battery_show = 0;
    }
    return OK;
}

STATUS check_battery_mark() {
    // Only ever raises the flag, and draws nothing; clearing it is left to set_recover_battery.
    if ((machine_config.various_config.flags & 0x02) &&
        (machine_info.is_batflag_on || is_low_bat_flag_on))
        is_battery_show = 1;
    return OK;
}

STATUS check_draw_battery_mark() {
    if (is_battery_show) draw_battery_icon();
    return OK;
}
