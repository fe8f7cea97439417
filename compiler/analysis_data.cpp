// Decoder of the data part record (part code 33).
#include "compiler/analysis_data.h"

#include <algorithm>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "plccom/device_ref.h"
#include "plccom/plc_device.h"
#include "scan/data_part.h"
#include "scan/scan_datapart_input.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/security.h"

namespace {
constexpr uint8_t FORMAT_DIGITS = 0x03;  // no text form of its own
constexpr uint8_t FORMAT_SECURITY_NO = 0x30;
constexpr uint8_t FORMAT_SECURITY_LEVEL = 0x34;
constexpr uint8_t FONT_DOUBLE_BYTE = 0x20;
constexpr uint8_t FONT_DOUBLE_BYTE_CONFIG = 0x21;
// The security fields' system-menu devices: words of the 0xAF area, and
// bit 64 of the 0x8E area (on while a login screen was opened last; a new
// password pulses it to start the confirmation input).
constexpr uint8_t SYSMENU_WORD_TYPE = 0xAF;
constexpr uint8_t SYSMENU_BIT_TYPE = 0x8E;
constexpr uint32_t SECURITY_MODE_BIT = 64;
constexpr uint8_t TRIGGER_PULSE = 5;  // 500 ms
constexpr uint8_t LOGIN_INPUT_SETTING = 0x83;

// Bounded big-endian reads at a cursor; a read past the bound fails the
// bound (is_analysis_overrun) and reads zero.
struct Cursor {
    // pos is an offset from format, not a pointer, so its address can be passed to dtoDEV and the
    // Common_Analysis functions. Their reads and the ones here advance the same position.
    const uchar* format;
    DWORD pos;

