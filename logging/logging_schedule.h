// Sampling schedule of interval and time-of-day logging areas (next sample,
// previous boundary, grace time after which a late check counts as a clock
// jump, the daily window of time-of-day areas), the edge detectors of the
// trigger devices, stop and resume by the control device, the recorder's
// interval and small queries on the area settings.
//
// Dates are DATETIME (years since 2000), kept per area in data_log_date.
// Operations answering a DATETIME pointer hand out a buffer of the calendar
// library (datetime_calc.h) that its next call overwrites. Main-loop
// thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "logging/data_logging.h"

int get_just_time_data_log(int area, const DATETIME* base, DATETIME* out);
int calc_next_period(int area, const DATETIME* axis);
int calc_next_period_set(int area, const DATETIME* base, DATETIME* out);
int set_next_period(int area, const DATETIME* date);
int calc_prev_period_date(int area, const DATETIME* base, DATETIME* result);
int calc_grace_period(int area);
int calc_next_period_start_int(int area, const DATETIME* now);
int calc_grace_period_start_int(int area, const DATETIME* now);
int calc_grace_period_start_time(int area, const DATETIME* now);
// base + interval x (cnt - 1) of a time-of-day area; base itself otherwise.
DATETIME* get_end_time_data_log(int area, const DATETIME* base);
int calc_data_logging_start_time(int area, const DATETIME* base, DATETIME* start);
int set_data_logging_start_time(int area, const DATETIME* base);
int calc_start_logging_time_rtc(int area, const DATETIME* now);
int calc_after_sampling_logging_datetime(int area);
int check_data_logging_rtc_yesterday(int area, const DATETIME* now);
int check_data_logging_rtc_device(int area, const DATETIME* now);
// Milliseconds between recorder samples; 0 for other areas and units.
uint32_t get_sampling_int_recorder(int area);
BOOL is_data_logging_sd_auto(int area);
DATETIME* get_prev_period(int area);
DATETIME* get_data_log_start_date(int area);
DATETIME* get_data_log_end_date(int area);

// Condition low four bits 0: the value's low byte is 1; 1: it is 0; others
// never hold.
BOOL is_trig_condition_on(uint32_t value, uint8_t condition);
BOOL is_occured_smp_start_trig(int area, uint32_t value, uint8_t condition);
BOOL is_occured_smp_end_trig(int area, uint32_t value, uint8_t condition);
BOOL is_occured_smp_sd_trig(int area, uint32_t value, uint32_t start_val);
STATUS set_is_data_logging_stop(int area, BOOL is_stop);
int set_data_logging_start_info(int area);

// Clears the per-area schedule and trigger state.
int init_logging_schedule();

// The manager's TIM file change of one area (clock went back).
int create_tim_file(int area, const DATETIME* now);
