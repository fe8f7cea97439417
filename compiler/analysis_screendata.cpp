// The head of a screen record: colour tables and base areas (drawn into the
// base canvas, or into the pop-up), the part-bitmap directory and the
// attribute section; the choice of a bitmap variant by language.
#include "compiler/analysis_screendata.h"

#include <cstring>

#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/rect_geometry.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "parts/flowdisplay.h"
#include "scan/scan_table.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

int is_version_NG = 0;
uchar compress_mode = 0;
uchar back_parts_compress_mode = 0;
uchar No_ML = 0;
PARTBITADDRESS partbitaddress;
int partbitaddress_rows = 0;
ACROSS_BANK_BMP across_bank_bmp = {0, {-1}, {-1}};
int16_t qv_file_version = 0;

namespace {

// Head of a screen record.
constexpr uint64_t FLAGS_POS = 18;         // bit 0: packing method of packed bitmaps
constexpr uint64_t TABLE_COUNT_POS = 19;   // T (2), then the section length L (4)
constexpr uint64_t TABLE_SECTION_POS = 25;
constexpr uint8_t FLAG_LZ4 = 0x01;

// A base-area record: k, language mask, compress mask, then (k >= 1) the
// colour-table number and 12 bytes per variant; with k = 0 the bitmap
// length at 5 and the rectangle at 9.
constexpr uint32_t AREA_HEAD_BYTES = 7;
constexpr uint32_t AREA_VARIANT_BYTES = 12;
constexpr uint32_t AREA_K0_BYTES = 17;
constexpr uint32_t AREA_K0_LENGTH_POS = 5;

// A directory row: code, number (2), sub-number, k, then (k >= 1) 11 bytes
// of settings and 4 per variant, or (k = 0) 13 bytes.
constexpr uint32_t ROW_HEAD_BYTES = 16;
constexpr uint32_t ROW_K0_BYTES = 18;

// The attribute section.
constexpr uint32_t ATTR_VERSION_POS = 18;
constexpr uint32_t ATTR_NAME_LEN_POS = 20;
constexpr uint32_t ATTR_FIXED_BYTES = 31;  // with the name: 31 + n
constexpr uint32_t ATTR_PATTERN_COLOUR_POS = 22;  // + n

constexpr int SHIPPING_MENU_LANG = PANEL_RGB565 ? 2 : 0;
// The highest language number of the masks.
constexpr int LANG_MAX = 15;

int colour_bytes() { return PANEL_RGB565 ? 2 : 1; }

RGB read_rgb(const uchar* p) { return RGB{p[0], p[1], p[2]}; }

// Data rectangle {x1, y1, x2, y2} as drawn: in portrait turned into the
// canvas's landscape coordinates.
RECT area_rect(const uchar* p) {
    const auto x1 = short(get_be16(p)), y1 = short(get_be16(p + 2));
    const auto x2 = short(get_be16(p + 4)), y2 = short(get_be16(p + 6));
    if (!is_vertical()) return RECT{{x1, y1}, {x2, y2}};
    const int w1 = model::lcd_width - 1;
    return RECT{{short(w1 - y1), x2}, {short(w1 - y2), x1}};
}

// Sum of the first n 4-byte lengths at p, `stride` bytes apart.
uint64_t sum_lengths(const uchar* p, int n, uint32_t stride) {
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += get_be32(p + stride * uint32_t(i));
    return sum;
}

int bank_index_in_range(int index) { return index >= 0 && index < int(std::size(from_bank_info)) ? index : 1; }

// Colour tables of the head, kept for drawing whether or not the caller
// wants them: table j is its colour count followed by its colours, the next
// table behind them.
struct ColourTables {
    int count = 0;
    COLOR_TABLE_ADDRESS table[COLOR_TABLE_MAX] = {};
};

bool read_colour_tables(RECORD_READER* rd, uint16_t tables, uint64_t* pos, ColourTables* out) {
    if (tables < 1 || tables > COLOR_TABLE_MAX) return true;
    for (int j = 0; j < tables; ++j) {
        if (!check_record_span(rd, *pos, 2)) return false;
        const uint16_t colours = get_be16(rd->start + *pos);
        const uint64_t bytes = uint64_t(colours) * uint64_t(colour_bytes());
        if (!check_record_span(rd, *pos + 2, bytes)) return false;
        out->table[j] = {colours, rd->start + *pos + 2};
        *pos += 2 + bytes;
        out->count = j + 1;
    }
    return true;
}

// Draws one base area (k >= 1) whose variants begin at offset `bitmaps`.
// False when its record or its bitmaps pass the end of the file.
bool draw_base_area(RECORD_READER* rd, uint64_t pos, uint64_t bitmaps, uint64_t* bitmap_bytes,
                    const ColourTables& tables, int bank_index, BOOL is_make_scan) {
    const uchar* a = rd->start + pos;
    const int k = a[0];
    const uint16_t use_language = get_be16(a + 1);
    const uint16_t compress = get_be16(a + 3);
    const uint16_t table_no = get_be16(a + 5);
    const uchar* variants = a + AREA_HEAD_BYTES;

    *bitmap_bytes = sum_lengths(variants, k, AREA_VARIANT_BYTES);
    if (!check_record_span(rd, bitmaps, *bitmap_bytes)) return false;

    int v = get_lang_index_(use_language, 0);
    if (v >= k) v = 0;  // a mask naming more languages than there are variants
    No_ML = uchar(v);
    const uchar packed = is_packed_bmp(use_language, compress, uchar(v)) ? 1 : 0;
    const uchar* variant = variants + AREA_VARIANT_BYTES * v;
    uchar* bmp = const_cast<uchar*>(rd->start + bitmaps + sum_lengths(variants, v, AREA_VARIANT_BYTES));
    // A packed bitmap is decoded from its own bytes only.
    set_bmp_stored_length(bmp, get_be32(variant));
    RECT rect = area_rect(variant + 4);

    COLORTBL ctbl{};
    COLORTBL* use_ctbl = nullptr;
    if (table_no < COLOR_TABLE_MAX) {
        // A table the head does not hold cannot colour the bitmap.
        if (table_no >= tables.count) return true;
        ctbl.compress = packed;
        ctbl.color_num = tables.table[table_no].color_num;
        ctbl.color = reinterpret_cast<FBMEM*>(const_cast<uchar*>(tables.table[table_no].address));
        use_ctbl = &ctbl;
    }
    const uchar bank = from_bank_info[bank_index_in_range(bank_index)].bank_num;
    const BYTE bank_before = get_from_curr_bank();
    if (is_make_scan) {
        draw_base_bmp(&rect, bmp, packed, get_rect_byte(&rect), FALSE, bank, use_ctbl);
    } else {
        draw_screen_message_bmp(&rect, bmp, packed, get_rect_byte(&rect), FALSE, bank, use_ctbl);
    }
    if (get_from_curr_bank() != bank_before) from_bank_enabled(bank_before);
    return true;
}

// An image address lies in bank index 1 below the image or this far above
// its start, else in the bank selected now.
constexpr uintptr_t IMAGE_BANK_SPAN = 0x2600000;

int bank_index_of(const uchar* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto top = reinterpret_cast<uintptr_t>(malloc_area1);
    if (at < top || at - top >= IMAGE_BANK_SPAN) return 1;
    return from_bank_index;
}

}  // namespace

