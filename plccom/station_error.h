// One-to-many station error states: the station each request addresses,
// failed stations skipped and tried again, all together, in rounds of the
// cyclic read once per retry interval.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

typedef enum _COM_ERROR_STATUS : int32_t {
    COM_ERROR_NONE = 0,
    COM_ERROR_RETRY = 1,   // being tried again in the current round
    COM_ERROR_RESUME = 2,  // answered during the current round
    COM_ERROR_WAIT = 3,    // failed; its requests are skipped
    COM_ERROR_TEMP = 4,    // tried in a finished round without a verdict
} COM_ERROR_STATUS;
static_assert(sizeof(COM_ERROR_STATUS) == 4);

#ifndef PLC_IFACE_OLD
inline constexpr int COM_ERROR_SERIAL_NUM = 999;  // stations of the serial line by number
inline constexpr int COM_ERROR_ETHER_NUM = 64;    // Ethernet stations by index
inline constexpr uint16_t SEND_UNIT_NONE = 0xFFFF;

typedef struct _PLC_UNIT {
    uint8_t model_index;
    uint16_t plc_index;
} PLC_UNIT;

void set_send_unit_num(uint8_t model_index, uint16_t plc_index);
uint8_t get_send_model_index();
uint16_t get_send_plc_index();
// C linkage: the read-road tests stand in for these two and for
// set_com_error_status_wait and start_retry_timer by the linker's --wrap.
extern "C" BOOL is_waiting_com_error(uint8_t model_index, uint16_t plc_index);
extern "C" BOOL is_retrying_com_unit(uint8_t model_index, uint16_t plc_index);
BOOL is_temporary_com_unit(uint8_t model_index, uint16_t plc_index);
BOOL is_occured_com_error(uint8_t model_index, uint16_t plc_index);
// The state of a station; COM_ERROR_NONE for a request without station
// and for a station number beyond the tables.
COM_ERROR_STATUS get_com_error_status(uint8_t model_index, uint16_t plc_index);
#else
inline constexpr int COM_ERROR_UNIT_NUM = 256;    // by the PLC's unit number
inline constexpr uint16_t SEND_UNIT_NONE = 0xFFFF;

void set_send_unit_num(uint16_t unit_no);
uint16_t get_send_unit_num();
extern "C" BOOL is_waiting_com_error(uint16_t unit_no);
extern "C" BOOL is_retrying_com_unit(uint16_t unit_no);
BOOL is_temporary_com_unit(uint16_t unit_no);
BOOL is_occured_com_error(uint16_t unit_no);
COM_ERROR_STATUS get_com_error_status(uint16_t unit_no);
#endif

STATUS init_plc_com_error();
void set_init_send_unit_num();
extern "C" STATUS set_com_error_status_wait();
STATUS set_com_error_status_resume();
BOOL is_exist_error_resume();
BOOL is_exist_error_temporary();
void set_forced_receive();
BOOL is_forced_receive();
void reset_forced_receive();
extern "C" STATUS start_retry_timer();
STATUS check_expired_retry_timer();
STATUS check_comeback_plc();
BOOL is_retrying_send();
STATUS callback_around_denbun();
STATUS stop_retry_plc_com();
STATUS stop_retry_plc_com_no_timer();
STATUS set_reserve_start_retry_timer();
STATUS check_reserve_retry_timer();
STATUS set_error_in_change_screen();
BOOL is_error_change_screen();
STATUS clear_error_in_change_screen();

// Round marker of the cyclic read (read cycle): plants a marker whose
// callback runs when the read cursor comes round to it; the slot number,
// or -1 when no cyclic read request exists or the slot is taken.
int set_around_marking(void (*callback)(void));
void clear_around_marking(int index);
