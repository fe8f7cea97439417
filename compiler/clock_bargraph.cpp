// Clock and bar graph parts: record decoders, entry builders and the
// global clock entries of the configuration.
#include "compiler/clock_bargraph.h"

#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/scantable_build.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "parts/bargraph.h"
#include "scan/scan_bargraph.h"
#include "scan/scan_clock.h"
#include "store/clock_data.h"
#include "store/machine_config.h"
#include "store/true_type.h"

namespace {
constexpr uint8_t CLOCK_PART_CODE = 39;
constexpr uint8_t BARGRAPH_PART_CODE = 37;
// A zero reversal code in the record means that no reversal is set; make_part_reversal tests both
// the condition's code and the normal code against it.
constexpr uint8_t NO_REVERSE_CODE = 0;

// Bounded big-endian reads at a cursor; a read past the bound fails the
// bound (is_analysis_overrun) and reads zero.
struct PartCursor {
    const uchar* format;
    // Offset of the next unread byte. The decoders also pass its address to dtoDEV and the
    // Common_Analysis helpers, so cursor reads and helper reads continue from one shared position.
    DWORD pos;

    uint8_t u8() {
        uint8_t v = 0;
        take_u8(format, &pos, &v);
        return v;
    }
    uint16_t be16() {
        uint16_t v = 0;
        take_be16(format, &pos, &v);
        return v;
    }
    uint32_t be32() {
        uint32_t v = 0;
        take_be32(format, &pos, &v);
        return v;
    }
    RGB rgb() {
        // Three separate statements fix the byte order as red, green, blue; as arguments of one
        // function call they could be evaluated in another order.
        RGB c{};
        c.red = u8();
        c.green = u8();
        c.blue = u8();
        return c;
    }
    void skip(uint32_t n) { skip_analysis_bytes(format, &pos, n); }
    // The head of the part record: its length, two reserved bytes, the
    // counted name and one reserved byte.
    void part_head(uint32_t* byte_part, uint8_t* byte_partname) {
        *byte_part = be32();
        skip(2);
        *byte_partname = u8();
        // The name's text is stepped over and only its length is kept. Starting at offset 1, the
        // length takes 1-4, the reserved bytes 5-6 and the name count 7, so with a name of n bytes
        // the part's own fields begin at 9 + n.
        skip(*byte_partname);
        skip(1);
    }
};

// The record is stepped over by the length its head states, checked
// against the end of the file, whatever its fields consumed.
uint32_t record_length(const uchar* format, uint32_t byte_part) {
    // Added in 64 bits because byte_part comes straight from the file: a value near 0xFFFFFFFF
    // would wrap in 32 bits to a small length and pass the check below.
    const uint64_t bytes = uint64_t(PART_HEAD_BYTES) + byte_part;
    // A record that does not fit yields length 0, which the decoders hand on as their consumed
    // length.
    return check_analysis_read(format, bytes) ? uint32_t(bytes) : 0;
}

// Both TrueType kinds are measured by height and width and need a font number; other fonts use the
// single size field.
bool is_truetype_font(uint8_t font) { return font == FONT_KIND_TRUETYPE || font == FONT_KIND_TRUETYPE_NAMED; }

// Fills the header fields shared by the entries built here. The builders pass a zeroed local
// array, so a field they do not set afterwards goes into the table as zero.
void put_entry_head(uchar* e, int16_t bytes, uint8_t attr, uint8_t ext, uint16_t func) {
    put_le16(e + SCAN_TBL_BYTES_OFFSET, uint16_t(bytes));
    e[SCAN_TBL_ATTR_OFFSET] = attr;
    e[SCAN_EXT_ATTR_OFFSET] = ext;
    put_le16(e + SCAN_FUNC_CODE_OFFSET, func);
}

// The link is stored as a 32-bit little-endian value, not as a native pointer. The target need not
// hold an entry yet: several callers link to the place where the next entry will be appended.
void link_to(uchar* entry, size_t link_offset, const uchar* target) {
    put_le32(entry + link_offset, uint32_t(scantable_link(target)));
}

// A left-bottom point of the screen data, turned in portrait mounting.
POINT mounted_point(uint16_t x, uint16_t y) {
    // With a panel width of 320, the point (10, 20) becomes (299, 10) in portrait: x is 319 - 20
    // and y is the old x.
    if (is_vertical()) return POINT{short(model::lcd_width - 1 - y), short(x)};
    return POINT{short(x), short(y)};
}

// Canvas rectangle and mask of a text of c characters at point p.
void text_rectmask(int c, uint8_t font, uint8_t size, uint16_t height, uint16_t width, POINT p, int frame,
                   RECT* rect, MARGINMASK* mask) {
    // TrueType text ignores size, and other fonts ignore height and width. The point is passed by
    // value, so the helpers work on a copy and not on the caller's point.
    if (is_truetype_font(font))
        get_true_text_rectmask(c, height, width, &p, frame, rect, mask);
    else
        get_text_rectmask(c, font, size, &p, frame, rect, mask);
}

// Gives the one-byte font number stored in a drawing entry, or 0 for a font that is not TrueType.
// The search also wants a work buffer, whose content is dropped here.
uint8_t truetype_num(uint8_t font, uint16_t height, uint16_t width, uint8_t name_size, const char* name) {
    if (!is_truetype_font(font)) return 0;
    BYTE work[4];
    return uint8_t(search_true_type_num(height, width, name_size, reinterpret_cast<const BYTE*>(name), work));
}

// The reversal entries of a clock or bar graph: the condition chain and
// its reversal control, or the reversal control alone for a normal code.
// false when the table filled.
bool make_part_reversal(const COMMON_REVERSAL_NORMAL& normal, const COMMON_REVERSAL_CONDITION& cond,
                        uint8_t part_code, int type) {
    REVERSE_CONTROL rc{};
    // The condition takes precedence. Its chain is given the normal code as well, and the function
    // returns from this branch, so the separate control for a normal code below is made only when
    // there is no condition code.
    if (cond.code != NO_REVERSE_CODE) {
        if (Make_Scantable_Permission_Control_Reverse_(&cond.common_condition, normal.code, cond.code, 255,
                                                       DRAWTYPE_REVERSE, 1, 0) == nullptr)
            return false;
        return Make_Scantable_Control_Reverse(cond.code, part_code, type, DRAWTYPE_REVERSE, &rc) == OK;
    }
    if (normal.code != NO_REVERSE_CODE)
        return Make_Scantable_Control_Reverse(normal.code, part_code, type, DRAWTYPE_REVERSE, &rc) == OK;
    // With neither code set nothing is appended, and that counts as success.
    return true;
}

// A bar graph limit of the given kind: a device (registered with its
// bytes), a constant, or nothing for an unknown kind.
void read_limit(PartCursor& c, uint8_t kind, uint8_t data_format, PLC_DEVICE* dev, uint16_t* word, uint32_t* dword) {
    // The kind decides how many bytes the limit takes in the record, so the cursor must move by
    // just that much or the fields behind it are misread. An unknown kind takes no bytes and
    // leaves the caller's zeroed values alone.
    switch (kind) {
    case BARGRAPH_LIMIT_WORD_DEVICE:
        dtoDEV(c.format, dev, &c.pos, 2, data_format, 1);
        break;
    case BARGRAPH_LIMIT_DWORD_DEVICE:
        dtoDEV(c.format, dev, &c.pos, 4, data_format, 1);
        break;
    case BARGRAPH_LIMIT_WORD_CONST:
        *word = c.be16();
        break;
    case BARGRAPH_LIMIT_DWORD_CONST:
        *dword = c.be32();
        break;
    default:
        break;
    }
}

// A constant limit as the drawing entry holds it; 0xFFFFFFFF for a limit
// read from a device.
uint32_t limit_value(uint8_t kind, uint16_t word, uint32_t dword, uint8_t data_format) {
    // The constant bit in the kind separates constants from devices. For a device the marker
    // stands in the entry's field, and that field's offset is given to the limit's getvalue entry.
    if ((kind & BARGRAPH_LIMIT_CONST_BIT) == 0) return 0xFFFFFFFFu;
    // Only the variable that belongs to the kind was filled by read_limit, the other is still
    // zero. In a BCD format the constant is converted to binary: the digits 0x0250 stand for 250.
    const uint32_t v = kind == BARGRAPH_LIMIT_DWORD_CONST ? dword : word;
    return is_bargraph_bcd_format(data_format) ? bargraph_bcd_to_bin(v) : v;
}

// Appends an entry that watches one device on behalf of the drawing entry. link_ahead is the
// distance in bytes from this entry's start to the drawing entry, and write_at is the offset of
// the value field inside that drawing entry. Returns the entry's address, or null when it could
// not be appended.
uchar* make_bargraph_getvalue(const PLC_DEVICE& dev, int bytes, uint8_t data_format, int link_ahead,
                              uint8_t write_at) {
    uchar e[sizeof(BARGRAPH_GETVALUE)] = {};
    using E = BARGRAPH_GETVALUE;
    put_entry_head(e, int16_t(sizeof e), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_BARGRAPH_GETVALUE);
    std::memcpy(e + offsetof(E, Reference_Device), &dev, sizeof dev);
    // The byte count sits directly behind the device address, within the same reference field.
    e[offsetof(E, Reference_Device) + sizeof(PLC_DEVICE)] = uint8_t(bytes);
    e[offsetof(E, Data_Format)] = data_format;
    uchar* at = append_scantable_entry(e, sizeof e);
    if (at == nullptr) return nullptr;
    // The link can be set only now, since the entry's final address is known after the append. It
    // points ahead to an entry that does not exist yet, so the caller must append exactly the
    // entries counted in link_ahead.
    link_to(at, offsetof(E, Address_Table), at + link_ahead);
    // A single byte holds the offset, so the value fields of the drawing entry must lie within its
    // first 256 bytes.
    at[offsetof(E, Address_Write)] = write_at;
    return at;
}

// Builds the one entry that draws both the bar and its value text. Its attribute lacks
// SCAN_ACTIVE, unlike the clock's drawing entry. The rectangles arrive already in canvas
// coordinates.
uchar* make_bargraph_draw(const CUSTOM_BARGRAPH* st, const RECT& bar, const MARGINMASK& bar_mask,
                          const RECT& text, const MARGINMASK& text_mask) {
    uchar e[sizeof(BARGRAPH_DRAWINGTASK)] = {};
    using E = BARGRAPH_DRAWINGTASK;
    put_entry_head(e, int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_BARGRAPH_DRAWING);
    std::memcpy(e + offsetof(E, Coordinates_Drawing), &bar, sizeof bar);
    std::memcpy(e + offsetof(E, Mask_Pattern_Drawing), &bar_mask, sizeof bar_mask);
    e[offsetof(E, Data_Format)] = st->data_format;
    e[offsetof(E, Frame)] = st->attribute_of_frame;
    std::memcpy(e + offsetof(E, Color_Frame), &st->color_frame, sizeof(RGB));
    e[offsetof(E, Kind_Line)] = st->line;
    e[offsetof(E, Graph_Type)] = st->type_graph;
    e[offsetof(E, Pattern)] = st->pattern_display.pattern;
    std::memcpy(e + offsetof(E, Color_Pattern), &st->pattern_display.colorpattern, sizeof(RGB));
    std::memcpy(e + offsetof(E, Color_Background), &st->pattern_display.colorback, sizeof(RGB));
    std::memcpy(e + offsetof(E, Color_Ground), &st->pattern_display.colorground, sizeof(RGB));
    const BARGRAPH_VALUE_DISPLAY& v = st->attribute_value_display;
    e[offsetof(E, Display)] = v.value_display;
    // Without a value display the text fields keep the zeros of the array.
    if (v.value_display != 0) {
        std::memcpy(e + offsetof(E, P_Coordinates), &text, sizeof text);
        std::memcpy(e + offsetof(E, P_Mask_Pattern), &text_mask, sizeof text_mask);
        e[offsetof(E, P_Font)] = v.font;
        if (is_truetype_font(v.font)) {
            e[offsetof(E, P_Font_Num)] = truetype_num(v.font, v.height, v.width, v.font_name_size, v.font_name);
            // P_Size has two meanings: the height for a TrueType font, the size code for other
            // fonts. Only TrueType also fills P_Width.
            put_le16(e + offsetof(E, P_Size), v.height);
            put_le16(e + offsetof(E, P_Width), v.width);
        } else {
            put_le16(e + offsetof(E, P_Size), v.size);
        }
        std::memcpy(e + offsetof(E, P_Color_Char), &v.colornumerial, sizeof(RGB));
        std::memcpy(e + offsetof(E, P_Color_Background), &v.color_backcolor, sizeof(RGB));
    }
    // The graph's value is read from a device, so it starts with the same marker that limit_value
    // gives for a device limit.
    put_le32(e + offsetof(E, Value_Device), 0xFFFFFFFFu);
    const BARGRAPH_MAXMIN& k = st->maxmin_value;
    put_le32(e + offsetof(E, Value_Max),
             limit_value(k.maxdata_type, st->maxdata_value_word, st->maxdata_value_dword, st->data_format));
    put_le32(e + offsetof(E, Value_Min),
             limit_value(k.mindata_type, st->mindata_value_word, st->mindata_value_dword, st->data_format));
    e[offsetof(E, LastValue)] = 255;
    return append_scantable_entry(e, sizeof e);
}

// The global clock entry for a configured PLC clock area.
int make_global_clock_entry(uint8_t attr, uint8_t ext, uint16_t func, uint8_t setting, const PLC_DEVICE& dev,
                            bool link_next) {
    // Appends an entry whatever the setting holds, so whether a clock area is configured has to be
    // decided before the call. Returns 0, or -1 when the entry could not be appended.
    uchar e[sizeof(CLOCK_REFERENCEDEVICE)] = {};
    using E = CLOCK_REFERENCEDEVICE;
    put_entry_head(e, int16_t(sizeof e), attr, ext, func);
    std::memcpy(e + offsetof(E, Device), &dev, sizeof dev);
    // The setting selects the layout of the clock data and with it the number of bytes:
    // CLOCKTIME_ZB7 for the word setting, CLOCKTIME for other values.
    e[offsetof(E, Device) + sizeof(PLC_DEVICE)] =
        uint8_t(setting == CLOCK_SETTING_WORDS ? sizeof(CLOCKTIME_ZB7) : sizeof(CLOCKTIME));
    uchar* at = append_scantable_entry(e, sizeof e);
    if (at == nullptr) return -1;
    // The link goes to the address directly behind this entry, so the entry it is meant for must
    // be the next one appended. Without link_next the field stays zero.
    if (link_next) link_to(at, offsetof(E, Address_Table), at + sizeof e);
    return 0;
}
}  // namespace

