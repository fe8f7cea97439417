// The forced I/O monitor's opening and scrolling: before screen 0xE50B
// opens, the panel's list is compared with the PLC's forcing flag and the
// operator is asked when they disagree. Main loop only.
#include "kernel/change_screen.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_denbun.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

namespace {

constexpr WORD SCREEN_FORCED = 0xE50B;
constexpr WORD SCREEN_FORCED_RELEASE_ASK = 0xE511;
constexpr WORD SCREEN_FORCED_FORGET_ASK = 0xE512;

// The statuses are forgotten and the list shown again from its top.
void show_forced_from_top() {
    forced_list_index = 0;
    clear_forced_status();
    init_moni_dev_forcebit_dev_firsttime();
}

void res_forced_release_ref(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    show_forced_from_top();
    set_change_screen(SCREEN_FORCED);
}

// Rows shown again; while a PLC error or a retry is pending the read cycle
// is restarted so that the new rows are read at once.
void show_forced_rows() {
    init_moni_dev_forcebit_dev_firsttime();
    if (is_moni_plc_error_pending()) moni_draw_stat = STAT_MONI_DENBUN_RESET;
}

// The row whose status is being changed by the running release, list and
// execute sequence.
int forced_row = 0;

WORD get_row_status(int row) { return sysmenu_word(DWORD(269 + 4 * row)); }
void set_row_status(int row, WORD v) { set_sysmenu_word(DWORD(269 + 4 * row), v); }

FORCED_DEVICE& row_entry(int row) { return forced_bits.forced_device[forced_list_index + row]; }

// A failed step puts the entry's status back from its row, which still
// shows the status before the change.
void set_back_forced_style() { row_entry(forced_row).stat = FORCED_STATUS(get_row_status(forced_row)); }

void fail_forced_step(uint8_t result) {
    check_moni_com_error_show(result);
    set_back_forced_style();
}

void res_forced_exe(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        fail_forced_step(result);
        return;
    }
    set_row_status(forced_row, WORD(row_entry(forced_row).stat));
    for (int i = 0; i < forced_bits.forced_num && i < FORCED_DEVICE_MAX; ++i) {
        if (forced_bits.forced_device[i].stat == FORCED_NONE) forced_bits.forced_device[i].stat = FORCED_FREE;
    }
    for (int row = 0; row < MONI_ROWS; ++row) {
        if (forced_list_index + row < forced_bits.forced_num && row_entry(row).stat == FORCED_FREE)
            set_row_status(row, FORCED_FREE);
    }
}

void res_forced_set_list(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        fail_forced_step(result);
        return;
    }
    set_through_monitor_send(SD_PLC_FORCED_EXE, nullptr, res_forced_exe);
    set_moni_continue();
}

void res_forced_release(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        fail_forced_step(result);
        return;
    }
    set_through_monitor_send(SD_PLC_FORCED_LIST, nullptr, res_forced_set_list);
    set_moni_continue();
}

void res_forced_release_all(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    forced_list_index = 0;
    init_moni_dev_forcebit_list_firsttime();
    init_moni_dev_forcebit_dev_firsttime();
}

// The row (0-2) whose status word the pressed switch names; row 0 when none.
int get_switch_row(uchar* entry) {
    if (entry == nullptr) return 0;
    const DWORD w = get_entry_device(entry).device.dev_addr_org;
    for (int row = 0; row < MONI_ROWS; ++row) {
        if (w == DWORD(269 + 4 * row)) return row;
    }
    return 0;
}

int forced_set_status(uchar* entry, FORCED_STATUS status) {
    const int row = get_switch_row(entry);
    if (!get_run_status() && !is_forced_list_prog_ok()) {
        set_sd_error_code(0x102D);
        alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
        put_various_error();
        return -1;
    }
    forced_row = row;
    row_entry(row).stat = status;
    set_through_monitor_send(SD_PLC_FORCED_RELEASE, nullptr, res_forced_release);
    return 0;
}

}  // namespace

BOOL is_forced_list_prog_ok() {
    for (int i = 0; i < forced_bits.forced_num && i < FORCED_DEVICE_MAX; ++i) {
        const uint8_t code = forced_bits.forced_device[i].dev.dev_type;
        if (code < 1 || code > 3) return FALSE;
    }
    return TRUE;
}

STATUS push_forced_set_on(uchar* entry) { return forced_set_status(entry, FORCED_ON) == 0 ? OK : NG; }
STATUS push_forced_set_off(uchar* entry) { return forced_set_status(entry, FORCED_OFF) == 0 ? OK : NG; }
STATUS push_forced_set_free(uchar* entry) { return forced_set_status(entry, FORCED_FREE) == 0 ? OK : NG; }
STATUS push_forced_monitor_release(uchar*) {
    set_through_monitor_send(SD_PLC_FORCED_RELEASE, nullptr, res_forced_release_all);
    return OK;
}

WORD get_forced_open_screen(BOOL plc_forcing, BOOL panel_forcing) {
    if (plc_forcing && !panel_forcing) return SCREEN_FORCED_RELEASE_ASK;
    if (!plc_forcing && panel_forcing) return SCREEN_FORCED_FORGET_ASK;
    return SCREEN_FORCED;
}

void send_forced_release_ref() {
    set_through_monitor_send(SD_PLC_FORCED_RELEASE, nullptr, res_forced_release_ref);
}

STATUS push_forced_monitor(uchar*) {
    set_change_screen(get_forced_open_screen(get_forced_status(), get_forced_status_qv()));
    return OK;
}

STATUS push_forced_monitor_yes(uchar*) {
    send_forced_release_ref();
    return OK;
}

STATUS push_forced_monitor_ok(uchar*) {
    show_forced_from_top();
    set_change_screen(SCREEN_FORCED);
    return OK;
}

STATUS push_forced_moni_listup(uchar*) {
    const int next = get_forced_list_index_up(forced_list_index);
    if (next == forced_list_index) return OK;
    forced_list_index = uint8_t(next);
    show_forced_rows();
    return OK;
}

STATUS push_forced_moni_listdown(uchar*) {
    const int next = get_forced_list_index_down(forced_list_index, forced_bits.forced_num);
    if (next == forced_list_index) return OK;
    forced_list_index = uint8_t(next);
    show_forced_rows();
    return OK;
}
