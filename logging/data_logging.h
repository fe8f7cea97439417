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
// The saving message: shown (COMMIT_POWER_ON kinds without a callback), its
// 100 ms timer callback (-1 while it stays), hidden now.
STATUS show_saving_log_file(int commit_type);
STATUS close_data_log_message();

// ---- the logging reads on the PLC line ----
#include "plccom/device_table.h"

extern uint16_t data_log_rdden_max;
extern uint16_t data_log_rdden_ing;
int next_data_logging_read_denbun();
void get_data_logging_read_request(DENBUN_MSG* denbun);
void set_read_data_logging_value(DENBUN_MSG* res_msg);
void show_data_logging_file();
// High-speed loop: adds a sample when one is due (OK), else NG.
STATUS check_data_logging_time_high(int area);
BOOL is_data_logging_starting(int area);
// Merges a logged device range into data logging's device read list; -1
// when the device's driver slot is empty.
STATUS set_data_logging_plc_device(PLC_DEVICE* dev, int ref_bytes, uint8_t data_type);
// Per-area SD-write handshake.
constexpr int DATA_LOG_AREA_MAX = 16;
extern SD_WRITE_BIT_STATUS sd_write_area_bit_stat;
extern SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX];

// The settings of one logging area, as the screen compiler decodes them
// from the data-logging setting file (in memory only, native order).
typedef struct _DATA_AREA_CONFIG {
    uint32_t total_cnt;   // records the area keeps
    uint8_t format;       // bit 0 records carry the 4-byte time; bit 1 valid flags kept
    uint8_t full_action;  // 1 stop adding when full; other values overwrite the oldest
} DATA_AREA_CONFIG;
typedef struct _DATA_SAVE_CONFIG {
    uint8_t valid;  // 1 the records are saved to the SD card
    uint8_t file_byte;
    char file_name[257];  // length in file_byte, no terminating 0
    uint8_t setting;      // SAVE_SETTING_* bits
    uint8_t generation;
    BOOL is_auto_save;
} DATA_SAVE_CONFIG;
// Bits of DATA_SAVE_CONFIG.setting.
inline constexpr uint8_t SAVE_SETTING_AUTO_HIGH = 0x01;      // high-speed and recorder areas
inline constexpr uint8_t SAVE_SETTING_AUTO = 0x02;           // the other kinds
inline constexpr uint8_t SAVE_SETTING_SD_TRIG = 0x10;        // a save-trigger device is set
inline constexpr uint8_t SAVE_SETTING_KEEP_CURRENT = 0x40;   // keep the work file at power-on
inline constexpr uint8_t SAVE_SETTING_MIDNIGHT_ENDS = 0x80;  // a 00:00:00 sample closes the ending day

// An amount of time (not a clock time), one byte per field.
typedef struct _DATA_LOG_TIME {
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
} DATA_LOG_TIME;
typedef DATA_LOG_TIME DATA_LOG_START;
typedef DATA_LOG_TIME DATA_LOG_INT_TIME;

typedef struct _DATA_LOG_READ_PLC {
    uint8_t unit_type;  // 0 seconds, 1 minutes, 2 hours (recorders: 3 milliseconds)
    uint16_t int_time;  // number of units
} DATA_LOG_READ_PLC;
// When a CSV file is closed.
typedef struct _DATA_LOG_COMMIT {
    uint8_t unit_type;  // 0 by record count, 1 daily, 2 monthly
    uint16_t cnt;       // records, days or months per file
    uint16_t record;    // records gathered before they are written
} DATA_LOG_COMMIT;
inline constexpr uint8_t COMMIT_UNIT_COUNT = 0;
inline constexpr uint8_t COMMIT_UNIT_DAILY = 1;
inline constexpr uint8_t COMMIT_UNIT_MONTHLY = 2;

typedef struct _DATA_LOG_TRIG_INT {
    DATA_LOG_READ_PLC sampling_int;
    DATA_LOG_COMMIT commit;
} DATA_LOG_TRIG_INT;
typedef struct _DATA_LOG_TRIG_TIME {
    DATA_LOG_START start_time;
    DATA_LOG_INT_TIME int_time;
    uint16_t cnt;  // samples per day
    DATA_LOG_COMMIT commit;
} DATA_LOG_TRIG_TIME;
typedef struct _DATA_LOG_TRIG_DEVICE {
    PLC_DEVICE complete_dev;
    DATA_LOG_COMMIT commit;
} DATA_LOG_TRIG_DEVICE;
typedef struct _DATA_LOG_TRIG_HIGH {
    DATA_LOG_READ_PLC sampling_int;  // int_time in milliseconds
    uint16_t cnt;                    // samples per trigger
} DATA_LOG_TRIG_HIGH;
typedef struct _DATA_LOG_TRIG_RECORD {
    uint16_t all_rec;
    uint16_t after_trig;  // records after which sampling ends
    DATA_LOG_READ_PLC sampling_int;
} DATA_LOG_TRIG_RECORD;
typedef union _TRIG_CONFIG {
    DATA_LOG_TRIG_INT interval;
    DATA_LOG_TRIG_TIME time;
    DATA_LOG_TRIG_DEVICE device;
    DATA_LOG_TRIG_HIGH high;
    DATA_LOG_TRIG_RECORD recorder;
} TRIG_CONFIG;

