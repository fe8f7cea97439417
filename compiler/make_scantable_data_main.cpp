// Scan entries of a data part: the change groups, the redraw entry, the
// index watcher, the value watcher and the drawing entry.
#include "compiler/make_scantable_data_main.h"

#include <cstring>

#include "compiler/make_scantable_condition.h"
#include "compiler/make_scantable_data_input.h"
#include "compiler/make_scantable_data_start.h"
#include "compiler/screendata_to_scantable.h"
#include "drivers/plc_driver.h"
#include "graphics/font.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_table.h"
#include "store/machine_config.h"
#include "store/true_type.h"

namespace {
// Index links collected while one part is built.
uint8_t NumberAdressTable = 0;
// Filled first by collect_index_link and then by the input builder, and copied whole into the
// part's index entry at the end. It is cleared for each part, so unused slots are zero.
INF_ADDRESS_DATA AddressInfo_work[DATA_INDEX_LINK_MAX];
// Set once per part before the entries are built; the input start entries receive it, and it
// decides how much the part adds to No_Datapart_UseIndexRef.
BOOL is_denbun_devided = FALSE;

bool is_truetype(uint8_t font) { return font == FONT_KIND_TRUETYPE || font == FONT_KIND_TRUETYPE_NAMED; }

// Adds the link of an entry whose adjusted device follows the index. A null entry is ignored, and
// once DATA_INDEX_LINK_MAX links are held further ones are left out, which keeps the write inside
// the array.
void collect_index_link(const uchar* entry, uint8_t offset) {
    if (entry == nullptr || NumberAdressTable >= DATA_INDEX_LINK_MAX) return;
    put_le32(&AddressInfo_work[NumberAdressTable].Address_Table, uint32_t(scantable_link(entry)));
    AddressInfo_work[NumberAdressTable].Address_Write = offset;
    ++NumberAdressTable;
}

// Writes the common head by byte offset, since the entries here are built in plain byte buffers.
// The length must equal the number of bytes later appended.
void put_head(uchar* e, int16_t bytes, uint8_t attr, uint8_t ext, uint16_t func) {
    put_le16(e + SCAN_TBL_BYTES_OFFSET, uint16_t(bytes));
    e[SCAN_TBL_ATTR_OFFSET] = attr;
    e[SCAN_EXT_ATTR_OFFSET] = ext;
    put_le16(e + SCAN_FUNC_CODE_OFFSET, func);
}

// The change group of the entry appended next; null when the table is full.
uchar* Make_Scantable_Data_Groupchange(uint8_t process) {
    // Here the link is set after the append, from the address actually given, and names the place
    // right behind this entry. The caller must append the grouped entry next. No_Datapart has to
    // be set already, as it is stamped into the entry.
    uchar e[sizeof(DATA_CHANGEGROUP)] = {};
    put_head(e, sizeof e, SCAN_ACTIVE | SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_CHANGEGROUP);
    put_le16(e + offsetof(DATA_CHANGEGROUP, No_DataPart), No_Datapart);
    e[offsetof(DATA_CHANGEGROUP, Process)] = process;
    uchar* at = append_scantable_entry(e, sizeof e);
    if (at != nullptr) put_le32(at + offsetof(DATA_CHANGEGROUP, Address_Table), uint32_t(scantable_link(at + sizeof e)));
    return at;
}

// A part rebuilt while it is being entered keeps its watchers off until
// the entry ends.
uint8_t watcher_attr(uint8_t active) {
    // During input only SCAN_CHANGE_DEVICE is left, so the active bit goes, and for the index
    // watcher the SCAN_EXTEND bit too.
    return is_inputting_data(No_Datapart) ? uint8_t(SCAN_CHANGE_DEVICE) : active;
}

// Appended with an empty link list: the entries it adjusts come later in the table, so
// Make_Scantable_Data_Main fills in the count and the list at the end. Base_RefDevice holds the
// value device before any index is applied.
uchar* Make_Scantable_Data_IndexRefdevice_for_Valdevice(const CUSTOM_DATA* d) {
    uchar e[sizeof(DATA_INDEX_REFDEVICE)] = {};
    put_head(e, sizeof e, watcher_attr(SCAN_ACTIVE | SCAN_EXTEND | SCAN_CHANGE_DEVICE), EXT_FIX_REFDEVICE,
             FUNC_DATA_INDEX_REFDEVICE);
    put_le16(e + offsetof(DATA_INDEX_REFDEVICE, Partsno_Data), No_Datapart);
    const REFERENCE_DEVICE index{d->index_refdev_plc, d->index_refdev_type};
    std::memcpy(e + offsetof(DATA_INDEX_REFDEVICE, Index_Device), &index, sizeof index);
    std::memcpy(e + offsetof(DATA_INDEX_REFDEVICE, Base_RefDevice), &d->device_plc, sizeof(PLC_DEVICE));
    // The serial number is stored in 16 bits, so -1 becomes 0xFFFF and -2 becomes 0xFFFE.
    put_le16(e + offsetof(DATA_INDEX_REFDEVICE, Denbun_Table_No), uint16_t(d->index_serial_no));
    return append_scantable_entry(e, sizeof e);
}

uchar* Make_Scantable_Data_Refdevice_for_Valdevice(const CUSTOM_DATA* d) {
    uchar e[sizeof(DATA_REFERENCE_DEVICE)] = {};
    put_head(e, sizeof e, watcher_attr(SCAN_ACTIVE | SCAN_CHANGE_DEVICE), 0, FUNC_DATA_REFERENCE_DEVICE);
    const REFERENCE_DEVICE ref{d->device_plc, d->byte_device};
    std::memcpy(e + offsetof(DATA_REFERENCE_DEVICE, Reference_Device), &ref, sizeof ref);
    // Starts equal to the configured device. For an indexed part this is the field the index link
    // names.
    std::memcpy(e + offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device), &d->device_plc, sizeof(PLC_DEVICE));
    put_le16(e + offsetof(DATA_REFERENCE_DEVICE, Denbun_Table_No), uint16_t(d->index_serial_no));
    e[offsetof(DATA_REFERENCE_DEVICE, Data_Format)] = d->data_format.code_data;
    // The watcher's link is the next entry and its write offset is Value_Device there, so the
    // drawing entry has to be appended directly behind the watcher.
    e[offsetof(DATA_REFERENCE_DEVICE, Address_Write)] = offsetof(DATA_DRAWINGTASK_DEVICE_MONI, Value_Device);
    uchar* at = append_scantable_entry(e, sizeof e);
    if (at != nullptr)
        put_le32(at + offsetof(DATA_REFERENCE_DEVICE, Address_Table), uint32_t(scantable_link(at + sizeof e)));
    return at;
}

