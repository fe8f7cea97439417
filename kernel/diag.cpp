/*
 * Shows diagnostic text on a one-line strip of the screen, gives key and error beeps, waits, and
 * ends or reboots the process. set_put_rect picks the strip for the orientation and registers the
 * drawing function, so it has to run before put_message can reach the screen; put_locate_y then
 * shifts the shared put_rect that the drawing function reads. A failed check goes through the same
 * message path, then beeps, lights the panel and waits for a touch. The restart path stops
 * communication first and then chooses between a plain exit and a reboot.
 */
#include "kernel/diag.h"

#include "board/board_path.h"
#include "board/board_stop.h"
#include "firmware/firm_update.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "graphics/text_draw.h"
#include "kernel/buzzer.h"
#include "kernel/clock.h"
#include "kernel/lcd.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "plccom/plc_com.h"
#include "sdcard/sd_drv.h"
#include "store/basic_com.h"
#include "store/machine_config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#if PANEL_MODEL == MODEL_QV310
// The landscape default is one 12-pixel step below the last row put_locate_y can choose: row 16
// would give y 188 to 197, while the maximum here is 15.
constinit const RECT put_rect_horizontal = make_rect(16, 197, 479, 188);
constinit const RECT put_rect_vertical = make_rect(10, 191, 19, 16);
static constexpr int max_y_put_horizontal = 15, max_y_put_vertical = 39;
#elif PANEL_MODEL == MODEL_QV320
constinit const RECT put_rect_horizontal = make_rect(16, 245, 639, 236);
constinit const RECT put_rect_vertical = make_rect(10, 239, 19, 16);
static constexpr int max_y_put_horizontal = 19, max_y_put_vertical = 52;
#else
constinit const RECT put_rect_horizontal = make_rect(16, 485, 799, 476);
constinit const RECT put_rect_vertical = make_rect(10, 479, 19, 16);
static constexpr int max_y_put_horizontal = 39, max_y_put_vertical = 65;
#endif

RECT put_rect = put_rect_horizontal;
constinit const RGB put_color = {255, 255, 255};
constinit const RGB put_bgcolor = {0, 0, 0};
int test_cnt = 0;

namespace {
// The message line's font: 8 x 8 glyphs at 1 x 1.
constexpr uchar put_font = FONT_8X8;
constexpr uchar put_font_size = 0x00;
constexpr int put_glyph = 8;
}  // namespace

void put_message_draw_text(const char* text) {
    uchar* work = get_canvas_address(MMAP_WORK_CANVAS);
    if (work == nullptr || text == nullptr) return;
    // The strip is cleared and sent to the display even when no character fits or the text is
    // empty, so an empty text wipes the old message.
    RECT line = put_rect;
    make_rect_bitmap_core(&vdisplay_rect, &line, &put_bgcolor, work);
    // Only what fits the line is drawn (the portrait line holds fewer
    // characters than a message may have).
    const bool portrait = is_vertical();
    // Both ends of the strip are inclusive, hence the + 1. On the QV310 landscape gives 479 - 16 +
    // 1 = 464 pixels, or 58 glyphs, and portrait 191 - 16 + 1 = 176, or 22.
    int room = portrait ? line.leftbottom.y - line.righttop.y + 1 : line.righttop.x - line.leftbottom.x + 1;
    size_t fit = room > 0 ? size_t(room / put_glyph) : 0;
    uchar buf[mesg_buf_size];
    size_t n = std::min({std::strlen(text), fit, sizeof buf - 1});
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    check_ASCII = 0;
    if (n > 0) {
        if (portrait) {
            // The strip is 10 pixels thick and a glyph 8, so the text starts one pixel inside the
            // edge.
            POINT top_left = {short(line.leftbottom.x + 1), line.righttop.y};
            draw_text_core_vertical(buf, put_font, put_font_size, &put_color, &top_left, &top_left, &vdisplay_rect,
                                    work);
        } else {
            POINT pos = {line.leftbottom.x, short(line.leftbottom.y - 1)};
            draw_text_core(buf, put_font, put_font_size, &put_color, &pos, &vdisplay_rect, work);
        }
    }
    set_canvas_put(&line);
}

void set_put_rect() {
    put_rect = is_vertical() ? put_rect_vertical : put_rect_horizontal;
    set_put_message_draw(put_message_draw_text);
}

int get_max_y_put() { return is_vertical() ? max_y_put_vertical : max_y_put_horizontal; }

