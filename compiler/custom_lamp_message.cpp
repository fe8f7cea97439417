// Lamp and message parts: decoding of the part record and its entries.
#include "compiler/custom_lamp_message.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/analysis_reader.h"
#include "compiler/custom_parts.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/rect_geometry.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/screen_links.h"
#include "store/machine_config.h"

// Raised while decoding an attribute-change part that is not refused. Decoding a later part does
// not lower it again, so it stays up until clear_Flag_Attrchange is called.
uint8_t Flag_Attrchange = 0;
// Variant the part just decoded was compiled with, 0 unless it is an attribute-change part.
// Make_Scantable_Custom_Display adds it to the directory row, so a part's entries must be built
// before the next record is decoded.
uint16_t No_AttributeChange = 0;

namespace {

// Head of the record: code, byte_part, 2 bytes, the name's length.
constexpr DWORD NAME_LENGTH_POS = 7;
// Only the low four bits of the level byte are kept: 0x35 gives level 5.
constexpr uint8_t SECURITY_LEVEL_MASK = 0x0F;
constexpr uint8_t DRAW_CODE_NONE = 0;

// A screen-data colour as a canvas pixel: the colour code (third byte) on
// the 64-colour models, RGB565 on QV350.
FBMEM colour_pixel(const RGB& c) {
    // The components are masked, not scaled, so they must already be in 5, 6 and 5 bit ranges: red
    // 31, green 0, blue 1 gives 0xF801, while a green of 64 would turn into 0.
    if constexpr (PANEL_RGB565) {
        return FBMEM(((c.red & 0x1F) << 11) | ((c.green & 0x3F) << 5) | (c.blue & 0x1F));
    } else {
        return FBMEM(c.blue);
    }
}

// Both flags must be set. With REPLACE_ATTRCHANGE alone the part is decoded as a single block, for
// which Analysis_lamp_main reads no display data.
bool is_attribute_change(uint8_t mode) { return (mode & (REPLACE_BY_DEVICE | REPLACE_ATTRCHANGE)) == 0x81; }

// The part chooses its variant by a device (and not through an attribute
// change): its drawing entry holds every variant.
bool follows_device(uint8_t mode) {
    // An on/off part whose REPLACE_NO_DEVICE bits are all set has no device in its record, so it
    // is drawn as one picture, as is a part without a method.
    const uint8_t method = mode & REPLACE_METHOD_MASK;
    return (mode & REPLACE_BY_DEVICE) != 0 && (mode & REPLACE_ATTRCHANGE) == 0 && method != REPLACE_METHOD_NONE &&
           !(method == REPLACE_METHOD_ONOFF && (mode & REPLACE_NO_DEVICE) == REPLACE_NO_DEVICE);
}

// Width of the replace device: a bit for the on/off method, else a word.
int replace_width(uint8_t mode) { return (mode & REPLACE_METHOD_MASK) == REPLACE_METHOD_ONOFF ? 0 : 2; }

// The reversal chain and reverse control of a part (none without a code);
// returns the control's address to re-point, null without one.
uchar* make_reversal(const CUSTOM_LAMP_MESSAGE* st) {
    // Make_Scantable_Control_Reverse reports only a status, so the address at which its entry will
    // land is noted before the call.
    uchar* control = NexttableAddress;
    REVERSE_CONTROL rc{};
    if (st->reversal_condition.code != DRAW_CODE_NONE) {
        if (Make_Scantable_Permission_Control_Reverse_(&st->reversal_condition.common_condition,
                                                       st->reversal_normal.code, st->reversal_condition.code,
                                                       NO_DATA_GROUP, DRAWTYPE_REVERSE, 1, 0) == nullptr)
            return nullptr;
        // Taken again because the condition chain appended above has moved the end of the table;
        // the earlier value is where the chain begins.
        control = NexttableAddress;
        if (Make_Scantable_Control_Reverse(st->reversal_condition.code, REVERSE_PART_LAMP, 0, DRAWTYPE_REVERSE, &rc) !=
            OK)
            return nullptr;
        return control;
    }
    // Reached only without a reversal condition: the normal reversal needs the control entry
    // alone, with no chain in front. When both codes are set, the normal one goes into the chain
    // call above.
    if (st->reversal_normal.code != DRAW_CODE_NONE) {
        if (Make_Scantable_Control_Reverse(st->reversal_normal.code, REVERSE_PART_LAMP, 0, DRAWTYPE_REVERSE, &rc) != OK)
            return nullptr;
        return control;
    }
    return nullptr;
}

// Null on either side leaves the link untouched, so callers can pass on the result of an entry
// that was not built or did not fit without testing it first.
void point_at(uchar* entry, size_t link_offset, const uchar* target) {
    if (entry != nullptr && target != nullptr) put_le32(entry + link_offset, uint32_t(scantable_link(target)));
}

// The drawing entry: head and `n` variants from directory row `first` on
// (one row when n is 0). Returns its address, null when the table is full.
uchar* append_drawing(const RECT& rect, int first, int n, const BASESCREEN* base, const PARTBITADDRESS* bits) {
    // Laid out with room for every variant, then cut to the variants it has.
    static LAMP_MESSAGE_DRAWINGTASK d;
    // The buffer is static and shared by all parts, so anything left from the previous part would
    // otherwise be carried into this entry.
    std::memset(&d, 0, sizeof d);
    const size_t bytes = lamp_drawing_bytes(n);
    d.Scan_Header = SCAN_HEADER{int16_t(bytes), SCAN_DRAWTASK, 0, FUNC_LAMP_DRAWING};
    d.Rect = rect;
    d.mask = *get_marginmask_rect(&rect);
    d.Dispon_off = 1;
    d.Reverse = 0;
    d.No_Replace = 0;
    d.bmp_size = get_rect_byte(&rect);
    // With n 0 one row is still filled, the single picture. n must not exceed REPLACE_MAX, the
    // room in the buffer; decoding marks larger parts as refused and Make_Scantable_Custom_Display
    // never brings them here.
    for (int i = 0; i < std::max(n, 1); ++i) d.inf_bit_data[i] = make_inf_bit_data(first + i, base, bits);
    return append_scantable_entry(&d, bytes);
}

// Points the redraw entry at the drawing entry (with its rectangle) and the
// reverse control at its Reverse byte.
void link_to_drawing(uchar* redraw, uchar* control, const uchar* drawing, const RECT& rect) {
    // Without a drawing entry there is nothing to point at, and the redraw entry keeps the
    // rectangle it was built with.
    if (drawing == nullptr) return;
    if (redraw != nullptr) {
        point_at(redraw, offsetof(REDRAW_CONTROL, Address_Table), drawing);
        std::memcpy(redraw + offsetof(REDRAW_CONTROL, part_rect), &rect, sizeof rect);
    }
    point_at(control, offsetof(REVERSE_CONTROL, Address_Table), drawing);
}

}  // namespace