// 32-bit formats copy their bounds, S16 sign-extends, the others
// zero-extend.
void set_scaling_range(const DATA_FORMAT* f, uchar* range) {
    // A signed 16-bit bound of 0xFF9C becomes 0xFFFFFF9C (-100), while the unsigned formats keep
    // it as 65436. Floats pass through as their bit pattern.
    auto widen = [f](DATA_SIZE v) -> uint32_t {
        switch (f->code_data) {
        case DATA_TYPE_BCD8:
        case DATA_TYPE_US32:
        case DATA_TYPE_S32:
        case DATA_TYPE_HEX8:
        case DATA_TYPE_FLT:
            return v.value32;
        case DATA_TYPE_S16:
            return uint32_t(int32_t(int16_t(v.value16)));
        default:
            return v.value16;
        }
    };
    put_le32(range + offsetof(SCALING_RANGE, Display_Max), widen(f->maxdisplay));
    put_le32(range + offsetof(SCALING_RANGE, Display_Min), widen(f->mindisplay));
    put_le32(range + offsetof(SCALING_RANGE, Input_Max), widen(f->maxinput));
    put_le32(range + offsetof(SCALING_RANGE, Input_Min), widen(f->mininput));
}

// Builds the drawing entry without SCAN_ACTIVE, so it waits for the entries linked to it. Optional
// fields that are not filled, such as the background colour, the TrueType width or the scaling
// range, stay zero from the cleared buffer.
uchar* Make_Scantable_Data_Draw_Valdevice(const CUSTOM_DATA* d, const RECT* rect, const MARGINMASK* mask,
                                          uint8_t beams) {
    const bool monitor = is_monitor_screen(curr_screen.screen_no);
    const int bytes = monitor ? DATA_DRAWING_MONITOR_BYTES : DATA_DRAWING_BYTES;
    // The buffer has the size of the monitor form, which carries the extra back_show_status. The
    // head length and the append both use bytes, so on other screens the tail is not copied.
    uchar e[DATA_DRAWING_MONITOR_BYTES] = {};
    using E = DATA_DRAWINGTASK_DEVICE_MONI;
    put_head(e, int16_t(bytes), SCAN_DRAWTASK, 0, FUNC_DATA_DRAWINGTASK);
    std::memcpy(e + offsetof(E, Coordinates_Drawing), rect, sizeof *rect);
    std::memcpy(e + offsetof(E, Mask_Pattern_Drawing), mask, sizeof *mask);
    uint8_t font_num = 0;
    // For TrueType the font number is looked up by height, width and name, and Size means the
    // height. For other fonts Size is the size code.
    if (is_truetype(d->font)) {
        BYTE work[4];
        font_num = uint8_t(search_true_type_num(d->height, d->width, d->font_name_size,
                                                reinterpret_cast<const BYTE*>(d->font_name), work));
        put_le16(e + offsetof(E, Size), d->height);
        put_le16(e + offsetof(E, Width), d->width);
    } else {
        put_le16(e + offsetof(E, Size), d->size);
    }
    e[offsetof(E, Font_Num)] = font_num;
    e[offsetof(E, Font)] = d->font;
    std::memcpy(e + offsetof(E, Color_Char), &d->color_numericalvalue, sizeof(RGB));
    if (d->backcolor != 0) std::memcpy(e + offsetof(E, Color_Background), &d->color_backcolor, sizeof(RGB));
    e[offsetof(E, Frame)] = d->framedisplay;
    std::memcpy(e + offsetof(E, Color_Frame), &d->color_frame, sizeof(RGB));
    e[offsetof(E, Kind_Line)] = d->kind_line;
    // The part starts as shown; with a show condition, the compare entry linked to this byte
    // overwrites it.
    e[offsetof(E, show_status)] = 1;
    e[offsetof(E, Attribute_Setting)] = d->attribute_inputdata.attribute_setting;
    e[offsetof(E, Condition_Output)] = d->attribute_inputdata.condition_output;
    e[offsetof(E, Data_Format)] = d->data_format.code_data;
    e[offsetof(E, Display_Beams)] = beams;
    e[offsetof(E, Attribute_Decimal_Point)] = d->attribute_decimal_point;
    e[offsetof(E, Style_Display)] = d->style_display;
    e[offsetof(E, Rank_Datareference)] = d->rank_datareference;
    e[offsetof(E, Scaling)] = d->data_format.scaling;
    // The bounds are stored only when bit 0 of scaling is set.
    if (d->data_format.scaling & 0x01) set_scaling_range(&d->data_format, e + offsetof(E, scaling_range));
    put_le16(e + offsetof(E, No_DataPart), No_Datapart);
    if (monitor) e[offsetof(E, back_show_status)] = 1;
    return append_scantable_entry(e, size_t(bytes));
}

