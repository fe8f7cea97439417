// Decoders of the blocks every part record and data file shares, and the
// registration of decoded devices for reading.
#include "compiler/common_analysis.h"

#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "logging/data_logging.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/plc_drv.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

namespace {

// set_plc_device_ arguments of a screen device: no logging, no area, not
// indexed.
constexpr uint8_t NO_LOGGING_AREA = 255;
constexpr int16_t NO_READ_TABLE = -1;

// Compare kinds: 0 and 1 test a bit; 3-8 take one operand; 2 and 9-15 two.
constexpr int KIND_ON = 0;
constexpr int KIND_OFF = 1;
constexpr int KIND_ONE_OPERAND_FIRST = 3;
constexpr int KIND_ONE_OPERAND_LAST = 8;

// Reverse codes followed by two colours.
constexpr uint8_t REVERSE_NORMAL_WITH_COLOURS = 4;
constexpr uint8_t REVERSE_COND_NONE = 0;
constexpr uint8_t REVERSE_COND_PLAIN = 2;
constexpr uint32_t REVERSE_COLOUR_BYTES = 6;

bool is_internal(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }

// Reads the reference at format + *cnt into dev (big-endian address),
// without remap or registration. False when it passes the end.
bool read_device(const uchar* format, DWORD* cnt, PLC_DEVICE* dev) {
    const uchar* p;
    if (!take_span(format, cnt, SCREEN_DEVREF_BYTES, &p)) return false;
    PLC_DEVICE d{};
#ifndef PLC_IFACE_OLD
    d.model_index = p[0];
    d.index_no = p[1];
    d.plc_index = p[2];
    d.dev_type = p[3];
    d.dev_addr_org = get_be32(p + 4);
#else
    d.dev_type = p[2];
    d.dev_addr_org = get_be32(p + 3);
    // Drivers in ZB7 mode carry the unit first for PLC devices.
    if (is_zb7_mode && !is_internal(&d)) {
        d.port_no_org = p[1];
        d.unit_no_org = p[0];
    } else {
        d.port_no_org = p[0];
        d.unit_no_org = p[1];
    }
#endif
    *dev = d;
    return true;
}

// A device that is not registered still gets the unit it will be reached
// at: 0 for a panel-internal device, its own for a PLC device (QV350: the
// port's configured unit unless the 1:N network is on).
void fix_unit_no(PLC_DEVICE* dev) {
    if (is_internal(dev)) {
        set_dev_unit_no(dev, 0);
        return;
    }
    if constexpr (PANEL_RGB565) {
        if ((machine_config.network_config.link_type & 0x02) == 0) {
            set_dev_unit_no(dev, machine_config.com_config.com_port.dst_unit);
            return;
        }
    }
    set_dev_unit_no(dev, get_dev_unit_no(dev));
}

STATUS register_device(PLC_DEVICE* dev, int bytes, uint8_t format, BOOL watching) {
    return set_plc_device_(dev, bytes, format, watching, FALSE, NO_LOGGING_AREA, FALSE, NO_READ_TABLE);
}

// A condition's device: read, remapped and taken to the target PLC on
// monitor screens.
bool take_condition_device(const uchar* format, DWORD* cnt, PLC_DEVICE* dev) {
    if (!read_device(format, cnt, dev)) return false;
    change_menu_device(dev);
    replace_monitor_target(dev);
    return true;
}

// The same, registered with `bytes` bytes.
STATUS condition_device(const uchar* format, DWORD* cnt, PLC_DEVICE* dev, int bytes, int is_global) {
    if (!take_condition_device(format, cnt, dev)) return NG;
    return register_device(dev, bytes, 0, is_global == 1 ? TRUE : FALSE);
}

// One compare operand: a device when `is_device`, else a format byte and a
// 16- or 32-bit constant.
STATUS compare_operand(const uchar* format, DWORD* cnt, DEVICE_POINT_COMPARE* op, bool is_device, bool is_32bit,
                       int is_global, STATUS* last) {
    if (is_device) {
        *last = condition_device(format, cnt, &op->dev_plc, is_32bit ? 4 : 2, is_global);
        return is_analysis_overrun() ? NG : OK;
    }
    if (!take_u8(format, cnt, &op->format)) return NG;
    if (is_32bit) return take_be32(format, cnt, &op->value_dword) ? OK : NG;
    return take_be16(format, cnt, &op->value_word) ? OK : NG;
}

// Part area: four big-endian 16-bit numbers behind the fix byte.
bool read_show_header(const uchar* format, DWORD* cnt, SHOW_DATA_HEADER* h) {
    return take_u8(format, cnt, &h->fix) && take_be16(format, cnt, &h->part_area.Startx) &&
           take_be16(format, cnt, &h->part_area.Starty) && take_be16(format, cnt, &h->part_area.Sizex) &&
           take_be16(format, cnt, &h->part_area.Sizey);
}

// Runs a block decoder on a copy of the cursor and commits it only when the
// whole block was inside the file.
template <typename Decode>
STATUS whole_block(DWORD* cnt_data, Decode decode) {
    DWORD cnt = *cnt_data;
    const STATUS result = decode(&cnt);
    if (is_analysis_overrun()) return NG;
    *cnt_data = cnt;
    return result;
}

}  // namespace