// Decodes into a local that is copied to stdata at the end. The return value is 0 even if a read
// passed the bound; a record that does not fit shows as a consumed length of 0, and a failed read
// in the analysis bound.
int Analysis_clock(uchar* format, LEN_ANALYSIS* length, CUSTOM_CLOCK* stdata) {
    CUSTOM_CLOCK d{};
    length->custom_clock = 0;
    // Reading starts at offset 1; byte 0 of the record is not decoded here.
    PartCursor c{format, 1};
    c.part_head(&d.byte_part, &d.byte_partname);
    // This byte selects which clock item is shown: the entry builders store it as Kind_Clock and
    // pass it to get_clockstring.
    d.zero_suppress = c.u8();
    d.direction = c.u8();
    Common_Analysis_Font(format, &c.pos, &d.font, &d.size, &d.width, &d.height, &d.font_name_size, d.font_name);
    d.color_character = c.rgb();
    d.backcolor = c.u8();
    // The three colour bytes are in the record only when the flag is set. Reading them regardless
    // would shift the fields that follow.
    if (d.backcolor != 0) d.color_backcolor = c.rgb();
    Common_Analysis_Reversal_Normal(format, &c.pos, &d.reversal_normal);
    Common_Analysis_Reversal_Condition(format, &c.pos, &d.reversal_condition);
    // Only the low four bits are the level: 0x35 gives 5.
    d.security_info.level_security_display = uint8_t(c.u8() & 0x0F);
    c.skip(1);
    d.margin = c.u8();
    d.attribute_of_frame = c.u8();
    // Colour and line kind, four bytes together, are present only with a frame; otherwise the
    // coordinates follow at once.
    if (d.attribute_of_frame != 0) {
        d.color_frame = c.rgb();
        d.line = c.u8();
    }
    d.coordinate_x = c.be16();
    d.coordinate_y = c.be16();
    length->custom_clock = record_length(format, d.byte_part);
    *stdata = d;
    return 0;
}