// The show chain: fetchers (each behind a change group when
// group_change_flag names one) and a compare entry that writes the show
// flag of the entry its caller links it to. The compare entry, null
// without a show condition or when the table is full.
uchar* Make_Scantable_Data_Show(const CUSTOM_DATA* d, uint8_t group_change_flag) {
    // Null can mean no show condition or a full table. Callers tell them apart by testing
    // shownoshow again, so both tests have to stay in step.
    if (d->shownoshow != 1) return nullptr;
    // The flag becomes 1 when the condition holds and 0 when it does not. The calls below pass
    // group 0 or NO_DATA_GROUP, so the fetchers get ref_dev_valid 1. DRAWTYPE_DATA_SHOW leaves the
    // link open for link_show.
    return Make_Scantable_Permission_Control_Reverse_(&d->show_condition, 0, 1, group_change_flag, DRAWTYPE_DATA_SHOW,
                                                      group_change_flag == 1 ? 0 : 1, 0);
}

// Links a show compare entry to the show flag at `write` of `target`.
void link_show(uchar* compare, const uchar* target, uint8_t write) {
    // A null compare entry is the normal case for a part without a show condition.
    if (compare == nullptr || target == nullptr) return;
    put_le32(compare + offsetof(EFFECT_CONDITION_COMPARE, Address_Table), uint32_t(scantable_link(target)));
    compare[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)] = write;
}