// The PLC-monitor screens act on the PLC chosen in the system menu: a PLC
// device of theirs is taken to that slot and station.
void replace_monitor_target(PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    if (curr_screen.screen_no < 0xE500 || curr_screen.screen_no > 0xE513 || is_internal(dev)) return;
    set_dev_port_no(dev, select_plc.model_idx);
    set_dev_unit_no(dev, select_plc.plc_idx);
#else
    (void)dev;
#endif
}

void change_menu_device(PLC_DEVICE* dev) {
    if (!analysing_menu) return;
    switch (dev->dev_type) {
    case 0xA2:
        dev->dev_type = 0xAE;
        break;
    case 0xA6:
        dev->dev_type = 0xAF;
        break;
    case 0x82:
        dev->dev_type = 0x8E;
        break;
    default:
        break;
    }
}

// ---- device references ---------------------------------------------------------------

STATUS dtoDEV(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device, uint8_t Data_Format,
              int Set_Device) {
    if (!read_device(format, cnt_data, dev)) return NG;
    change_menu_device(dev);
    if (Set_Device == 1) return register_device(dev, Byte_Device, Data_Format, FALSE);
    fix_unit_no(dev);
    return OK;
}

STATUS dtoDEV_for_global(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device,
                         uint8_t Data_Format, int Set_Device) {
    if (!read_device(format, cnt_data, dev)) return NG;
    change_menu_device(dev);
    if (Set_Device == 1) return register_device(dev, Byte_Device, Data_Format, TRUE);
    fix_unit_no(dev);
    return OK;
}

STATUS dtoDEV_for_logging_SET(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device,
                              uint8_t Data_Format, uint8_t area_index) {
    if (!read_device(format, cnt_data, dev)) return NG;
    change_menu_device(dev);
    return set_plc_device_(dev, Byte_Device, Data_Format, TRUE, TRUE, area_index, FALSE, NO_READ_TABLE);
}

STATUS dtoDEV_for_logging_NOSET(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int /*Byte_Device*/) {
    if (!read_device(format, cnt_data, dev)) return NG;
    change_menu_device(dev);
    fix_unit_no(dev);
    return OK;
}

STATUS dtoDEV_for_device_logging(const uchar* format, PLC_DEVICE* dev, DWORD* cnt_data, int Byte_Device,
                                 uint8_t Data_Format, int Set_Device) {
    if (!read_device(format, cnt_data, dev)) return NG;
    change_menu_device(dev);
    if (Set_Device == 1) return set_data_logging_plc_device(dev, Byte_Device, Data_Format);
    fix_unit_no(dev);
    return OK;
}

STATUS dtoDEV_for_cnf(PLC_DEVICE* dev, int Byte_Device, uint8_t Data_Format) {
    change_menu_device(dev);
    return register_device(dev, Byte_Device, Data_Format, FALSE);
}

STATUS dtoDEV_for_indx(PLC_DEVICE* dev, int Byte_Device, uint8_t Data_Format, int16_t Rddb_No, int Set_Device) {
    change_menu_device(dev);
    if (Rddb_No == NO_READ_TABLE) {
        if (Set_Device == 1) return register_device(dev, Byte_Device, Data_Format, FALSE);
        fix_unit_no(dev);
        return OK;
    }
    return set_plc_device_(dev, Byte_Device, Data_Format, FALSE, FALSE, NO_LOGGING_AREA, TRUE, Rddb_No);
}

// ---- blocks ---------------------------------------------------------------------------------

bool check_word_bit_number(uint8_t code_compare, uint8_t no_bit) {
    const int bits = get_word_bit_condition_bits(code_compare);
    if (no_bit < bits) return true;
    put_message("condition refused: bit %u of a %d-bit device", unsigned(no_bit), bits);
    refuse_analysis_record();
    return false;
}