// Decodes like Analysis_clock: fields into a local, the result copied at the end, return value 0
// throughout, and a record that does not fit reported by length 0.
int Analysis_circle_bargraph(uchar* format, LEN_ANALYSIS* length, CUSTOM_BARGRAPH* stdata) {
    CUSTOM_BARGRAPH d{};
    length->custom_bargraph = 0;
    PartCursor c{format, 1};
    c.part_head(&d.byte_part, &d.byte_partname);
    d.type_graph = c.u8();
    // The value device is read with the byte count of the graph format that
    // follows it.
    const uchar* format_byte = format + c.pos + SCREEN_DEVREF_BYTES;
    // This look ahead goes round the cursor, so it needs its own bound check. If it fails, the
    // format stays 0 and the cursor has not moved.
    if (check_analysis_read(format_byte, 1)) d.data_format = *format_byte;
    dtoDEV(format, &d.device_plc, &c.pos, get_bargraph_datasize(d.data_format), d.data_format, 1);
    // Steps over the format byte that was already read ahead above.
    c.skip(1);
    // Each limit is a kind byte followed by data whose size depends on that kind, the maximum
    // before the minimum. The graph's data format must be known by now because device limits are
    // registered with it.
    d.maxmin_value.maxdata_type = c.u8();
    read_limit(c, d.maxmin_value.maxdata_type, d.data_format, &d.maxdevice_plc, &d.maxdata_value_word,
               &d.maxdata_value_dword);
    d.maxmin_value.mindata_type = c.u8();
    read_limit(c, d.maxmin_value.mindata_type, d.data_format, &d.mindevice_plc, &d.mindata_value_word,
               &d.mindata_value_dword);
    BARGRAPH_PATTERN_DISPLAY& p = d.pattern_display;
    p.graph_meter = c.u8();
    p.pattern = c.u8();
    p.colorpattern = c.rgb();
    p.colorback = c.rgb();
    p.colorground = c.rgb();
    Common_Analysis_Reversal_Normal(format, &c.pos, &d.reversal_normal);
    Common_Analysis_Reversal_Condition(format, &c.pos, &d.reversal_condition);
    BARGRAPH_VALUE_DISPLAY& v = d.attribute_value_display;
    v.value_display = c.u8();
    // The whole block of font, colours, margin and position is missing from the record when no
    // value is displayed.
    if (v.value_display != 0) {
        Common_Analysis_Font(format, &c.pos, &v.font, &v.size, &v.width, &v.height, &v.font_name_size, v.font_name);
        v.colornumerial = c.rgb();
        v.backcolor = c.u8();
        if (v.backcolor != 0) v.color_backcolor = c.rgb();
        v.margin = c.u8();
        // The stored 16 bits are taken as signed: 0xFFFF becomes -1.
        v.mapping.x = short(c.be16());
        v.mapping.y = short(c.be16());
    }
    d.security_info.level_security_display = uint8_t(c.u8() & 0x0F);
    c.skip(1);
    d.attribute_of_frame = c.u8();
    if (d.attribute_of_frame != 0) {
        d.color_frame = c.rgb();
        d.line = c.u8();
    }
    d.coordinates_mapping.leftbottom.x = short(c.be16());
    d.coordinates_mapping.leftbottom.y = short(c.be16());
    d.coordinates_mapping.righttop.x = short(c.be16());
    d.coordinates_mapping.righttop.y = short(c.be16());
    length->custom_bargraph = record_length(format, d.byte_part);
    *stdata = d;
    return 0;
}

