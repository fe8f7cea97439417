// Completion of a data entry: enter, escape or a second touch, the write
// of the value and the trigger pulse.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_datapart_input.h"

// Screen and part of the entry in progress, for the trigger pulse; the
// part whose pulse is still due after the entry moved on (-1 none).
extern uint16_t trigger_scr_num;
extern uint16_t trigger_part_num;
// The write decision of this walk checked the range; the trigger decision
// that follows it skips its own check.
extern uint16_t is_com_range_check_ok;
// Security of the next part touched during an entry: operate level,
// denied action and login number.
extern uint8_t next_data_security_level;
extern uint8_t next_data_security_action;
extern uint8_t next_data_security_login;

// Checks the input text against the part's range and, with is_com, stores
// the device value (scaled back to device units) at next_tbl + tbl_offset
// and shows the text of what will be written; with is_next_on switches
// next_tbl on. OK when accepted, else NG (nothing stored).
STATUS decision_inputting(const INPUT_RANGE* inp_range, uint8_t setting, uint8_t data_type, uint8_t disp_num,
                          uint8_t dec_point, uint8_t data_ref, uint8_t scaling, const SCALING_RANGE* scal_range,
                          uchar* next_tbl, uint8_t tbl_offset, int is_com, int is_next_on, uint8_t disp_style);
// The error beep (not on the PLC-monitor input screens) and the next part,
// the start and the completion forgotten. 0.
STATUS clear_next_data();
// A completion whose text is refused (a value out of range or that does
// not convert): clear_next_data, and the entry starts again on the text as
// typed, which stays shown: the next character typed replaces it, as at the
// start of an entry, while backspace and the sign key edit it. 0.
STATUS refuse_inputting();
// The typed text is cleared: the entry in progress takes the clear key (24)
// as a character key (input mode 32) on the next keyboard event.
void clear_typed_text();
// The security result of a part (255 allowed; 0, 1 or 16 refused by its
// denied action): 1 sounds the error beep when is_beep, 16 opens the login
// screen (with the touch beep when is_beep).
uint8_t check_security_datapart_(uint8_t level, uint8_t action, uint8_t login, BOOL is_beep);
// Leaves the keyboard after an entry (key 0) or an escape (key 1): the
// keyboard screen returns to the screen it was opened from, a keyboard
// part is removed. 0.
STATUS redraw_screen(int key);

STATUS reflect_touch_data(uchar* entry);  // 0x06
STATUS on_trig_touch(uchar* entry);  // 0x07
STATUS reflect_input_esc(uchar* entry);  // 0x37
STATUS reflect_input_ent(uchar* entry);  // 0x38
STATUS on_trig_ent(uchar* entry);  // 0x39
STATUS reflect_inputted_data(uchar* entry);  // 0x8E
STATUS on_trigger(uchar* entry);  // 0x8F
STATUS init_wakeup_esc(uchar* entry);  // 0x96
