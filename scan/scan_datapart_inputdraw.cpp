// The keys of a data entry (0x36), the drawing of the text being entered
// with its blinking cursor (0x8D) and the cursor cell itself.
#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "graphics/text_draw.h"
#include "kernel/diag.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_cursor.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_datapart_input.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

namespace {
// Takes the keys of a data entry and paints the text typed so far. The handlers share the buffer
// behind get_input_string and cursor_pos, where INPUT_NO_POSITION means that no cell is marked.
// reflect_input_key changes the buffer and activates its linked drawing entry, and
// draw_inputting_data then paints the buffer. The cursor turns over dots already on the canvas, so
// the text has to be drawn before it.
constexpr uint8_t KEY_BS = 8;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_SIGN = 25;
constexpr uint8_t KEY_ESCAPE = 27;
constexpr uint8_t KEY_END = 0xFF;
constexpr uint8_t FONT_DOUBLE_BYTE = 0x20;
constexpr uint8_t FONT_DOUBLE_BYTE_CONFIG = 0x21;
constexpr uint8_t MASKED_CHAR = 0x01;
// System-menu word where the password screens show how many characters
// were typed.
constexpr int SYSMENU_DEV = 175;
constexpr DWORD SYSMENU_TYPED_COUNT = 183;

// Fonts other than these two leave the global check_ASCII as it was.
void set_check_ascii(uint8_t font) {
    if (font == FONT_DOUBLE_BYTE)
        check_ASCII = 1;
    else if (font == FONT_DOUBLE_BYTE_CONFIG)
        check_ASCII = machine_config.font_config.font != 0 ? 2 : 1;
}
}  // namespace

// The cell is found by stepping cursor_pos character widths from the start of the box, along y
// when vertical. With a frame, left edge 10, cell width 8 and cursor_pos 3, the cell runs from x
// 36 (10 + 2 + 24) to 43.
STATUS draw_cursor(const RECT* rect, uchar font, uchar f_size, WORD height, WORD width, uint8_t frame) {
    RECT r = *rect;
    if (frame != 0) {
        r.leftbottom.x = short(r.leftbottom.x + 2);
        r.righttop.x = short(r.righttop.x - 2);
        r.righttop.y = short(r.righttop.y + 2);
        r.leftbottom.y = short(r.leftbottom.y - 2);
    }
    SIZE cell{};
    get_char_size(font, f_size, height, width, &cell);
    const int w = cell.width;
    if (is_vertical()) {
        r.righttop.y = short(r.righttop.y + w * cursor_pos);
        r.leftbottom.y = short(r.righttop.y + w - 1);
    } else {
        r.leftbottom.x = short(r.leftbottom.x + w * cursor_pos);
        r.righttop.x = short(r.leftbottom.x + w - 1);
    }
    turnover_bmp_core(&vdisplay_rect, &r, get_canvas_address(2));
    return OK;
}

STATUS reflect_input_key(uchar* entry) {
    if (act_mode != KEY_ACT_CHARACTER) return OK;
    DATA_DATAINPUT e;
    std::memcpy(&e, entry, sizeof e);
    const uint8_t key = input_data_char;
    // Enter and escape must not change the text; they have entries of their own.
    if (key == KEY_ENTER || key == KEY_ESCAPE) return OK;
    uchar* draw = get_link_entry(entry, offsetof(DATA_DATAINPUT, Address_Table));
    // The cursor is taken away before the drawing entry is activated, so the next drawing shows
    // the text without it, or takes the hidden branch if show_status is 0.
    if (key == KEY_END) {
        act_mode = KEY_ACT_CHANGE_GROUP;
        cursor_pos = INPUT_NO_POSITION;
        set_scan_active(draw);
        return OK;
    }
    const DATA_INPUT_VALUES& v = e.values;
    // Tested before the clearing below, so a refused first key leaves the shown value and
    // first_input alone.
    if (can_input(key, v.Data_Format, v.Attribute_Decimal_Point) != OK) {
        beep_on_error();
        return OK;
    }
    uchar* text = get_input_string();
    // The first character typed replaces the value shown at the start;
    // backspace, the sign and a numeric decimal point edit it.
    const bool edits_shown = key == KEY_BS || key == KEY_SIGN || (key == '.' && !is_text_data_type(v.Data_Format));
    if (first_input != 0 && !edits_shown) {
        uchar condition = v.Condition_Output;
        init_datainput_clear(text, v.Display_Beams, v.Attribute_Decimal_Point, v.Data_Format, v.Style_Display,
                             &condition);
    }
    get_inp_datastring(text, cursor_pos, key, highest_figure, v.Data_Format, v.Display_Beams,
                       v.Attribute_Decimal_Point, v.Style_Display, 0);
    set_scan_active(draw);
    // The sign keeps first_input set, so a digit typed right after it still clears the shown value
    // first.
    if (key != KEY_SIGN) first_input = 0;
    return OK;
}

STATUS draw_inputting_data(uchar* entry) {
    DATA_DRAWINGTASK_INPUT e;
    std::memcpy(&e, entry, sizeof e);
    const RECT rect = e.Coordinates_Drawing;
    // A hidden part is still drawn as text while it has a cursor; without one, its box is handled
    // here and no text is drawn.
    if (e.show_status == 0 && cursor_pos == INPUT_NO_POSITION) {
        if (machine_info.event_id == EVENT_REDRAW_PARTS) return OK;
        if (add_redraw_rect(&rect) == NG) return NG;
        forward_bitmap_mask_core(&rect, &rect, 3, 2, &vdisplay_rect, &vdisplay_rect, nullptr);
        add_canvas_(&rect, TRUE);
        return OK;
    }
    // Masking works on a copy, so the typed text stays intact. The extra byte keeps it terminated
    // when all INPUT_STRING_BYTES are used.
    uchar text[INPUT_STRING_BYTES + 1] = {};
    std::memcpy(text, get_input_string(), INPUT_STRING_BYTES);
    set_check_ascii(e.Font);
    const DATA_INPUT_VALUES& v = e.values;
    const uchar* shown = text;
    if (v.Condition_Output & 0x04) {
        shown = change_asterisk(text, v.Display_Beams, v.Data_Format, TRUE);
        const uint16_t screen = curr_screen.screen_no;
        if (screen == 0xE02B || screen == 0xE513) {
            uint16_t count = 0;
            // Counts places up to the terminator that do not hold 0x01: the bytes '*', '*', 0x01,
            // 0x01 give 2.
            for (int i = 0; i < v.Display_Beams && i < INPUT_STRING_BYTES && shown[i] != 0; ++i)
                if (shown[i] != MASKED_CHAR) ++count;
            set_dev_sysmenu(SYSMENU_DEV, SYSMENU_TYPED_COUNT, 2, 1, &count);
        }
    }
    const FRAME_ATTR frame{e.Frame, e.Color_Frame, e.Kind_Line};
    const uint16_t size = get_le16(&e.Size);
    draw_datatext_main(shown, e.Font, e.Font_Num, uchar(size & 0xFF), size, get_le16(&e.Width), &rect,
                       uint8_t(get_le16(&e.Mask_Pattern_Drawing)), &e.Color_Char, &e.Color_Background, &frame,
                       &vdisplay_rect, 2);
    // The text is redrawn whole in both blink phases, so the phase without the cursor removes the
    // turned-over cell.
    if (curr_screen.blink_on != 0 && cursor_pos != INPUT_NO_POSITION)
        draw_cursor(&rect, e.Font, uchar(size & 0xFF), size, get_le16(&e.Width), e.Frame);
    add_canvas_(&rect, TRUE);
    return OK;
}