    // Checks the bound before moving, so a failed read leaves pos unchanged and returns null.
    const uchar* span(uint32_t n) {
        const uchar* p = format + pos;
        if (!check_analysis_read(p, n)) return nullptr;
        pos += n;
        return p;
    }
    uint8_t u8() {
        const uchar* p = span(1);
        return p != nullptr ? p[0] : 0;
    }
    uint16_t be16() {
        const uchar* p = span(2);
        return p != nullptr ? get_be16(p) : 0;
    }
    uint32_t be32() {
        const uchar* p = span(4);
        return p != nullptr ? get_be32(p) : 0;
    }
    // Reads four bytes into value32 or two into value16. The caller must pick the width the record
    // uses, or all later fields shift.
    DATA_SIZE value(bool wide) {
        DATA_SIZE v{};
        if (wide)
            v.value32 = be32();
        else
            v.value16 = be16();
        return v;
    }
};

// Tells whether a scaling byte follows the format code in the record. A code missing from this
// list would have that byte taken for the start of the device reference.
bool is_scaling_set(uint8_t code) {
    switch (code) {
    case DATA_TYPE_US16:
    case DATA_TYPE_S16:
    case DATA_TYPE_US32:
    case DATA_TYPE_S32:
    case DATA_TYPE_HEX4:
    case DATA_TYPE_HEX8:
    case FORMAT_DIGITS:
    case FORMAT_SECURITY_NO:
    case FORMAT_SECURITY_LEVEL:
        return true;
    default:
        return false;
    }
}

// Scaling bounds take four bytes for these codes and two for the rest of the scaled ones, the
// digit and security formats included.
bool is_wide_scaling(uint8_t code) {
    return code == DATA_TYPE_US32 || code == DATA_TYPE_S32 || code == DATA_TYPE_HEX8;
}

// Digit and byte counts the runtime's fixed buffers hold: texts of at most
// 32 characters, value fields of 22 bytes (a 32-character part has its own
// buffer), counted texts of 20 characters.
bool fits_fixed_buffers(const CUSTOM_DATA* d) {
    const uint8_t code = d->data_format.code_data;
    if (d->display_beams > DATA_DIGITS_MAX) return false;
    // Tested ahead of the byte limit because this format is limited by its characters. Twenty of
    // them make a 22-byte field, two bytes being added by get_data_byte_device.
    if (code == DATA_TYPE_ZB7ASC) return d->display_beams <= DATA_COUNTED_TEXT_MAX;
    // Formats unknown to get_data_byte_device get one byte per digit, so anything over four bytes
    // is held to the text limit even if its code is not a text type.
    if (is_text_data_type(code) || code == FORMAT_DIGITS || d->byte_device > 4)
        return d->byte_device <= DATA_TEXT_BYTES_MAX || d->byte_device == DATA_PASS32_TEXT;
    return true;
}

// A system-menu device: slot 0, station 0, nothing but its type and address.
PLC_DEVICE sysmenu_device(uint8_t type, uint32_t addr) {
    PLC_DEVICE dev{};
    dev.dev_type = type;
    dev.dev_addr_org = addr;
    return dev;
}

// Row k-1 of the index-device table gives the index device of index number
// k; an empty row leaves the part without index. On the PLC-monitor screens
// the monitor's own table stands in for the configuration's: its rows are
// the system-menu words that hold the monitor rows' addresses.
void decode_index(CUSTOM_DATA* d, uint8_t k, int16_t rddb_no) {
    // The part is marked as having no index first, so each early return below leaves a complete
    // result.
    d->is_index = 0;
    d->index_serial_no = -1;
    d->index_config_no = -1;
    if (k == 0 || k > INDEX_DEV_MAX) return;
    // A copy of the row, so putting in the monitor's device below does not alter the configured
    // table. k counts from 1: index number 3 reads row 2.
    INDEX_DEV_INFO row = mc_index_refdev.data[k - 1];
    if (is_monitor_screen(curr_screen.screen_no)) {
        // Rows past the monitor's table hold no device: no index.
        if (k > PLC_MONITOR_INDEX_NUM) return;
        const MONI_INDEX_ENTRY& m = plc_monitor_index[k - 1];
        row.no = int8_t(m.no);
        row.device = sysmenu_device(0xAF, m.word);
        row.format = m.bytes;
    }
    if (row.no == -1) return;
    d->is_index = 1;
    d->index_config_no = int16_t(k - 1);
    // Reads the type of the part's own device, so that device must be decoded before this call. A
    // type with the top bit set, such as 0xAF, gets -2 in place of the caller's number.
    d->index_serial_no = (d->device_plc.dev_type & 0x80) != 0 ? int16_t(-2) : rddb_no;
    d->index_refdev_plc = row.device;
    d->index_refdev_type = row.format;
    dtoDEV_for_cnf(&d->index_refdev_plc, row.format, 0);
}

bool is_security_screen(uint16_t n) { return is_login_screen(n) || is_change_password_screen(n); }

// On 0xE200 and 0xE201 the part's name names its field, whatever its
// format code; a later match wins.
uint8_t field_of_name(const CUSTOM_DATA& d, uint8_t code) {
    // name_part holds at most DATA_PART_NAME_MAX bytes while byte_partname keeps the stored
    // length, so the comparison must stop at the smaller of the two.
    const size_t n = std::min<size_t>(d.byte_partname, DATA_PART_NAME_MAX);
    auto begins = [&](const char* word) {
        // Compares just the beginning of the name: NO1 counts as NO. A name that matches none of
        // the words keeps the code from the record.
        const size_t len = std::strlen(word);
        return n >= len && std::memcmp(d.name_part, word, len) == 0;
    };
    if (begins("NO")) code = SECURITY_FIELD_USER;
    if (begins("LEVEL")) code = SECURITY_FIELD_LEVEL;
    if (begins("CUR")) code = SECURITY_FIELD_CURRENT;
    if (begins("CHECK")) code = SECURITY_FIELD_CONFIRM;
    if (begins("NEW")) code = SECURITY_FIELD_NEW;
    return code;
}

// The login field's start condition, also the landscape confirmation's:
// input starts while system-menu bit 64 is on.
void start_on_security_mode_bit(CUSTOM_DATA* d) {
    COMMON_CONDITION& c = d->attribute_inputdata.common_condition;
    // Drops any start condition read from the record, so nothing of it mixes with the fixed one.
    c = COMMON_CONDITION{};
    c.code_compare = 0;
    c.device_origin_compare.dev_plc = sysmenu_device(SYSMENU_BIT_TYPE, SECURITY_MODE_BIT);
    c.device_origin_compare.no_bit = 0;
}

}  // namespace

// Gives the number of bytes the value occupies in the device. Text takes one byte per digit, and
// the counted text two more: 20 digits give 22. The result can exceed 255, so the caller caps it
// before storing it in a byte.
int get_data_byte_device(uint8_t code, uint8_t digits) {
    switch (code) {
    case DATA_TYPE_BCD4:
    case DATA_TYPE_US16:
    case DATA_TYPE_S16:
    case DATA_TYPE_BIN16:
    case DATA_TYPE_HEX4:
        return 2;
    case DATA_TYPE_BCD8:
    case DATA_TYPE_US32:
    case DATA_TYPE_S32:
    case DATA_TYPE_FLT:
    case DATA_TYPE_HEX8:
        return 4;
    case DATA_TYPE_ZB7ASC:
        return digits + 2;
    default:
        return digits;
    }
}

