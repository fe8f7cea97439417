// Opening an entry's input and switching a part between display and input.
#include "scan/scan_datapart_begin.h"

#include <cstring>

#include "graphics/canvas.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "plccom/device_value.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_datapart_input.h"

// Set to 1 when input opens on an existing value and to 0 when a text part opens empty.
uint16_t first_input = 0;
uint16_t check_ASCII_keyborad_screen = 0;

namespace {
// Read tables of indexed parts (-1 not indexed, -2 an internal device).
bool is_read_table(int16_t no) { return no != -1 && no != -2; }
bool is_dword_value(uint8_t t) {
    return t == DATA_TYPE_BCD8 || t == DATA_TYPE_US32 || t == DATA_TYPE_S32 || t == DATA_TYPE_HEX8 ||
           t == DATA_TYPE_FLT;
}
}  // namespace

// Wakes the linked entry when Process is 1 and the part is the one being entered, or when neither
// holds; otherwise puts it to sleep. Two entries with opposite Process values therefore swap
// whenever the entered part changes.
STATUS change_group_data(uchar* entry) {
    if (act_mode != KEY_ACT_CHANGE_GROUP) return OK;
    DATA_CHANGEGROUP e;
    std::memcpy(&e, entry, sizeof e);
    const bool own = e.No_DataPart == inputting_data_num;
    uchar* next = get_link_entry(entry, offsetof(DATA_CHANGEGROUP, Address_Table));
    if ((e.Process == 1) == own) {
        set_scan_active(next);
    } else {
        clear_scan_active(next);
    }
    return OK;
}

STATUS start_input_core(uchar* entry) {
    DATA_INPUTEVENT e;
    std::memcpy(&e, entry, sizeof e);
    const START_INP_CORE& c = e.start_inp_core;
    // Refuses before anything is changed unless this part is the one being entered and its input
    // began on the current screen.
    if (c.No_DataPart != inputting_data_num || get_start_datascr_num() != int(curr_screen.screen_no)) return NG;
    check_ASCII_keyborad_screen = 0;
    uchar* text = get_input_string();
    if (c.Data_Format < DATA_TYPE_TEXT_FIRST || c.Data_Format > DATA_TYPE_TEXT_LAST) {
        // A value already entered for this part takes precedence over the device; a negative slot
        // means there is none.
        const int slot = get_inputted_data_buff_num(c.No_DataPart);
        if (slot >= 0) {
            std::memcpy(text, get_inputted_data(slot), INPUT_STRING_BYTES);
        } else {
            // Zeroed so that bytes the read leaves untouched are 0 when get_le32 takes four of
            // them for scaling.
            uchar value[INPUT_STRING_BYTES] = {};
            PLC_DEVICE dev = c.Adjusted_Device_Data;
            const int bytes = c.Reference_Device_Data.Byte_Device;
            // The index table applies to this one read; it is reset afterwards so that later reads
            // are not indexed by it.
            if (is_read_table(c.Denbun_Table_No)) {
                set_index_refdata(c.Denbun_Table_No);
            } else {
                reset_index_refdata(0);
            }
            if (bytes == DATA_PASS32_BYTES) {
                std::memcpy(value, pass32_ascii, DATA_PASS32_BYTES);
            } else if (is_dword_value(c.Data_Format)) {
                // The count rounds up to whole units: 4 bytes give one double word here, and 3
                // bytes give two words in the branch below.
                get_device_value(&dev, value, 4, (bytes + 3) / 4, c.Data_Format);
            } else {
                get_device_value(&dev, value, 2, (bytes + 1) / 2, c.Data_Format);
            }
            reset_index_refdata(0);
            if (c.Scaling & 0x01) {
                const SCALING_RANGE& r = c.scaling_range;
                const uint32_t v = *get_scaled_value(r.Input_Max, r.Input_Min, get_le32(value), r.Display_Max,
                                                     r.Display_Min, c.Data_Format);
                put_le32(value, v);
            }
            std::memset(text, 0, INPUT_STRING_BYTES);
            get_datastring(value, c.Data_Format, c.Display_Beams, c.Attribute_Decimal_Point, c.Style_Display,
                           c.Rank_Datareference, text);
        }
        init_datainput(text, c.Display_Beams, c.Attribute_Decimal_Point, c.Data_Format, c.Style_Display, nullptr);
        first_input = 1;
    } else {
        std::memset(text, 0, INPUT_STRING_BYTES);
        first_input = 0;
        init_datainput_clear(text, c.Display_Beams, c.Attribute_Decimal_Point, c.Data_Format, c.Style_Display,
                             nullptr);
    }
    group_num = 0;
    // Board numbers run from 0 to 7; a larger one, such as 9, falls back to board 0.
    board_part_num = c.No_Part > 7 ? 0 : c.No_Part;
    if (is_enable_keyboard[board_part_num]) {
        stop_draw_linegraph();
        post_event(EVENT_CHANGE_GROUP);
    } else {
        cancel_start_keyboard();
    }
    // change_group_data does nothing in any other mode, so without this the parts would not switch
    // between display and input.
    act_mode = KEY_ACT_CHANGE_GROUP;
    post_event(EVENT_INPUT_KEYBOARD);
    // Reached only when the input has been opened; the NG return leaves both flags as they were.
    is_board_starting = 0;
    is_data_starting = 0;
    return OK;
}
