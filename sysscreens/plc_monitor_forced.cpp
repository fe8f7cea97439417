// The forced I/O monitor's opening and scrolling: before screen 0xE50B
// opens, the panel's list is compared with the PLC's forcing flag and the
// operator is asked when they disagree. Main loop only.
#include "kernel/change_screen.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_plc_denbun.h"
#include "sysscreens/plc_monitor.h"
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
    if ((alarming_error & word_mask_pattern[0]) != 0 || is_retrying_send()) moni_draw_stat = STAT_MONI_DENBUN_RESET;
}

}  // namespace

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
