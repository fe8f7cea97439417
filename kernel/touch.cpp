// Touch sampling and calibration.
#include "kernel/touch.h"

#include "board/board_adc.h"
#include "board/board_cpu.h"
#include "kernel/device_links.h"
#include "kernel/hardware.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ctime>
#include <fcntl.h>

std::atomic<int16_t> touch_x_val{0};
std::atomic<int16_t> touch_y_val{0};
std::atomic<uint8_t> touch_status{0};
std::atomic<uint8_t> touch_changed{0};
POINT curr_touch_pos{0, 0};

TOUCH_RANGE base_touch_val{3900, 560, 190, 3750};
TOUCH_RANGE work_touch_val{0, 0, 0, 0};

namespace {

// The sampler's state belongs to the sampling thread; a reset from another
// thread (a restart of the sampler) takes it under this lock.
std::mutex sampler_lock;


// Model constants of the conversion and of the calibration screen: the
// span a range covers in pixels, and the targets' distance apart and their
// margin from the screen edges.
constexpr int span_x = model::lcd_width;
constexpr int span_y = model::lcd_height;
#if PANEL_MODEL == MODEL_QV350
constexpr double target_margin = 64.5;
constexpr double target_dist_x = 671;
constexpr double target_dist_y = 351;
#else
constexpr double target_margin = 24.5;
constexpr double target_dist_x = model::lcd_width - 49;
constexpr double target_dist_y = model::lcd_height - 49;
#endif

// A press is accepted when this many readings in a row lie within
// PRESS_WINDOW counts of each other in both axes.
constexpr int PRESS_READINGS = 5;
constexpr int PRESS_WINDOW = 30;
constexpr int HIST_SLOTS = 4;

int adc_fd = -1;

// Sampler state (the sampling thread only).
int8_t touchcond = 0;         // 0 waiting for a press, 1 pressed
int8_t touchchkcounter = 0;   // readings of the current run before the newest one
uint32_t wXvalsum = 0, wYvalsum = 0;
int16_t wmin_Xval = 0, wmax_Xval = 0, wmin_Yval = 0, wmax_Yval = 0;
struct {
    int idx;
    XY_POSISION pos[HIST_SLOTS];
} t_hist{};

// Changes found while the main loop had not yet taken the last one wait
// here in their order: a press and its release made while the main loop is
// busy are handed over one by one once it takes them, so that no press that
// lasted the filter's readings is lost however late the loop runs. Only
// when the ring is full does sampling pause until the main loop takes one.
constexpr int CHANGE_SLOTS = 8;
struct TOUCH_CHANGE {
    uint8_t status;  // 1 press, 0 release
    int16_t x, y;    // the press's average; unused for a release
};
struct {
    int head;
    int count;
    TOUCH_CHANGE change[CHANGE_SLOTS];
} t_changes{};

void queue_change(uint8_t status, int16_t x, int16_t y) {
    t_changes.change[(t_changes.head + t_changes.count) % CHANGE_SLOTS] = TOUCH_CHANGE{status, x, y};
    ++t_changes.count;
}

// Hands the oldest waiting change to the main loop once it has taken the
// one before: the published values first, the flag last.
void publish_change() {
    if (t_changes.count == 0 || touch_changed.load(std::memory_order_acquire) == 1) return;
    const TOUCH_CHANGE& c = t_changes.change[t_changes.head];
    if (c.status == 1) {
        touch_x_val = c.x;
        touch_y_val = c.y;
    }
    touch_status = c.status;
    t_changes.head = (t_changes.head + 1) % CHANGE_SLOTS;
    --t_changes.count;
    touch_changed.store(1, std::memory_order_release);
    wake_main_loop();
}

void start_run(const XY_POSISION& r) {
    wXvalsum = r.cur_x;
    wYvalsum = r.cur_y;
    wmin_Xval = wmax_Xval = static_cast<int16_t>(r.cur_x);
    wmin_Yval = wmax_Yval = static_cast<int16_t>(r.cur_y);
}

void widen(int16_t* lo, int16_t* hi, int16_t v) {
    if (v < *lo)
        *lo = v;
    else if (v > *hi)
        *hi = v;
}

bool within_window(int lo_x, int hi_x, int lo_y, int hi_y) {
    return hi_x - lo_x <= PRESS_WINDOW && hi_y - lo_y <= PRESS_WINDOW;
}

// r (already in the sums) widened the run past the window: the run starts
// again at r with the newest older readings that still fit with it.
void window_check(const XY_POSISION& r, int r_slot) {
    widen(&wmin_Xval, &wmax_Xval, static_cast<int16_t>(r.cur_x));
    widen(&wmin_Yval, &wmax_Yval, static_cast<int16_t>(r.cur_y));
    if (within_window(wmin_Xval, wmax_Xval, wmin_Yval, wmax_Yval)) return;

    start_run(r);
    int steps = touchchkcounter;
    for (int i = 0; i < steps; ++i) {
        const XY_POSISION& h = t_hist.pos[(r_slot - 1 - i + 2 * HIST_SLOTS) % HIST_SLOTS];
        int16_t lo_x = wmin_Xval, hi_x = wmax_Xval, lo_y = wmin_Yval, hi_y = wmax_Yval;
        widen(&lo_x, &hi_x, static_cast<int16_t>(h.cur_x));
        widen(&lo_y, &hi_y, static_cast<int16_t>(h.cur_y));
        if (!within_window(lo_x, hi_x, lo_y, hi_y)) {
            touchchkcounter = static_cast<int8_t>(i);
            return;
        }
        wmin_Xval = lo_x;
        wmax_Xval = hi_x;
        wmin_Yval = lo_y;
        wmax_Yval = hi_y;
        wXvalsum += h.cur_x;
        wYvalsum += h.cur_y;
    }
}

void press_filter(const XY_POSISION& r) {
    int r_slot = t_hist.idx;
    t_hist.pos[r_slot] = r;
    t_hist.idx = (t_hist.idx + 1) % HIST_SLOTS;

    if (touchchkcounter == 0) {
        start_run(r);
    } else {
        wXvalsum += r.cur_x;
        wYvalsum += r.cur_y;
        window_check(r, r_slot);
    }

    if (touchchkcounter < PRESS_READINGS - 1) {
        ++touchchkcounter;
        return;
    }
    queue_change(1, static_cast<int16_t>(wXvalsum / PRESS_READINGS), static_cast<int16_t>(wYvalsum / PRESS_READINGS));
    touchcond = 1;
    touchchkcounter = 0;
}

// One axis of the conversion into canvas coordinates.
int to_canvas(int raw, int top, int bottom, int span) {
    if (bottom == top) return 0;
    double per_pixel = static_cast<double>(bottom - top) / span;
    return static_cast<int>(static_cast<double>(raw - top) / per_pixel + 8 + 0.5);
}

void note_active_range() {
    board_touch_note_calibration(base_touch_val.top_x, base_touch_val.top_y, base_touch_val.bottom_x,
                                 base_touch_val.bottom_y);
}

}  // namespace

