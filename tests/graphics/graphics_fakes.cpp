/*
 * Stands in for the modules around the drawing code and gives tests memory to draw in. Replaced
 * functions note their calls in the shared fakes object or answer from values a test put there,
 * and the globals the drawing code reads are defined alongside. CanvasTest::SetUp allocates the
 * buffers, resets all state, registers the buffers as drawing areas and fills the LCD with a known
 * value; the test then draws and compares through expect_lcd, and TearDown unregisters the areas.
 * SmallCanvas::picture and rows produce text in one format, so bitmaps can be compared as strings.
 */
#include "graphics_fakes.h"

#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"
#include "plccom/plc_com.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "store/basic_com.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "store/true_type.h"

#include <cstring>

GraphicsFakes fakes;

// The neighbours both drawing suites replace (the programs link these in
// place of their modules): events, switches and the keyboard, the screen
// orientation, the error box, line graphs, the alarm-list guide, flow
// displays and the screen change.
int post_event(int event) {
    fakes.posted_events.push_back(event);
    return 0;
}
STATUS draw_switch(uchar* p) {
    fakes.drawn_switches.push_back(p);
    // Assigned on every call, so with switch_rect_to_leave null a rectangle left by an earlier
    // switch is cleared.
    key_switch_rect = fakes.switch_rect_to_leave;
    return OK;
}
BOOL is_vertical() { return fakes.vertical ? TRUE : FALSE; }
STATUS redraw_error_code() {
    ++fakes.error_box_redraws;
    return OK;
}
STATUS clear_over_keyboard() {
    ++fakes.keyboard_clears;
    return OK;
}
STATUS stop_draw_linegraph() {
    ++fakes.linegraph_stops;
    return OK;
}
STATUS draw_alarmlist_guide() {
    ++fakes.guide_draws;
    // Calling an empty std::function throws, hence the test. The count is raised first, so the
    // callback already sees this draw included.
    if (fakes.on_draw_guide) fakes.on_draw_guide();
    return OK;
}
STATUS draw_flowdisplay_main(int num, int scroll) {
    fakes.flow_redraws.emplace_back(num, scroll);
    return OK;
}
BOOL is_post_change_screen() { return fakes.post_change_screen; }
STATUS restart_draw_line_request() {
    ++fakes.linegraph_restarts;
    return OK;
}

// The records of those neighbours the drawing code reads, and do-nothing
// stand-ins of the services further away.
// kernel/change_screen
BOOL is_chgscr_for_redraw;
BOOL is_chgscr_redrawing;
// kernel/mmap
void* get_mmap_address(int) { return nullptr; }
// kernel/panel_main
BOOL is_battery_error() { return FALSE; }
// kernel/qv_error
RECT err_rect;
RECT verr_rect;
// kernel/rtc
uchar get_wday(int, int, int) { return 0; }
// parts
BOOL alarmlist_guide_state;
// plccom/plc_ether
void ether_plc_timer() {}
// plccom/plc_serial
void sio0_timer() {}
// scan
uint8_t always_keyboard_num;
uint16_t inputting;
uchar* over_icon_key_table;
// store/basic_com
BOOL is_low_bat_flag_on;
// store/machine_config
MACHINE_CONFIG machine_config;
std::mutex machine_config_lock;
// store/own_config
BYTE* get_font_data_address() { return nullptr; }
// store/true_type
BYTE get_true_type_data_info(WORD) { return 0; }
BYTE* get_true_type_pattern_addr(WORD, BYTE, BYTE*) { return nullptr; }
uint32_t get_true_type_pattern_room(WORD, const BYTE*) { return 0; }

void reset_graphics_state() {
    // Assigning a fresh object drops the recorded calls and also the on_draw_guide callback, which
    // could otherwise refer to locals of a finished test.
    fakes = GraphicsFakes{};
    always_keyboard_num = 255;
    inputting = 0;
    over_icon_key_table = nullptr;
    alarmlist_guide_state = 0;
    is_chgscr_redrawing = 0;
    is_chgscr_for_redraw = 0;
    is_low_bat_flag_on = 0;
    is_sw_disable_show = 0;
    std::memset(&machine_info, 0, sizeof machine_info);
    std::memset(&curr_screen, 0, sizeof curr_screen);
    // Only the flags are cleared here; a test that changes other machine_config fields has to
    // restore them itself.
    machine_config.various_config.flags = 0;
    // The error box in the top right corner (landscape).
    err_rect = make_rect(model::lcd_width - 96, 31, model::lcd_width - 1, 0);
    // The error box again in canvas coordinates, each edge 8 further on: left -96 + 8 = -88, right
    // -1 + 8 = +7, rows 0 to 31 become 8 to 39.
    verr_rect = make_rect(model::lcd_width - 88, 39, model::lcd_width + 7, 8);
    key_switch_rect = nullptr;
    is_battery_show = 0;
    flow_draw_rect = make_rect(0, model::canvas_height - 1, model::canvas_width - 1, 0);
    init_qv_canvas();
    init_redraw_control();
    set_default_icon_rect();
    set_wait_icon_pos(&default_icon_pos);
}