// Returns 0 on every path; the results are *stdata, its refused flag and length->partdata. The
// length is 0 if the head cannot be read, but is already set when the body does not fit, and a
// read running out later shows in is_analysis_overrun.
int Analysis_data(uchar* format, LEN_ANALYSIS* length, CUSTOM_DATA* stdata, int16_t rddb_no) {
    CUSTOM_DATA d{};
    d.Address_Dataparts = format;
    d.bank_index_Dataparts = uint8_t(get_from_bank_index(get_from_curr_bank()));
    length->partdata = 0;
    if (!check_analysis_read(format, PART_HEAD_BYTES)) {
        *stdata = d;
        return 0;
    }
    d.byte_part = get_be32(format + 1);
    length->partdata = PART_HEAD_BYTES + d.byte_part;
    // The sum is made in 64 bits so that a very large byte_part cannot wrap round to a small size
    // and pass the check.
    if (!check_analysis_read(format, uint64_t(PART_HEAD_BYTES) + d.byte_part)) {
        *stdata = d;
        return 0;
    }
    // Bytes 1 to 4 held the length, and the name length is at offset 7, behind two more bytes that
    // are not needed here.
    Cursor c{format, 7};
    // Names longer than the field are cut; the cursor steps over all of it.
    d.byte_partname = c.u8();
    const uchar* name = c.span(d.byte_partname);
    if (name != nullptr) std::memcpy(d.name_part, name, std::min<size_t>(d.byte_partname, DATA_PART_NAME_MAX));
    c.u8();
    d.display_beams = c.u8();
    ATTRIBUTE_INPUTDATA& in = d.attribute_inputdata;
    // The bits of this byte say which optional blocks follow: 0x80 a start condition, 0x04 input
    // limits, 0x08 a trigger output. Each is read just when its bit is set.
    in.attribute_setting = c.u8();
    if (in.attribute_setting & 0x80) Common_Analysis_Condition_(format, 0, &c.pos, &in.common_condition);
    in.condition_output = c.u8();
    in.securitylevel = c.u8();
    if (in.attribute_setting & 0x04) {
        in.attribute_checkinput.byte_value = c.u8();
        // A size of 2 means two-byte limits, any other value four-byte ones. The block is thus 5
        // or 9 bytes long, with the maximum ahead of the minimum.
        const bool wide = in.attribute_checkinput.byte_value != 2;
        in.attribute_checkinput.maxvalue = c.value(wide);
        in.attribute_checkinput.minvalue = c.value(wide);
    }
    if (in.attribute_setting & 0x08) {
        dtoDEV(format, &in.attribute_triggeroutput.device_plc, &c.pos, 0, 0, 0);
        in.attribute_triggeroutput.on_time = c.u8();
    }
    Common_Analysis_Font(format, &c.pos, &d.font, &d.size, &d.width, &d.height, &d.font_name_size, d.font_name);
    d.attribute_decimal_point = c.u8();
    d.style_display = c.u8();
    DATA_FORMAT& f = d.data_format;
    f.code_data = c.u8();

    // Registration: a keyboard screen's own parts (keyboard part numbers
    // 0-7) are not read.
    const uint16_t screen = curr_screen.screen_no;
    const int F = (is_keyboard_screen(screen) && in.condition_output < 8) ? 0 : 1;
    // Must come before the text and scaling tests below, which decide from the code how many bytes
    // to read next.
    if (screen == SCREEN_USER_ADMIN || screen == SCREEN_OWN_PASSWORD) f.code_data = field_of_name(d, f.code_data);
    if (f.code_data >= DATA_TYPE_TEXT_FIRST && f.code_data <= DATA_TYPE_TEXT_LAST) {
        // These characters take two bytes each, so the digit count becomes a byte count: 16
        // characters give 32. The cap keeps the doubled value within a byte, and
        // fits_fixed_buffers later judges the doubled figure.
        d.display_beams = uint8_t(std::min(2 * d.display_beams, 255));
        if (d.font != FONT_DOUBLE_BYTE) d.font = FONT_DOUBLE_BYTE_CONFIG;
    }
    if (is_scaling_set(f.code_data)) {
        f.scaling = c.u8();
        // With scaling off no bounds are stored. With it on there are four values, 8 or 16 bytes
        // in all, input range first.
        if (f.scaling != 0) {
            const bool wide = is_wide_scaling(f.code_data);
            f.maxinput = c.value(wide);
            f.mininput = c.value(wide);
            f.maxdisplay = c.value(wide);
            f.mindisplay = c.value(wide);
        }
        // The sign setting is present for the two signed formats whether or not scaling is on.
        if (f.code_data == DATA_TYPE_S16 || f.code_data == DATA_TYPE_S32) f.data_minus = c.u8();
    }

    bool fits = true;
    // For a code that is not a security field the rewrite returns -1 before reading anything. The
    // other branch can then decode the device reference from the same position.
    if (is_security_screen(screen) && change_data_for_security(format, &d, &c.pos) == 0) {
        // The field's own system-menu device, registered by the rewrite.
        d.is_index = 0;
        d.index_config_no = -1;
        d.index_serial_no = -1;
        fits = fits_fixed_buffers(&d);
    } else {
        // Capped because a counted text of 255 digits would give 257, which stored in a byte would
        // become 1 and look like a tiny field.
        d.byte_device = uint8_t(std::min(get_data_byte_device(f.code_data, d.display_beams), 255));
        dtoDEV(format, &d.device_plc, &c.pos, d.byte_device, f.code_data, 0);
        replace_monitor_target(&d.device_plc);
        // The index number is carried inside the device reference. It is taken out here and then
        // cleared, so that the reference passed on below names the plain device.
        decode_index(&d, get_dev_index_no(&d.device_plc), rddb_no);
        set_dev_index_no(&d.device_plc, 0);
        fits = fits_fixed_buffers(&d);
        // A part that is too large, or whose record ran out, is decoded but its device is not
        // passed on for reading.
        if (fits && !is_analysis_overrun())
            dtoDEV_for_indx(&d.device_plc, d.byte_device, f.code_data, d.is_index ? d.index_serial_no : int16_t(-1),
                            d.is_index ? 1 : F);
    }

    d.rank_datareference = c.u8();
    // Braces evaluate their elements from left to right, so the bytes land in red, green, blue
    // order. Ordinary function arguments would not guarantee that.
    d.color_numericalvalue = {c.u8(), c.u8(), c.u8()};
    d.backcolor = c.u8();
    if (d.backcolor != 0) d.color_backcolor = {c.u8(), c.u8(), c.u8()};
    Common_Analysis_Reversal_Normal(format, &c.pos, &d.reversal_normal);
    Common_Analysis_Reversal_Condition(format, &c.pos, &d.reversal_condition);
    // Two packed bytes: 0x52 in the first means display level 2 and operation level 5.
    const uint8_t sec_a = c.u8();
    const uint8_t sec_b = c.u8();
    d.security_info.level_security_display = sec_a & 0x0F;
    d.security_info.level_security_operate = sec_a >> 4;
    d.security_info.denied_action = sec_b >> 4;
    d.security_info.login_num = sec_b & 0x0F;
    // An action of 3 refers to the machine's own security settings. Both values are then replaced,
    // so the login number stored beside it has no effect.
    if ((sec_b >> 4) == 3) {
        d.security_info.denied_action = machine_config.security_config.denied_action;
        d.security_info.login_num = machine_config.security_config.login_num;
    }
    const uint8_t show = c.u8();
    if (show & 0x80) {
        d.shownoshow = 1;
        Common_Analysis_Condition_(format, 0, &c.pos, &d.show_condition);
    }
    d.framedisplay = c.u8();
    if (d.framedisplay != 0) {
        d.color_frame = {c.u8(), c.u8(), c.u8()};
        d.kind_line = c.u8();
    }
    // The words are stored unsigned but the coordinates are signed, so 0xFFFF becomes -1.
    d.coordinates_mapping.leftbottom.x = short(c.be16());
    d.coordinates_mapping.leftbottom.y = short(c.be16());
    // A part that does not fit is decoded to the end and marked, which leaves the decision to the
    // caller.
    d.refused = fits ? 0 : 1;
    *stdata = d;
    return 0;
}