BOOL is_change_replace() { return Flag_Attrchange != 0 ? TRUE : FALSE; }

STATUS clear_Flag_Attrchange() {
    Flag_Attrchange = 0;
    return OK;
}

// Turns a part's area into canvas coordinates. On a vertical panel the axes swap: with an
// lcd_width of 320, start (10, 20) and size 100 x 30 give x = 320 - 1 - 20 = 299, y = 10 + 100 =
// 110, width 30 and height 100.
RECT get_part_canvas_rect(const COORDINATES_SIZE* area) {
    POINTSIZE ps{};
    if (is_vertical()) {
        ps.leftbottom.x = short(model::lcd_width - 1 - area->Starty);
        ps.leftbottom.y = short(area->Startx + area->Sizex);
        ps.size.width = short(area->Sizey);
        ps.size.height = short(area->Sizex);
    } else {
        ps.leftbottom.x = short(area->Startx);
        ps.leftbottom.y = short(area->Starty);
        ps.size.width = short(area->Sizex);
        ps.size.height = short(area->Sizey);
    }
    RECT r = *pointsize_to_rect(&ps);
    revise_rect_outside__(&r, &r);
    return r;
}

// Describes the picture in directory row c. A row outside the directory, or one with no language,
// gives an all-zero description instead of an error, so append_drawing can pass row numbers
// unchecked.
INF_BIT_DATA make_inf_bit_data(int c, const BASESCREEN* basescreen, const PARTBITADDRESS* bitaddress) {
    INF_BIT_DATA inf{};
    if (c < 0 || c >= PART_BITMAP_ROWS) return inf;
    const PART_INFOMATION& info = basescreen->partbitdata.part[c];
    if (info.use_language == 0) return inf;
    inf.head_bank = get_bmp_bank_num(int16_t(c));
    inf.is_across_bank = is_across_bank_bmp(int16_t(c)) ? 1 : 0;
    inf.Address_Bitdata = image_link(bitaddress->Address_Partbitdata[c]);
    // Sets the global language index, which the packing test and the transparent-colour bit below
    // both use; it has to come before them.
    No_ML = get_lang_index_(info.use_language, 0);
    const uint8_t packed = is_packed_bmp(info.use_language, info.compress, No_ML) ? 1 : 0;
    inf.Attribute_Bitdata = packed;
    // A picture without a table, or with a number beyond the tables held, keeps use_ctbl at 0. The
    // range test also guards the index into colortable.
    if (info.color_table_number != NO_COLOR_TABLE && info.color_table_number < COLOR_TABLE_MAX) {
        const COLOR_TABLE_ADDRESS& t = basescreen->colortable[info.color_table_number];
        inf.use_ctbl = 1;
        inf.ctbl.compress = packed;
        inf.ctbl.color_num = t.color_num;
        inf.ctbl.color = image_link(t.address);
        // The language's own bit of the mask (a byte cannot hold bits 8-15).
        inf.ctbl.use_transparent_color = (info.use_transparent_color & (1u << No_ML)) != 0 ? 1 : 0;
        inf.ctbl.transparent_color = colour_pixel(info.transparent_color);
    }
    return inf;
}

