// Data display watchers and drawing (scan codes 0x13, 0x15, 0x8C).
#include "scan/scan_datapart_display.h"

#include <algorithm>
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
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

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

// ---- the PLC monitor's list screens ----
//
// On the easy and the entry monitor each row is a data part whose device is
// a system-menu word (its address less 1 is the row) indexed by the row's
// address word. The index watcher points it at the monitored PLC device of
// the row's kind; the value watcher reads that device and writes the value,
// formatted by the row's display style, as a 20-character text into the
// row's text words, which a text part of the screen shows.
constexpr uint16_t SCREEN_EASY_MONITOR = 0xE508;
constexpr uint16_t SCREEN_ENTRY_MONITOR = 0xE50A;
constexpr int MONI_WORDS = 0xAF;
constexpr DWORD EASY_STYLE_WORD = 230;
constexpr DWORD ENTRY_STYLE_WORD = 237;  // + 4 a row
constexpr DWORD ENTRY_ROW_STRIDE = 4;
constexpr DWORD MONI_TEXT_WORD = 308;    // + 10 a row
constexpr DWORD MONI_TEXT_STRIDE = 10;
constexpr int MONI_TEXT_CHARS = 20;
constexpr int MONI_ROW_LAST = (SYSMENU_DEV_WORDS_F_NUM - int(MONI_TEXT_WORD)) / int(MONI_TEXT_STRIDE) - 1;
constexpr uint8_t MONI_TEXT_STYLE = 0x80;
constexpr uint8_t MONI_TEXT_ORDER = 0x11;
constexpr uint8_t DEV_TYPE_INTERNAL = 0x80;

bool is_moni_list_screen(uint16_t n) { return n == SCREEN_EASY_MONITOR || n == SCREEN_ENTRY_MONITOR; }

WORD get_moni_word(DWORD addr) {
    WORD v = 0;
    get_dev_sysmenu(MONI_WORDS, addr, 2, 1, &v);
    return v;
}

// A word `offset` words behind a device, read from the cache.
WORD get_word_behind(const PLC_DEVICE& dev, uint32_t offset) {
    PLC_DEVICE d = dev;
    set_dev_addr_for_index(&d, get_dev_addr_for_index(&dev) + offset);
    uint16_t w[2] = {};
    get_device_value(&d, w, 2, 1, 0);
    return w[0];
}

// The target PLC of the monitor (QV350: its one PLC, station 0xEE); a
// panel-internal device has station 0.
void point_at_monitored_plc(PLC_DEVICE* d, bool internal) {
#ifndef PLC_IFACE_OLD
    d->model_index = internal ? 0 : select_plc.model_idx;
    d->plc_index = internal ? 0 : uint8_t(select_plc.plc_idx);
#else
    d->unit_no_org = internal ? 0 : 0xEE;
#endif
}

// The list row a data part stands for; -1 when its device names none (a
// value part of its own, shown as on any other screen).
int moni_list_row(const DATA_REFERENCE_DEVICE& e) {
    const int64_t row = int64_t(get_dev_addr_for_index(&e.Reference_Device.device)) - 1;
    return row < 0 || row > MONI_ROW_LAST ? -1 : int(row);
}

// The value watch of a list row.
STATUS check_moni_list_value(uchar* entry, const DATA_REFERENCE_DEVICE& e, int16_t table, int row) {
    const bool easy = curr_screen.screen_no == SCREEN_EASY_MONITOR;
    const int style = get_moni_word(easy ? EASY_STYLE_WORD : ENTRY_STYLE_WORD + ENTRY_ROW_STRIDE * DWORD(row));
    const uint8_t type = uint8_t(get_devtype_from_styleval(style));
    const int digits = std::min(get_devdigit_from_styleval(style), MONI_TEXT_CHARS - 1);
    const int n = get_devsize_from_styleval(style);
    set_index_refdata(table);
    PLC_DEVICE dev = e.Adjusted_Device;
#ifndef PLC_IFACE_OLD
    point_at_monitored_plc(&dev, false);
    std::memcpy(entry + offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device), &dev, sizeof dev);
