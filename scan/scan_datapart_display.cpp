// Data display watchers and drawing (scan codes 0x13, 0x15, 0x8C).
#include "scan/scan_datapart_display.h"

#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "graphics/text_draw.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/index_refdev.h"
#include "plccom/read_denbun.h"
#include "plccom/write_device.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_datapart_begin.h"
#include "store/machine_config.h"

uint8_t pass32_ascii[DATA_PASS32_BYTES];

namespace {
constexpr uint8_t FONT_DOUBLE_BYTE = 0x20;
constexpr uint8_t FONT_DOUBLE_BYTE_CONFIG = 0x21;
constexpr int ERR_CLASS_FONT = 13;
constexpr errcd_t ERR_FONT_MISSING = 0x0102;
constexpr errcd_t ERR_INDEX_RANGE = 0x1060;
constexpr uint8_t HMX_WORD_256 = 0xA2;
constexpr uint8_t HMX_WORD_2048 = 0xA6;

// Formats whose value is read in double words.
bool is_dword_format(uint8_t f) {
    return f == DATA_TYPE_BCD8 || f == DATA_TYPE_US32 || f == DATA_TYPE_S32 || f == DATA_TYPE_HEX8 ||
           f == DATA_TYPE_FLT;
}

bool is_table_number(int16_t n) { return n != -1 && n != -2; }

// The read-back rule: a device the panel has just written counts as
// changed once the read cycle after the write has completed (so the part
// shows the device, not the text typed), otherwise its change flag decides.
bool is_datapart_device_changed(const PLC_DEVICE* dev, int len) {
    if (rdden_cnt != -2 && is_written_device(dev, len)) return rdden_cnt >= rdden_max;
    return is_changed_device_value_(dev, len, TRUE, FALSE) != FALSE;
}

// The double-byte rule of the next text by font.
void set_check_ascii(uint8_t font) {
    if (font == FONT_DOUBLE_BYTE)
        check_ASCII = 1;
    else if (font == FONT_DOUBLE_BYTE_CONFIG)
        check_ASCII = machine_config.font_config.font != 0 ? 2 : 1;
}

void raise_error(int err_class, errcd_t code) {
    err_code_table[err_class] = code;
    raise_various_error(err_class);
}

// The hidden part: restore its box from the base canvas once.
STATUS erase_datapart(const RECT* rect) {
    if (machine_info.event_id == EVENT_REDRAW_PARTS) return OK;
    if (add_redraw_rect(rect) == NG) return NG;
    forward_bitmap_mask_core(rect, rect, 3, 2, &vdisplay_rect, &vdisplay_rect, nullptr);
    add_canvas_(rect, TRUE);
    return OK;
}

void index_error(uint16_t part) {
    set_errflag_pos(part, 1, ERR_FLAG_KIND_INPUT);
    raise_error(ERR_CLASS_MONITOR, ERR_INDEX_RANGE);
}
}  // namespace

BOOL is_hmx_addr_valid(uint8_t dev_type, uint32_t new_addr) {
    if (dev_type == HMX_WORD_256 && new_addr >= 256) return FALSE;
    if (dev_type == HMX_WORD_2048 && new_addr >= 2048) return FALSE;
    return TRUE;
}

STATUS check_datapart_value(uchar* entry) {
    DATA_REFERENCE_DEVICE e;
    std::memcpy(&e, entry, sizeof e);
    const int16_t table = int16_t(get_le16(entry + offsetof(DATA_REFERENCE_DEVICE, Denbun_Table_No)));
    if (is_table_number(table))
        set_index_refdata(table);
    else
        reset_index_refdata(0);
    const int bytes = e.Reference_Device.Byte_Device;
    if (!is_datapart_device_changed(&e.Adjusted_Device, bytes)) {
        reset_index_refdata(0);
        return OK;
    }
    uchar* draw = get_link_entry(entry, offsetof(DATA_REFERENCE_DEVICE, Address_Table));
    const uint8_t write_at = entry[offsetof(DATA_REFERENCE_DEVICE, Address_Write)];
    if (bytes == DATA_PASS32_BYTES) {
        // The 32-character parts never show their device.
        std::memset(pass32_ascii, 0, sizeof pass32_ascii);
    } else if (write_at + DATA_VALUE_DEVICE_BYTES <= DATA_DRAWING_MONITOR_BYTES &&
               bytes <= DATA_VALUE_DEVICE_BYTES) {
        uchar* target = draw + write_at;
        std::memset(target, 0, 4);
        if (is_dword_format(e.Data_Format))
            get_device_value(&e.Adjusted_Device, target, 4, (bytes + 3) / 4, e.Data_Format);
        else
            get_device_value(&e.Adjusted_Device, target, 2, (bytes + 1) / 2, e.Data_Format);
    }
    reset_index_refdata(0);
    set_scan_active(draw);
    return OK;
}

