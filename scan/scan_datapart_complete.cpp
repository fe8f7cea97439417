// The enter decision of a data entry and the trigger pulse.
#include "scan/scan_datapart_complete.h"

#include <algorithm>
#include <cstring>

#include "kernel/diag.h"
#include "kernel/endian.h"
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"

uint16_t trigger_scr_num = 0;
uint16_t trigger_part_num = 0;
uint16_t is_com_range_check_ok = 0;

namespace {
constexpr uint8_t KEY_ENTER = 13;
constexpr uint32_t TRIGGER_UNIT_MS = 100;

// The PLC-monitor input screens sound no beeps of their own.
bool is_silent_screen(uint16_t n) { return n == 0xE50C || n == 0xE50D || n == 0xE513; }

// Screens whose completion is their own (passwords, file names, logins,
// PLC-monitor values): their data parts never write their device through
// the common completion.
bool has_own_completion(uint16_t n) {
    return n == 0xE018 || n == 0xE211 || n == 0xE01E || n == 0xE01F || n == 0xE02B || (n >= 0xE400 && n <= 0xE40F) ||
           n == 0xE509 || n == 0xE506 || is_silent_screen(n);
}

bool enter_key_pressed() { return act_mode == KEY_ACT_CHARACTER && input_data_char == KEY_ENTER; }
}  // namespace

STATUS clear_next_data() {
    if (!is_silent_screen(curr_screen.screen_no)) beep_on_error();
    next_datapart_num = 0;
    is_data_starting = 0;
    is_deci_starting = 0;
    return OK;
}

STATUS decision_inputting(const INPUT_RANGE* inp_range, uint8_t setting, uint8_t data_type, uint8_t disp_num,
                          uint8_t dec_point, uint8_t data_ref, uint8_t scaling, const SCALING_RANGE* scal_range,
                          uchar* next_tbl, uint8_t tbl_offset, int is_com, int is_next_on, uint8_t disp_style) {
    if (is_com) is_com_range_check_ok = 0;
    uchar* text = get_input_string();
    const uchar* v = str2value(text, disp_num, dec_point, data_type, data_ref);
    if (has_own_completion(curr_screen.screen_no)) return NG;
    if (v == nullptr) return NG;
    const bool is_text = is_text_data_type(data_type);
    uchar value[INPUT_STRING_BYTES] = {};
    std::memcpy(value, v, is_text ? DATA_PASS32_BYTES : 4);

    if (is_com_range_check_ok) {
        is_com_range_check_ok = 0;
    } else if ((setting & DATA_INPUT_RANGE_CHECK) != 0 && !is_text &&
               check_range(inp_range->MaxInput, inp_range->MinInput, get_le32(value), data_type) != OK) {
        return NG;
    }
    if (is_com) {
        is_com_range_check_ok = 1;
        if ((scaling & 0x01) != 0 && !is_text) {
            const uint32_t device = *get_scaled_value(scal_range->Display_Max, scal_range->Display_Min,
                                                      get_le32(value), scal_range->Input_Max, scal_range->Input_Min,
                                                      data_type);
            uchar cell[4];
            put_le32(cell, device);
            std::memcpy(next_tbl + tbl_offset, cell, sizeof cell);
            const uint32_t shown = *get_scaled_value(scal_range->Input_Max, scal_range->Input_Min, device,
                                                     scal_range->Display_Max, scal_range->Display_Min, data_type);
            uchar back[INPUT_STRING_BYTES] = {};
            put_le32(back, shown);
            get_datastring(back, data_type, disp_num, dec_point, disp_style, data_ref, text);
        } else if (disp_num == DATA_PASS32_BYTES) {
            std::memcpy(pass32_ascii, value, DATA_PASS32_BYTES);
        } else {
            std::memcpy(next_tbl + tbl_offset, value, is_text ? size_t(DATA_COMTASK_VALUE_BYTES) : 4);
        }
    }
    if (is_next_on) set_scan_active(next_tbl);
    return OK;
}

STATUS reflect_input_ent(uchar* entry) {
    if (!enter_key_pressed()) return OK;
    DATA_ENTINPUT_FOR_COM e;
    std::memcpy(&e, entry, sizeof e);
    uchar* next = get_link_entry(entry, offsetof(DATA_ENTINPUT_FOR_COM, Address_Table));
    const STATUS r = decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format,
                                        e.values.Display_Beams, e.values.Attribute_Decimal_Point,
                                        e.Rank_Datareference, e.Scaling, &e.scaling_range, next, e.Address_Write, 1,
                                        1, e.values.Style_Display);
    if (r != OK) {
        clear_next_data();
        return OK;
    }
    set_inputted_data_buff(inputting_data_num, get_input_string());
    return OK;
}

STATUS on_trig_ent(uchar* entry) {
    if (!enter_key_pressed()) return OK;
    DATA_ENTINPUT_FOR_TRIGGER e;
    std::memcpy(&e, entry, sizeof e);
    uchar* next = get_link_entry(entry, offsetof(DATA_ENTINPUT_FOR_TRIGGER, Address_Table));
    const SCALING_RANGE none{};
    decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format, e.values.Display_Beams,
                       e.values.Attribute_Decimal_Point, e.Rank_Datareference, 0, &none, next, e.Address_Write, 0, 1,
                       e.values.Style_Display);
    return OK;
}

STATUS on_trigger(uchar* entry) {
    DATA_TRIGGERON e;
    std::memcpy(&e, entry, sizeof e);
    uint16_t part = trigger_part_num;
    if (trig_prev_partnum != -1) {
        part = uint16_t(trig_prev_partnum);
        trig_prev_partnum = -1;
    }
    PLC_DEVICE dev = e.Reference_Device.device;
    set_trigger_device(&dev, TIMER_COUNT(e.Triggerontime) * TRIGGER_UNIT_MS, trigger_scr_num, part);
    return OK;
}
