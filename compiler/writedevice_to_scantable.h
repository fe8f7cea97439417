// Write-device compiler: the rows of the write-device file (file code 0x0C)
// that apply to every screen go into the watch segment at start-up; the
// rows bound to a base screen go into the second global segment when that
// screen is loaded. Main-loop thread only.
#pragma once

#include "kernel/types.h"

// Compiles the write-device file at WritedeviceAddress for screen No_Screen
// (-1: the rows of every screen). wherecall 1 at start-up, 0 on a screen
// change; make_table 1 appends entries (ending the segment behind each
// row), 0 only decodes and registers the rows' devices. 0.
int WritedeviceToScantable(BYTE* WritedeviceAddress, int No_Screen, int wherecall, int make_table);

struct _COMMON_CONDITION;
struct _WDEVICE_CONDITION;

// The row loop over the file at format; -1 when the file is cut short or
// the work area runs out (the load-error screen), else 0.
int Analysis_write_device(const uchar* format, int No_Screen, int wherecall, int make_table);
// One condition of a row at format + *cnt_data; its devices are registered
// only when the row belongs to this compile (a global row at start-up, a
// screen row of No_Screen on a screen change), else stepped over.
STATUS Common_Analysis_Condition_for_DeviceWrite(const uchar* format, DWORD* cnt_data, struct _COMMON_CONDITION* stdata,
                                                 int wherecall, uint8_t flag_basespec, int No_Screen,
                                                 uint16_t baseimageno);
// A condition entry (No_Condition 1: 0x51, else 0x52) built in the
// caller's buffer, linked to the entry behind it and appended; -1 when the
// table is full.
int Make_Scantable_WDevice_Condition(int No_Condition, struct _WDEVICE_CONDITION* wdevice_condition);
