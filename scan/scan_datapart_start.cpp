// Start of a data entry: by a touch on the part (0x05) or by its start bit
// (0x14), the kept start parameters and the opening of the keyboard, and
// the second touch on the part being entered (0x06, 0x07).
#include <cstring>

#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "kernel/touch.h"
#include "parts/alarmlist.h"
#include "plccom/device_value.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "scan/data_input.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_common.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_complete.h"
#include "scan/scan_datapart_input.h"
#include "scan/scan_switch.h"
#include "scan/word_bit.h"
#include "store/data_address.h"
#include "store/machine_config.h"

// Decides whether a touch or a start bit may begin a data entry, and opens the keyboard for it.
// input_data_push and input_data_com check the request and hand it to start_input_event, which
// keeps it in the restore_ variables; start_input_send_event uses them at once unless a screen
// change is running. A touch on another part during an entry is kept in the next_ variables while
// a simulated enter key completes the current one. is_data_starting holds off further starts, and
// is_deci_starting marks a completion under way.
uint8_t restore_data_keynum = 0;
uint16_t restore_data_num = 0;
uint8_t next_board_num = 0;
uchar* next_data_addr = nullptr;
uint8_t next_data_bank_index = 0;

namespace {
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t SECURITY_ALLOWED = 255;
// Keyboards up to this number open on the current screen; higher ones need a change to a keyboard
// screen.
constexpr uint8_t KEYBOARD_PART_LAST = 7;

bool is_silent_screen(uint16_t n) { return n == 0xE50C || n == 0xE50D || n == 0xE513; }
// -1 and -2 are markers without a read table, so they must not reach is_index_dberr_occured.
bool is_read_table_no(int16_t no) { return no != -1 && no != -2; }

bool in_area(TOUCH_AREA area, POINT pos) { return is_touch_area(&area, &pos) != FALSE; }
bool in_rect(RECT rect, POINT pos) { return in_area(*rect_to_touch_area(&rect), pos); }

// The index is checked against both bounds before top_rects is read; without a valid one, no point
// counts as on the keyboard.
bool in_keyboard_area(POINT pos) {
    const int k = get_top_rect_index(AREA_ID_KEYBOARD);
    return k >= 0 && k < TOP_RECT_MAX && in_rect(top_rects[k].rect, pos);
}

// A touch on a part that the shown flowing strip, alarm guide or screen
// message covers does not reach the part.
bool is_covered(POINT pos) {
    if (is_there_flow != 0 && in_rect(flow_frame_area, pos)) return true;
    if (alarmlist_guide_state != 0 && in_area(alarmlist_guide.touch, pos)) return true;
    return is_show_screen_message != 0 && in_area(screen_message_area, pos);
}

// A part whose data-input flag is set (an index out of range) or whose
// read table failed takes no entry.
bool is_input_refused(uint16_t part, int16_t table) {
    return !is_enable_input(part) || (is_read_table_no(table) && is_index_dberr_occured(table));
}

// Keyboard screens are shown as the system ones from the system screens
// (and, in portrait, from the system screens drawn in portrait).
bool uses_system_keyboard(uint16_t n) {
    if (n >= 0xE000 && n <= 0xE0FF) return true;
    if (is_keyboard_screen(n) && !is_user_keyboard_screen(n)) return true;
    // The mask drops the second hex digit, so 0xE0FF, 0xE1FF and so on up to 0xEFFF match.
    if ((n & 0xF0FF) == 0xE0FF) return true;
    if (is_vertical() &&
        ((n >= 0xE200 && n <= 0xE201) || (n >= 0xE210 && n <= 0xE212) || (n >= 0xE300 && n <= 0xE30F)))
        return true;
    return false;
}

bool is_stored_screen(uint16_t s) {
    const int i = get_screen_index(s);
    return i >= 0 && i < SCREEN_ADDR_NUM && screen_addr[i].valid;
}

// The character and mode are stored before the event is posted, because key handlers such as
// reflect_input_key read both.
void simulate_key(uint8_t code) {
    input_data_char = code;
    act_mode = KEY_ACT_CHARACTER;
    post_event(EVENT_INPUT_KEYBOARD);
}
}  // namespace

// Each keyboard number above KEYBOARD_PART_MAX moves the screen number by 0x100: the first one
// gives 0xF9FF from the system base and 0xF1FF from the user base.
uint16_t keyboard_screen_of(uint8_t key_num, uint16_t from_screen) {
    const uint16_t base = uses_system_keyboard(from_screen) ? 0xF8FF : 0xF0FF;
    return uint16_t(base + 0x100 * (key_num - KEYBOARD_PART_MAX));
}

// During a screen change the request is only kept, and start_input_send_event must be called later
// to carry it out. The entry already counts as inputting in the meantime. A touch start passes
// occupied 1, a bit start 0.
STATUS start_input_event(uint8_t key_num, uint16_t data_num, uchar* data, uint8_t bank_index, int occupied) {
    restore_data_keynum = key_num;
    restore_data_num = data_num;
    restore_data_addr = data;
    restore_data_bank_index = bank_index;
    set_inputting();
    if (occupied != 0) set_touch_occupied_(1);
    if (!machine_info.screen_changing) start_input_send_event();
    return OK;
}

