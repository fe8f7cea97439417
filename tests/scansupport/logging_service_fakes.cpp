// Fakes of data logging's services that the trigger watchers of
// scan/scan_data_logging call, for the suites built with
// panel_add_scan_tests: every call is recorded by name in scan_fakes.calls
// and nothing is started, stopped or cleared. The handlers themselves are
// tested against data logging's own stand-ins (tests/logtrig).
#include <string>

#include "kernel/types.h"
#include "logging/data_logging.h"
#include "logging/logging_area.h"
#include "logging/logging_csv.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "compiler/custom_linegraph.h"
#include "scansupport/scan_fakes.h"

namespace {
int log_call(const char* name, int area) {
    scan_fakes.calls.push_back(std::string(name) + " " + std::to_string(area));
    return 0;
}
}  // namespace

// The data-logging tables the setting-file decoder fills (no area unless a
// test decodes a file).
LOGGING_CONFIG logging_config = {};
DATA_CTRL_CONFIG data_ctrl_config = {};
BOOL is_stopping_write_sd = FALSE;
uint16_t is_power_down_sd = 0;
BOOL data_log_smp_comp_flag[DATA_LOG_AREA_MAX] = {};
BOOL is_data_logging_stop[DATA_LOG_AREA_MAX] = {};

STATUS set_run_write_sd() { return log_call("set_run_write_sd", 0); }
STATUS get_data_logging_ctrl_device() { return log_call("get_data_logging_ctrl_device", 0); }
BOOL is_stop_data_logging_watch(int) { return FALSE; }
BOOL is_start_data_logging_watch(int) { return FALSE; }
BOOL is_stopping_data_log(int) { return FALSE; }
BOOL is_clear_data_logging_memory(int) { return FALSE; }
STATUS clear_data_logging_memory(int area) { return log_call("clear_data_logging_memory", area); }
BOOL is_cleared_data_logging_memory(int) { return FALSE; }
STATUS cleared_data_logging_memory(int area) { return log_call("cleared_data_logging_memory", area); }
STATUS update_data_logging_ctrl_device(int area) { return log_call("update_data_logging_ctrl_device", area); }
STATUS data_logging_smp_comp_notice_off(int area) { return log_call("data_logging_smp_comp_notice_off", area); }
int start_data_logging_plc_interval(int area) { return log_call("start_data_logging_plc_interval", area); }
BOOL is_occured_smp_start_trig(int, uint32_t, uint8_t) { return FALSE; }
BOOL is_occured_smp_end_trig(int, uint32_t, uint8_t) { return FALSE; }
BOOL is_occured_smp_sd_trig(int, uint32_t, uint32_t) { return FALSE; }
BOOL is_data_logging_starting(int) { return FALSE; }
int start_data_logging(int area, const DATETIME*) { return log_call("start_data_logging", area); }
int set_data_recorder_end_trig(int area) { return log_call("set_data_recorder_end_trig", area); }
int set_data_recorder_end_trig_recover(int area) { return log_call("set_data_recorder_end_trig_recover", area); }
STATUS set_is_data_logging_stop(int area, BOOL) { return log_call("set_is_data_logging_stop", area); }
int set_sd_write_request(SD_WRITE_REQUEST* request, SD_TYPE_WRITE_STATUS) {
    return log_call("set_sd_write_request", request->area_index);
}

// The logging graph's start-date words per term type, which the
// line-graph decoder registers (the real one lives with the logging graph).
int get_dev_num_term_type(uint8_t term_type) { return term_type <= 3 ? term_type + 1 : 0; }