constexpr uint8_t DRAW_CODE_NONE = 0;

// The reversal entries: a conditional reversal's chain, then a change group
// and the reverse control that drives the drawing entry's reversal byte (it
// links past the value watcher); a normal reversal only the change group
// and the control. False when the table is full.
bool Make_Scantable_Data_Reverse(const CUSTOM_DATA* d) {
    REVERSE_CONTROL rc{};
    uint8_t code = DRAW_CODE_NONE;
    // The conditional reversal takes precedence. Its chain writes the condition's code when it
    // holds and the normal code otherwise: with normal 0 and condition 3 the control entry
    // receives 3 or 0. A part with neither code appends nothing and still succeeds.
    if (d->reversal_condition.code != DRAW_CODE_NONE) {
        code = d->reversal_condition.code;
        if (Make_Scantable_Permission_Control_Reverse_(&d->reversal_condition.common_condition,
                                                       d->reversal_normal.code, code, 0, DRAWTYPE_REVERSE, 1,
                                                       0) == nullptr)
            return false;
    } else if (d->reversal_normal.code != DRAW_CODE_NONE) {
        code = d->reversal_normal.code;
    } else {
        return true;
    }
    if (Make_Scantable_Data_Groupchange(0) == nullptr) return false;
    // The control's link is computed ahead for the drawing entry, so the caller must follow with
    // exactly a change group, the value watcher and the drawing entry.
    return Make_Scantable_Control_Reverse(code, REVERSE_PART_DATA, 0, DRAWTYPE_REVERSE, &rc) == OK;
}

// A TrueType part whose font is not stored.
bool is_truetype_missing(const CUSTOM_DATA* d) {
    if (!is_truetype(d->font)) return false;
    BYTE work[4];
    // search_true_type_num answers 255 when no stored font matches.
    return search_true_type_num(d->height, d->width, d->font_name_size,
                                reinterpret_cast<const BYTE*>(d->font_name), work) == 255;
}

// The text rectangle, its margin mask and the revised digit count.
void revise_data_disp_info(const CUSTOM_DATA* d, RECT* rect, MARGINMASK* mask, uint8_t* beams) {
    POINT org = d->coordinates_mapping.leftbottom;
    // Turns the position for a vertical panel: the new x is lcd_width - 1 - y and the new y is the
    // old x. With a width of 320, (10, 20) becomes (299, 10).
    if (is_vertical()) org = POINT{short(model::lcd_width - 1 - org.y), org.x};
    const uint8_t code = d->data_format.code_data;
    *beams = adjust_digit_number(code, d->display_beams, d->attribute_decimal_point, d->style_display);
    // The start of the text depends on the digit count, so the count has to be adjusted first. The
    // returned point is copied at once.
    POINT pos = *get_data_leftbottom(&org, code, *beams, d->attribute_decimal_point, d->style_display, d->font,
                                     d->size, d->height, d->width);
    const int frame = d->framedisplay != 0 ? 1 : 0;
    if (is_truetype(d->font))
        get_true_text_rectmask(*beams, d->height, d->width, &pos, frame, rect, mask);
    else
        get_text_rectmask(*beams, d->font, d->size, &pos, frame, rect, mask);
}