// Decodes one display block starting at StockAddress and returns the bytes consumed, not the end
// position. The fields have no tags, so the order of the reads is the format. replace_mode and
// number_of_replace must already be set from the record's head.
DWORD Analysis_lamp_main(const uchar* format, CUSTOM_LAMP_MESSAGE* stdata, DWORD StockAddress) {
    DWORD cnt = StockAddress;
    const uint8_t mode = stdata->replace_mode;
    if (!take_u8(format, &cnt, &stdata->shownoshow)) return cnt - StockAddress;
    // The show condition is in the record only when this byte is non-zero; reading it regardless
    // would shift every later field.
    if (stdata->shownoshow != 0) Common_Analysis_Condition_(format, 0, &cnt, &stdata->common_condition);
    Common_Analysis_Reversal_Normal(format, &cnt, &stdata->reversal_normal);
    Common_Analysis_Reversal_Condition(format, &cnt, &stdata->reversal_condition);
    uint8_t level = 0;
    if (take_u8(format, &cnt, &level)) stdata->security_info.level_security_display = level & SECURITY_LEVEL_MASK;
    skip_analysis_bytes(format, &cnt, 1);
    const uint8_t method = mode & REPLACE_METHOD_MASK;
    // The default case takes parts with neither flag and parts with both: an attribute-change
    // block describes one already chosen variant, so it is read like a part without replacement.
    switch (mode & (REPLACE_BY_DEVICE | REPLACE_ATTRCHANGE)) {
    case REPLACE_BY_DEVICE:
        if (method == REPLACE_METHOD_DIRECT || method == REPLACE_METHOD_DIGIT) {
            Common_Analysis_Display_Direct_Or_Digit(format, &cnt, &stdata->display_data.replace_direct_digit,
                                                    stdata->replace_condition.number_of_replace);
        } else if (method == REPLACE_METHOD_ONOFF) {
            Common_Analysis_Display_OnOff(format, &cnt, &stdata->display_data.replace_onoff);
        } else {
            Common_Analysis_Display_Replace_Or_Not(format, &cnt, &stdata->display_data.replace_not);
        }
        break;
    case REPLACE_ATTRCHANGE:
        break;
    default:
        Common_Analysis_Display_Replace_Or_Not(format, &cnt, &stdata->display_data.replace_not);
        break;
    }
    return cnt - StockAddress;
}