// Moves the strip only across its text direction; its length stays as set_put_rect left it, so
// that must have run for the current orientation. Row 1 covers pixels 8 to 17 and row 2 covers 20
// to 29, which leaves two free pixels between rows.
void put_locate_y(int row) {
    int max = get_max_y_put();
    if (row < 1 || row > max) row = max;
    short low = short(12 * row - 4), high = short(12 * row + 5);
    if (is_vertical()) {
        put_rect.leftbottom.x = low;
        put_rect.righttop.x = high;
    } else {
        put_rect.righttop.y = low;
        put_rect.leftbottom.y = high;
    }
}

// The result is 0 for a touch and for a board stop alike, so a caller cannot tell them apart.
int pause_plc(const char* /*msg*/) {
    // Wait for the current touch to end and a new one to start. A stop of
    // the host board also ends the wait.
    for (;;) {
        is_touch_off();
        if (is_touch_on()) break;
        if (board_stop_requested()) break;
        sleep_ms(1);
    }
    return 0;
}

// Only a backslash path is shortened: "src\a.cpp" prints as "a.cpp", while "src/a.cpp" prints
// whole. After the touch it returns, and the caller carries on past the check.
void _assert(int cond, const char* file, int line) {
    if (!cond) return;
    const char* name = file ? std::strrchr(file, '\\') : nullptr;
    name = name ? name + 1 : (file ? file : "");
    put_message("%s (%d) : Abort !", name, line);
    beep_on();
    set_backlight(1);
    pause_plc(nullptr);
}

namespace {
bool is_key_beep_on() {
    return (machine_config.various_config.flags & 0x01) && !is_invalid_beep_touch_basic_com();
}
}  // namespace

int beep_touch() {
    if (is_key_beep_on()) beep_x1();
    return 0;
}

int beep_on_error() {
    if (is_key_beep_on()) beep_x2();
    return 0;
}

// Returns at once, without any wait, when no timer can be started.
void milli_sleep(TIMER_COUNT msec) {
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, msec);
    if (id < 0) return;
    while (!is_expired_timer(id)) {
    }
}

// Bits above the low byte are ignored: 0x0181 counts as 0x81 and gives 4. Callers must handle 0
// before using the size as a divisor or step.
int get_graph_datasize(int type) {
    switch (type & 0xFF) {
    case 0x00:
    case 0x01:
    case 0x11: return 2;
    case 0x10:
    case 0x81:
    case 0x91: return 4;
    default:
        put_message("invalid data type (graph) (%d)", type);
        return 0;
    }
}

void prepare_restart() {}

namespace {
[[noreturn]] void reboot_board() {
    if (!get_board_root().empty()) {
        // The host board cannot reboot: the process ends and its
        // supervisor starts the application again.
        std::fflush(stdout);
        // _Exit runs no exit handlers or static destructors, and need not flush stdio, so stdout
        // is flushed just before.
        std::_Exit(RESTART_REBOOT_STATUS);
    }
    char arg0[] = "reboot";
    char* argv[] = {arg0, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "reboot", nullptr, nullptr, argv, environ) != 0)
        put_message("reboot : %s", std::strerror(errno));
    for (;;) sleep_ms(1000);
}
}  // namespace

// A nonzero is_sys_copy skips only prepare_restart. The serial port and PLC communication are shut
// down before the choice, so both the reboot and the plain exit find them stopped.
void restart(int is_sys_copy) {
    if (!is_sys_copy) prepare_restart();
    backlight_off();
    draw_booting();
    sio0_exit();
    stop_plc_com();
    bool reboot = get_updated_flag() != 0;
#if PANEL_HAS_ETHERNET
    reboot = reboot || get_emmc_updated_flag() != 0;
#endif
    if (reboot) reboot_board();
    std::fflush(stdout);
    std::exit(0);
}

#if PANEL_MODEL != MODEL_QV350
void writeSdDebugMessage(const char* str) {
    static bool opened_once = false;
    if (test_cnt > 300 || str == nullptr) return;
    const std::string path = board_path("/mnt/card/debug_message.txt");
    int fd;
    if (!opened_once) {
        opened_once = true;
        if (!is_initialized_sd) init_sd_drv_(0);
        fd = open(path.c_str(), O_WRONLY | O_CREAT, 0222);
    } else {
        // O_DSYNC makes each later write wait until its data has been handed to the card, so the
        // text is not left in the system's cache.
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_DSYNC);
    }
    if (fd < 0) return;
    if (is_exist_sd_card()) {
        size_t n = std::strlen(str);
        if (write(fd, str, n) < 0) put_message("write : %s", std::strerror(errno));
    }
    close(fd);
}
#endif

void* debug_nop(void* p) { return p; }
void* debug_scenario_dummy(void* p) { return p; }
