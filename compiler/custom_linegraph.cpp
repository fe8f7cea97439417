/*
 * Turns one line-graph record into scan entries, registered devices and a set-up line-graph
 * widget. A single cursor walks the record front to back; control and value devices are registered
 * and their entries appended while later fields are still unread, so the order of reads is also
 * the order of entries. Lines go to the widget one by one, then the graph itself, and the forced
 * redraw comes last because it asks the widget for the rectangle. No_Linepart picks the graph slot
 * and moves on when a graph is kept, while counter_analysis_part steps past the bitmap even for a
 * graph that is left out.
 */
#include "compiler/custom_linegraph.h"

#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/part_bitmap.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/self_built_parts.h"
#include "kernel/diag.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "parts/linegraph.h"
#include "plccom/device_work.h"
#include "store/machine_config.h"

namespace {

// A device reference; false only when it passes the end of the file (a
// device the read list refuses is still decoded).
bool take_device(const uchar* f, PLC_DEVICE* dev, DWORD* cnt, int bytes, uint8_t format, int set) {
    dtoDEV(f, dev, cnt, bytes, format, set);
    return !is_analysis_overrun();
}

constexpr uint8_t LINE_ENTRY_ATTR = SCAN_ACTIVE | SCAN_CHANGE_DEVICE;  // 0x88

// The length covers the whole entry, header included, for example 9 for a LINE_DRAW_FORCED. Fields
// are written at byte offsets, least significant byte first, so neither alignment nor the byte
// order of the processor matters.
void put_head(void* entry, size_t bytes, uint8_t attr, uint16_t func) {
    auto* e = static_cast<uchar*>(entry);
    put_le16(e + SCAN_TBL_BYTES_OFFSET, uint16_t(bytes));
    e[SCAN_TBL_ATTR_OFFSET] = attr;
    e[SCAN_EXT_ATTR_OFFSET] = 0;
    put_le16(e + SCAN_FUNC_CODE_OFFSET, func);
}

// Registers a device for screen reading as the graph's value blocks are.
void register_graph_device(PLC_DEVICE* dev, int32_t bytes) {
    set_plc_device_(dev, bytes, 0, FALSE, FALSE, 255, FALSE, -1);
}

bool take_rgb(const uchar* f, DWORD* cnt, RGB* c) {
    return take_u8(f, cnt, &c->red) && take_u8(f, cnt, &c->green) && take_u8(f, cnt, &c->blue);
}

// One scale limit of a line, decoded by its kind.
// keep: the line has a slot, so its limit device is registered.
bool take_limit(const uchar* f, DWORD* cnt, uint8_t kind, bool lower, FIX_DEVICE* fix, bool keep) {
    // The kind alone decides how far the cursor moves: 8 takes two bytes, 9 takes four, a device
    // kind takes a device reference, and the rest take nothing. A wrong answer here would shift
    // every later field of the record.
    const int c = get_line_limit_const_bytes(kind);
    if (c == 2) return take_be16(f, cnt, &fix->value_word);
    if (c == 4) return take_be32(f, cnt, &fix->value_dword);
    // Kind 18, for example, is followed by a device in an upper limit but by nothing in a lower
    // one.
    if (!is_line_limit_device(kind, lower)) return true;
    if (!take_device(f, &fix->device_plc, cnt, 2, 0, keep ? 1 : 0)) return false;
    if (keep) register_graph_device(&fix->device_plc, get_line_limit_register_bytes(kind));
    return true;
}

// Gives 0 for kinds without a constant. A word constant is widened without sign, so 0xFFFF becomes
// 0x0000FFFF.
uint32_t limit_value(uint8_t kind, const FIX_DEVICE& fix) {
    const int c = get_line_limit_const_bytes(kind);
    if (c == 2) return fix.value_word;
    if (c == 4) return fix.value_dword;
    return 0;
}

// The line's reversal: a conditional one builds its condition chain and
// the reverse entry with the conditional code, else a normal one only the
// reverse entry.
void build_line_reversal(const ATTRIBUTE_GRAPHFACTOR& a, uint8_t part, uint8_t line) {
    if (a.reversal_condition.code != 0) {
        Make_Scantable_Permission_Control_Reverse_(&a.reversal_condition.common_condition, a.reversal_normal.code,
                                                   a.reversal_condition.code, 255, DRAWTYPE_LINE, 1, 0);
        Make_Scantable_Set_Reverse(a.reversal_condition.code, part, line);
    } else if (a.reversal_normal.code != 0) {
        Make_Scantable_Set_Reverse(a.reversal_normal.code, part, line);
    }
}

// One line block. keep: the line has a slot (its devices are registered
// and its entries built); a line beyond the slots is only read over.
bool analysis_line(const uchar* f, DWORD* cnt, CUSTOM_LINEGRAPH* g, ATTRIBUTE_GRAPHFACTOR* a, uint8_t part,
                   uint8_t line, bool keep) {
    // At most one of the two is true. With dataforgraph 0 both are false whatever the logging bit
    // says, and the line then has no device in the record.
    const bool plc_array = g->dataforgraph != 0 && (g->graph_setting & LINE_SETTING_LOGGING) == 0;
    const bool logging = g->dataforgraph != 0 && (g->graph_setting & LINE_SETTING_LOGGING) != 0;
    uint8_t comment = 0;
    if (!take_u8(f, cnt, &comment) || !skip_analysis_bytes(f, cnt, comment)) return false;
    if (!take_u8(f, cnt, &a->kind_line)) return false;
    // The two forms differ in length: a bar has a pattern, two colours and a frame flag, with the
    // frame's colour and line present only when the flag is not 0; any other kind has one colour
    // and a mark.
    if (a->kind_line == LINE_KIND_BAR) {
        if (!take_u8(f, cnt, &a->ptrn_code) || !take_rgb(f, cnt, &a->ptrn_color) || !take_rgb(f, cnt, &a->grph_color) ||
            !take_u8(f, cnt, &a->grph_frame))
            return false;
        if (a->grph_frame != 0 && (!take_rgb(f, cnt, &a->frame_color) || !take_u8(f, cnt, &a->frame_line))) return false;
    } else if (!take_rgb(f, cnt, &a->color_line) || !take_u8(f, cnt, &a->mark)) {
        return false;
    }
    // With 0 the reference is decoded, which moves the cursor, but is not put on the read list.
    const int set = keep ? 1 : 0;
    if (plc_array) {
        if (!take_device(f, &a->device_plc, cnt, 2, 0, set)) return false;
    } else if (logging) {
        // The width follows from the graph's term type, two bytes per start-date word, so
        // term_type has to be decoded before the first line.
        if (!take_device(f, &a->device_plc, cnt, 2 * get_dev_num_term_type(g->term_type), 0, set)) return false;
        uint8_t group = 0;  // the logging record within the area
        if (!take_u8(f, cnt, &a->area_index) || !take_u8(f, cnt, &group) || !take_u8(f, cnt, &a->continue_num))
            return false;
        uint16_t first = 0;
        get_analysis_logging_graph_continue(a->area_index, group, &first);
        // The record's first column plus the offset within it: first 12 and continue_num 3 give
        // column 15.
        a->group_num = uint16_t(first + a->continue_num);
        if (!take_u8(f, cnt, &a->data_show_type)) return false;
    }
    if (!take_u8(f, cnt, &a->dataformat)) return false;
    // Registration waits until here because the value size comes from dataformat: 100 points of a
    // 4-byte format register 400 bytes.
    if (keep && g->dataforgraph != 0) {
        const int size = get_graph_datasize(a->dataformat);
        register_graph_device(&a->device_plc, int32_t(g->numberofdisplay) * size);
        // The builder reads the line from g, not from a, so it may run only for a kept line, whose
        // a lies inside g, and only once device and format are decoded.
        if (plc_array) Make_Scantable_Line_Packread_Refdev(g, part, line);
    }
    if (!take_u8(f, cnt, &a->type_maxdata) || !take_limit(f, cnt, a->type_maxdata, false, &a->maxvalue_fix_device, keep))
        return false;
    // A negative size means the kind has no value entry. Kinds 18, 19, 34 and 35 are such upper
    // limits: their device is registered above and handed to the widget below instead.
    if (keep && get_line_limit_entry_bytes(a->type_maxdata, FALSE) >= 0) Make_Scantable_Line_Getvalue(g, part, line, 0);
    if (!take_u8(f, cnt, &a->type_mindata) || !take_limit(f, cnt, a->type_mindata, true, &a->minvalue_fix_device, keep))
        return false;
    if (keep && get_line_limit_entry_bytes(a->type_mindata, TRUE) >= 0) Make_Scantable_Line_Getvalue(g, part, line, 1);
    // The decoders answer the registration's result: only the bound tells
    // a record cut short.
    Common_Analysis_Reversal_Normal(f, cnt, &a->reversal_normal);
    Common_Analysis_Reversal_Condition(f, cnt, &a->reversal_condition);
    if (is_analysis_overrun()) return false;
    // A line without a slot ends here, with the cursor already at the start of the next line.
    if (!keep) return true;
    build_line_reversal(*a, part, line);
    const bool bar = a->kind_line == LINE_KIND_BAR;
    // Of the limit devices only the upper one is passed. A lower limit held in a device always has
    // its own value entry, since the kinds without one carry no device in a lower limit.
    init_linegraph_line(part, line, a->dataformat, a->kind_line, &a->color_line, a->mark, a->type_maxdata,
                        limit_value(a->type_maxdata, a->maxvalue_fix_device), &a->maxvalue_fix_device.device_plc,
                        limit_value(a->type_mindata, a->minvalue_fix_device), &a->device_plc, a->area_index,
                        a->group_num, a->data_show_type, bar ? TRUE : FALSE, &a->grph_color, &a->ptrn_color,
                        &a->frame_color, a->grph_frame, a->ptrn_code);
    return true;
}

// The part is passed over: its whole record and its one bitmap.
void skip_linegraph(LEN_ANALYSIS* length, uint32_t body) {
    // The length comes from the record's own header, not from the cursor, so a part can be passed
    // over after any field. Stepping the bitmap counter keeps the following parts matched with
    // their own bitmaps.
    length->custom_linegraph = PART_HEAD_BYTES + body;
    counter_analysis_part = uint16_t(counter_analysis_part + 1);
}

}  // namespace