STATUS draw_datapart(uchar* entry) {
    DATA_DRAWINGTASK_DEVICE_MONI e{};
    const int16_t len = int16_t(get_le16(entry));
    std::memcpy(&e, entry, len >= DATA_DRAWING_MONITOR_BYTES ? DATA_DRAWING_MONITOR_BYTES : DATA_DRAWING_BYTES);
    const RECT rect = e.Coordinates_Drawing;
    const bool monitor = is_monitor_screen(curr_screen.screen_no);
    if (e.Attribute_Reversal == 2 || e.show_status == 0) {
        if (monitor) {
            if (entry[offsetof(DATA_DRAWINGTASK_DEVICE_MONI, back_show_status)] == 0) return OK;
            entry[offsetof(DATA_DRAWINGTASK_DEVICE_MONI, back_show_status)] = 0;
        }
        return erase_datapart(&rect);
    }
    if (monitor) entry[offsetof(DATA_DRAWINGTASK_DEVICE_MONI, back_show_status)] = 1;

    // The text: the one being typed while this part is entered, the one
    // entered last until the panel has read the written value back, else
    // the device value.
    static_assert(DATA_TEXT_MAX + 2 >= INPUT_STRING_BYTES);
    uchar text[DATA_TEXT_MAX + 2] = {};
    const uint16_t part = get_le16(&e.No_DataPart);
    const int entered = get_inputted_data_buff_num(part);
    if (inputting != 0 && is_board_starting == 0 && part == inputting_data_num) {
        std::memcpy(text, get_input_string(), INPUT_STRING_BYTES);
    } else if (entered >= 0) {
        std::memcpy(text, get_inputted_data(entered), INPUT_STRING_BYTES);
    } else if (is_board_scr() && check_ASCII_keyborad_screen == 1) {
        // The entered part's own text on its keyboard screen stands for it.
        add_canvas_(&rect, TRUE);
        return OK;
    } else {
        uint32_t scaled[DATA_VALUE_DEVICE_BYTES / 4 + 1] = {};
        const uchar* value = e.Value_Device;
        if (e.Scaling & 0x01) {
            const SCALING_RANGE& s = e.scaling_range;
            const uint32_t v = get_le32(e.Value_Device);
            put_le32(scaled, *get_scaled_value(get_le32(&s.Input_Max), get_le32(&s.Input_Min), v,
                                               get_le32(&s.Display_Max), get_le32(&s.Display_Min), e.Data_Format));
            value = reinterpret_cast<const uchar*>(scaled);
        } else if (e.Display_Beams == DATA_PASS32_BYTES) {
            value = pass32_ascii;
        }
        get_datastring(value, e.Data_Format, e.Display_Beams, e.Attribute_Decimal_Point, e.Style_Display,
                       e.Rank_Datareference, text);
    }
    set_check_ascii(e.Font);
    const uchar* shown = text;
    if (e.Condition_Output & 0x04) shown = change_asterisk(text, e.Display_Beams, e.Data_Format, FALSE);
    if (e.Font_Num == 255 && !is_keyboard_screen(curr_screen.screen_no)) raise_error(ERR_CLASS_FONT, ERR_FONT_MISSING);
    const FRAME_ATTR frame{e.Frame, e.Color_Frame, e.Kind_Line};
    const uint16_t size = get_le16(&e.Size);
    draw_datatext_main(shown, e.Font, e.Font_Num, uchar(size & 0xFF), size, get_le16(&e.Width), &rect,
                       uint8_t(get_le16(&e.Mask_Pattern_Drawing)), &e.Color_Char, &e.Color_Background, &frame,
                       &vdisplay_rect, 2);
    if (e.Attribute_Reversal == 1) {
        RECT r = rect;
        if (e.Frame != 0) {
            r.leftbottom.x = short(r.leftbottom.x + 1);
            r.leftbottom.y = short(r.leftbottom.y - 1);
            r.righttop.x = short(r.righttop.x - 1);
            r.righttop.y = short(r.righttop.y + 1);
        }
        turnover_bmp_core(&vdisplay_rect, &r, get_canvas_address(2));
    }
    add_canvas_(&rect, TRUE);
    return OK;
}