// Returns 0 on every path; the outcome is in the length, which stays 0 when the record runs past
// its end, and in stdata->refused. A refused part still gets its length, so the caller can step
// over it.
int Analysis_custom_lamp_message(uchar* format, LEN_ANALYSIS* length, CUSTOM_LAMP_MESSAGE* stdata) {
    *stdata = CUSTOM_LAMP_MESSAGE{};
    No_AttributeChange = 0;
    length->custom_lamp_message = 0;
    DWORD cnt = 1;
    uint8_t unused = 0;
    // Starts at 1, past the code byte. With a name of 5 bytes, the name length is at 7, the name
    // at 8 to 12, an ignored byte at 13 and the replace mode at 14.
    if (!take_be32(format, &cnt, &stdata->byte_part) || !skip_analysis_bytes(format, &cnt, 2) ||
        !take_u8(format, &cnt, &stdata->byte_partname) ||
        !skip_analysis_bytes(format, &cnt, stdata->byte_partname) || !take_u8(format, &cnt, &unused) ||
        !take_u8(format, &cnt, &stdata->replace_mode))
        return 0;
    static_assert(NAME_LENGTH_POS == 7);

    const uint8_t mode = stdata->replace_mode;
    const uint8_t method = mode & REPLACE_METHOD_MASK;
    const bool by_device = (mode & REPLACE_BY_DEVICE) != 0;
    REPLACE_CONDITION& rc = stdata->replace_condition;
    const int width = replace_width(mode);
    // Points into the record at the table of block sizes, one big-endian 32-bit word for each
    // variant; set only when REPLACE_ATTRCHANGE is.
    const uchar* sizes = nullptr;
    uint32_t count = 0;
    if (method == REPLACE_METHOD_ONOFF) {
        if ((mode & REPLACE_NO_DEVICE) != REPLACE_NO_DEVICE) {
            dtoDEV(format, &rc.device_plc, &cnt, width, 0, by_device ? 1 : 0);
            take_u8(format, &cnt, &rc.val_device);
        }
        count = 2;
        // Two variants, on and off, with a 4-byte size each.
        if ((mode & REPLACE_ATTRCHANGE) != 0) take_span(format, &cnt, 8, &sizes);
    } else if (method == REPLACE_METHOD_DIRECT || method == REPLACE_METHOD_DIGIT) {
        uint16_t n = 0;
        take_be16(format, &cnt, &n);
        dtoDEV(format, &rc.device_plc, &cnt, width, 0, by_device ? 1 : 0);
        take_u8(format, &cnt, &rc.digit);
        count = n;
        if ((mode & REPLACE_ATTRCHANGE) != 0) take_span(format, &cnt, 4 * count, &sizes);
    }
    // count keeps the number of variants in the record for walking the blocks, while
    // number_of_replace is 0 for a part not switched by a device.
    rc.number_of_replace = by_device ? uint16_t(count) : 0;
    // The reads above are not checked one by one; this single test covers them and must stay ahead
    // of any use of sizes.
    if (is_analysis_overrun()) return 0;

    // A drawing entry holds at most REPLACE_MAX variants and rep_num_store
    // CUSTOM_PART_MAX parts: a part beyond either is left out.
    if (rc.number_of_replace > REPLACE_MAX || cnt_custom_part >= CUSTOM_PART_MAX) {
        // Decoding goes on after a refusal: the length must still come out right, and
        // Make_Scantable_Custom_Display still has to step over the part's directory rows.
        stdata->refused = 1;
        put_message("lamp part %u refused: %u variants (at most %d), custom part index %u (at most %d)",
                    unsigned(cnt_custom_part), unsigned(rc.number_of_replace), REPLACE_MAX,
                    unsigned(cnt_custom_part), CUSTOM_PART_MAX - 1);
    }

    if (!is_attribute_change(mode)) {
        cnt += Analysis_lamp_main(format, stdata, cnt);
        length->custom_lamp_message = cnt;
        return 0;
    }

    // Attribute change: only the block of the variant the device selects
    // now is decoded; every block is consumed.
    if (stdata->refused == 0) {
        Flag_Attrchange = 1;
        uint8_t v = get_replace_num_(mode, rc.number_of_replace, &rc.device_plc, width, rc.digit, 1,
                                     cnt_custom_part, 0);
        // A device value that selects no existing variant falls back to the first one.
        if (v >= rc.number_of_replace) v = 0;
        No_AttributeChange = v;
    }
    // 64 bits wide, so that adding 32-bit sizes from the record cannot wrap round and slip past
    // the check against the end.
    uint64_t block = cnt;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = get_be32(sizes + 4 * i);
        // The bytes consumed are ignored here, as the size table alone sets where the next block
        // starts. With blocks from 40 and sizes 100 and 60, variant 1 is decoded at 140 and the
        // record ends at 200.
        if (stdata->refused == 0 && i == No_AttributeChange) Analysis_lamp_main(format, stdata, DWORD(block));
        block += size;
        if (!check_analysis_read(format, block)) return 0;
    }
    length->custom_lamp_message = DWORD(block);
    if (stdata->refused == 0) {
        const REFERENCE_DEVICE dev{rc.device_plc, uint8_t(width)};
        // Appended during decoding, ahead of the part's drawing entries. It records the variant
        // compiled in and the part's index.
        Make_Scantable_Getvalue_Attrchange(mode, rc.number_of_replace, &dev, rc.digit, No_AttributeChange,
                                           cnt_custom_part);
    }
    return 0;
}

// Builds the entry that watches the device of an attribute-change part. The device is copied into
// the entry, so the caller's structure may be temporary. Returns NG when the entry could not be
// appended.
int Make_Scantable_Getvalue_Attrchange(uint8_t Type_Replace, uint16_t Number_Of_Replace,
                                       const REFERENCE_DEVICE* device, uint8_t Digit_Position,
                                       uint16_t replace_index, uint16_t part_index) {
    GETVALUE_ATTRCHANGE e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_GETVALUE_ATTRCHANGE};
    e.Type_Replace = Type_Replace;
    e.Number_Of_Replace = Number_Of_Replace;
    e.device = *device;
    e.Digit_Position = Digit_Position;
    e.replace_index = replace_index;
    e.part_index = part_index;
    return append_scantable_entry(&e, sizeof e) != nullptr ? OK : NG;
}

