// The PLC monitor's pending-command slot: one command at a time waits here
// until the PC-tool link's pass-through step sends it on the PLC line and
// hands back its answer or its time-out; the answer handlers show failures
// as class-8 errors. Also the RUN/PROG and error-clear commands. Main loop
// only: the handlers run from the pass-through step, the senders from scan
// functions and handlers.
#include "sysscreens/plc_monitor.h"

#include <cstring>

#include "kernel/clock.h"
#include "kernel/qv_error.h"
#include "plccom/device_value.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sysscreens/sysscreen_func.h"

namespace {

struct MoniSlot {
    BOOL waiting = FALSE;   // a command waits to be sent or answered
    BOOL continuing = FALSE;  // the handler queued a follow-up to go at once
    int command = 0;
    MONI_RECV_FUNC handler = nullptr;
    char password_string[MONI_PASSWORD_STRING_BYTES] = {};
    PROG_AREA prog_area = PROG_AREA_NORM;
};
MoniSlot slot;

// Mode changes settle in the PLC before its forcing state is asked again.
constexpr long MODE_SETTLE_MS = 100;

WORD get_status_word() {
    WORD v = 0;
    const PLC_DEVICE dev = make_moni_device(MONI_TYPE_STATUS_WORD, 0);
    get_device_value(&dev, &v, 2, 1, 1);
    return v;
}

void res_set_mode(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    sleep_ms(MODE_SETTLE_MS);
    set_forced_status_free();
}

void res_clear_error(uint8_t result, const uint8_t*, uint16_t) { check_moni_com_error_show(result); }

}  // namespace

void raise_moni_error(uint16_t code) {
    set_sd_error_code(code);
    alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
}

void init_plc_monitor_com_mng() {
    slot.waiting = FALSE;
    slot.continuing = FALSE;
}

void set_through_monitor_send(int command, const char* data, MONI_RECV_FUNC handler) {
    slot.command = command;
    slot.handler = handler;
    if ((command == SD_PLC_PASS_UNLOCK || command == SD_PLC_PASS_LOCK || command == SD_PLC_PASS_SET) &&
        data != nullptr) {
        std::memcpy(slot.password_string, data, sizeof slot.password_string);
        slot.password_string[sizeof slot.password_string - 1] = '\0';
    }
    if (command == SD_PLC_PASS_PROBE && data != nullptr) slot.prog_area = PROG_AREA(*data);
    slot.waiting = TRUE;
}

BOOL is_req_moni_den_send() { return slot.waiting; }
BOOL is_req_moni_continue() { return slot.continuing; }
int get_moni_denbun_command() { return slot.waiting ? slot.command : 0; }

int get_through_monitor_denbun(uint8_t* buff, int* len) {
    *len = 0;
    if (!slot.waiting) return -1;
    uint16_t n = 0;
    switch (slot.command) {
        case SD_PLC_PASS_UNLOCK:
        case SD_PLC_PASS_LOCK:
        case SD_PLC_PASS_UNLOCK_KEY:
            n = make_sd_plc_lock_denbun(SD_PLC_COMMAND(slot.command), buff, slot.password_string);
            break;
        case SD_PLC_PASS_SET:
        case SD_PLC_PASS_SET_KEY:
            n = make_sd_plc_pass_set_denbun(SD_PLC_COMMAND(slot.command), buff, slot.password_string);
            break;
        case SD_PLC_FORCED_LIST: n = make_forced_set_list_denbun(buff); break;
        case SD_PLC_FORCED_EXE: n = make_forced_exe_denbun(buff); break;
        case SD_PLC_PASS_PROBE: n = make_progread_denbun(buff, slot.prog_area, PLC_DATA_FIRST); break;
        default: n = make_sd_send_denbun(SD_PLC_COMMAND(slot.command), buff); break;
    }
    if (n == 0) return -1;
    *len = n;
    return 0;
}

void recv_through_monitor_response(const uint8_t*, int) {
    slot.waiting = FALSE;
    slot.continuing = FALSE;
    uint8_t* answer = nullptr;
    uint16_t n = 0;
    // An answer that nothing waits for is not handed to the last handler
    // again.
    const MONI_RECV_FUNC handler = slot.handler;
    slot.handler = nullptr;
    if (handler == nullptr) return;
    const uint8_t result = moni_recv_proc(&answer, &n);
    handler(result, answer, n);
}

void timeout_through_monitor() {
    slot.waiting = FALSE;
    slot.continuing = FALSE;
    const MONI_RECV_FUNC handler = slot.handler;
    slot.handler = nullptr;
    if (handler != nullptr) handler(SD_PLC_NO_REPLY, nullptr, 0);
}

void set_moni_continue() { slot.continuing = TRUE; }

void check_moni_com_error_show(uint8_t result) {
    if (result == SD_PLC_NO_REPLY) {
        raise_moni_error(0x00FF);
        return;
    }
    if (result == SD_PLC_OK || result == 0x43) return;
    raise_moni_error(sd_plc_errorcode);
}

WORD set_rt_word() { return get_status_word(); }
BOOL get_run_status() { return (get_status_word() & 0x0001) != 0 ? TRUE : FALSE; }
BOOL is_enable_rt_remote() { return (get_status_word() & 0x0080) != 0 ? TRUE : FALSE; }
BOOL get_forced_status() {
    BYTE v = 0;
    const PLC_DEVICE dev = make_moni_device(2, MONI_FORCED_FLAG_ADDR);
    get_device_value(&dev, &v, 1, 1, 0);
    return v != 0 ? TRUE : FALSE;
}

void send_set_run() { set_through_monitor_send(SD_PLC_RUN_MODE, nullptr, res_set_mode); }
void send_set_prog() { set_through_monitor_send(SD_PLC_PROG_MODE, nullptr, res_set_mode); }
void send_clear_error() { set_through_monitor_send(SD_PLC_ERROR_CLEAR, nullptr, res_clear_error); }

int get_mode_command(WORD status_word, BOOL run) {
    if ((status_word & 0x0080) == 0) return -1;
    const bool running = (status_word & 0x0001) != 0;
    if (run && !running) return SD_PLC_RUN_MODE;
    if (!run && running) return SD_PLC_PROG_MODE;
    return 0;
}

namespace {
STATUS push_set_mode(BOOL run) {
    const int command = get_mode_command(set_rt_word(), run);
    if (command < 0) {
        raise_moni_error(0x1027);
        return NG;
    }
    if (command == SD_PLC_RUN_MODE) send_set_run();
    if (command == SD_PLC_PROG_MODE) send_set_prog();
    return OK;
}
}  // namespace

STATUS push_set_run(uchar*) { return push_set_mode(TRUE); }
STATUS push_set_prog(uchar*) { return push_set_mode(FALSE); }
STATUS push_error_moni_clear_err(uchar*) {
    send_clear_error();
    return OK;
}

// The monitor side of the SD-PLC transfer starts afresh with the menu.
void init_plc_monitor_com_mng_use() {
    init_sd_plc_com_monitor();
    init_sd_plc_com_mng_monitor();
    init_sd_plc_connect_mng_monitor();
    init_sd_plc_denbun_mng_monitor();
}

STATUS wakeup_moni_menu(uchar*) {
    init_plc_monitor_com_mng_use();
    return OK;
}
