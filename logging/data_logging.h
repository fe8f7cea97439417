// Data logging: the per-pass logging step, the resumable SD writer and the
// SD-writing bit handshake.
#pragma once

#include <cstdint>

#include "kernel/types.h"

typedef enum _HIGH_MODE_STATUS : int32_t {
    HIGH_MODE_NONE = 0,
    HIGH_MODE_WAITING = 1,
    HIGH_MODE_WAITING_SCAN = 2,
    HIGH_MODE_SAMPLING = 3,
} HIGH_MODE_STATUS;

typedef enum _SD_WRITE_BIT_STATUS : int32_t {
    WRITE_BIT_ON_TRY = 0,
    WRITE_BIT_ON_COMPLETE = 1,
    WRITE_BIT_ON_IDLE = 2,
} SD_WRITE_BIT_STATUS;

extern HIGH_MODE_STATUS data_logging_high_mode_status;
// The logging area (0-15) sampled in high-speed mode.
extern uint8_t high_mode_area_index;
extern SD_WRITE_BIT_STATUS sd_write_flag_status;
extern BOOL is_internal_scanning;
extern BOOL is_now_sd_writing;
extern BOOL is_terminate_sd_forced;

// The SD writer's alarm-export request: set when a group is to be
// exported, cleared at start-up and when the export ends.
BOOL is_request_write_alarm_sd();
STATUS set_on_request_write_alarm_sd();
STATUS init_request_write_alarm_sd();
// After a card was mounted: clears the data-logging SD error state unless
// writing is stopped; 0, or -1 when that failed.
int data_logging_sd_recovery();
int check_sd_write_bit_internal();
int stop_sd_write_bit_internal_timer();
int check_data_logging();
int check_data_logging_write();
int load_data_logging_config();
STATUS init_data_logging_mng();
STATUS init_logging_graph_mng();
STATUS data_logging_sram_clear();
STATUS clear_ring_buffer_record_area(int area);
STATUS data_logging_reset();

// State of the log-file saving pop-up.
typedef enum _SD_MSG_STATUS : int32_t {
    MSG_STATUS_IDLE = 0,
    MSG_STATUS_DISPLAY = 1,    // the saving pop-up must stay
    MSG_STATUS_CLEAR_REQ = 2,  // it is being closed
} SD_MSG_STATUS;
extern SD_MSG_STATUS logging_write_msg_status;
// Shows the log-file saving pop-up again.
STATUS redraw_saving_log_file();

// ---- the logging reads on the PLC line ----
#include "plccom/device_table.h"

extern uint16_t data_log_rdden_max;
extern uint16_t data_log_rdden_ing;
int next_data_logging_read_denbun();
void get_data_logging_read_request(DENBUN_MSG* denbun);
void set_read_data_logging_value(DENBUN_MSG* res_msg);
void show_data_logging_file();
void check_data_logging_time_high(int area);
BOOL is_data_logging_starting(int area);
// Merges a logged device range into data logging's device read list; -1
// when the device's driver slot is empty.
STATUS set_data_logging_plc_device(PLC_DEVICE* dev, int ref_bytes, uint8_t data_type);
// Per-area SD-write handshake.
constexpr int DATA_LOG_AREA_MAX = 16;
extern SD_WRITE_BIT_STATUS sd_write_area_bit_stat;
extern SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX];

// A logging area as far as others read it: whether it is configured and the
// name it saves under (length byte and text, no terminating 0).
typedef struct _DATA_SAVE_CONFIG {
    uint8_t file_byte;
    char file_name[256];
} DATA_SAVE_CONFIG;
typedef struct _PLC_DATA_LOGGING_CONFIG {
    BOOL is_valid;  // 1 the area is configured
    DATA_SAVE_CONFIG save;
} PLC_DATA_LOGGING_CONFIG;
typedef PLC_DATA_LOGGING_CONFIG LOGGING_CONFIG[DATA_LOG_AREA_MAX];
extern LOGGING_CONFIG logging_config;

// Records an area's ring holds now.
uint32_t get_ring_buffer_now_record_num(int area);
