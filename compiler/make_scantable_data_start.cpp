// Start entries of a data part with input.
#include "compiler/make_scantable_data_start.h"

#include "compiler/screendata_to_scantable.h"
#include "kernel/touch.h"
#include "scan/scan_common.h"
#include "scan/scan_datapart_input.h"
#include "scan/scan_table.h"
#include "scan/word_bit.h"

namespace {
constexpr int KEYBOARD_NUMBER_SHIFT = 4;  // in condition_output

// Keyboard number in the low nibble, the record's bank in the high one.
uint8_t partsno_keyboard(const CUSTOM_DATA* d) {
    // The number sits above the low four bits, so a condition_output of 0x35 gives keyboard 3.
    const uint8_t key = uint8_t(d->attribute_inputdata.condition_output >> KEYBOARD_NUMBER_SHIFT);
    // The cast back to one byte drops the bits of the bank that do not fit above the keyboard
    // number.
    return uint8_t((d->bank_index_Dataparts << DATA_KEYBOARD_BANK_SHIFT) | (key & DATA_KEYBOARD_NUMBER_MASK));
}

// -1 and -2 pass through unchanged even when the telegram is divided, so they never turn into a
// real table number. With divided set, 5 becomes 6; without it, 5 stays 5.
int16_t start_table_no(const CUSTOM_DATA* d, BOOL divided) {
    const int16_t no = d->index_serial_no;
    if (divided && no != -1 && no != -2) return int16_t(no + 1);
    return no;
}

template <typename E>
void fill_common(E& e, const CUSTOM_DATA* d, uint16_t no_datapart, BOOL divided) {
    e.Partsno_Keyboard = partsno_keyboard(d);
    e.Partsno_Data = no_datapart;
    e.Address_Dataparts = image_link(d->Address_Dataparts);
    // Left at 0 because the record's bank already travels in the high bits of Partsno_Keyboard.
    e.bank_index_Dataparts = 0;
    e.Denbun_Table_No = start_table_no(d, divided);
    e.show_status = 1;
    e.Security_config[0] = d->security_info.level_security_operate;
    e.Security_config[1] = d->security_info.denied_action;
    e.Security_config[2] = d->security_info.login_num;
}
}  // namespace

uint8_t get_start_condition_width(const COMMON_CONDITION& c) {
    if (!is_word_bit_condition(c.device_origin_compare.dev_plc)) return 0;
    return make_word_bit_ref(c.device_origin_compare.no_bit, (c.code_compare & COMPARE_32BIT) != 0);
}

uchar* Make_Scantable_Data_InputStarting_Com(const CUSTOM_DATA* stdata, uint16_t no_datapart, BOOL divided) {
    DATA_INPUTCONDITION_COM e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_DATA_INPUTCONDITION_COM};
    const COMMON_CONDITION& c = stdata->attribute_inputdata.common_condition;
    e.Reference_Device_Input = REFERENCE_DEVICE{c.device_origin_compare.dev_plc, get_start_condition_width(c)};
    // Only the low four bits select the value. A code of 0x80 gives 1 and 0x81 gives 0, as do all
    // other kinds.
    e.Value_Device = (c.code_compare & 0x0F) == 0 ? 1 : 0;
    fill_common(e, stdata, no_datapart, divided);
    return append_scantable_entry(&e, sizeof e);
}

uchar* Make_Scantable_Data_InputStarting_Pushdown(const CUSTOM_DATA* stdata, const RECT* rect, uint16_t no_datapart,
                                                  BOOL divided) {
    DATA_INPUTCONDITION_PUSHDOWN e{};
    e.Scan_Header =
        SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_TOUCH_ON, 0, FUNC_DATA_INPUTCONDITION_PUSHDOWN};
    // rect_to_touch_area takes a pointer it may write through, so it gets a local copy and the
    // caller's text box rect keeps its values.
    RECT r = *rect;
    e.Coordinates_Real = *rect_to_touch_area(&r);
    fill_common(e, stdata, no_datapart, divided);
    return append_scantable_entry(&e, sizeof e);
}