STATUS start_input_send_event() {
    const uint8_t k = restore_data_keynum;
    const uint16_t p = restore_data_num;
    const uint16_t screen = curr_screen.screen_no;
    trigger_scr_num = screen;
    trigger_part_num = p;
    if (k <= KEYBOARD_PART_LAST) {
        inputting_data_num = p;
        next_datapart_num = 0;
        post_event(EVENT_ENABLE_INPUT);
        // Has to come before Now_Keyboard_No is overwritten: an always-shown keyboard with another
        // number is removed only if no keyboard was open until now.
        if (Now_Keyboard_No == NO_KEYBOARD && always_keyboard_num != NO_KEYBOARD && always_keyboard_num != k)
            delete_keyboard();
        Now_Keyboard_No = k;
        set_start_datascr_num(screen);
        is_board_starting = 1;
    } else {
        const uint16_t s = keyboard_screen_of(k, screen);
        // Set before the change is requested and taken back if that fails. The failure path also
        // ends the inputting state and clears is_data_starting, so that a later touch or bit can
        // start again.
        input_data_change_screen = TRUE;
        if (set_change_screen(s) == -1) {
            input_data_change_screen = FALSE;
            init_inputting();
            is_data_starting = 0;
        } else if (!is_stored_screen(s)) {
            init_inputting();
        } else {
            // The entered part is compiled again on the keyboard screen,
            // always as its part 1.
            inputting_data_num = 1;
            next_datapart_num = 0;
            post_event(EVENT_ENABLE_INPUT);
            Now_Keyboard_No = 0;
            set_addr_dataparts(restore_data_addr);
            set_bank_index_dataparts(restore_data_bank_index);
            // Here the entry belongs to the keyboard screen, not to the screen it was started
            // from, which trigger_scr_num keeps.
            set_start_datascr_num(s);
            is_board_starting = 1;
        }
    }
    // Cleared only now, since the keyboard-screen path above still passes both on. The keyboard
    // and part numbers stay.
    restore_data_addr = nullptr;
    restore_data_bank_index = 0;
    return OK;
}

// From idle, a touch starts the part after the security check. During an entry, a touch on another
// part queues that part, while one on the keyboard or the entered part is left alone here.
STATUS input_data_push(uchar* entry) {
    if (is_data_starting != 0) return OK;
    DATA_INPUTCONDITION_PUSHDOWN e;
    std::memcpy(&e, entry, sizeof e);
    const POINT pos = curr_touch_pos;
    if (!in_area(e.Coordinates_Real, pos) || is_covered(pos) || e.show_status == 0) return OK;
    // One byte carries two numbers: 0x23 means keyboard 3 and data-image bank 2.
    const uint8_t key = e.Partsno_Keyboard & DATA_KEYBOARD_NUMBER_MASK;
    const uint8_t bank = uint8_t(e.Partsno_Keyboard >> DATA_KEYBOARD_BANK_SHIFT);
    uchar* record = image_link_address(e.Address_Dataparts);
    const bool refused = is_input_refused(e.Partsno_Data, e.Denbun_Table_No);
    if (inputting != 0) {
        if (in_keyboard_area(pos) || e.Partsno_Data == inputting_data_num) return OK;
        if (refused) {
            beep_on_error();
            return OK;
        }
        // Entered as soon as the current value is written.
        is_data_starting = 1;
        next_datapart_num = e.Partsno_Data;
        next_board_num = key;
        next_data_addr = record;
        next_data_bank_index = bank;
        // The security values are kept with the queued part, because this function runs the
        // security check only for a start from idle.
        next_data_security_level = e.Security_config[0];
        next_data_security_action = e.Security_config[1];
        next_data_security_login = e.Security_config[2];
        // If a completion is already under way, no second enter key is sent; the queued part just
        // replaces the one kept before.
        if (is_deci_starting == 0) {
            simulate_key(KEY_ENTER);
            is_deci_starting = 1;
        }
        Now_Keyboard_No = key;
        return OK;
    }
    // An always-shown keyboard can lie over the part even when nothing is being entered, and its
    // touches are not meant for the part.
    if (always_keyboard_num != NO_KEYBOARD && in_keyboard_area(pos)) return OK;
    if (refused) {
        beep_on_error();
        return OK;
    }
    if (is_post_change_screen()) return OK;
    const uint8_t r = check_security_datapart_(e.Security_config[0], e.Security_config[1], e.Security_config[2], TRUE);
    // A denied touch is still marked as occupied, but no entry starts.
    if (r != SECURITY_ALLOWED) {
        set_touch_occupied_(1);
        return OK;
    }
    if (!is_silent_screen(curr_screen.screen_no)) {
        beep_touch();
        wait_beep_off();
    }
    // Must be set before the call: start_input_send_event clears it when the screen change fails,
    // and setting it afterwards would block later starts.
    is_data_starting = 1;
    start_input_event(key, e.Partsno_Data, record, bank, 1);
    return OK;
}

