// PLACEHOLDERS: stand-ins for objects of the device access and PLC
// communication side that are not built yet. Each is removed when the real
// object lands.
#include "plccom/plccom_placeholders.h"

// com_config, is_zb7_mode, rs485_wait_msec and plc_option are real now
// (plcutil/port_data.cpp, plccom/plc_drv_slots.cpp).

namespace {
WORD hold_value_placeholder[24];
}

// PLACEHOLDER: a 48-byte record for the held words.
WORD* get_hold_value_addr() { return hold_value_placeholder; }

// PLACEHOLDER: the value is not kept yet.
STATUS set_writing_alarm_sd(BOOL /*flag*/) { return OK; }

// PLACEHOLDER: the value is not kept yet.
STATUS set_alarm_sd_group_no(BYTE /*num*/) { return OK; }
