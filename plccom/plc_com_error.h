// One-to-many station error states: the station each request addresses,
// failed stations skipped and retried in rounds.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Declares the station error states and the calls that set the addressed station, query a
// station's state and run the retry timer. PLC_IFACE_OLD decides how a station is named: by model
// index plus station number, or by one unit number.
typedef enum _COM_ERROR_STATUS : int32_t {
    COM_ERROR_NONE = 0,
    COM_ERROR_RETRY = 1,
    COM_ERROR_RESUME = 2,
    COM_ERROR_WAIT = 3,
    COM_ERROR_TEMP = 4,
} COM_ERROR_STATUS;

#ifndef PLC_IFACE_OLD
// plc_index is 16 bits wide because extended addressing has 10-bit station numbers: station 300
// cut to a byte would become 44.
void set_send_unit_num(uint8_t model_index, uint16_t plc_index);
uint8_t get_send_model_index();
uint16_t get_send_plc_index();
BOOL is_waiting_com_error(uint8_t model_index, uint16_t plc_index);
BOOL is_retrying_com_unit(uint8_t model_index, uint16_t plc_index);
BOOL is_temporary_com_unit(uint8_t model_index, uint16_t plc_index);
#else
// No model index here, so the unit number alone has to tell stations apart. PLC_IFACE_OLD must be
// defined before this header is read.
void set_send_unit_num(uint16_t unit_no);
uint16_t get_send_unit_num();
BOOL is_waiting_com_error(uint16_t unit_no);
BOOL is_retrying_com_unit(uint16_t unit_no);
BOOL is_temporary_com_unit(uint16_t unit_no);
#endif
void set_init_send_unit_num();
STATUS set_com_error_status_wait();
STATUS set_com_error_status_resume();
BOOL is_exist_error_temporary();
void set_forced_receive();
BOOL is_forced_receive();
void reset_forced_receive();
STATUS start_retry_timer();
STATUS check_expired_retry_timer();
STATUS check_comeback_plc();
BOOL is_retrying_send();
STATUS set_reserve_start_retry_timer();
STATUS set_error_in_change_screen();
