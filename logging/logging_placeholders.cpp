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
int check_sd_write_bit_internal() { return 0; }
int stop_sd_write_bit_internal_timer() { return 0; }
int check_data_logging_write() { return 0; }
STATUS init_logging_graph_mng() { return OK; }
// PLACEHOLDERS of the log-file saving pop-up: no file is being saved.
SD_MSG_STATUS logging_write_msg_status = MSG_STATUS_IDLE;
STATUS redraw_saving_log_file() { return OK; }

// PLACEHOLDER: no logging pop-up.
STATUS kill_data_log_message() { return OK; }
SD_WRITE_BIT_STATUS sd_write_area_bit_stat = WRITE_BIT_ON_IDLE;
SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX] = {
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE};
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