// ---- layout ---------------------------------------------------------------------------

uint32_t get_base_area_bytes(uint8_t k) { return k == 0 ? AREA_K0_BYTES : AREA_HEAD_BYTES + AREA_VARIANT_BYTES * k; }
uint32_t get_directory_row_bytes(uint8_t k) { return k == 0 ? ROW_K0_BYTES : ROW_HEAD_BYTES + 4u * k; }

bool get_screen_head_layout(RECORD_READER* rd, SCREEN_HEAD_LAYOUT* layout) {
    if (!check_record_span(rd, TABLE_COUNT_POS, 6)) return false;
    uint64_t pos = TABLE_SECTION_POS + uint64_t(get_be32(rd->start + TABLE_COUNT_POS + 2));
    if (!check_record_span(rd, pos, 6)) return false;
    layout->base_area_count = get_be16(rd->start + pos);
    layout->byte_base = get_be32(rd->start + pos + 2);
    pos += 6;
    layout->base_areas = pos;
    for (int i = 0; i < layout->base_area_count; ++i) {
        if (!check_record_span(rd, pos, 1)) return false;
        const uint32_t bytes = get_base_area_bytes(rd->start[pos]);
        if (!check_record_span(rd, pos, bytes)) return false;
        pos += bytes;
    }
    layout->directory = pos;
    if (!check_record_span(rd, pos, 6)) return false;
    layout->row_count = get_be16(rd->start + pos);
    layout->byte_part = get_be32(rd->start + pos + 2);
    pos += 6;
    for (int i = 0; i < layout->row_count; ++i) {
        if (!check_record_span(rd, pos, 5)) return false;
        const uint32_t bytes = get_directory_row_bytes(rd->start[pos + 4]);
        if (!check_record_span(rd, pos, bytes)) return false;
        pos += bytes;
    }
    layout->base_data = pos;
    layout->part_data = pos + layout->byte_base;
    layout->attribute = layout->part_data + layout->byte_part;
    return check_record_span(rd, layout->attribute, 0);
}