void CanvasTest::SetUp() {
    lcd_words.assign(canvas_geometry::lcd_bytes / 2, 0);
    work.assign(canvas_geometry::canvas_bytes / sizeof(FBMEM), 0);
    // Vector assignment copies, so base and overlay get zeroed buffers of their own, the same size
    // as work.
    base = work;
    overlay = work;
    flow.assign(canvas_geometry::flow_bytes / sizeof(FBMEM), 0);
    reset_graphics_state();
    // The areas are raw addresses into the vectors. Tests may change pixels in place but must not
    // resize or reassign a vector to a larger size, since that can move its storage.
    init_canvas_areas(lcd(), area(work), area(base), area(flow), area(overlay));
    for (int y = 0; y < canvas_geometry::lcd_lines; ++y)
        for (int x = 0; x < canvas_geometry::lcd_stride / int(sizeof(FBMEM)); ++x) {
#if PANEL_RGB565
            lcd_words[size_t(y) * model::lcd_width + x] = lcd_initial;
#else
            // Two pixels share a word, the even one in bits 0-5 and the odd one in bits 6-11, so
            // each word is set twice to the same value: 0xF000 | 0x2A | 0xA80 = 0xFAAA.
            uint16_t& w = lcd_words[size_t(y) * 320 + x / 2];
            // Bits 12-15 set too: a whole-word write clears them.
            w = uint16_t(0xF000 | lcd_initial | (lcd_initial << 6));
#endif
        }
}

void CanvasTest::TearDown() {
    // The vectors die with the fixture, so the areas are detached before anything else runs.
    init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
    reset_graphics_state();
}

uint16_t CanvasTest::lcd_raw_word(int x, int y) const {
#if PANEL_RGB565
    return lcd_words[size_t(y) * model::lcd_width + x];
#else
    return lcd_words[size_t(y) * 320 + x / 2];
#endif
}

FBMEM CanvasTest::lcd_pixel(int x, int y) const {
    uint16_t w = lcd_raw_word(x, y);
#if PANEL_RGB565
    return w;
#else
    // The mask drops bits 12-15 and the neighbouring pixel. For x = 5 the word is number 2 of the
    // line and the code sits in bits 6-11.
    return FBMEM((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
#endif
}

FBMEM CanvasTest::numbered(int x, int y, int salt) {
#if PANEL_RGB565
    return FBMEM(x * 7 + y * 131 + salt * 4099);
#else
    // 6-bit codes other than the LCD's initial one.
    FBMEM v = FBMEM((x + 3 * y + 11 * salt) % 63);
    // The remainder lies in 0 to 62, which leaves 63 free to replace 42, the LCD's initial code. A
    // copied pixel therefore never looks like an untouched one.
    return v == lcd_initial ? FBMEM(63) : v;
#endif
}

void CanvasTest::fill_numbered(std::vector<FBMEM>& v, int salt) {
    // The height follows from the buffer size, so the same function fills full canvases and the
    // shorter strip.
    const int rows = int(v.size() / model::canvas_width);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < model::canvas_width; ++x)
            v[size_t(y) * model::canvas_width + x] = numbered(x, y, salt);
}

// Stops after 10 mismatches so that a wholly wrong screen does not flood the log. Both loop
// conditions test the count, as the inner one alone would only end the current row.
void CanvasTest::expect_lcd(const std::function<Source(int x, int y)>& from) const {
    int failures = 0;
    for (int y = 0; y < model::lcd_height && failures < 10; ++y)
        for (int x = 0; x < model::lcd_width && failures < 10; ++x) {
            Source s = from(x, y);
            FBMEM want = lcd_initial;
            if (s.canvas != nullptr) {
                // The index is not range checked, so the callback must return a point inside the
                // canvas it names.
                want = (*s.canvas)[size_t(s.y) * model::canvas_width + s.x];
#if !PANEL_RGB565
                want &= 0x3F;
#endif
            }
            FBMEM got = lcd_pixel(x, y);
            if (got != want) {
                ADD_FAILURE() << "LCD pixel (" << x << "," << y << ") is " << int(got) << ", expected "
                              << int(want);
                ++failures;
            }
        }
}

std::string SmallCanvas::picture(FBMEM on) const {
    std::string out;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            FBMEM v = px[size_t(r) * width + c];
            // A third character exposes pixels that are neither the expected ink nor blank, such
            // as a wrongly converted colour.
            out += v == on ? '#' : v == 0 ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

// Each row ends in a newline, the last one included, to match what picture produces.
std::string rows(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}