#endif
    if (!is_datapart_device_changed(&dev, n)) {
        reset_index_refdata(0);
        return OK;
    }
    uchar* draw = get_link_entry(entry, offsetof(DATA_REFERENCE_DEVICE, Address_Table));
    const uint8_t write_at = entry[offsetof(DATA_REFERENCE_DEVICE, Address_Write)];
    uchar value[DATA_VALUE_DEVICE_BYTES] = {};
    if (n < 4)
        get_device_value(&dev, value, 2, (n + 1) / 2, e.Data_Format);
    else
        get_device_value(&dev, value, 4, (n + 3) / 4, e.Data_Format);
    if (write_at + DATA_VALUE_DEVICE_BYTES <= DATA_DRAWING_MONITOR_BYTES) std::memcpy(draw + write_at, value, 4);
    reset_index_refdata(0);
    // The text ends, with its terminator, at the 20th character.
    uchar field[MONI_TEXT_CHARS + DATA_TEXT_MAX + 2];
    std::memset(field, ' ', sizeof field);
    // An unused entry row and a bit row show no value: the part's device is
    // then a placeholder or the word device of the row's last word kind
    // (bit kinds leave it), which the row's style would show as one digit.
    // A bit row shows its bits on its switches.
    if (style == ADD_STYLE || style == NO_STYLE)
        field[MONI_TEXT_CHARS - 1] = 0;
    else
        get_datastring(value, type, uint8_t(digits), 0, MONI_TEXT_STYLE, MONI_TEXT_ORDER,
                       field + MONI_TEXT_CHARS - 1 - digits);
    const DWORD text_word = MONI_TEXT_WORD + MONI_TEXT_STRIDE * DWORD(row);
    is_moni_no_update = TRUE;
    set_dev_sysmenu(MONI_WORDS, text_word, MONI_TEXT_CHARS, 5, field);
    is_moni_no_update = FALSE;
    PLC_DEVICE text_dev{};
    text_dev.dev_type = MONI_WORDS;
    set_dev_addr_for_index(&text_dev, text_word);
    set_device_changed(&text_dev, 1);
    clear_scan_active(draw);
    return OK;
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
    if (is_moni_list_screen(curr_screen.screen_no) && is_table_number(table) && moni_list_row(e) >= 0)
        return check_moni_list_value(entry, e, table, moni_list_row(e));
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
    const bool monitor = is_moni_list_screen(curr_screen.screen_no);
    PLC_DEVICE target = e.Base_RefDevice;
    // The monitor's rows hold the monitored device's own address.
    const int64_t a = int64_t(v) + (monitor ? 0 : int64_t(get_dev_addr_for_index(&target)));
    const uint16_t part = get_le16(entry + offsetof(DATA_INDEX_REFDEVICE, Partsno_Data));
    if (a < 0 || a > int64_t(UINT32_MAX) || !is_hmx_addr_valid(target.dev_type, uint32_t(a))) {
        index_error(part);
        return OK;
    }
    set_dev_addr_for_index(&target, uint32_t(a));
    // The monitored device: the kind in the word behind the row's address,
    // the style in the one after (the easy monitor's one style word).
    int moni_bytes = 0;
    bool moni_internal = false;
    if (monitor) {
        const int kind = get_word_behind(e.Index_Device.device, 2);
        const int style = curr_screen.screen_no == SCREEN_EASY_MONITOR ? get_moni_word(EASY_STYLE_WORD)
                                                                        : get_word_behind(e.Index_Device.device, 3);
        moni_bytes = get_devsize_from_styleval(style);
        const uint8_t t = change_plc_mon_datatype(kind);
        // A bit kind: its switches take the row's device when the screen is built.
        if (!is_moni_word_code(t)) return OK;
        moni_internal = (t & DEV_TYPE_INTERNAL) != 0;
        target.dev_type = t;
        point_at_monitored_plc(&target, moni_internal);
        if (!is_hmx_addr_valid(t, uint32_t(a))) {
            index_error(part);
            return OK;
        }
    }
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
        // A monitor row can change its kind at the same address: there the
        // whole device decides.
        if (monitor ? std::memcmp(&dev, &target, sizeof dev) == 0 : get_dev_addr_for_index(&dev) == uint32_t(a)) {
            changed = false;
            break;
        }
        if (monitor)
            dev = target;
        else
            set_dev_addr_for_index(&dev, uint32_t(a));
        std::memcpy(field, &dev, sizeof dev);
        changed = true;
    }
    const int16_t table = int16_t(get_le16(entry + offsetof(DATA_INDEX_REFDEVICE, Denbun_Table_No)));
    if (table == -2 || moni_internal) {
        // An internal device is read from the cache: wake its watchers.
        if (changed) {
            set_device_changed(&target, 1);
            if (search_event_queue(EVENT_CHANGE_DEVICE) == 0) post_event(EVENT_CHANGE_DEVICE);
        }
        if (monitor && table != -1 && table != -2) update_denbun_table(table, &target, 0);
    } else if (table != -1) {
        // The next read cycle reads the new device into the part's table.
        update_denbun_table(table, &target, monitor ? moni_bytes : 0);
        // A monitor row's text is written again from the value held, so
        // that a new display style shows at once, not at the PLC's next
        // change of the value.
        if (monitor) {
            set_index_refdata(table);
            set_device_changed(&target, 1);
            reset_index_refdata(0);
        }
    }
    return OK;
}
