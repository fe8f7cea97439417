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

HIGH_MODE_STATUS data_logging_high_mode_status = HIGH_MODE_NONE;
uint8_t high_mode_area_index = 0;
SD_WRITE_BIT_STATUS sd_write_flag_status = WRITE_BIT_ON_IDLE;
BOOL is_internal_scanning = FALSE;
BOOL is_now_sd_writing = FALSE;
BOOL is_terminate_sd_forced = FALSE;

// PLACEHOLDER of the alarm-export request flag: set and cleared, but no
// SD writer takes the request.
namespace {
BOOL request_write_alarm_sd = FALSE;
}
BOOL is_request_write_alarm_sd() { return request_write_alarm_sd; }
STATUS set_on_request_write_alarm_sd() {
    request_write_alarm_sd = TRUE;
    return OK;
}
STATUS init_request_write_alarm_sd() {
    request_write_alarm_sd = FALSE;
    return OK;
}
int data_logging_sd_recovery() { return 0; }
int check_sd_write_bit_internal() { return 0; }
int stop_sd_write_bit_internal_timer() { return 0; }
int check_data_logging() { return 0; }
int check_data_logging_write() { return 0; }
int load_data_logging_config() { return 0; }
// PLACEHOLDER of the manager's initialisation: the parts that exist (area
// blocks, timers, schedule state); the SD file state, control device and
// read telegrams come with the manager.
STATUS init_data_logging_mng() {
    init_logging_schedule();
    init_data_logging_management();
    init_data_logging_time_lib();
    return OK;
}
STATUS init_logging_graph_mng() { return OK; }
// PLACEHOLDER of the first-start clear: every configured area's header.
STATUS data_logging_sram_clear() {
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) clear_data_logging_area(area);
    return OK;
}
// PLACEHOLDER of the manager's power-on check: with the clock set, the
// recovery of every area; a failed recovery raises the SD error.
STATUS data_logging_reset() {
    const DATETIME now = machine_info.systime;
    if (now.tm_year < 6) return data_logging_sram_clear();
    STATUS result = OK;
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area)
        if (recorver_data_logging_area(area) == -1) result = NG;
    if (result != OK) {
        alarming_error |= word_mask_pattern[ERR_CLASS_SD];
        put_various_error();
    }
    return result;
}

// PLACEHOLDERS of the log-file saving pop-up: no file is being saved.
SD_MSG_STATUS logging_write_msg_status = MSG_STATUS_IDLE;
STATUS redraw_saving_log_file() { return OK; }

// PLACEHOLDERS: no logging pop-up, no timers to start.
STATUS kill_data_log_message() { return OK; }
STATUS start_data_logging_timers() { return OK; }
BOOL make_data_log_pow_file = FALSE;
// PLACEHOLDER (logging reads): no logging read exists.
uint16_t data_log_rdden_max = 0;
uint16_t data_log_rdden_ing = 0;
int next_data_logging_read_denbun() { return -1; }
void get_data_logging_read_request(DENBUN_MSG* denbun) {
    if (denbun != nullptr) denbun->len = 0;
}
void set_read_data_logging_value(DENBUN_MSG*) { data_log_rdden_ing = 0; }
void show_data_logging_file() {}
void check_data_logging_time_high(int) {}
SD_WRITE_BIT_STATUS sd_write_area_bit_stat = WRITE_BIT_ON_IDLE;
SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX] = {
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE};
// PLACEHOLDER of the logging areas until their decoder lands: no area is
// configured.
LOGGING_CONFIG logging_config = {};
// PLACEHOLDER (logging device list): nothing is logged, so no device is
// kept.
STATUS set_data_logging_plc_device(PLC_DEVICE*, int, uint8_t) { return OK; }

// PLACEHOLDERS of the manager's area start and TIM file change.
int start_data_logging(int, const DATETIME*) { return 0; }
int create_tim_file(int, const DATETIME*) { return 0; }

// PLACEHOLDERS of the SD write request table and the work-file renames:
// nothing reaches the card. They keep what they were asked, in order, so
// that the start-up's power-on recovery can be checked until the SD writer
// lands; each rename answers the result last set for it.
struct PlaceholderSdCall {
    std::string op;  // "request", "recover" or "restart"
    int area;
    int commit_type;
    DATETIME date;
};
std::vector<PlaceholderSdCall> placeholder_sd_calls;
int placeholder_recover_result = 0;
int placeholder_restart_result = 0;
int set_sd_write_request(SD_WRITE_REQUEST* request, SD_TYPE_WRITE_STATUS) {
    placeholder_sd_calls.push_back({"request", request->area_index, request->commit_type, DATETIME{}});
    return 0;
}
int recover_data_logging_sd(int area, const DATETIME* date, COMMIT_TYPE commit_type) {
    placeholder_sd_calls.push_back({"recover", area, commit_type, *date});
    return placeholder_recover_result;
}
int recover_data_logging_sd_restart(int area, const DATETIME* date, COMMIT_TYPE commit_type) {
    placeholder_sd_calls.push_back({"restart", area, commit_type, *date});
    if (placeholder_restart_result != 0 && data_log_status[area].next_rename_type != RENAME_ERR)
        data_log_status[area].next_rename_type = RENAME_POW;
    return placeholder_restart_result;
}
// PLACEHOLDER (logging files on a clock change): nothing is logged, so no
// file is open to close.
STATUS check_create_tim_file() { return OK; }
