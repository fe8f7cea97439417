/*
 * Decodes recipe and PLC-file settings into table rows, copies single row texts out, and builds
 * the watch entries of the two control devices. Each parser first points the shared analysis bound
 * at its file and then steps a cursor through fields of variable length, so a field read with the
 * wrong size shifts everything behind it. The PLC-file head is parsed first: it leaves the row
 * count and the offset of the first row in plcfile_info.config, and the window and text readers
 * find their rows from these. A recipe needs no earlier call.
 */
#include "compiler/analysis_recipe.h"

#include <array>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/common_analysis.h"
#include "compiler/scantable_build.h"
#include "recipe/plc_file.h"
#include "store/machine_config.h"

namespace {

// Value types whose recipe items carry a device and a value.
bool is_recipe_device_type(uint8_t code) {
    switch (code) {
    case 0x01: case 0x02: case 0x11: case 0x20: case 0x10: case 0x12: case 0x81: case 0x91: return true;
    default: return false;
    }
}
// Selects 2-byte values in Analysis_recipe; the remaining device types are read as 4 bytes. A new
// 2-byte code must be added here as well as to is_recipe_device_type, or the blocks are stepped
// wrongly.
bool is_recipe_word_type(uint8_t code) { return code == 0x01 || code == 0x02 || code == 0x11 || code == 0x20; }

// Value types whose PLC-file rows and header values carry a device.
bool is_plcfile_device_type(uint8_t code) { return is_recipe_device_type(code) || code == 0x06; }

// A device reference of a settings file: decoded, not registered.
bool take_file_device(const uchar* f, DWORD* cnt, PLC_DEVICE* dev) {
    return dtoDEV_for_logging_NOSET(f, dev, cnt, 0) == OK;
}

// One recipe item definition as the parser keeps it while it reads a file.
struct RecipeFact {
    uint8_t code_data;
    uint8_t byte_data;
    PLC_DEVICE device_plc;
};

// Offset of device row `number` (from 0) behind table_position; false when
// the rows end before it or the file does.
bool seek_plcfile_row(const uchar* format, int number, DWORD* at) {
    // table_cnt and table_position come from the last head parsed, so format must be the file that
    // head was read from.
    if (number < 0 || number >= plcfile_info.config.table_cnt) return false;
    DWORD pos = DWORD(plcfile_info.config.table_position);
    // Rows have no index and are walked from the first one. The leading length byte does not count
    // itself: with the first row at 100 and lengths 20 and 30, row 2 starts at 100 + 21 + 31 =
    // 152.
    for (int i = 0; i < number; ++i) {
        uint8_t len = 0;
        DWORD p = pos;
        if (!take_u8(format, &p, &len)) return false;
        pos += DWORD(len) + 1;
    }
    *at = pos;
    return true;
}

// The comment field length c of the row at `row`.
bool take_row_comment_len(const uchar* format, DWORD row, uint8_t* c) {
    // A row begins with its length byte, then c, then c bytes of comment field; the type therefore
    // stands at row + 2 + c.
    DWORD p = row + 1;
    return take_u8(format, &p, c);
}

// Copies `n` bytes at format + pos to out (size bytes); -1 when they do not
// fit or pass the file's end.
int copy_row_text(const uchar* format, DWORD pos, uint32_t n, char* out, size_t size) {
    const uchar* text = nullptr;
    // The size test comes first, so a text too long for the caller's buffer gives -1 without
    // marking the bound as overrun.
    if (n > size || !take_span(format, &pos, n, &text)) return -1;
    if (n != 0) std::memcpy(out, text, n);
    return int(n);
}

// Type, byte count, device (for the device types) and format bytes of the
// device row at `row` into a table row.
bool take_plcfile_row(const uchar* format, DWORD row, RECIPE_TABLE* r) {
    uint8_t c = 0, skip = 0, bytes = 0;
    if (!take_row_comment_len(format, row, &c)) return false;
    DWORD p = row + 2 + c;
    if (!take_u8(format, &p, &r->data_type) || !take_u8(format, &p, &skip) || !take_u8(format, &p, &bytes)) return false;
    r->ref_bytes = static_cast<int8_t>(bytes);
    // Cleared so that a type without a device does not keep the device of an earlier window in
    // this table row.
    r->device = {};
    if (is_plcfile_device_type(r->data_type) && !take_file_device(format, &p, &r->device)) return false;
    return take_u8(format, &p, &r->digit) && take_u8(format, &p, &r->decimal) && take_u8(format, &p, &r->suppress);
}

template <typename ENTRY>
int make_control_entry(uint16_t func, const PLC_DEVICE& dev) {
    // Value-initialised, so the fields not set below, such as Value_Device and Address_Table, go
    // into the scan table as 0.
    ENTRY e{};
    e.Scan_Header.tbl_bytes = static_cast<int16_t>(sizeof(ENTRY));
    e.Scan_Header.tbl_attr = SCAN_ACTIVE | SCAN_CHANGE_DEVICE;
    e.Scan_Header.ext_attr = 0;
    e.Scan_Header.func_code = func;
    std::memcpy(&e.Reference_Device.device, &dev, sizeof(PLC_DEVICE));
    e.Reference_Device.Byte_Device = 8;
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

}  // namespace

int Analysis_recipe(const uchar* format, int16_t block_no, RECIPE_TABLE* table) {
    // Done before any check, so a null file, a broken file or a missing block leaves no values of
    // an earlier recipe. The table must have RECIPE_TABLE_MAX rows.
    for (int i = 0; i < RECIPE_TABLE_MAX; ++i) table[i].value = 0;
    if (format == nullptr) return -1;
    set_analysis_file_bound(format);
    DWORD cnt = 22;
    uint8_t title = 0, items = 0, blocks = 0;
    // One byte more than the title length is skipped, unlike in the PLC-file head. With a title
    // length of 10 at offset 22, bytes 23 to 33 are passed and the item count is read at 34.
    if (!take_u8(format, &cnt, &title) || !skip_analysis_bytes(format, &cnt, title + 1u) ||
        !take_u8(format, &cnt, &items))
        return -1;
    // Must come before the loop, which indexes fact by item.
    if (items > RECIPE_ITEM_MAX) return -1;
    std::array<RecipeFact, RECIPE_ITEM_MAX> fact{};
    for (int i = 0; i < items; ++i) {
        uint8_t name = 0, skip = 0;
        RecipeFact& f = fact[size_t(i)];
        if (!take_u8(format, &cnt, &name) || !skip_analysis_bytes(format, &cnt, name) ||
            !take_u8(format, &cnt, &f.code_data) || !take_u8(format, &cnt, &skip) ||
            !take_u8(format, &cnt, &f.byte_data))
            return -1;
        // Items of other types have no device reference in the file; reading one would take bytes
        // of the next item.
        if (is_recipe_device_type(f.code_data) && !take_file_device(format, &cnt, &f.device_plc)) return -1;
    }
    // Every row names its item whatever block is asked for.
    for (int i = 0; i < items; ++i) {
        // Filled in only once all item definitions have been read, so a file that breaks off among
        // them leaves these columns as they were.
        table[i].device = fact[size_t(i)].device_plc;
        table[i].data_type = fact[size_t(i)].code_data;
        table[i].ref_bytes = static_cast<int8_t>(fact[size_t(i)].byte_data);
    }
    if (!take_u8(format, &cnt, &blocks)) return -1;
    for (int b = 0; b < blocks; ++b) {
        uint8_t number = 0, name = 0;
        if (!take_u8(format, &cnt, &number) || !take_u8(format, &cnt, &name) ||
            !skip_analysis_bytes(format, &cnt, name))
            return -1;
        // Block numbers in the file are one byte, so a negative block_no or one above 255 matches
        // nothing; the items are still returned, with all values 0.
        const bool wanted = number == block_no;
        // Blocks carry no length, so the values of unwanted blocks are read too, just to move the
        // cursor. Items of types 0x01, 0x10 and one without a device take 2 + 4 + 0 = 6 bytes per
        // block.
        for (int i = 0; i < items; ++i) {
            const uint8_t code = fact[size_t(i)].code_data;
            if (!is_recipe_device_type(code)) continue;
            if (is_recipe_word_type(code)) {
                uint16_t v = 0;
                if (!take_be16(format, &cnt, &v)) return -1;
                if (wanted) table[i].value = v;  // zero-extended, S16 too
            } else {
                uint32_t v = 0;
                if (!take_be32(format, &cnt, &v)) return -1;
                if (wanted) table[i].value = v;
            }
        }
        // The first block with the number wins; what follows it is not read or checked.
        if (wanted) break;
    }
    return items;
}

int get_data_plcfile_device_byte(uint8_t code) {
    switch (code) {
    case 0x20: case 0x01: case 0x11: case 0x04: case 0x02: return 2;
    case 0x10: case 0x81: case 0x91: case 0x12: case 0x06: return 4;
    default: return 0;
    }
}

int Analysis_plcfile_header(const uchar* format, uchar*) {
    if (format == nullptr) return -1;
    set_analysis_file_bound(format);
    // Built in locals and stored at the end, so a refused file leaves the previous head in place.
    PLCFILE_CONFIG_INFO cfg{};
    std::array<PLCFILE_HEADER_CONFIG, PLCFILE_HEADER_MAX> head{};
    DWORD cnt = 22;
    uint8_t title = 0, lines = 0;
    uint32_t row_area = 0;
    const uchar* text = nullptr;
    if (!take_u8(format, &cnt, &title) || !skip_analysis_bytes(format, &cnt, title) ||
        !take_u8(format, &cnt, &cfg.autofile_size))
        return -1;
    if (cfg.autofile_size > PLCFILE_AUTOFILE_MAX || !take_span(format, &cnt, cfg.autofile_size, &text)) return -1;
    if (cfg.autofile_size != 0) std::memcpy(cfg.autofile, text, cfg.autofile_size);
    if (!take_u8(format, &cnt, &cfg.format) || !take_u8(format, &cnt, &cfg.style) ||
        !take_be16(format, &cnt, &cfg.table_cnt) || !take_be32(format, &cnt, &row_area))
        return -1;
    if (cfg.table_cnt == 0 || cfg.table_cnt > PLCFILE_TABLE_MAX) return -1;
    // Offset of the first device row from the start of the file. The rows are not decoded here,
    // only stepped over by row_area to reach the header lines.
    cfg.table_position = int32_t(cnt);
    if (!skip_analysis_bytes(format, &cnt, row_area) || !take_u8(format, &cnt, &lines)) return -1;
    if (lines > PLCFILE_HEADER_MAX) return -1;
    cfg.header_cnt = lines;
    for (int i = 0; i < lines; ++i) {
        PLCFILE_HEADER_CONFIG& h = head[size_t(i)];
        if (!take_u8(format, &cnt, &h.text_size) || h.text_size > PLCFILE_HEADER_TEXT_MAX ||
            !take_span(format, &cnt, h.text_size, &text) || !take_u8(format, &cnt, &h.info_type))
            return -1;
        if (h.text_size != 0) std::memcpy(h.text, text, h.text_size);
        // A line with info_type 0 ends here without a type byte. Other kinds have one, and only
        // kind 3 goes on with a value's device and format.
        if (h.info_type != 0 && !take_u8(format, &cnt, &h.data_type)) return -1;
        if (h.info_type != 3) continue;
        // Header lines store no byte count, unlike device rows, so it is derived from the type.
        h.ref_bytes = static_cast<int8_t>(get_data_plcfile_device_byte(h.data_type));
        if (is_plcfile_device_type(h.data_type) && !take_file_device(format, &cnt, &h.device)) return -1;
        if (!take_u8(format, &cnt, &h.digit) || !take_u8(format, &cnt, &h.decimal) ||
            !take_u8(format, &cnt, &h.suppress) || !take_u8(format, &cnt, &h.enable_write))
            return -1;
        ++cfg.device_cnt;
    }
    plcfile_info.config = cfg;
    // Copies the whole array, so lines beyond header_cnt are cleared of the previous file's
    // contents.
    std::memcpy(plcfile_header, head.data(), sizeof plcfile_header);
    return cfg.table_cnt;
}

int Analysis_plcfile(const uchar* format, uchar*, RECIPE_TABLE* table) {
    PLCFILE_CONFIG_INFO& cfg = plcfile_info.config;
    const bool writing = is_plcfile_mode_write() != 0;
    // The head parser counted every value line; a write uses only those with enable_write set, so
    // the shared count is narrowed to match the rows filled below.
    if (writing) {
        cfg.device_cnt = 0;
        for (int i = 0; i < cfg.header_cnt && i < PLCFILE_HEADER_MAX; ++i)
            if (plcfile_header[i].info_type == 3 && plcfile_header[i].enable_write != 0) ++cfg.device_cnt;
    }
    for (int i = 0; i < RECIPE_TABLE_MAX; ++i) table[i].value = 0;
    if (format == nullptr) return -1;
    set_analysis_file_bound(format);
    const int table_idx = plcfile_info.csv.table_idx;
    int h = 0;
    // Header values belong to the first window of the first block only. They take the leading rows
    // of the table, and the device rows follow from h on.
    if (table_idx == 0 && plcfile_info.csv.block_idx == 0 && cfg.device_cnt != 0) {
        for (int i = 0; i < cfg.header_cnt && i < PLCFILE_HEADER_MAX && h < cfg.device_cnt; ++i) {
            const PLCFILE_HEADER_CONFIG& hd = plcfile_header[i];
            if (hd.info_type != 3 || (writing && hd.enable_write == 0)) continue;
            RECIPE_TABLE& r = table[h++];
            r.device = hd.device;
            r.data_type = hd.data_type;
            r.ref_bytes = hd.ref_bytes;
            r.digit = hd.digit;
            r.decimal = hd.decimal;
            r.suppress = hd.suppress;
        }
        h = cfg.device_cnt;
    }
    // A window past the last row holds only its header rows.
    int e = table_idx - h + RECIPE_TABLE_MAX < cfg.table_cnt ? RECIPE_TABLE_MAX : h + cfg.table_cnt - table_idx;
    if (e < h) e = h;
    // Returns before the seek, which would report a start at or past table_cnt as an error.
    if (e == h) return e;
    DWORD row = 0;
    if (!seek_plcfile_row(format, table_idx, &row)) return -1;
    for (int i = h; i < e; ++i) {
        uint8_t len = 0;
        DWORD p = row;
        if (!take_u8(format, &p, &len) || !take_plcfile_row(format, row, &table[i])) return -1;
        // Steps by the row's own length and not by the bytes decoded, because the device name
        // behind the format bytes is not read here.
        row += DWORD(len) + 1;
    }
    return e;
}

int Get_plcfile_dev_letter(const uchar* format, uchar*, int number, char* strdata, size_t size) {
    if (format == nullptr) return -1;
    set_analysis_file_bound(format);
    DWORD row = 0;
    uint8_t c = 0, type = 0;
    uint16_t d = 0;
    if (!seek_plcfile_row(format, number, &row) || !take_row_comment_len(format, row, &c)) return -1;
    // The name follows the device reference, which is shorter on the QV350
    // and absent for the types without a device.
    DWORD p = row + 2 + c;
    if (!take_u8(format, &p, &type)) return -1;
    // Passes the two bytes behind the type, the device if there is one, and three format bytes.
    // With row = 100, c = 5 and an 8-byte device, the type is at 107, the name length at 121 and
    // the name at 123.
    p += 2 + (is_plcfile_device_type(type) ? DWORD(sizeof(PLC_DEVICE)) : 0) + 3;
    if (!take_be16(format, &p, &d)) return -1;
    return copy_row_text(format, p, d, strdata, size);
}

int Get_plcfile_comment(const uchar* format, uchar*, int number, char* strdata, size_t size) {
    if (format == nullptr) return -1;
    set_analysis_file_bound(format);
    DWORD row = 0;
    uint8_t c = 0;
    if (!seek_plcfile_row(format, number, &row) || !take_row_comment_len(format, row, &c)) return -1;
    // The comment field starts with a byte that is not text, so c = 6 means 5 characters from row
    // + 3, and c of 0 or 1 means no comment.
    if (c < 2) return 0;
    return copy_row_text(format, row + 3, c - 1u, strdata, size);
}

// The entry carries a copy of the control device, so machine_config must hold the setting before
// this is called.
int Make_Scantable_Recipe() {
    return make_control_entry<RECIPE_CONTROLL_DEVICE>(FUNC_RECIPE_CTRL, machine_config.recipe_config.ctrl_dev);
}

// Has the same entry layout as the recipe control; the function code tells the two apart.
int Make_Scantable_Plcfile() {
    return make_control_entry<PLCFILE_CONTROL_DEVICE>(FUNC_PLCFILE_CTRL, machine_config.plcfile_config.ctrl_dev);
}