// On a keyboard screen opened for an entry the entered part takes the place
// of the screen's own data part (key): the text ends where that part's
// field ends, drawn with its font, colours and frame. A double-byte font
// is measured and drawn as its single-byte font of the field's height.
void revise_keyboard_disp_info(CUSTOM_DATA* shown, const CUSTOM_DATA* key, RECT* rect, MARGINMASK* mask,
                               uint8_t* beams) {
    POINT org = key->coordinates_mapping.leftbottom;
    if (is_vertical()) org = POINT{short(model::lcd_width - 1 - org.y), org.x};
    // Read before the font is replaced below, because both the placement and the double-byte case
    // depend on the font the entered part had.
    const uint8_t entered_font = shown->font;
    const bool double_byte = entered_font >= 0x20 && entered_font <= 0x3F;
    POINT pos{};
    uint8_t dec = 0;
    // Has to run before the fields are overwritten, since it takes the entered part's format,
    // digits, decimals and font together with the key part's size and font. It yields the
    // position, the digit count and the decimals to show.
    revise_data_option(&org, shown->data_format.code_data, shown->display_beams, key->display_beams,
                       shown->attribute_decimal_point, shown->style_display, entered_font, key->font, key->size,
                       key->height, key->width, &pos, beams, &dec, key->font);
    shown->attribute_decimal_point = dec;
    shown->font = key->font;
    shown->size = key->size;
    shown->height = key->height;
    shown->width = key->width;
    shown->font_name_size = key->font_name_size;
    std::memcpy(shown->font_name, key->font_name, sizeof shown->font_name);
    shown->color_numericalvalue = key->color_numericalvalue;
    shown->backcolor = key->backcolor;
    shown->color_backcolor = key->color_backcolor;
    shown->framedisplay = key->framedisplay;
    shown->color_frame = key->color_frame;
    shown->kind_line = key->kind_line;
    if (double_byte) {
        constexpr uint8_t FONT_SINGLE = 1;
        const uint16_t h = key->height;
        shown->font = FONT_SINGLE;
        // Picks the size code from the field height: below 32 gives 0x00, 32 to 63 gives 0x11, 64
        // to 127 gives 0x33, and 128 or more gives 0x44. A height of 48 therefore gives 0x11.
        shown->size = h < 32 ? 0x00 : h < 64 ? 0x11 : h < 128 ? 0x33 : 0x44;
    }
    // Written in both cases, so the setting of an earlier entry does not linger.
    check_ASCII_keyborad_screen = double_byte ? 1 : 0;
    const int frame = shown->framedisplay != 0 ? 1 : 0;
    // Measured last, because the rectangle must match the replaced font, size and frame.
    if (is_truetype(shown->font))
        get_true_text_rectmask(*beams, shown->height, shown->width, &pos, frame, rect, mask);
    else
        get_text_rectmask(*beams, shown->font, shown->size, &pos, frame, rect, mask);
}
}  // namespace