STATUS check_datapart_refdevice(uchar* entry) {
    DATA_INDEX_REFDEVICE e;
    std::memcpy(&e, entry, sizeof e);
    reset_index_refdata(0);
    const int n = e.Index_Device.Byte_Device;
    if (machine_info.event_id != EVENT_FIX_REFDEVICE && !is_datapart_device_changed(&e.Index_Device.device, n))
        return OK;
    int32_t v = 0;
    if (n == 4) {
        uint32_t w = 0;
        if (is_exist_device_res(&e.Index_Device.device, 4)) get_device_value(&e.Index_Device.device, &w, 4, 1, 4);
        v = int32_t(w);
    } else {
        uint16_t w[2] = {};
        if (is_exist_device_res(&e.Index_Device.device, 2))
            get_device_value(&e.Index_Device.device, w, 2, 1, uint8_t(n));
        v = int16_t(w[0]);
    }
    PLC_DEVICE target = e.Base_RefDevice;
    const int64_t a = int64_t(v) + int64_t(get_dev_addr_for_index(&target));
    const uint16_t part = get_le16(entry + offsetof(DATA_INDEX_REFDEVICE, Partsno_Data));
    if (a < 0 || a > int64_t(UINT32_MAX) || !is_hmx_addr_valid(target.dev_type, uint32_t(a))) {
        index_error(part);
        return OK;
    }
    set_dev_addr_for_index(&target, uint32_t(a));
    set_errflag_pos(part, 0, ERR_FLAG_KIND_INPUT);
    if (!is_index_refdev_err_remained(ERR_FLAG_KIND_INPUT)) clear_various_error(ERR_CLASS_MONITOR);

    bool changed = false;
    const int links = e.Number_Address_Table <= DATA_INDEX_LINK_MAX ? e.Number_Address_Table : DATA_INDEX_LINK_MAX;
    for (int i = 0; i < links; ++i) {
        const size_t at = offsetof(DATA_INDEX_REFDEVICE, inf_address_data) + size_t(i) * sizeof(INF_ADDRESS_DATA);
        uchar* linked = get_link_entry(entry, at);
        uchar* field = linked + entry[at + offsetof(INF_ADDRESS_DATA, Address_Write)];
        PLC_DEVICE dev;
        std::memcpy(&dev, field, sizeof dev);
        if (get_dev_addr_for_index(&dev) == uint32_t(a)) {
            changed = false;
            break;
        }
        set_dev_addr_for_index(&dev, uint32_t(a));
        std::memcpy(field, &dev, sizeof dev);
        changed = true;
    }
    const int16_t table = int16_t(get_le16(entry + offsetof(DATA_INDEX_REFDEVICE, Denbun_Table_No)));
    if (table == -2) {
        // An internal device is read from the cache: wake its watchers.
        if (changed) {
            set_device_changed(&target, 1);
            if (search_event_queue(EVENT_CHANGE_DEVICE) == 0) post_event(EVENT_CHANGE_DEVICE);
        }
    } else if (table != -1) {
        // The next read cycle reads the new device into the part's table.
        update_denbun_table(table, &target, 0);
    }
    return OK;
}