// ---- languages and banks -----------------------------------------------------------------

int get_current_lang_no() {
    const uint16_t scr = curr_screen.screen_no;
    const bool menu_lang = is_menu_screen(scr) || is_status_screen(scr) ||
                           (is_message_drawing && is_status_screen(screen_message_num));
    if (!menu_lang) return machine_info.lang_no;
    if (machine_info.run_mode == RUNMODE_SET_SHUKKA) return SHIPPING_MENU_LANG;
    return machine_info.menu_lang_no;
}

uchar get_lang_index_(uint16_t multi_bmp_info, BOOL /*is_alarm_sd*/) {
    const int lang = get_current_lang_no();
    if (lang < 0 || lang > LANG_MAX || (multi_bmp_info & (1u << lang)) == 0) return 0;
    uchar index = 0;
    for (int bit = 0; bit < lang; ++bit) {
        if (multi_bmp_info & (1u << bit)) ++index;
    }
    return index;
}

BOOL is_packed_bmp(uint16_t multi_bmp_info, uint16_t compress_info, uchar bmp_index) {
    int seen = 0;
    for (int bit = 0; bit < LANG_MAX; ++bit) {
        if ((multi_bmp_info & (1u << bit)) == 0) continue;
        if (seen == bmp_index) return (compress_info & (1u << bit)) ? TRUE : FALSE;
        ++seen;
    }
    return (compress_info & 0x8000) ? TRUE : FALSE;
}

BOOL is_across_bank_bmp(int16_t bmp_id) {
    for (int i = 0; i < ACROSS_BANK_LIST_MAX && across_bank_bmp.across_bmp[i] != -1; ++i) {
        if (across_bank_bmp.across_bmp[i] == bmp_id) return TRUE;
    }
    return FALSE;
}

uchar get_bmp_bank_num(int16_t bmp_id) {
    int index = across_bank_bmp.bitdata_head_bank;
    for (int i = 0; i < ACROSS_BANK_LIST_MAX && across_bank_bmp.switch_bmp[i] != -1; ++i) {
        if (across_bank_bmp.switch_bmp[i] > bmp_id) break;
        ++index;
    }
    return from_bank_info[bank_index_in_range(index)].bank_num;
}

// ---- base screen --------------------------------------------------------------------------

DWORD Analysis_BaseScreen(uchar* framedata, BASESCREEN* stdata, uchar* BaseAddress, int basebit_bank_index,
                          BOOL is_make_scan, DWORD* byte_base) {
    *byte_base = 0;
    RECORD_READER rd = make_file_reader(framedata);
    uint64_t bitmaps = 0;
    if (BaseAddress == nullptr || !check_record_span(&rd, 0, TABLE_SECTION_POS) ||
        !get_record_offset(&rd, BaseAddress, &bitmaps))
        return 0;

    compress_mode = (framedata[FLAGS_POS] & FLAG_LZ4) ? 1 : 0;
    if (is_make_scan) back_parts_compress_mode = compress_mode;

    const uint16_t tables = get_be16(framedata + TABLE_COUNT_POS);
    const uint64_t section = get_be32(framedata + TABLE_COUNT_POS + 2);
    uint64_t pos = TABLE_SECTION_POS;
    ColourTables colours;
    bool ok = read_colour_tables(&rd, tables, &pos, &colours);
    if (ok && stdata != nullptr) std::memcpy(stdata->colortable, colours.table, sizeof colours.table);

    pos = TABLE_SECTION_POS + section;
    ok = ok && check_record_span(&rd, pos, 6);
    uint16_t areas = 0;
    uint32_t base_bytes = 0;
    if (ok) {
        areas = get_be16(framedata + pos);
        base_bytes = get_be32(framedata + pos + 2);
        pos += 6;
    }
    for (int i = 0; ok && i < areas; ++i) {
        ok = check_record_span(&rd, pos, 1);
        if (!ok) break;
        const uint8_t k = framedata[pos];
        ok = check_record_span(&rd, pos, get_base_area_bytes(k));
        if (!ok) break;
        uint64_t used = 0;
        if (k == 0) {
            // One bitmap without language: stepped over, not drawn.
            used = get_be32(framedata + pos + AREA_K0_LENGTH_POS);
            ok = check_record_span(&rd, bitmaps, used);
        } else {
            ok = draw_base_area(&rd, pos, bitmaps, &used, colours, basebit_bank_index, is_make_scan);
        }
        bitmaps += used;
        pos += get_base_area_bytes(k);
    }
    // A pop-up draws with its own packing method; the compiled screen's parts
    // keep theirs.
    if (!is_make_scan) compress_mode = back_parts_compress_mode;
    if (!ok) return 0;
    *byte_base = base_bytes;
    return DWORD(pos);
}

