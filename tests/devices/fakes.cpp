/*
 * Supplies the globals and functions that the device layer expects from other subsystems, so that
 * its tests need no real panel. The replacements record calls in the shared `fake` object or
 * answer from values a test has put there. Software timers follow fake.now, which the test moves,
 * while sleep_to_next_ms waits on the real clock. DeviceTest::SetUp creates the board devices and
 * then calls reset_device_state, so a test sets up its fakes after that, and again after any reset
 * of its own. Device threads call in as well, which is why the log, messages and timers are
 * guarded by fake.lock.
 */
#include "fakes.h"

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/utils.h"
#include "store/machine_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Never destroyed: the device threads of a test program report into it
// until the program is gone.
DeviceFakes& fake = *new DeviceFakes;

// Compares whole entries, so a call logged with its arguments is found only by the full text, such
// as "load_lcd_file(0)".
int DeviceFakes::count(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

bool DeviceFakes::has_message(const std::string& text) {
    // The message line keeps the model's width of a text.
    std::string shown = text.substr(0, static_cast<size_t>(mesg_max_len));
    std::lock_guard<std::mutex> hold(lock);
    return std::find(messages.begin(), messages.end(), shown) != messages.end();
}

// The text is not shortened here as in has_message, so a start longer than the kept width of a
// message finds nothing.
bool DeviceFakes::has_message_starting(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.compare(0, text.size(), text) == 0; });
}

// Takes the lock itself. The mutex is not recursive, so a fake that also needs the lock has to log
// first and lock afterwards.
void DeviceFakes::log(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(name);
}

void DeviceFakes::reset() {
    std::lock_guard<std::mutex> hold(lock);
    calls.clear();
    messages.clear();
    // The clock and the timers go back together; a due time from an earlier run would mean nothing
    // on a clock that starts again at 0.
    now = 0;
    for (TIMER& t : timers) t = TIMER{false, 0};
    timers_exhausted = false;
    backlight_basic_com = backlight_auto_off = show_message = vertical = false;
    message_num = 0;
    sd_read_status = 0;
    plc_file_screen = 2;
    user_lcd_file = factory_lcd_file = false;
    file_bright = file_contrast = file_vcom = 0;
    splash_state = 0;
    boot_picture.clear();
    image_read_fails = false;
    image_reads.clear();
    inverted.clear();
    inverted_in.clear();
    canvas_copies.clear();
    screens.clear();
    // An empty buffer means no frame memory, so a test that draws has to assign it after the
    // reset.
    lcd.clear();
}

namespace {
// Receives the text of put_message once reset_device_state has installed it, possibly on a device
// thread, hence the lock.
void capture_message(const char* text) {
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.messages.emplace_back(text);
}
}  // namespace

void reset_device_state() {
    fake.reset();
    set_put_message_draw(capture_message);
    // The records are zeroed as a whole, so fields that start with another value, such as
    // run_mode, are set after this.
    std::memset(&machine_info, 0, sizeof machine_info);
    std::memset(&curr_screen, 0, sizeof curr_screen);
    std::memset(&machine_config, 0, sizeof machine_config);
    machine_info.run_mode = RUNMODE_REGULAR;
    // Supply present is the normal case. set_backlight_on refuses unless this is 1, so a test
    // without supply clears it after the reset.
    __atomic_store_n(&power_on, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&need_lcd_on, 0, __ATOMIC_RELAXED);
    is_lcd_halfturn = 0;
    backlight_testing = 0;
    init_touch();
    reset_touch_sampler();
    base_touch_val = TOUCH_RANGE{3900, 560, 190, 3750};
    work_touch_val = TOUCH_RANGE{0, 0, 0, 0};
    set_systemmenu_point();
    reset_dipsw_state();
    buzzer_on_msec = 0;
    // Leaves a table of zero levels; a test that looks up levels builds it with
    // make_brightnesstable first.
    std::memset(machine_info_backlight_led_brightness, 0, sizeof machine_info_backlight_led_brightness);
    machine_info_backlightcolor = 1;
    machine_info_backlightblink = 0;
    machine_info_brightness = 0;
    user_area_brightness = 0;
    machine_info_white_brightness = machine_info_red_brightness = 0;
    cont_val = bright_val = vcom_val = 0;
}

// A failed ASSERT in SetUp keeps the test body from running, so no test works on devices that were
// not created.
void DeviceTest::SetUp() {
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
    reset_device_state();
}