int set_security_plc_device(const uchar* format, CUSTOM_DATA* stdata, uint8_t dev_byte, uint8_t dev_type,
                            uint32_t dev_addr, uint8_t code_data, DWORD* cnt) {
    stdata->data_format.code_data = code_data;
    PLC_DEVICE dev{};
    // The record has a device reference even for these fields. It is decoded mainly to move cnt
    // past it, then its type and address are replaced by the system-menu device.
    dtoDEV(format, &dev, cnt, 0, 0, 0);
    dev.dev_type = dev_type;
    dev.dev_addr_org = dev_addr;
    stdata->device_plc = dev;
    stdata->byte_device = dev_byte;
    if (!is_analysis_overrun()) dtoDEV_for_cnf(&stdata->device_plc, dev_byte, code_data);
    return 0;
}

// Points a security field at its fixed system-menu device and adjusts its input settings, whatever
// the record says. Returns 0 when the code was one of these fields, or -1 with nothing changed and
// nothing read.
int change_data_for_security(const uchar* format, CUSTOM_DATA* stdata, DWORD* cnt) {
    ATTRIBUTE_INPUTDATA& in = stdata->attribute_inputdata;
    const uint8_t digits = stdata->display_beams;
    switch (stdata->data_format.code_data) {
    case SECURITY_FIELD_USER:
        // The user number is a two-byte value however many digits are shown, while the password
        // fields take one byte per digit.
        set_security_plc_device(format, stdata, 2, SYSMENU_WORD_TYPE, SYSW_USER_NUM, DATA_TYPE_US16, cnt);
        break;
    case SECURITY_FIELD_NEW:
        set_security_plc_device(format, stdata, digits, SYSMENU_WORD_TYPE, SYSW_NEW_PASS, DATA_TYPE_ASC, cnt);
        // Adds the trigger to the flags already read, so limits or a condition from the record
        // stay in force. The pulse is on the bit that start_on_security_mode_bit waits for.
        in.attribute_setting |= DATA_INPUT_TRIGGER;
        in.attribute_triggeroutput.device_plc = sysmenu_device(SYSMENU_BIT_TYPE, SECURITY_MODE_BIT);
        in.attribute_triggeroutput.on_time = TRIGGER_PULSE;
        set_pass_size_new(digits);
        break;
    case SECURITY_FIELD_CURRENT:
        set_security_plc_device(format, stdata, digits, SYSMENU_WORD_TYPE, SYSW_CURRENT_PASS, DATA_TYPE_ASC, cnt);
        set_pass_size_current(digits);
        break;
    case SECURITY_FIELD_LOGIN: {
        set_security_plc_device(format, stdata, digits, SYSMENU_WORD_TYPE, SYSW_LOGIN_PASS, DATA_TYPE_ASC, cnt);
        // Replaces all flags from the record instead of adding to them. Bit 0x80 stays on for the
        // start condition set next; the limits (0x04) and the trigger (0x08) are off.
        in.attribute_setting = LOGIN_INPUT_SETTING;
        start_on_security_mode_bit(stdata);
        // A copy is passed on, so the condition itself keeps the plain system-menu device.
        PLC_DEVICE bit = in.common_condition.device_origin_compare.dev_plc;
        if (!is_analysis_overrun()) dtoDEV_for_cnf(&bit, 1, 0);
        set_pass_size_login(digits);
        break;
    }
    case SECURITY_FIELD_LEVEL:
        set_security_plc_device(format, stdata, 2, SYSMENU_WORD_TYPE, SYSW_USER_LEVEL, DATA_TYPE_US16, cnt);
        // Limits the entry to 1 up to SECURITY_LEVEL_MAX, overriding any limits in the record. The
        // size of 2 matches the two-byte level word and the value16 fields filled here.
        in.attribute_setting |= DATA_INPUT_RANGE_CHECK;
        in.attribute_checkinput.byte_value = 2;
        in.attribute_checkinput.maxvalue = DATA_SIZE{};
        in.attribute_checkinput.maxvalue.value16 = SECURITY_LEVEL_MAX;
        in.attribute_checkinput.minvalue = DATA_SIZE{};
        in.attribute_checkinput.minvalue.value16 = 1;
        break;
    case SECURITY_FIELD_CONFIRM:
        set_security_plc_device(format, stdata, digits, SYSMENU_WORD_TYPE, SYSW_CONFIRM_PASS, DATA_TYPE_ASC, cnt);
        // On a portrait model the start condition read from the record stays as it is.
        if (!is_vertical_model()) {
            in.attribute_setting |= DATA_INPUT_CONDITION_START;
            start_on_security_mode_bit(stdata);
        }
        set_pass_size_confirm(digits);
        break;
    default:
        return -1;
    }
    return 0;
}