// ---- part-bitmap directory ---------------------------------------------------------------------

int Analysis_PartsBitdata(uchar* framedata, BASESCREEN* stdata, PARTBITADDRESS* bitaddress, int partbit_bank_index,
                          DWORD* analysis_cnt_data) {
    RECORD_READER* rd = get_analysis_bound();
    uint64_t pos = 0, running = 0;
    if (!get_record_offset(rd, framedata, &pos) || !get_record_offset(rd, bitaddress->Address_Partbitdata[0], &running) ||
        !check_record_span(rd, pos, 6)) {
        rd->failed = true;
        return NG;
    }
    const uint64_t start = pos;
    const uint16_t rows = get_be16(rd->start + pos);
    stdata->partbitdata.byte_part = get_be32(rd->start + pos + 2);
    pos += 6;

    across_bank_bmp.bitdata_head_bank = partbit_bank_index;
    across_bank_bmp.across_bmp[0] = -1;
    across_bank_bmp.switch_bmp[0] = -1;

    partbitaddress_rows = rows < PART_BITMAP_ROWS ? rows : PART_BITMAP_ROWS;
    for (int i = 0; i < rows; ++i) {
        if (!check_record_span(rd, pos, 5)) return NG;
        const uchar* r = rd->start + pos;
        const uint8_t k = r[4];
        if (!check_record_span(rd, pos, get_directory_row_bytes(k))) return NG;
        PART_INFOMATION info{};
        const uchar* bitmap = nullptr;
        if (k >= 1) {
            info.use_language = get_be16(r + 5);
            info.compress = get_be16(r + 7);
            info.use_transparent_color = get_be16(r + 9);
            info.transparent_color = read_rgb(r + 11);
            info.color_table_number = get_be16(r + 14);
            const uint64_t bytes = sum_lengths(r + ROW_HEAD_BYTES, k, 4);
            if (!check_record_span(rd, running, bytes)) return NG;
            int v = get_lang_index_(info.use_language, 0);
            if (v >= k) v = 0;
            bitmap = rd->start + running + sum_lengths(r + ROW_HEAD_BYTES, v, 4);
            set_bmp_stored_length(bitmap, get_be32(r + ROW_HEAD_BYTES + 4 * v));
            running += bytes;
        } else {
            // A row without bitmap: settings only; the next row's bitmaps
            // begin where this one's would have.
            info.compress = get_be16(r + 5);
            info.use_transparent_color = get_be16(r + 7);
            info.transparent_color = read_rgb(r + 9);
            info.color_table_number = get_be16(r + 12);
        }
        // The directory keeps its first PART_BITMAP_ROWS rows; the rest are
        // stepped over.
        if (i < PART_BITMAP_ROWS) {
            stdata->partbitdata.part[i] = info;
            bitaddress->partCode[i] = r[0];
            bitaddress->partNo[i] = get_be16(r + 1);
            bitaddress->partNo2[i] = r[3];
            bitaddress->Address_Partbitdata[i] = bitmap;
        }
        pos += get_directory_row_bytes(k);
    }
    if (rows < PART_BITMAP_ROWS) bitaddress->Address_Partbitdata[rows] = nullptr;
    *analysis_cnt_data += DWORD(pos - start);
    return OK;
}

// ---- attribute section ------------------------------------------------------------------------