// Builds the entries of a part whose picture follows a device. The redraw, reversal, show and
// watch entries are appended before the drawing entry exists, so their links to it are filled in
// at the end, once its address is known.
int Make_Scantable_Lamp_Message(CUSTOM_LAMP_MESSAGE* stdata, BASESCREEN* basescreen, PARTBITADDRESS* bitaddress) {
    const RECT rect = get_part_canvas_rect(&stdata->display_data.header.part_area);
    const REPLACE_CONDITION& rc = stdata->replace_condition;
    const int n = rc.number_of_replace;
    uchar* redraw = Make_Scantable_Redraw(&rect);
    uchar* control = make_reversal(stdata);
    uchar* show = nullptr;
    if (stdata->shownoshow != 0)
        show = Make_Scantable_Permission_Control_Reverse_(&stdata->common_condition, 0, 1, NO_DATA_GROUP,
                                                          DRAWTYPE_LAMP_SHOW, 1, 0);

    LAMP_MESSAGE_REFERENCE_DEVICE ref{};
    ref.Scan_Header = SCAN_HEADER{int16_t(sizeof ref), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_LAMP_REFDEV};
    ref.Reference_Device.device = rc.device_plc;
    ref.Reference_Device.Byte_Device = uint8_t(replace_width(stdata->replace_mode));
    ref.replace_mode = stdata->replace_mode;
    ref.Number_of_Replace = rc.number_of_replace;
    ref.Digit_Position = rc.digit;
    ref.Index_Replacepart = cnt_custom_part;
    // Offset of the variant number inside the drawing entry: together with the link set below, it
    // tells the watcher where its result goes.
    ref.Address_Write = offsetof(LAMP_MESSAGE_DRAWINGTASK, No_Replace);
    uchar* watcher = append_scantable_entry(&ref, sizeof ref);

    uchar* drawing = append_drawing(rect, counter_analysis_part, n, basescreen, bitaddress);
    // Moves on by the part's directory rows even if the drawing entry did not fit, so that later
    // parts still find their own: from 10, four variants lead to 14 and none to 11.
    counter_analysis_part = uint16_t(counter_analysis_part + std::max(n, 1));
    point_at(watcher, offsetof(LAMP_MESSAGE_REFERENCE_DEVICE, Address_Table), drawing);
    point_at(show, offsetof(EFFECT_CONDITION_COMPARE, Address_Table), drawing);
    link_to_drawing(redraw, control, drawing, rect);
    return 0;
}

// Builds the entries of a decoded part and, on every path, advances counter_analysis_part past its
// directory rows. Parts must therefore come here in directory order, once each.
int Make_Scantable_Custom_Display(CUSTOM_LAMP_MESSAGE* stdata, BASESCREEN* basescreen, PARTBITADDRESS* bitaddress) {
    const int n = stdata->replace_condition.number_of_replace;
    if (stdata->refused != 0) {
        counter_analysis_part = uint16_t(counter_analysis_part + std::max(n, 1));
        return 0;
    }
    if (follows_device(stdata->replace_mode)) return Make_Scantable_Lamp_Message(stdata, basescreen, bitaddress);

    // One picture: the variant an attribute-change part was compiled with,
    // else the part's first.
    const RECT rect = get_part_canvas_rect(&stdata->display_data.header.part_area);
    uchar* redraw = Make_Scantable_Redraw(&rect);
    uchar* control = make_reversal(stdata);
    // The returned address is not kept: unlike the show entry in Make_Scantable_Lamp_Message, this
    // one gets no link and is followed directly by the drawing entry.
    if (stdata->shownoshow != 0)
        Make_Scantable_Permission_Control_Reverse_(&stdata->common_condition, 0, 1, NO_DATA_GROUP,
                                                   DRAWTYPE_LAMP_SHOW_NEXT, 1, 0);
    // n is passed as 0 to get a single picture. For variant 2 of 3 with the counter at 10, row 12
    // is drawn and the counter then moves to 13, past all three rows.
    uchar* drawing = append_drawing(rect, counter_analysis_part + No_AttributeChange, 0, basescreen, bitaddress);
    counter_analysis_part = uint16_t(counter_analysis_part + std::max(n, 1));
    link_to_drawing(redraw, control, drawing, rect);
    return 0;
}