STATUS Common_Analysis_Condition_(const uchar* format, int is_global, DWORD* cnt_data, COMMON_CONDITION* stdata) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        if (!take_u8(format, cnt, &stdata->code_compare)) return NG;
        const uint8_t code = stdata->code_compare;
        const int kind = code & COMPARE_KIND_MASK;
        const bool is_32bit = (code & COMPARE_32BIT) != 0;

        PLC_DEVICE* tested = &stdata->device_origin_compare.dev_plc;
        if (kind == KIND_ON || kind == KIND_OFF) {
            if (!take_condition_device(format, cnt, tested)) return NG;
            if (!is_word_bit_condition(*tested)) return register_device(tested, 0, 0, is_global == 1 ? TRUE : FALSE);
            // A bit inside a word device: its number follows, and the word
            // is read as any word device (two words for 32-bit values).
            uint8_t& no_bit = stdata->device_origin_compare.no_bit;
            if (!take_u8(format, cnt, &no_bit)) return NG;
            if (!check_word_bit_number(code, no_bit)) return NG;
            return register_device(tested, is_32bit ? 4 : 2, 0, is_global == 1 ? TRUE : FALSE);
        }
        STATUS last = condition_device(format, cnt, tested, is_32bit ? 4 : 2, is_global);
        if (is_analysis_overrun()) return NG;
        if (compare_operand(format, cnt, &stdata->device_point_compare, (code & COMPARE_VAL1_DEVICE) != 0, is_32bit,
                            is_global, &last) != OK)
            return NG;
        if (kind >= KIND_ONE_OPERAND_FIRST && kind <= KIND_ONE_OPERAND_LAST) return last;
        if (compare_operand(format, cnt, &stdata->device_point_compare2, (code & COMPARE_VAL2_DEVICE) != 0, is_32bit,
                            is_global, &last) != OK)
            return NG;
        return last;
    });
}

STATUS Common_Analysis_Reversal_Normal(const uchar* format, DWORD* cnt_data, COMMON_REVERSAL_NORMAL* stdata) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        if (!take_u8(format, cnt, &stdata->code)) return NG;
        if (stdata->code == REVERSE_NORMAL_WITH_COLOURS && !skip_analysis_bytes(format, cnt, REVERSE_COLOUR_BYTES))
            return NG;
        return OK;
    });
}

STATUS Common_Analysis_Reversal_Condition(const uchar* format, DWORD* cnt_data, COMMON_REVERSAL_CONDITION* stdata) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        if (!take_u8(format, cnt, &stdata->code)) return NG;
        if (stdata->code == REVERSE_COND_NONE) return OK;
        if (stdata->code != REVERSE_COND_PLAIN && !skip_analysis_bytes(format, cnt, REVERSE_COLOUR_BYTES)) return NG;
        return Common_Analysis_Condition_(format, 0, cnt, &stdata->common_condition);
    });
}

STATUS Common_Analysis_Display_Replace_Or_Not(const uchar* format, DWORD* cnt_data,
                                              COMMON_SHOW_DATA_REPLACE_NOT* stdata) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        return read_show_header(format, cnt, &stdata->header) && take_be32(format, cnt, &stdata->bytes_of_data) ? OK
                                                                                                                 : NG;
    });
}

STATUS Common_Analysis_Display_OnOff(const uchar* format, DWORD* cnt_data, COMMON_SHOW_DATA_REPLACE_ONOFF* stdata) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        return read_show_header(format, cnt, &stdata->header) && take_be32(format, cnt, &stdata->bytes_of_ondata) &&
                       take_be32(format, cnt, &stdata->bytes_of_offdata)
                   ? OK
                   : NG;
    });
}

STATUS Common_Analysis_Display_Direct_Or_Digit(const uchar* format, DWORD* cnt_data,
                                               COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT* stdata,
                                               uint16_t number_of_replace) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        // One 4-byte length per variant, not taken.
        return read_show_header(format, cnt, &stdata->header) &&
                       skip_analysis_bytes(format, cnt, 4u * uint32_t(number_of_replace))
                   ? OK
                   : NG;
    });
}

STATUS Common_Analysis_Font(const uchar* format, DWORD* cnt_data, uint8_t* font, uint8_t* size, uint16_t* width,
                            uint16_t* height, uint8_t* font_name_size, char* font_name) {
    return whole_block(cnt_data, [&](DWORD* cnt) -> STATUS {
        if (!take_u8(format, cnt, font)) return NG;
        if (*font == 0) return OK;
        if (*font != FONT_KIND_TRUETYPE && *font != FONT_KIND_TRUETYPE_NAMED) return take_u8(format, cnt, size) ? OK : NG;
        if (!take_be16(format, cnt, height) || !take_be16(format, cnt, width)) return NG;
        if (*font == FONT_KIND_TRUETYPE) {
            *font_name_size = 0;
            return OK;
        }
        const uchar* name;
        if (!take_u8(format, cnt, font_name_size) || !take_span(format, cnt, *font_name_size, &name)) return NG;
        std::memset(font_name, 0, FONT_NAME_MAX);
        std::memcpy(font_name, name, *font_name_size < FONT_NAME_MAX ? *font_name_size : FONT_NAME_MAX);
        return OK;
    });
}