// Trigger kinds of an area.
inline constexpr uint8_t TRIG_TYPE_INTERVAL = 0;
inline constexpr uint8_t TRIG_TYPE_TIME = 1;
inline constexpr uint8_t TRIG_TYPE_DEVICE = 2;
inline constexpr uint8_t TRIG_TYPE_HIGH = 3;
inline constexpr uint8_t TRIG_TYPE_RECORDER = 4;

typedef struct _PLC_DATA_LOGGING_CONFIG {
    uint8_t trig_type;
    BOOL is_valid;  // 1 the area is configured
    uint8_t plc_read;
    DATA_AREA_CONFIG area;
    DATA_SAVE_CONFIG save;
    uint16_t data_group_cnt;
    uint32_t record_data_size;
    BOOL is_exist_diff;
    TRIG_CONFIG trig;
} PLC_DATA_LOGGING_CONFIG;
typedef PLC_DATA_LOGGING_CONFIG LOGGING_CONFIG[DATA_LOG_AREA_MAX];
extern LOGGING_CONFIG logging_config;

// The data-logging control device (four words) of the setting file.
typedef struct _DATA_CTRL_CONFIG {
    PLC_DEVICE device;
    uint8_t valid;  // 1 configured
} DATA_CTRL_CONFIG;
extern DATA_CTRL_CONFIG data_ctrl_config;

// Records an area's ring holds now.
uint32_t get_ring_buffer_now_record_num(int area);

// ---- per-area run-time state of the manager (main loop only) ----
// Schedule dates of an area (computed by logging_schedule).
typedef struct _DATA_LOG_DATE {
    DATETIME prev;           // boundary of the previous period / last record
    DATETIME next;           // next sample time
    DATETIME start;          // first sample of the current time-of-day window
    DATETIME end;            // last sample of that window
    DATETIME grace;          // after this a missed period counts as a clock jump
    DATETIME trig_end;
    DATETIME yesterday_end;  // end minus one day
} DATA_LOG_DATE;
typedef struct _DATA_LOG_TRIG_STATUS {
    uint8_t is_sd_started;  // edge memories of the trigger detectors
    uint8_t is_start_started;
    uint8_t is_end_started;
} DATA_LOG_TRIG_STATUS;
// How a work file still to be renamed gets its final name (SD parts).
typedef enum _RENAME_TYPE : int32_t {
    NO_RENAME = 0,
    RENAME_ERR = 1,
    RENAME_POW = 2,
    RENAME_SET = 3,
    RENAME_POW_SET = 4,
    RENAME_ADD_POW = 5,  // power-on records are appended to the work file
} RENAME_TYPE;
typedef struct _DATA_LOG_STATUS {
    DATA_LOG_TRIG_STATUS trig;
    uint16_t commit_cnt;  // days or months counted towards a file change
    BOOL stopping_commit;
    BOOL cancel_sampling_stop;  // just resumed: the next record adds no filler
    BOOL is_check_full;
    DATETIME first_date;  // set while its month is not 0
    BOOL is_next_write;
    RENAME_TYPE next_rename_type;
} DATA_LOG_STATUS;
extern DATA_LOG_DATE data_log_date[DATA_LOG_AREA_MAX];
extern DATA_LOG_STATUS data_log_status[DATA_LOG_AREA_MAX];
extern BOOL is_data_logging_stop[DATA_LOG_AREA_MAX];
extern BOOL is_current_start_over[DATA_LOG_AREA_MAX];
extern BOOL area_first_flag[DATA_LOG_AREA_MAX];
extern int running_area_index;
extern int data_log_loss_cnt;
extern DATETIME data_log_datetime;
extern BOOL make_data_log_pow_file;

// Starts sampling of one area from `now`.
int start_data_logging(int area, const DATETIME* now);

// After a clock change: queues the file of every running logging area for
// closing with the kind TIM.
STATUS check_create_tim_file();