// ---- run-time records ----------------------------------------------------------------
MACHINE_INFO machine_info;
CURRENT_SCREEN curr_screen;
MACHINE_CONFIG machine_config;
std::mutex machine_config_lock;
BOOL is_vertical_model(void) { return fake.vertical ? 1 : 0; }

// ---- software timers on the test's clock -------------------------------------------------
// The device threads' millisecond wait runs on the real clock.
void sleep_to_next_ms() {
    struct timespec ms = {0, 1000000};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &ms, nullptr);
}

// Hands out the lowest free slot from 1 to 47; slot 0 is not used. The due time is the test's
// clock plus the count: 200 ms started at 1000 is due at 1200.
TIMER_ID start_expire_timer(uchar /*tm_type*/, TIMER_COUNT tm_cnt) {
    std::lock_guard<std::mutex> hold(fake.lock);
    // Gives the same answer as a full table without having to fill it.
    if (fake.timers_exhausted) return -1;
    for (int id = 1; id < 48; ++id) {
        if (!fake.timers[id].used) {
            fake.timers[id] = DeviceFakes::TIMER{true, fake.now + tm_cnt};
            return id;
        }
    }
    return -1;
}

// The due time itself counts as expired: for a timer due at 200 the answer is 0 at 199 and 1 at
// 200. Invalid, free and killed ids give 0.
BOOL is_expired_timer(TIMER_ID id) {
    std::lock_guard<std::mutex> hold(fake.lock);
    if (id < 1 || id >= 48 || !fake.timers[id].used || fake.now < fake.timers[id].due) return 0;
    // The slot may go to the next start_expire_timer, so the caller must not use the id again.
    fake.timers[id].used = false;  // one-shot: reported once, then free
    return 1;
}

STATUS kill_timer(TIMER_ID id) {
    std::lock_guard<std::mutex> hold(fake.lock);
    // Ids outside the table, such as the -1 of a failed start, are ignored.
    if (id >= 1 && id < 48) fake.timers[id].used = false;
    return 0;
}

// ---- runtime kernel ------------------------------------------------------------------------
BOOL is_lcd_halfturn = 0;
void set_system_initial() { fake.log("set_system_initial"); }
int set_change_screen(uint16_t scr) {
    // Logged before the lock is taken, since log locks the same mutex.
    fake.log("set_change_screen");
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.screens.push_back(scr);
    return 0;
}
int beep_touch() {
    fake.log("beep_touch");
    return 0;
}
void set_ZEF_model() { fake.log("set_ZEF_model"); }
void init_lcdcdrv() { fake.log("init_lcdcdrv"); }
int set_contrast(int value) {
    fake.log("set_contrast");
    return value;
}
int manufacturerID_fromdrv() { return flash_manufacturer_id; }
void set1ms_timer_init() { fake.log("set1ms_timer_init"); }

// The address points into the vector, so a caller must not keep it across an assign that may move
// the buffer or a reset that empties it.
void* get_mmap_address(int id) {
    if (id != MMAP_ID_LCD || fake.lcd.empty()) return nullptr;
    return fake.lcd.data();
}

// ---- display graphics ------------------------------------------------------------------------
BOOL is_show_screen_message = 0;
uint16_t screen_message_num = 0;
// Moves both corners by 8, which keeps the size but lets a test tell the moved rectangle from the
// one passed in: x 100 becomes 92.
STATUS undo_rect_outside(const RECT* rect, RECT* moved) {
    moved->leftbottom.x = static_cast<short>(rect->leftbottom.x - 8);
    moved->leftbottom.y = static_cast<short>(rect->leftbottom.y - 8);
    moved->righttop.x = static_cast<short>(rect->righttop.x - 8);
    moved->righttop.y = static_cast<short>(rect->righttop.y - 8);
    return 0;
}
STATUS set_canvas_core(RECT* rect) {
    fake.log("set_canvas_core");
    fake.canvas_copies.push_back(*rect);
    return 0;
}
// The rectangle and its buffer go to the same index of the two lists. Only the pointer is kept;
// the bitmap is not changed.
STATUS turnover_bmp_core(const RECT* /*base_rect*/, const RECT* rect, uchar* bmp) {
    fake.log("turnover_bmp_core");
    fake.inverted.push_back(*rect);
    fake.inverted_in.push_back(bmp);
    return 0;
}

