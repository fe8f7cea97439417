// Fakes of the services the SD layer calls in other subsystems: they
// record what the SD layer asked for.
#include "fakes.h"

#include <filesystem>

#include "board/board_path.h"
#include "graphics/mark.h"
#include "graphics/screen_message.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/qv_error.h"
#include "kernel/utils.h"
#include "logging/data_logging.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

SdFakes sdf;

errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
// The table counts from the top bit: class 0 is 0x8000, class 8 is 0x0080 and class 15 is 0x0001.
const WORD word_mask_pattern[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                    0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};
volatile uint8_t power_on = 1;
CURRENT_SCREEN curr_screen;
MACHINE_CONFIG machine_config;
std::mutex machine_config_lock;
BOOL is_show_screen_message = FALSE;

// Assigning a newly made SdFakes drops the recorded calls and the switches together. A test must
// therefore set vertical, recovery_result or the screen after calling this.
void SdFakes::reset() {
    *this = SdFakes{};
    for (auto& c : err_code_table) c = 0;
    alarming_error = 0;
    power_on = 1;
    curr_screen = CURRENT_SCREEN{};
    machine_config = MACHINE_CONFIG{};
    is_show_screen_message = FALSE;
}

// The class indexes both tables, so it must lie within each. For class 8 the mask is ~0x0080,
// which leaves the other alarm bits standing.
STATUS clear_various_error(int err_class) {
    err_code_table[err_class] = 0;
    alarming_error = static_cast<WORD>(alarming_error & ~word_mask_pattern[err_class]);
    sdf.calls.push_back("clear_various_error");
    return OK;
}
STATUS put_various_error() {
    sdf.calls.push_back("put_various_error");
    return OK;
}
// Messages are not recorded: the card's watch thread of an earlier test
// can still say its last words while the next test resets the fakes.
int put_message(const char*, ...) { return 0; }
// This starts a real thread, so the watch truly runs beside the test. The result is that of
// pthread_create: 0, or an error number.
int thread_create(thread_t* th, int isdetach, size_t stacksize, void* (*func)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // pthread_attr_setstacksize refuses a size below PTHREAD_STACK_MIN, so a smaller request is
    // raised to it.
    pthread_attr_setstacksize(&attr, std::max<size_t>(stacksize, PTHREAD_STACK_MIN));
    if (isdetach) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int r = pthread_create(th, &attr, func, arg);
    pthread_attr_destroy(&attr);
    return r;
}
BOOL pc_deltree(const char* dir) {
    std::error_code ec;
    // remove_all gives the number of entries removed, so a missing folder counts 0 and answers
    // FALSE. On an error it gives the largest value, which is above 0, hence the second test on
    // ec.
    return std::filesystem::remove_all(board_path(dir), ec) > 0 && !ec ? TRUE : FALSE;
}
BOOL is_vertical() { return sdf.vertical ? TRUE : FALSE; }
STATUS draw_wait_icon() { return OK; }
STATUS erase_wait_icon() { return OK; }
STATUS show_screen_message(unsigned long show_time, unsigned short screen_num, MSG_CALLBACK callback) {
    sdf.shown.push_back({show_time, screen_num});
    // The callback is kept but not run; a test can call it through sdf.callback.
    sdf.callback = callback;
    is_show_screen_message = TRUE;
    return OK;
}
STATUS hide_screen_message() {
    sdf.calls.push_back("hide_screen_message");
    is_show_screen_message = FALSE;
    return OK;
}
STATUS start_message_timer(unsigned long show_time) {
    sdf.calls.push_back("start_message_timer " + std::to_string(show_time));
    return OK;
}
STATUS kill_message_timer() {
    sdf.calls.push_back("kill_message_timer");
    return OK;
}
STATUS set_write_device_(PLC_DEVICE*, int, int, const void* value, BOOL, BOOL) {
    // The value is read as 16 bits, whatever the caller passed, so it must point to at least that
    // much.
    sdf.device_writes.push_back(*static_cast<const uint16_t*>(value));
    return OK;
}
int data_logging_sd_recovery() {
    sdf.calls.push_back("data_logging_sd_recovery");
    return sdf.recovery_result;
}