// ---- limit kinds ------------------------------------------------------------------------

int get_line_limit_const_bytes(uint8_t kind) {
    if (kind == 8) return 2;
    if (kind == 9) return 4;
    return 0;
}

// Kinds 8 and 9 are constants, and 16, 17, 32 and 33 carry nothing. Kinds 18, 19, 34 and 35 have a
// device only as an upper limit. Any kind not listed counts as a device, so a new kind without one
// must be added here.
BOOL is_line_limit_device(uint8_t kind, BOOL lower) {
    switch (kind) {
    case 8: case 9: case 16: case 17: case 32: case 33:
        return FALSE;
    case 18: case 34: case 19: case 35:
        return lower ? FALSE : TRUE;
    default:
        return TRUE;
    }
}

int get_line_limit_register_bytes(uint8_t kind) { return kind == 0 || kind == 18 || kind == 34 ? 2 : 4; }

// Zero and -1 differ: -1 means no entry is built, 0 means an entry is built with a byte count of
// 0. As an upper limit, kind 1 registers 4 bytes and gets a 4-byte entry, while kind 19 registers
// 4 bytes and gets none.
int get_line_limit_entry_bytes(uint8_t kind, BOOL lower) {
    if (!is_line_limit_device(kind, lower)) return -1;
    if (kind == 18 || kind == 34 || kind == 19 || kind == 35) return -1;
    if (kind == 0) return 2;
    if (kind == 1) return 4;
    return 0;
}

