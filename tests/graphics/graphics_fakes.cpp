#include "graphics_fakes.h"

#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "parts/alarmlist.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "store/basic_com.h"
#include "store/machine_config.h"

#include <cstring>

GraphicsFakes fakes;

// Link-time stand-ins (the build redirects the calls here).
extern "C" {
int __wrap__Z10post_eventi(int event) {
    fakes.posted_events.push_back(event);
    return 0;
}
STATUS __wrap__Z11draw_switchPh(uchar* p) {
    fakes.drawn_switches.push_back(p);
    key_switch_rect = fakes.switch_rect_to_leave;
    return OK;
}
BOOL __wrap__Z11is_verticalv() { return fakes.vertical ? TRUE : FALSE; }
STATUS __wrap__Z17redraw_error_codev() {
    ++fakes.error_box_redraws;
    return OK;
}
STATUS __wrap__Z19clear_over_keyboardv() {
    ++fakes.keyboard_clears;
    return OK;
}
STATUS __wrap__Z19stop_draw_linegraphv() {
    ++fakes.linegraph_stops;
    return OK;
}
STATUS __wrap__Z20draw_alarmlist_guidev() {
    ++fakes.guide_draws;
    if (fakes.on_draw_guide) fakes.on_draw_guide();
    return OK;
}
STATUS __wrap__Z20paint_screen_messagev() {
    ++fakes.screen_message_paints;
    return OK;
}
STATUS __wrap__Z21draw_flowdisplay_mainii(int num, int scroll) {
    fakes.flow_redraws.emplace_back(num, scroll);
    return OK;
}
STATUS __wrap__Z24paint_background_patternP8_PATTERN(PATTERN* pat) {
    fakes.backgrounds.push_back(*pat);
    return OK;
}
STATUS __wrap__Z16draw_bitmap_coreP5_RECTPhhjtS0_P11_MARGINMASKS1_(
    RECT* clip, uchar* data, uchar, DWORD size, BOOL, RECT* rect, MARGINMASK*, uchar* target) {
    fakes.bitmaps.push_back({'p', *clip, *rect, data, target, size});
    return OK;
}
uchar* __wrap__Z20draw_packed_bmp_coreP5_RECTPhhjtS0_P11_MARGINMASKS1_(
    RECT* clip, uchar* data, uchar, DWORD size, BOOL, RECT* rect, MARGINMASK*, uchar* target) {
    fakes.bitmaps.push_back({'z', *clip, *rect, data, target, size});
    return data;
}
uchar* __wrap__Z25draw_color_table_bmp_coreP5_RECTPhhjtS0_P11_MARGINMASKS1_P9_COLORTBL(
    RECT* clip, uchar* data, uchar, DWORD size, BOOL, RECT* rect, MARGINMASK*, uchar* target,
    COLORTBL*) {
    fakes.bitmaps.push_back({'c', *clip, *rect, data, target, size});
    return data;
}
BOOL __wrap__Z21is_post_change_screenv() { return fakes.post_change_screen; }
STATUS __wrap__Z25restart_draw_line_requestv() {
    ++fakes.linegraph_restarts;
    return OK;
}
}

void reset_graphics_state() {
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
    machine_config.various_config.flags = 0;
    // The error box in the top right corner (landscape).
    err_rect = make_rect(model::lcd_width - 96, 31, model::lcd_width - 1, 0);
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
    base = work;
    overlay = work;
    flow.assign(canvas_geometry::flow_bytes / sizeof(FBMEM), 0);
    reset_graphics_state();
    init_canvas_areas(lcd(), area(work), area(base), area(flow), area(overlay));
    for (int y = 0; y < canvas_geometry::lcd_lines; ++y)
        for (int x = 0; x < canvas_geometry::lcd_stride / int(sizeof(FBMEM)); ++x) {
#if PANEL_RGB565
            lcd_words[size_t(y) * model::lcd_width + x] = lcd_initial;
#else
            uint16_t& w = lcd_words[size_t(y) * 320 + x / 2];
            // Bits 12-15 set too: a whole-word write clears them.
            w = uint16_t(0xF000 | lcd_initial | (lcd_initial << 6));
#endif
        }
}

void CanvasTest::TearDown() {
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
    return FBMEM((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
#endif
}

FBMEM CanvasTest::numbered(int x, int y, int salt) {
#if PANEL_RGB565
    return FBMEM(x * 7 + y * 131 + salt * 4099);
#else
    // 6-bit codes other than the LCD's initial one.
    FBMEM v = FBMEM((x + 3 * y + 11 * salt) % 63);
    return v == lcd_initial ? FBMEM(63) : v;
#endif
}

void CanvasTest::fill_numbered(std::vector<FBMEM>& v, int salt) {
    const int rows = int(v.size() / model::canvas_width);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < model::canvas_width; ++x)
            v[size_t(y) * model::canvas_width + x] = numbered(x, y, salt);
}

void CanvasTest::expect_lcd(const std::function<Source(int x, int y)>& from) const {
    int failures = 0;
    for (int y = 0; y < model::lcd_height && failures < 10; ++y)
        for (int x = 0; x < model::lcd_width && failures < 10; ++x) {
            Source s = from(x, y);
            FBMEM want = lcd_initial;
            if (s.canvas != nullptr) {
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
            out += v == on ? '#' : v == 0 ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

std::string rows(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}
