// The data-logging manager: loads the areas' settings, starts and stops
// areas by their trigger kind, decides once per main-loop pass which area
// takes a sample (two cursors kept across passes, at most one own PLC read
// started per pass, a wait queue for reads asked for while another is in
// flight), notices an invalid clock and clock jumps (TIM file change),
// counts calendar file changes, and adds each sample to the area's ring
// (logging_add.h). Times are the panel's DATETIME (machine_info.systime);
// a clock is valid from year 6 (2006) on. Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "logging/data_logging.h"

extern BOOL is_data_log_first_diff[DATA_LOG_AREA_MAX];
extern BOOL data_log_waitting_area[DATA_LOG_AREA_MAX];
extern BOOL data_log_time_end[DATA_LOG_AREA_MAX];
extern BOOL data_log_smp_comp_flag[DATA_LOG_AREA_MAX];
extern BOOL is_called_start_data_logging_timers;
extern BOOL data_log_err_flag;

// Error class 6 codes.
inline constexpr int ERR_CLASS_DATA_LOG = 6;
inline constexpr errcd_t DATA_LOG_ERR_OVER_NO_CARD = 0x1040;
inline constexpr errcd_t DATA_LOG_ERR_OVER_WRITE_FAIL = 0x1041;
inline constexpr errcd_t DATA_LOG_ERR_OVER_CARD_FULL = 0x1042;
inline constexpr errcd_t DATA_LOG_ERR_SD_STOPPED = 0x1043;
inline constexpr errcd_t DATA_LOG_ERR_OVER_STOPPED = 0x1044;
inline constexpr errcd_t DATA_LOG_ERR_NO_ROOM = 0x1045;

BOOL is_clock_valid(const DATETIME* now);
BOOL is_can_data_logging();
int start_data_logging_plc_interval(int area);
int check_data_logging_wait();
int add_data_logging_record_data(int area, int loss_cnt, const DATETIME* date);
int add_data_logging_record_data_interval();
int data_log_inn_dev_mng();
int check_data_logging_rtc(int area, const DATETIME* now);
STATUS check_data_logging_commit(int area, const DATETIME* date);
// Raises the lost-records error of class 6 when the area's ring overwrote
// records before they reached the card: 0x1044 while the stop device holds
// SD writing, else by the pending SD error (0x1000-0x1002 give
// 0x1040-0x1042; no SD error, nothing). 0.
int check_data_logging_over_error(int area);
// Clears a pending class 6 through the error box (a good batch, the stop
// device's release); the no-room error 0x1045 stays for the run, as it
// keeps logging off. OK.
STATUS clear_data_log_error();
BOOL is_set_first_date(int area);
int set_add_first_date(int area, const DATETIME* date);
int set_data_logging_last_date(int area, const DATETIME* date);
int get_data_logging_last_date(int area, DATETIME* out);
// Samples dropped because their read table could not be built whole.
uint32_t get_data_logging_dropped_samples();