// ---- entries ------------------------------------------------------------------------------

int Make_Scantable_Line_Packread_Renew_Refdev(const CUSTOM_LINEGRAPH* g, uint8_t part) {
    // Needs only the control device and the line count, so it can be called before the coordinates
    // and lines are decoded.
    LINE_PACKREAD_RENEW_REFDEV e{};
    put_head(&e, sizeof e, LINE_ENTRY_ATTR, FUNC_LINE_PACKREAD_RENEW);
    e.Disprenewal_Stop_Device = {g->mode_display.device_plc, 2};
    e.Part_No = part;
    e.Number_Of_Graph = g->mode_display.numberofgraph;
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

int Make_Scantable_Line_Disprenewstop_Refdev(const CUSTOM_LINEGRAPH* g, uint8_t part) {
    LINE_DISPRENEWSTOP_REFDEV e{};
    put_head(&e, sizeof e, LINE_ENTRY_ATTR, FUNC_LINE_DISPRENEWSTOP);
    // Byte count 0 marks the reference as a bit, where the reload request uses 2 for a word.
    e.Disprenewal_Stop_Device = {g->mode_display.device_plc, 0};
    e.Part_No = part;
    e.History_Reference = g->mode_display.historyreference;
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

int Make_Scantable_Line_Packread_Refdev(const CUSTOM_LINEGRAPH* g, uint8_t part, int line) {
    const ATTRIBUTE_GRAPHFACTOR& a = g->attribute_graphfactor[line];
    LINE_PACKREAD_REFDEV e{};
    put_head(&e, sizeof e, LINE_ENTRY_ATTR, FUNC_LINE_PACKREAD);
    e.View_Device = {a.device_plc, uint8_t(get_graph_datasize(a.dataformat))};
    e.Data_Format = a.dataformat;
    e.Part_No = part;
    // The entry is packed, so this word may lie at an odd offset (17 in a 19-byte entry); it is
    // stored bytewise in little-endian order.
    put_le16(reinterpret_cast<uchar*>(&e) + offsetof(LINE_PACKREAD_REFDEV, Number_Of_Plot), g->numberofdisplay);
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

int Make_Scantable_Line_Getvalue(const CUSTOM_LINEGRAPH* g, uint8_t part, int line, int lower) {
    const ATTRIBUTE_GRAPHFACTOR& a = g->attribute_graphfactor[line];
    const uint8_t kind = lower ? a.type_mindata : a.type_maxdata;
    const FIX_DEVICE& fix = lower ? a.minvalue_fix_device : a.maxvalue_fix_device;
    LINE_GETVALUE e{};
    put_head(&e, sizeof e, LINE_ENTRY_ATTR, lower ? FUNC_LINE_GETVALUE_MIN : FUNC_LINE_GETVALUE_MAX);
    const int bytes = get_line_limit_entry_bytes(kind, lower ? TRUE : FALSE);
    // The byte count is unsigned, so -1 must not reach it: it would be stored as 255.
    e.Reference_Device = {fix.device_plc, uint8_t(bytes < 0 ? 0 : bytes)};
    e.Data_Format = kind;
    e.Part_No = part;
    e.Line_No = uint8_t(line);
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

int Make_Scantable_Line_Draw_Forced(const CUSTOM_LINEGRAPH* g, uint8_t part) {
    // The rectangle comes from the widget's slot, so init_linegraph must have run for this part.
    const RECT rect = get_linegraph_rect(part);
    uchar* redraw = Make_Scantable_Redraw(&rect);
    if (redraw == nullptr) return -1;
    // After the redraw entry is appended, NexttableAddress is where the forced draw entry will go.
    // The link therefore has to be set between the two appends, with nothing else appended in
    // between.
    put_le32(redraw + offsetof(REDRAW_CONTROL, Address_Table), uint32_t(scantable_link(NexttableAddress)));
    LINE_DRAW_FORCED e{};
    put_head(&e, sizeof e, SCAN_ACTIVE | SCAN_DRAWTASK, FUNC_LINE_DRAW_FORCED);
    e.graph_data = g->dataforgraph;
    e.group = g->mode_display.historyreference;
    e.part_num = part;
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

// ---- decoder -----------------------------------------------------------------------------

int Analysis_linegraph(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN* basedata,
                       PARTBITADDRESS* bitaddress, uint8_t* flag_maketable) {
    const uchar* f = format;
    // Starts at 1 to step over the part code.
    DWORD cnt = 1;
    uint32_t body = 0;
    // Stays 0 on every return for a record cut short. The return value is 0 in all cases, so the
    // length is what tells the caller.
    length->custom_linegraph = 0;
    if (!check_analysis_read(f, PART_HEAD_BYTES) || !take_be32(f, &cnt, &body)) return 0;
    *len_part = body;
    // A screen has four graph slots: a fifth graph is read over like a
    // part that is not made, and so leaves the slots of the others alone.
    const bool has_slot = No_Linepart < LINE_PART_MAX;
    // Without a slot this index is merely kept in range; such a graph is passed over before the
    // index is used.
    const uint8_t part = has_slot ? No_Linepart : uint8_t(LINE_PART_MAX - 1);

    // Zeroed, so fields that this form of the record lacks, such as numberofscroll or bar_cnt,
    // reach the widget as 0.
    CUSTOM_LINEGRAPH g{};
    g.byte_part = body;
    MODE_DISPLAY& m = g.mode_display;
    if (!skip_analysis_bytes(f, &cnt, 2) || !take_u8(f, &cnt, &g.byte_partname) ||
        !skip_analysis_bytes(f, &cnt, uint32_t(g.byte_partname) + 1) || !take_u8(f, &cnt, &g.dataforgraph))
        return 0;
    if (g.dataforgraph != 0) {
        if (!take_u8(f, &cnt, &m.numberofgraph) || !take_u8(f, &cnt, &m.displaydirection) ||
            !take_device(f, &m.device_plc, &cnt, 2, 0, has_slot ? 1 : 0))
            return 0;
    } else {
        if (!take_u8(f, &cnt, &m.historyreference)) return 0;
        // The range test must stay first, as it bounds the shift. Group 3 tests bit 0x08 of the
        // setting.
        if (m.historyreference >= LINE_GROUP_MAX ||
            (machine_config.line_history.setting & (1u << m.historyreference)) == 0) {
            // A graph of a group the configuration does not sample shows
            // nothing: passed over without a trace, slot number kept.
            skip_linegraph(length, body);
            return 0;
        }
        if (!take_u8(f, &cnt, &m.numberofgraph) || !take_u8(f, &cnt, &m.typegraph)) return 0;
        if (m.typegraph == 0 && !take_u8(f, &cnt, &m.numberofscroll)) return 0;
        if (!take_u8(f, &cnt, &m.displaydirection) || !take_u8(f, &cnt, &m.stopreading)) return 0;
        if (m.stopreading != 0 && !take_device(f, &m.device_plc, &cnt, 0, 0, has_slot ? 1 : 0)) return 0;
    }
    uint8_t security = 0;
    if (!take_be16(f, &cnt, &g.numberofdisplay) || !take_be16(f, &cnt, &g.intervaldata) ||
        !skip_analysis_bytes(f, &cnt, 3 + 1 + 1 + 3 + 3) || !take_u8(f, &cnt, &g.frame) ||
        (g.frame != 0 && !skip_analysis_bytes(f, &cnt, 3)) || !take_u8(f, &cnt, &security) ||
        !take_u8(f, &cnt, &g.graph_setting))
        return 0;
    // The level is the low four bits: 0x23 gives level 3.
    g.security_info.level_security_display = security & 0x0F;
    const bool shown = machine_config.security_config.setting == 0 ||
                       machine_info.security_level >= g.security_info.level_security_display;
    // Decided before the first entry is built, so a hidden or surplus graph appends nothing to the
    // scan table.
    if (!shown || !has_slot) {
        skip_linegraph(length, body);
        *flag_maketable = 0;
        return 0;
    }
    *flag_maketable = 1;
    const bool logging = g.dataforgraph != 0 && (g.graph_setting & LINE_SETTING_LOGGING) != 0;
    if (g.dataforgraph != 0) {
        Make_Scantable_Line_Packread_Renew_Refdev(&g, part);
    } else if (m.stopreading != 0) {
        Make_Scantable_Line_Disprenewstop_Refdev(&g, part);
    }
    if (!take_be16(f, &cnt, &g.coordinates.Startx) || !take_be16(f, &cnt, &g.coordinates.Starty) ||
        !take_be16(f, &cnt, &g.coordinates.Sizex) || !take_be16(f, &cnt, &g.coordinates.Sizey))
        return 0;
    if ((g.graph_setting & LINE_SETTING_BAR) != 0) {
        if (!take_u8(f, &cnt, &g.bar_cnt) || !take_be16(f, &cnt, &g.bar_width) || !take_be16(f, &cnt, &g.marge))
            return 0;
        // The bar margin has no field of its own in the record; it takes the interval read
        // earlier.
        g.bar_margin = g.intervaldata;
    }
    if (logging && !take_u8(f, &cnt, &g.term_type)) return 0;
    // A block with its own 16-bit length, stepped over whole so that the lines after it are found.
    if ((g.graph_setting & LINE_SETTING_EXTRA) != 0) {
        uint16_t extra = 0;
        if (!take_be16(f, &cnt, &extra) || !skip_analysis_bytes(f, &cnt, extra)) return 0;
    }
    // Lines beyond the graph's eight are read over.
    for (int i = 0; i < m.numberofgraph; ++i) {
        const bool keep = i < LINE_LINE_MAX;
        ATTRIBUTE_GRAPHFACTOR spare{};
        ATTRIBUTE_GRAPHFACTOR* a = keep ? &g.attribute_graphfactor[i] : &spare;
        if (!analysis_line(f, &cnt, &g, a, part, uint8_t(keep ? i : 0), keep)) return 0;
    }
    g.lines = uint8_t(m.numberofgraph < LINE_LINE_MAX ? m.numberofgraph : LINE_LINE_MAX);

    PART_BITMAP bmp;
    // Must come before counter_analysis_part is advanced, or the graph would get the next part's
    // bitmap.
    get_part_bitmap(basedata, bitaddress, counter_analysis_part, TRUE, &bmp);
    POINT pos{short(g.coordinates.Startx), short(g.coordinates.Starty)};
    SIZE size{short(g.coordinates.Sizex), short(g.coordinates.Sizey)};
    if (is_vertical()) {
        // Portrait turns the area: with lcd_width 240, a start of (10, 20) and a size of 100 by 50
        // become position (219, 110) and size 50 by 100.
        pos = POINT{short(model::lcd_width - 1 - g.coordinates.Starty), short(g.coordinates.Startx + g.coordinates.Sizex)};
        size = SIZE{short(g.coordinates.Sizey), short(g.coordinates.Sizex)};
    }
    COLORTBL none{};
    // A bitmap without a colour table is given the zeroed one, so the pointer is never null.
    init_linegraph(part, bmp.address, bmp.is_across, bmp.bank, bmp.packed, bmp.has_ctbl ? &bmp.ctbl : &none, pos,
                   size, g.numberofdisplay, g.dataforgraph, m.typegraph, m.numberofscroll, m.displaydirection,
                   g.intervaldata, m.historyreference, m.numberofgraph, g.bar_cnt, &m.device_plc, g.marge, g.bar_width,
                   g.bar_margin, logging ? TRUE : FALSE, (g.graph_setting & LINE_SETTING_DRAW_BIT) != 0 ? TRUE : FALSE,
                   g.term_type);
    if (!logging) Make_Scantable_Line_Draw_Forced(&g, part);

    counter_analysis_part = uint16_t(counter_analysis_part + 1);
    // The filter looks at the fully decoded graph, so it runs after the widget is set up. On
    // refusal the slot is reset and No_Linepart stays, letting the next graph use the same slot;
    // the bitmap has been counted either way.
    if (check_com_error_linegraph(&g) == -1) {
        *flag_maketable = 0;
        reset_linegraph(part);
    } else {
        No_Linepart = uint8_t(No_Linepart + 1);
    }
    // A graph that was read through reports the bytes actually read, part code included, and not
    // the length in its header.
    length->custom_linegraph = cnt;
    return 0;
}