STATUS init_touch_screen_interrupt() {
    adc_fd = board_adc_open(O_RDWR);
    if (adc_fd < 0) {
        put_message("open  func = [%s] Line = [%d] errno = [%s]", "init_touch_screen_interrupt", 152,
                    std::strerror(errno));
        return -1;
    }
    if (board_adc_ioctl(adc_fd, IMX_ADC_INIT, nullptr) < 0) {
        put_message("open  func = [%s] Line = [%d] errno = [%s]", "init_touch_screen_interrupt", 159,
                    std::strerror(errno));
        board_adc_close(adc_fd);
        adc_fd = -1;
        return -1;
    }
    thread_t th;
    int err = thread_create(&th, 1, THREAD_STACK_SIZE, touch_screen_thread, nullptr);
    if (err != 0) {
        put_message("thread_create  func = [%s] Line = [%d] ret = [%s]", "init_touch_screen_interrupt", 168,
                    std::strerror(err));
        return -1;
    }
    return 0;
}

STATUS get_current_posision(XY_POSISION* pos) {
    t_adc_convert_param param;
    std::memset(&param, 0, sizeof param);
    param.channel = TS_XY_POS;
    if (board_adc_ioctl(adc_fd, IMX_ADC_CONVERT, &param) < 0) {
        put_message("ioctl IMX_ADC_CONVERT func = [%s] Line = [%d] errno = [%s]", "get_current_posision", 191,
                    std::strerror(errno));
        return -1;
    }
    pos->cur_x = param.result[0];
    pos->cur_y = param.result[1];
    return 0;
}