// The order is fixed by the links: input start entries, show chain, redraw, index watcher,
// reversal, value watcher, drawing, input entries. Links that point forward to the drawing entry
// and the index list are completed at the end. The result is 0 on every path, also when the table
// fills up and building stops early.
int Make_Scantable_Data_Main(CUSTOM_DATA* entered, CUSTOM_DATA* stdata_for_key, BASESCREEN* /*basescreen*/) {
    // A refused part appends nothing and uses up no part number.
    if (entered->refused) return 0;
    // The builders below stamp No_Datapart into their entries, so it is settled first. A keyboard
    // screen uses the fixed number 1; elsewhere each accepted part takes the next number.
    if (is_keyboard_screen(curr_screen.screen_no))
        No_Datapart = 1;
    else
        ++No_Datapart;
    RECT rect{};
    MARGINMASK mask{};
    uint8_t beams = 0;
    // Layout and input setting are changed on a copy, leaving the caller's decoded record as it
    // was.
    CUSTOM_DATA shown = *entered;
    CUSTOM_DATA* stdata = &shown;
    // The key part's layout is used only if that part exists and was not refused; otherwise the
    // part keeps its own place.
    const bool keyboard_screen = is_board_scr() && stdata_for_key != nullptr && !stdata_for_key->refused;
    if (keyboard_screen)
        revise_keyboard_disp_info(stdata, stdata_for_key, &rect, &mask, &beams);
    else
        revise_data_disp_info(stdata, &rect, &mask, &beams);
    // Without this reset the links of the previous part would end up in this part's index entry.
    NumberAdressTable = 0;
    std::memset(AddressInfo_work, 0, sizeof AddressInfo_work);
    const uint8_t code = stdata->data_format.code_data;
    // Counts two characters per device: with a limit of 64 devices per frame, 128 characters still
    // fit and 129 make the text divided. The configured length is used, not the adjusted digit
    // count.
    is_denbun_devided = is_text_data_type(code) && stdata->display_beams > 2 * get_plc_max_dev_per_frame();

    // A reference into the copy, so input switched off here is also off for the later tests and
    // for the drawing entry.
    uint8_t& setting = stdata->attribute_inputdata.attribute_setting;
    if ((setting & DATA_INPUT_ON) != 0) {
        // Without its font the part cannot show what is typed: it stays a
        // display (the login windows keep their input).
        if (!keyboard_screen && !is_login_screen(curr_screen.screen_no) && is_truetype_missing(stdata))
            setting &= 0x3E;
    }
    // Tested again because the font check above may have cleared the input bit.
    if ((setting & DATA_INPUT_ON) != 0) {
        // Starting by condition and by touch can both be set. Each start entry then gets its own
        // show chain, since a compare entry links to a single target.
        if ((setting & DATA_INPUT_CONDITION_START) != 0) {
            uchar* show = Make_Scantable_Data_Show(stdata, NO_DATA_GROUP);
            if (stdata->shownoshow == 1 && show == nullptr) return 0;
            uchar* start = Make_Scantable_Data_InputStarting_Com(stdata, No_Datapart, is_denbun_devided);
            if (start == nullptr) return 0;
            link_show(show, start, offsetof(DATA_INPUTCONDITION_COM, show_status));
        }
        if ((setting & DATA_INPUT_TOUCH_START) != 0) {
            uchar* show = Make_Scantable_Data_Show(stdata, NO_DATA_GROUP);
            if (stdata->shownoshow == 1 && show == nullptr) return 0;
            uchar* start = Make_Scantable_Data_InputStarting_Pushdown(stdata, &rect, No_Datapart, is_denbun_devided);
            if (start == nullptr) return 0;
            link_show(show, start, offsetof(DATA_INPUTCONDITION_PUSHDOWN, show_status));
        }
    }
    // This chain is for the drawing entry, which does not exist yet; the address is kept and
    // linked in the last step.
    uchar* show = Make_Scantable_Data_Show(stdata, 0);
    if (stdata->shownoshow == 1 && show == nullptr) return 0;
    if (Make_Scantable_Data_Groupchange(0) == nullptr) return 0;
    uchar* redraw = Make_Scantable_Redraw(&rect);
    if (redraw == nullptr) return 0;
    uchar* index_entry = nullptr;
    if (stdata->is_index) {
        if (Make_Scantable_Data_Groupchange(0) == nullptr) return 0;
        // Placed before the entries it adjusts, so its address is kept until their links have been
        // collected.
        index_entry = Make_Scantable_Data_IndexRefdevice_for_Valdevice(stdata);
        if (index_entry == nullptr) return 0;
    }
    if (!Make_Scantable_Data_Reverse(stdata)) return 0;
    if (Make_Scantable_Data_Groupchange(0) == nullptr) return 0;
    uchar* watch = Make_Scantable_Data_Refdevice_for_Valdevice(stdata);
    if (watch == nullptr) return 0;
    if (stdata->is_index) collect_index_link(watch, offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device));
    uchar* draw = Make_Scantable_Data_Draw_Valdevice(stdata, &rect, &mask, beams);
    if (draw == nullptr) return 0;
    if (stdata->attribute_inputdata.attribute_setting & DATA_INPUT_ON) {
        // Points at the first free slot, and the count is passed along, so the input builder
        // carries on where the watcher's link ended: for an indexed part it starts at slot 1 with
        // a count of 1.
        INF_ADDRESS_DATA* inf = &AddressInfo_work[NumberAdressTable];
        Make_Scantable_Kybd_Exe_DataInput(stdata, &rect, &mask, beams, &inf, &NumberAdressTable);
    }

    // The list is complete only now, so it is written straight into the entry already in the
    // table.
    if (index_entry != nullptr) {
        index_entry[offsetof(DATA_INDEX_REFDEVICE, Number_Address_Table)] = NumberAdressTable;
        std::memcpy(index_entry + offsetof(DATA_INDEX_REFDEVICE, inf_address_data), AddressInfo_work,
                    sizeof AddressInfo_work);
        // Serial numbers -1 and -2 are not counted. Any other adds 1, or 2 for a divided text, so
        // a counter at 3 goes to 5.
        if (stdata->index_serial_no != -1 && stdata->index_serial_no != -2)
            No_Datapart_UseIndexRef = int16_t(No_Datapart_UseIndexRef + (is_denbun_devided ? 2 : 1));
    }
    // Completes the links left open above, now that the drawing entry has an address.
    put_le32(redraw + offsetof(REDRAW_CONTROL, Address_Table), uint32_t(scantable_link(draw)));
    link_show(show, draw, offsetof(DATA_DRAWINGTASK_DEVICE_MONI, show_status));
    return 0;
}