// ---- configuration loading ------------------------------------------------------------------------
STATUS init_machine_config() {
    fake.log("init_machine_config");
    return 0;
}
// Stands for reading a settings file: the values a test put into the fake become the configured
// ones. Any type other than 0 is logged as 1.
int load_lcd_file(int type) {
    fake.log(type == 0 ? "load_lcd_file(0)" : "load_lcd_file(1)");
#if !PANEL_RGB565
    // reset_device_state zeroes the table, so it is built here to give the loaded level an entry
    // to look up.
    make_brightnesstable(230, 230);
#endif
    machine_config.lcd_config.bright = fake.file_bright;
    machine_config.lcd_config.contrast = fake.file_contrast;
    machine_config.lcd_config.vcom = fake.file_vcom;
    return 0;
}

// ---- basic communication and the idle timer ------------------------------------------------------
BOOL is_enabled_backlight_basic_com() { return fake.backlight_basic_com ? 1 : 0; }
BOOL is_backlight_auto_off() { return fake.backlight_auto_off ? 1 : 0; }
STATUS set_backlight_on() {
    fake.log("set_backlight_on");
    // Without supply the call is still logged, but the flag stays as it was and the caller gets
    // -1.
    if (__atomic_load_n(&power_on, __ATOMIC_RELAXED) != 1) return -1;
    machine_info.backlight_on = 1;
    return 0;
}
int start_backlight_timer() {
    fake.log("start_backlight_timer");
    return 0;
}

// ---- data store ------------------------------------------------------------------------------------
void load_from_program() { fake.log("load_from_program"); }
int start_from() {
    fake.log("start_from");
    return 0;
}
void init_from() { fake.log("init_from"); }
int from_manufacturerID = 0;
int erase_all_from_data(WORD is_completely, WORD is_plcbackup) {
    // The arguments are part of the name, so a test can tell the two kinds of erase apart and
    // check their order.
    fake.log("erase_all_from_data(" + std::to_string(is_completely) + "," + std::to_string(is_plcbackup) + ")");
    return 0;
}
STATUS init_usersetlcd_data() {
    fake.log("init_usersetlcd_data");
    return 0;
}
STATUS init_shipment_data() {
    fake.log("init_shipment_data");
    return 0;
}
WORD is_exist_usersetlcd_data() { return fake.user_lcd_file ? 1 : 0; }
WORD is_exist_shipment_data() { return fake.factory_lcd_file ? 1 : 0; }

// ---- system screens, PLC files, link, SD card, tool port, firmware -----------------------------------
STATUS kill_security_timers() {
    fake.log("kill_security_timers");
    return 0;
}
STATUS restart_security_timer() {
    fake.log("restart_security_timer");
    return 0;
}
std::atomic<BOOL> backlight_testing{0};
int ClearSelectPLC() {
    fake.log("ClearSelectPLC");
    return 0;
}
int screen_id_plc_file = 2;
STATUS stop_plc_file_screen_timer() {
    fake.log("stop_plc_file_screen_timer");
    return 0;
}
STATUS start_plc_file_screen_timer(int id) {
    fake.log("start_plc_file_screen_timer(" + std::to_string(id) + ")");
    return 0;
}
STATUS start_touch_occupied() {
    fake.log("start_touch_occupied");
    return 0;
}
uint16_t msg_sd_read_status = 0;
STATUS init_usbc() {
    fake.log("init_usbc");
    return 0;
}
// Answers two reads only: the single splash-state byte, and the boot picture if the test supplied
// at least the requested size. Anything else fails with EIO, as does every read while
// image_read_fails is set.
int image_read(uint32_t offset, void* data, size_t size) {
    fake.log("image_read");
    std::lock_guard<std::mutex> hold(fake.lock);
    // Recorded before the outcome is decided, so failed reads are listed too.
    fake.image_reads.push_back(offset);
    if (fake.image_read_fails) {
        errno = EIO;
        return -1;
    }
    if (offset == SPLASH_STATE_OFFSET && size == 1) {
        *static_cast<uint8_t*>(data) = fake.splash_state;
        return 0;
    }
    if (offset == BOOT_PICTURE_OFFSET && fake.boot_picture.size() >= size) {
        std::memcpy(data, fake.boot_picture.data(), size);
        return 0;
    }
    errno = EIO;
    return -1;
}
int ftp_init_inetd_config() {
    fake.log("ftp_init_inetd_config");
    return 0;
}
STATUS firmupdate_shipment() {
    fake.log("firmupdate_shipment");
    return 0;
}
