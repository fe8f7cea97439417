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
#include "store/data_file.h"
#include "store/machine_config.h"

namespace {
constexpr uint8_t FORMAT_DIGITS = 0x03;  // no text form of its own
constexpr uint8_t FORMAT_SECURITY_NO = 0x30;
constexpr uint8_t FORMAT_SECURITY_LEVEL = 0x34;
constexpr uint8_t FONT_DOUBLE_BYTE = 0x20;
constexpr uint8_t FONT_DOUBLE_BYTE_CONFIG = 0x21;

// Bounded big-endian reads at a cursor; a read past the bound fails the
// bound (is_analysis_overrun) and reads zero.
struct Cursor {
    const uchar* format;
    DWORD pos;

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
    DATA_SIZE value(bool wide) {
        DATA_SIZE v{};
        if (wide)
            v.value32 = be32();
        else
            v.value16 = be16();
        return v;
    }
};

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

bool is_wide_scaling(uint8_t code) {
    return code == DATA_TYPE_US32 || code == DATA_TYPE_S32 || code == DATA_TYPE_HEX8;
}

// Digit and byte counts the runtime's fixed buffers hold: texts of at most
// 32 characters, value fields of 22 bytes (a 32-character part has its own
// buffer), counted texts of 20 characters.
bool fits_fixed_buffers(const CUSTOM_DATA* d) {
    const uint8_t code = d->data_format.code_data;
    if (d->display_beams > DATA_DIGITS_MAX) return false;
    if (code == DATA_TYPE_ZB7ASC) return d->display_beams <= DATA_COUNTED_TEXT_MAX;
    if (is_text_data_type(code) || code == FORMAT_DIGITS || d->byte_device > 4)
        return d->byte_device <= DATA_TEXT_BYTES_MAX || d->byte_device == DATA_PASS32_TEXT;
    return true;
}

// Row k-1 of the index-device table gives the index device of index number
// k; an empty row leaves the part without index.
void decode_index(CUSTOM_DATA* d, uint8_t k, int16_t rddb_no) {
    d->is_index = 0;
    d->index_serial_no = -1;
    d->index_config_no = -1;
    if (k == 0 || k > INDEX_DEV_MAX) return;
    const INDEX_DEV_INFO& row = mc_index_refdev.data[k - 1];
    if (row.no == -1) return;
    d->is_index = 1;
    d->index_config_no = int16_t(k - 1);
    d->index_serial_no = (d->device_plc.dev_type & 0x80) != 0 ? int16_t(-2) : rddb_no;
    d->index_refdev_plc = row.device;
    d->index_refdev_type = row.format;
    dtoDEV_for_cnf(&d->index_refdev_plc, row.format, 0);
}
}  // namespace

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
    if (!check_analysis_read(format, uint64_t(PART_HEAD_BYTES) + d.byte_part)) {
        *stdata = d;
        return 0;
    }
    Cursor c{format, 7};
    // Names longer than the field are cut; the cursor steps over all of it.
    d.byte_partname = c.u8();
    const uchar* name = c.span(d.byte_partname);
    if (name != nullptr) std::memcpy(d.name_part, name, std::min<size_t>(d.byte_partname, DATA_PART_NAME_MAX));
    c.u8();
    d.display_beams = c.u8();
    ATTRIBUTE_INPUTDATA& in = d.attribute_inputdata;
    in.attribute_setting = c.u8();
    if (in.attribute_setting & 0x80) Common_Analysis_Condition_(format, 0, &c.pos, &in.common_condition);
    in.condition_output = c.u8();
    in.securitylevel = c.u8();
    if (in.attribute_setting & 0x04) {
        in.attribute_checkinput.byte_value = c.u8();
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
    if (f.code_data >= DATA_TYPE_TEXT_FIRST && f.code_data <= DATA_TYPE_TEXT_LAST) {
        d.display_beams = uint8_t(std::min(2 * d.display_beams, 255));
        if (d.font != FONT_DOUBLE_BYTE) d.font = FONT_DOUBLE_BYTE_CONFIG;
    }
    if (is_scaling_set(f.code_data)) {
        f.scaling = c.u8();
        if (f.scaling != 0) {
            const bool wide = is_wide_scaling(f.code_data);
            f.maxinput = c.value(wide);
            f.mininput = c.value(wide);
            f.maxdisplay = c.value(wide);
            f.mindisplay = c.value(wide);
        }
        if (f.code_data == DATA_TYPE_S16 || f.code_data == DATA_TYPE_S32) f.data_minus = c.u8();
    }

    d.byte_device = uint8_t(std::min(get_data_byte_device(f.code_data, d.display_beams), 255));
    dtoDEV(format, &d.device_plc, &c.pos, d.byte_device, f.code_data, 0);
    decode_index(&d, get_dev_index_no(&d.device_plc), rddb_no);
    set_dev_index_no(&d.device_plc, 0);
    const bool fits = fits_fixed_buffers(&d);
    if (fits && !is_analysis_overrun())
        dtoDEV_for_indx(&d.device_plc, d.byte_device, f.code_data, d.is_index ? d.index_serial_no : int16_t(-1),
                        d.is_index ? 1 : F);

    d.rank_datareference = c.u8();
    d.color_numericalvalue = {c.u8(), c.u8(), c.u8()};
    d.backcolor = c.u8();
    if (d.backcolor != 0) d.color_backcolor = {c.u8(), c.u8(), c.u8()};
    Common_Analysis_Reversal_Normal(format, &c.pos, &d.reversal_normal);
    Common_Analysis_Reversal_Condition(format, &c.pos, &d.reversal_condition);
    const uint8_t sec_a = c.u8();
    const uint8_t sec_b = c.u8();
    d.security_info.level_security_display = sec_a & 0x0F;
    d.security_info.level_security_operate = sec_a >> 4;
    d.security_info.denied_action = sec_b >> 4;
    d.security_info.login_num = sec_b & 0x0F;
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
    d.coordinates_mapping.leftbottom.x = short(c.be16());
    d.coordinates_mapping.leftbottom.y = short(c.be16());
    d.refused = fits ? 0 : 1;
    *stdata = d;
    return 0;
}