void touch_screen_sample() {
    std::lock_guard<std::mutex> hold(sampler_lock);
    publish_change();
    if (t_changes.count == CHANGE_SLOTS) return;
    XY_POSISION r{0, 0};
    if (touchcond == 0) {
        if (get_current_posision(&r) == 0 && r.cur_x != 0 && r.cur_y != 0) press_filter(r);
    } else if (get_current_posision(&r) == 0 && (r.cur_x == 0 || r.cur_y == 0)) {
        queue_change(0, 0, 0);
        touchcond = 0;
        touchchkcounter = 0;
    }
    publish_change();
}

void* touch_screen_thread(void* /*arg*/) {
    board_place_device_thread(BOARD_TOUCH_THREAD);
    for (;;) {
        sleep_to_next_ms();
        touch_screen_sample();
    }
    return nullptr;
}

void reset_touch_sampler() {
    std::lock_guard<std::mutex> hold(sampler_lock);
    if (adc_fd < 0) adc_fd = board_adc_open(O_RDWR);
    touchcond = 0;
    touchchkcounter = 0;
    wXvalsum = wYvalsum = 0;
    wmin_Xval = wmax_Xval = wmin_Yval = wmax_Yval = 0;
    t_hist = {};
    t_changes = {};
}

STATUS calc_touched_point() {
    const TOUCH_RANGE& t = base_touch_val;
    int x = to_canvas(touch_x_val, t.top_x, t.bottom_x, span_x);
    int y = to_canvas(touch_y_val, t.top_y, t.bottom_y, span_y);
    if (is_lcd_halfturn) {
        // The LCD shows the picture turned by 180 degrees.
        x = static_cast<int16_t>(span_x - 1 - x + 16);
        y = static_cast<int16_t>(span_y - 1 - y + 16);
    }
    curr_touch_pos.x = static_cast<short>(x);
    curr_touch_pos.y = static_cast<short>(y);
    return 0;
}

void set_touch_default(TOUCH_RANGE* range) {
    base_touch_val = *range;
    note_active_range();
}

void restore_touch_val() { set_touch_default(&machine_config.touch_range); }

void set_top_touch_work() {
    work_touch_val.top_x = touch_x_val;
    work_touch_val.top_y = touch_y_val;
}

void set_bottom_touch_work() {
    work_touch_val.bottom_x = touch_x_val;
    work_touch_val.bottom_y = touch_y_val;
}

STATUS set_touch_range() {
    TOUCH_RANGE& w = work_touch_val;
    double width = std::abs(w.bottom_x - w.top_x);
    double height = std::abs(w.bottom_y - w.top_y);
    double dot_x = width / target_dist_x;
    double dot_y = height / target_dist_y;
    int rev_width = static_cast<int>(dot_x * target_margin + 0.5);
    int rev_height = static_cast<int>(dot_y * target_margin + 0.5);
    if (w.bottom_x < w.top_x) {
        w.top_x = static_cast<int16_t>(w.top_x + rev_width);
        w.bottom_x = static_cast<int16_t>(w.bottom_x - rev_width);
    } else {
        w.top_x = static_cast<int16_t>(w.top_x - rev_width);
        w.bottom_x = static_cast<int16_t>(w.bottom_x + rev_width);
    }
    if (w.top_y < w.bottom_y) {
        w.top_y = static_cast<int16_t>(w.top_y - rev_height);
        w.bottom_y = static_cast<int16_t>(w.bottom_y + rev_height);
    } else {
        w.top_y = static_cast<int16_t>(w.top_y + rev_height);
        w.bottom_y = static_cast<int16_t>(w.bottom_y - rev_height);
    }
    set_touch_default(&work_touch_val);
    return 0;
}

void set_config_touch_val() { machine_config.touch_range = base_touch_val; }