// Appends the entry for a change of the system time. Its link names the address right behind it,
// so Make_Scantable_Clock_Draw has to append the drawing entry next, with nothing in between.
int Make_Scantable_Clock_RenewSystime(const CUSTOM_CLOCK* stdata) {
    uchar e[sizeof(CLOCK_RENEW_SYSTEMTIME)] = {};
    using E = CLOCK_RENEW_SYSTEMTIME;
    put_entry_head(e, int16_t(sizeof e), SCAN_ACTIVE | SCAN_EXTEND, EXT_CHANGE_SYSTIME, FUNC_CLOCK_DISPLAY);
    e[offsetof(E, Kind_Clock)] = stdata->zero_suppress;
    // Starts at 0xFFFF instead of the array's zero, because zero is also a value that two digits
    // can show.
    put_le16(e + offsetof(E, LastValue), 0xFFFF);
    uchar* at = append_scantable_entry(e, sizeof e);
    if (at == nullptr) return -1;
    link_to(at, offsetof(E, Address_Table), at + sizeof e);
    return 0;
}

// Measures the text, appends the drawing entry and gives the measured rectangle back in rect,
// which Make_Scantable_Clock then copies into the redraw entry.
int Make_Scantable_Clock_Draw(const CUSTOM_CLOCK* stdata, RECT* rect) {
    // The rectangle holds the item's text as it reads now: two digits, or a
    // three-letter weekday or month name.
    const int chars = int(std::strlen(get_clockstring(stdata->zero_suppress)));
    MARGINMASK mask{};
    text_rectmask(chars, stdata->font, stdata->size, stdata->height, stdata->width,
                  mounted_point(stdata->coordinate_x, stdata->coordinate_y), stdata->attribute_of_frame != 0 ? 1 : 0,
                  rect, &mask);
    uchar e[sizeof(CLOCK_DRAWINGTASK)] = {};
    using E = CLOCK_DRAWINGTASK;
    put_entry_head(e, int16_t(sizeof e), SCAN_ACTIVE | SCAN_DRAWTASK, 0, FUNC_CLOCK_DRAWING);
    std::memcpy(e + offsetof(E, Coordinates), rect, sizeof *rect);
    std::memcpy(e + offsetof(E, Mask_Pattern), &mask, sizeof mask);
    e[offsetof(E, Font)] = stdata->font;
    if (is_truetype_font(stdata->font)) {
        e[offsetof(E, Font_Num)] = truetype_num(stdata->font, stdata->height, stdata->width, stdata->font_name_size,
                                                stdata->font_name);
        // As in the bar graph's entry, Size holds the height for TrueType and the size code
        // otherwise.
        put_le16(e + offsetof(E, Size), stdata->height);
        put_le16(e + offsetof(E, Width), stdata->width);
    } else {
        put_le16(e + offsetof(E, Size), stdata->size);
    }
    std::memcpy(e + offsetof(E, Color_Char), &stdata->color_character, sizeof(RGB));
    std::memcpy(e + offsetof(E, Color_Background), &stdata->color_backcolor, sizeof(RGB));
    e[offsetof(E, Frame)] = stdata->attribute_of_frame;
    std::memcpy(e + offsetof(E, Color_Frame), &stdata->color_frame, sizeof(RGB));
    e[offsetof(E, Kind_Line)] = stdata->line;
    e[offsetof(E, Kind_Clock)] = stdata->zero_suppress;
    put_le16(e + offsetof(E, LastValue), 0xFFFF);
    return append_scantable_entry(e, sizeof e) != nullptr ? 0 : -1;
}