int Analysis_Attribute(uchar* format, ATTRIBUTE* stdata, LEN_ANALYSIS* length) {
    if (!check_analysis_read(format, ATTR_NAME_LEN_POS + 1)) return NG;
    const uint32_t a = get_be32(format), b = get_be32(format + 4);
    stdata->byte_attribute = b - a;
    const auto version = int16_t(get_be16(format + ATTR_VERSION_POS));
    qv_file_version = version;

    const uint16_t scr = curr_screen.screen_no;
    if (is_user_or_user_keyboard_screen(scr)) {
        // A screen written for a newer panel is refused as a user screen.
        if (version < 0) return NG;
        // After a configuration of a newer panel the first user screen is
        // refused once.
        if (is_version_NG == -1) {
            is_version_NG = 0;
            return NG;
        }
    }

    const uint8_t n = format[ATTR_NAME_LEN_POS];
    if (!check_analysis_read(format, ATTR_FIXED_BYTES + n)) return NG;
    stdata->name_screen = format + ATTR_NAME_LEN_POS + 1;

    if (is_function_screen(scr) && n > 0) {
        // The function text names the wake-up handler, queued once at the
        // first walk after the screen is loaded.
        uint16_t func_code = 0;
        REFERENCE_DEVICE dev{};
        get_func_param(n, stdata->name_screen, &func_code, &dev);
        uchar e[sizeof(SWITCH_SYSMENU)] = {};
        put_le16(e + SCAN_TBL_BYTES_OFFSET, sizeof(SWITCH_SYSMENU));
        e[SCAN_TBL_ATTR_OFFSET] = SCAN_ACTIVE | SCAN_DRAWTASK;
        e[SCAN_EXT_ATTR_OFFSET] = 0;
        put_le16(e + SCAN_FUNC_CODE_OFFSET, func_code);
        std::memcpy(e + offsetof(SWITCH_SYSMENU, Operation_Device), &dev, sizeof dev);
        append_scantable_entry(e, sizeof e);
    }

    const uchar* colours = format + ATTR_NAME_LEN_POS + 1 + n;
    const RGB back = read_rgb(colours + 4);  // behind a skipped byte and the pattern colour
    init_flowdisplay_basecolor(&back);

    const uint8_t backlight = colours[8];
    const uint8_t low = backlight & 0x0F, high = backlight >> 4;
#if !PANEL_RGB565
    curr_screen.backlightcolor = low == 1 ? 2 : (low == 2 ? 3 : 1);
#else
    (void)low;
#endif
    curr_screen.backlightblink = high == 1 ? TRUE : FALSE;

    length->attribute = ATTR_FIXED_BYTES + n;
    return OK;
}

// ---- the base bitmaps of a screen record ------------------------------------------------------

uchar* SearchAddressBasebit(uchar* PartAddress, COLOR_FACT* color_fact, uchar** partbit_head_addr,
                            int* basebit_bank_index, int* partbit_bank_index) {
    *color_fact = COLOR_FACT{};
    *partbit_head_addr = nullptr;
    *basebit_bank_index = 0;
    *partbit_bank_index = 0;
    RECORD_READER rd = make_file_reader(PartAddress);
    SCREEN_HEAD_LAYOUT layout{};
    if (!get_screen_head_layout(&rd, &layout) || !check_record_span(&rd, layout.attribute, ATTR_NAME_LEN_POS + 1))
        return nullptr;
    const uchar* attr = rd.start + layout.attribute;
    const uint8_t n = attr[ATTR_NAME_LEN_POS];
    if (!check_record_span(&rd, layout.attribute, ATTR_FIXED_BYTES + n)) return nullptr;

    qv_file_version = int16_t(get_be16(attr + ATTR_VERSION_POS));
    const uchar* colours = attr + ATTR_PATTERN_COLOUR_POS + n;
    color_fact->ptrn_clr = RGB{colours[0], colours[1], colours[2]};
    color_fact->back_clr = RGB{colours[3], colours[4], colours[5]};
    color_fact->ptrn_kind = colours[6];

    uchar* base = PartAddress + layout.base_data;
    uchar* part = PartAddress + layout.part_data;
    *basebit_bank_index = bank_index_of(base);
    *partbit_bank_index = bank_index_of(part);
    *partbit_head_addr = part;
    from_bank_enabled(from_bank_info[bank_index_of(PartAddress)].bank_num);
    return base;
}
