// PLACEHOLDERS of data-logging services; they do nothing (no logging
// configured) and go away when the real code lands.
#include <string>
#include <vector>

#include "kernel/screen_links.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_area.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"

int check_data_logging_write() { return 0; }
STATUS init_logging_graph_mng() { return OK; }
// PLACEHOLDERS of the log-file saving pop-up: no file is being saved.
SD_MSG_STATUS logging_write_msg_status = MSG_STATUS_IDLE;
STATUS redraw_saving_log_file() { return OK; }

// PLACEHOLDER: no logging pop-up.
STATUS kill_data_log_message() { return OK; }
// PLACEHOLDERS of the control-device, SD-stop and sampling-notice services
// the trigger watchers call: they keep the least state the handshakes need
// (control words as last read, stop marks, cleared answers) and record
// every action, in order, in placeholder_log_calls ("clear 3", "answer 3",
// "notice off 5", "run sd"); nothing is cleared, written or restarted.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "logging/logging_ctrl.h"
#include "plccom/device_value.h"

std::vector<std::string> placeholder_log_calls;
uint16_t placeholder_ctrl_words[4] = {};
// The panel's answer bits (8 + k % 8 of words 2g + 1) as the stand-in set them.
uint16_t placeholder_ctrl_answers[4] = {};
BOOL is_stopping_write_sd = FALSE;

namespace {
BOOL ctrl_stopping[DATA_LOG_AREA_MAX] = {};
BOOL ctrl_cleared[DATA_LOG_AREA_MAX] = {};

bool is_ctrl_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
bool ctrl_bit(int area, int word_of_pair) {
    return ((placeholder_ctrl_words[2 * (area / 8) + word_of_pair] >> (area % 8)) & 1u) != 0;
}
void record_log_call(const char* what, int area) {
    char text[40];
    std::snprintf(text, sizeof text, "%s %d", what, area);
    placeholder_log_calls.emplace_back(text);
}
}  // namespace

STATUS set_run_write_sd() {
    if (!is_stopping_write_sd) return OK;
    is_stopping_write_sd = FALSE;
    alarming_error = WORD(alarming_error & ~word_mask_pattern[6]);
    err_code_table[6] = 0;
    placeholder_log_calls.emplace_back("run sd");
    return OK;
}
STATUS get_data_logging_ctrl_device() {
    if (!data_ctrl_config.valid) return OK;
    get_device_value(&data_ctrl_config.device, placeholder_ctrl_words, 2, 4, 0);
    return OK;
}
BOOL is_stop_data_logging_watch(int area) {
    if (!is_ctrl_area(area) || !data_ctrl_config.valid || !ctrl_bit(area, 0)) return FALSE;
    ctrl_stopping[area] = TRUE;
    return TRUE;
}
BOOL is_start_data_logging_watch(int area) {
    if (!is_ctrl_area(area) || !ctrl_stopping[area] || ctrl_bit(area, 0)) return FALSE;
    ctrl_stopping[area] = FALSE;
    return TRUE;
}
BOOL is_stopping_data_log(int area) { return is_ctrl_area(area) ? ctrl_stopping[area] : FALSE; }
BOOL is_clear_data_logging_memory(int area) {
    return is_ctrl_area(area) && data_ctrl_config.valid && ctrl_bit(area, 1) && !ctrl_cleared[area];
}
STATUS clear_data_logging_memory(int area) {
    if (!is_ctrl_area(area)) return OK;
    record_log_call("clear", area);
    ctrl_cleared[area] = TRUE;
    placeholder_ctrl_answers[2 * (area / 8) + 1] |= uint16_t(1u << (8 + area % 8));
    return OK;
}
BOOL is_cleared_data_logging_memory(int area) {
    return is_ctrl_area(area) && ctrl_cleared[area] && !ctrl_bit(area, 1);
}
STATUS cleared_data_logging_memory(int area) {
    if (!is_ctrl_area(area)) return OK;
    ctrl_cleared[area] = FALSE;
    placeholder_ctrl_answers[2 * (area / 8) + 1] &= uint16_t(~(1u << (8 + area % 8)));
    return OK;
}
STATUS update_data_logging_ctrl_device(int area) {
    record_log_call("answer", area);
    return OK;
}
STATUS data_logging_smp_comp_notice_off(int area) {
    record_log_call("notice off", area);
    return OK;
}
// Resets the stand-ins' state (tests).
void reset_placeholder_log_ctrl() {
    placeholder_log_calls.clear();
    std::fill(std::begin(placeholder_ctrl_words), std::end(placeholder_ctrl_words), uint16_t(0));
    std::fill(std::begin(placeholder_ctrl_answers), std::end(placeholder_ctrl_answers), uint16_t(0));
    std::fill(std::begin(ctrl_stopping), std::end(ctrl_stopping), FALSE);
    std::fill(std::begin(ctrl_cleared), std::end(ctrl_cleared), FALSE);
    is_stopping_write_sd = FALSE;
}