// Appends the entries in the order redraw, reversal, system time, drawing. Every path returns 0,
// also one that stops at a failed append, and entries appended before that stay in the table.
int Make_Scantable_Clock(CUSTOM_CLOCK* stdata) {
    // The redraw entry comes first but needs the text's rectangle and the drawing entry's address,
    // known only at the end. It is made with an empty rectangle and completed below through the
    // kept pointer.
    const RECT none{};
    uchar* redraw = Make_Scantable_Redraw(&none);
    if (redraw == nullptr) return 0;
    if (!make_part_reversal(stdata->reversal_normal, stdata->reversal_condition, CLOCK_PART_CODE, 0)) return 0;
    if (Make_Scantable_Clock_RenewSystime(stdata) != 0) return 0;
    // The append position just before the call is where the drawing entry will start, so nothing
    // else may be appended between this line and the draw call.
    uchar* draw = NexttableAddress;
    RECT rect{};
    if (Make_Scantable_Clock_Draw(stdata, &rect) != 0) return 0;
    std::memcpy(redraw + offsetof(REDRAW_CONTROL, part_rect), &rect, sizeof rect);
    link_to(redraw, offsetof(REDRAW_CONTROL, Address_Table), draw);
    return 0;
}

// Appends the redraw entries, the reversal, up to three getvalue entries and the drawing entry,
// then completes the redraw entries. Like Make_Scantable_Clock it returns 0 on every path, also
// after a failed append.
int Make_Scantable_Bargraph(CUSTOM_BARGRAPH* stdata, BASESCREEN* /*basescreen*/) {
    const BARGRAPH_MAXMIN& k = stdata->maxmin_value;
    const bool max_device = (k.maxdata_type & BARGRAPH_LIMIT_CONST_BIT) == 0;
    const bool min_device = (k.mindata_type & BARGRAPH_LIMIT_CONST_BIT) == 0;
    // Two bits tell the reversal control which limits come from devices: 2 for the maximum, 1 for
    // the minimum, so 3 for both and 0 for two constants.
    const int device_fix = (max_device ? 2 : 0) | (min_device ? 1 : 0);
    const uint8_t show = stdata->attribute_value_display.value_display;

    const RECT none{};
    uchar* bar_redraw = Make_Scantable_Redraw(&none);
    if (bar_redraw == nullptr) return 0;
    uchar* text_redraw = nullptr;
    // The value text has a rectangle of its own, so it gets a second redraw entry, made only when
    // a value is shown.
    if (show != 0) {
        text_redraw = Make_Scantable_Redraw(&none);
        if (text_redraw == nullptr) return 0;
    }
    if (!make_part_reversal(stdata->reversal_normal, stdata->reversal_condition, BARGRAPH_PART_CODE, device_fix))
        return 0;

    // Links are counted in whole getvalue entries, which stand in the order maximum, minimum,
    // value, drawing. With both limits on devices the distances are 3, 2 and 1 entries; with only
    // one of them, 2 and 1. Adding or reordering an entry here means changing these factors.
    const int watcher = int(sizeof(BARGRAPH_GETVALUE));
    const uint8_t format = stdata->data_format;
    const int width = get_bargraph_datasize(format);
    if (max_device) {
        // The byte count follows the limit's own kind, not the graph's format, so a double-word
        // limit can go with a word value.
        const int bytes = k.maxdata_type == BARGRAPH_LIMIT_DWORD_DEVICE ? 4 : 2;
        if (make_bargraph_getvalue(stdata->maxdevice_plc, bytes, format, (min_device ? 3 : 2) * watcher,
                                   offsetof(BARGRAPH_DRAWINGTASK, Value_Max)) == nullptr)
            return 0;
    }
    if (min_device) {
        const int bytes = k.mindata_type == BARGRAPH_LIMIT_DWORD_DEVICE ? 4 : 2;
        if (make_bargraph_getvalue(stdata->mindevice_plc, bytes, format, 2 * watcher,
                                   offsetof(BARGRAPH_DRAWINGTASK, Value_Min)) == nullptr)
            return 0;
    }
    if (make_bargraph_getvalue(stdata->device_plc, width, format, watcher,
                               offsetof(BARGRAPH_DRAWINGTASK, Value_Device)) == nullptr)
        return 0;

    // The bar: the record's corners (turned in portrait), in canvas
    // coordinates, inset inside a frame; the redraw rectangle is grown by
    // one instead, so that a redraw takes in the frame.
    const RECT& m = stdata->coordinates_mapping;
    RECT bar = m;
    // Turning swaps the roles of the corners' x values so that left-bottom stays left and bottom.
    // With a width of 320, (10, 100)-(50, 20) becomes (219, 50)-(299, 10). Both lines read from
    // the record's rectangle, so the first assignment cannot disturb the second.
    if (is_vertical()) {
        const short last = short(model::lcd_width - 1);
        bar.leftbottom = POINT{short(last - m.leftbottom.y), m.righttop.x};
        bar.righttop = POINT{short(last - m.righttop.y), m.leftbottom.x};
    }
    RECT canvas_bar{};
    revise_rect_outside__(&bar, &canvas_bar);
    // The mask is taken from the full bar before the inset for the frame, and so is the redraw
    // rectangle below; only the copy in drawn is changed.
    const MARGINMASK bar_mask = *get_marginmask_rect(&canvas_bar);
    RECT drawn = canvas_bar;
    revise_bargraph_rect(&drawn, stdata->attribute_of_frame);

    RECT text{};
    MARGINMASK text_mask{};
    if (show != 0) {
        const BARGRAPH_VALUE_DISPLAY& v = stdata->attribute_value_display;
        // The text area is measured with the string for the value 100, not with a current reading,
        // as the rectangle is fixed when the entry is built.
        const int chars = int(std::strlen(get_bargraphstring(show, 100)));
        text_rectmask(chars, v.font, v.size, v.height, v.width,
                      mounted_point(uint16_t(v.mapping.x), uint16_t(v.mapping.y)), 0, &text, &text_mask);
    }
    uchar* draw = make_bargraph_draw(stdata, drawn, bar_mask, text, text_mask);
    if (draw == nullptr) return 0;

    RECT redrawn = canvas_bar;
    // Canvas y grows downwards, so growing the rectangle adds to the bottom and subtracts from the
    // top: (10, 50)-(90, 20) becomes (9, 51)-(91, 19).
    if (stdata->attribute_of_frame != 0) {
        redrawn.leftbottom.x = short(redrawn.leftbottom.x - 1);
        redrawn.leftbottom.y = short(redrawn.leftbottom.y + 1);
        redrawn.righttop.x = short(redrawn.righttop.x + 1);
        redrawn.righttop.y = short(redrawn.righttop.y - 1);
    }
    std::memcpy(bar_redraw + offsetof(REDRAW_CONTROL, part_rect), &redrawn, sizeof redrawn);
    link_to(bar_redraw, offsetof(REDRAW_CONTROL, Address_Table), draw);
    // Both redraw entries lead to the same drawing entry; they differ only in the rectangle they
    // cover.
    if (text_redraw != nullptr) {
        std::memcpy(text_redraw + offsetof(REDRAW_CONTROL, part_rect), &text, sizeof text);
        link_to(text_redraw, offsetof(REDRAW_CONTROL, Address_Table), draw);
    }
    return 0;
}

// Entry that watches the PLC's clock area. It is linked to the address behind it, so the entry
// that is to work on the clock data must be appended directly after this call.
int Make_Scantable_Clock_Referencedevice() {
    const CLOCK_REFER& refer = machine_config.clock_config.refer;
    return make_global_clock_entry(SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_CLOCK_REFERENCE, refer.setting,
                                   refer.device, true);
}

// Counterpart for writing the time out: driven by the change of the system time instead of a
// device change, and without a link, so it does not depend on what is appended next.
int Make_Scantable_Clock_RenewSystime_Output() {
    const CLOCK_OUTPUT& output = machine_config.clock_config.output;
    return make_global_clock_entry(SCAN_ACTIVE | SCAN_EXTEND, EXT_CHANGE_SYSTIME, FUNC_CLOCK_OUTPUT, output.setting,
                                   output.device, false);
}