// Works on the change of the bit, not its level. With Value_Device 1, a change from 0 to 1 starts
// the entry, a change back to 0 does not match, and a bit resting at 1 does nothing. Unlike a
// touch, it never queues a part behind a running entry, and a refused part gives no beep.
STATUS input_data_com(uchar* entry) {
    if (is_data_starting != 0) return OK;
    DATA_INPUTCONDITION_COM e;
    std::memcpy(&e, entry, sizeof e);
    if (is_input_refused(e.Partsno_Data, e.Denbun_Table_No)) return OK;
    PLC_DEVICE dev = e.Reference_Device_Input.device;
    const uint8_t width = e.Reference_Device_Input.Byte_Device;
    // A plain bit has byte count 0 and is read as one byte; a bit inside a word is compared over
    // the word's bytes and then picked out of it.
    const bool word_bit = is_word_bit_ref(width);
    if (!is_changed_device_value_(&dev, word_bit ? get_word_bit_bytes(width) : 0, TRUE, FALSE)) return OK;
    uint8_t b = 0;
    if (word_bit) {
        b = get_word_bit_value(&dev, width);
    } else {
        get_device_value(&dev, &b, 0, 1, 0);
    }
    if (b != e.Value_Device || inputting != 0 || is_post_change_screen()) return OK;
    if (e.show_status == 0) return OK;
    if (check_security_datapart_(e.Security_config[0], e.Security_config[1], e.Security_config[2], TRUE) !=
        SECURITY_ALLOWED)
        return OK;
    is_data_starting = 1;
    start_input_event(uint8_t(e.Partsno_Keyboard & DATA_KEYBOARD_NUMBER_MASK), e.Partsno_Data,
                      image_link_address(e.Address_Dataparts),
                      uint8_t(e.Partsno_Keyboard >> DATA_KEYBOARD_BANK_SHIFT), 0);
    first_switch_status = uint8_t(switch_touch);
    return OK;
}

namespace {
// A touch on the part being entered that the keyboard, the flowing strip,
// the alarm guide or a screen message does not cover.
bool touches_entered_part(TOUCH_AREA area) {
    const POINT pos = curr_touch_pos;
    return in_area(area, pos) && !in_keyboard_area(pos) && !is_covered(pos);
}
}  // namespace

// A second touch on the entered part acts like the enter key. The value goes through
// decision_inputting to the linked entry, at the offset in Address_Write.
STATUS reflect_touch_data(uchar* entry) {
    DATA_REPUSHDOWN_FOR_COM e;
    std::memcpy(&e, entry, sizeof e);
    if (!touches_entered_part(e.Coordinates_Real)) return OK;
    uchar* next = get_link_entry(entry, offsetof(DATA_REPUSHDOWN_FOR_COM, Address_Table));
    const bool silent = is_silent_screen(curr_screen.screen_no);
    if (is_deci_starting != 0) {
        // A completion is under way: only check the text.
        const STATUS r = decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format,
                                            e.values.Display_Beams, e.values.Attribute_Decimal_Point,
                                            e.Rank_Datareference, e.Scaling, &e.scaling_range, next, e.Address_Write,
                                            0, 0, e.values.Style_Display);
        set_touch_occupied_(1);
        if (!silent) {
            if (r != OK)
                beep_on_error();
            else
                beep_touch();
        }
        return OK;
    }
    const STATUS r = decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format,
                                        e.values.Display_Beams, e.values.Attribute_Decimal_Point,
                                        e.Rank_Datareference, e.Scaling, &e.scaling_range, next, e.Address_Write, 1,
                                        1, e.values.Style_Display);
    set_touch_occupied_(1);
    if (r != OK) {
        // The entry stays uncompleted: is_deci_starting is not set and the text is not kept as
        // entered.
        refuse_inputting();
    } else {
        if (!silent) {
            beep_touch();
            wait_beep_off();
        }
        // From here on, further touches take the check-only branch above, and input_data_push
        // sends no enter key of its own.
        is_deci_starting = 1;
        // Keeps the accepted text for the part, which its drawing entry shows until the written
        // value has been read back.
        set_inputted_data_buff(inputting_data_num, get_input_string());
    }
    set_switch_touch(0);
    return OK;
}

STATUS on_trig_touch(uchar* entry) {
    DATA_REPUSHDOWN_FOR_TRIGGER e;
    std::memcpy(&e, entry, sizeof e);
    if (!in_area(e.Coordinates_Real, curr_touch_pos)) return OK;
    uchar* next = get_link_entry(entry, offsetof(DATA_REPUSHDOWN_FOR_TRIGGER, Address_Table));
    // The trigger entry has no scaling fields, so scaling is passed as 0 with an all-zero range.
    // The result is not used: this handler adds no beep and leaves is_deci_starting alone.
    const SCALING_RANGE none{};
    decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format, e.values.Display_Beams,
                       e.values.Attribute_Decimal_Point, e.Rank_Datareference, 0, &none, next, e.Address_Write, 0, 1,
                       e.values.Style_Display);
    return OK;
}
