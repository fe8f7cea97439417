// PLACEHOLDERS for device-access state built elsewhere; see
// plccom_placeholders.h. Nothing here is the real feature.
#include "plccom/plccom_placeholders.h"
#include "kernel/device_links.h"

namespace {
WORD hold_value_placeholder[24];
}

// PLACEHOLDER: a 48-byte record for the held words.
WORD* get_hold_value_addr() { return hold_value_placeholder; }

// PLACEHOLDER: the value is not kept yet.
STATUS set_writing_alarm_sd(BOOL /*flag*/) { return OK; }

// PLACEHOLDER: the value is not kept yet.
STATUS set_alarm_sd_group_no(BYTE /*num*/) { return OK; }

// PLACEHOLDER: the multi-panel link is not built yet.
STATUS start_touch_occupied() { return OK; }
