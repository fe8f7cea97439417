// PLACEHOLDERS of data-logging services; they do nothing (no logging
// configured) and go away when the real code lands.
#include "kernel/screen_links.h"
#include "logging/data_logging.h"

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
STATUS init_data_logging_mng() { return OK; }
STATUS init_logging_graph_mng() { return OK; }
STATUS data_logging_sram_clear() { return OK; }
STATUS clear_ring_buffer_record_area(int) { return OK; }
STATUS data_logging_reset() { return OK; }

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
BOOL is_data_logging_starting(int) { return FALSE; }
SD_WRITE_BIT_STATUS sd_write_area_bit_stat = WRITE_BIT_ON_IDLE;
SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX] = {
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE};
// PLACEHOLDERS of the logging areas until their decoder and rings land: no
// area is configured, no ring holds a record.
LOGGING_CONFIG logging_config = {};
uint32_t get_ring_buffer_now_record_num(int) { return 0; }
// PLACEHOLDER (logging device list): nothing is logged, so no device is
// kept.
STATUS set_data_logging_plc_device(PLC_DEVICE*, int, uint8_t) { return OK; }
