/*
 * Builds the byte images of screen files, part records and bitmaps for tests, multi-byte numbers
 * high byte first except in bitmaps. The writer appends fields in call order and returns itself,
 * so calls chain; lengths and offsets known only later are reserved first and patched afterwards.
 * A part record is such a writer that starts with a code and a reserved length, which its end step
 * fills in on a copy. The screen file collects colour tables, areas, rows and finished records,
 * and one build pass concatenates them while noting where each section starts. Asking for the
 * bytes or the layout runs that pass anew, so both reflect what has been added so far.
 */
#include "screen_file.h"

#include <algorithm>
#include <stdexcept>

namespace screenfile {

namespace {

constexpr size_t FILE_HEADER_BYTES = 14;
constexpr uint8_t FILE_CODE_SCREEN = 0;
// The information block's offset is stored less this.
constexpr uint32_t INFO_OFFSET_BIAS = 22;
// Attribute section bytes besides the name.
constexpr size_t ATTRIBUTE_FIXED_BYTES = 31;
// The part-record area counts from the second offset word.
constexpr uint32_t PART_AREA_BIAS = 4;

// One bit per language: variants with lang 0 and 2 give 0x0005. A repeated lang sets the same bit,
// so the mask would then have fewer bits than the variant count written before it.
uint16_t language_mask(const std::vector<Variant>& variants) {
    uint16_t mask = 0;
    for (const Variant& v : variants) mask = uint16_t(mask | (1u << v.lang));
    return mask;
}

}  // namespace

// ---- Writer -----------------------------------------------------------------------------

Writer& Writer::u8(unsigned v) {
    // Keeps the low eight bits only; u16 and u32 rely on this when they pass shifted values, so
    // u16(0x1234) appends 12 34.
    bytes_.push_back(uint8_t(v));
    return *this;
}
Writer& Writer::u16(unsigned v) { return u8(v >> 8).u8(v); }
Writer& Writer::u32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
Writer& Writer::raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}
Writer& Writer::fill(size_t n, uint8_t v) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
}
Writer& Writer::text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}
Writer& Writer::rgb(const Rgb& c) { return u8(c.red).u8(c.green).u8(c.blue); }
// The casts let a negative coordinate through as two's complement: -1 becomes FF FF.
Writer& Writer::box(const Box& b) { return u16(uint16_t(b.x1)).u16(uint16_t(b.y1)).u16(uint16_t(b.x2)).u16(uint16_t(b.y2)); }

Writer& Writer::dev(const Dev& d) {
    // The form given at construction decides whether a reference takes 8 bytes or, without the
    // slot, 7.
    if (form_ == DevForm::eight) u8(d.slot);
    return u8(d.index).u8(d.station).u8(d.type).u32(d.addr);
}

namespace {
// The 32-bit flag widens constants only; a device operand has the same length either way.
void write_operand(Writer& w, const Operand& op, bool is_32bit) {
    if (op.is_device) {
        w.dev(op.dev);
        return;
    }
    w.u8(op.format);
    if (is_32bit)
        w.u32(op.value);
    else
        w.u16(op.value);
}
}  // namespace

// The code byte drives the layout: low four bits the kind, 0x80 32-bit constants, 0x40 and 0x20 a
// device as first and second operand. Code 0xC3 is kind 3 with a device as first operand, so the
// code, the tested device and that operand are written and nothing more.
Writer& Writer::condition(const Condition& c) {
    u8(c.code).dev(c.dev);
    const int kind = c.code & 0x0F;
    const bool is_32bit = (c.code & 0x80) != 0;
    if (kind == 0 || kind == 1) {
        // A bit number follows only for a word device: type 0x21 gets one, 0x01 and 0x61 do not.
        if ((c.dev.type & 0x60) == 0x20) u8(c.bit);
        return *this;
    }
    // Copies, so that the code's bits override is_device and the bytes agree with the code
    // whatever the caller set.
    Operand first = c.first, second = c.second;
    first.is_device = (c.code & 0x40) != 0;
    second.is_device = (c.code & 0x20) != 0;
    write_operand(*this, first, is_32bit);
    // Kinds 3 to 8 take one operand; 2 and those from 9 up take two.
    if (kind >= 3 && kind <= 8) return *this;
    write_operand(*this, second, is_32bit);
    return *this;
}

Writer& Writer::reverse_normal(uint8_t code, const Rgb& color, const Rgb& back) {
    u8(code);
    if (code == 4) rgb(color).rgb(back);
    return *this;
}

// Code 0 is a single byte, code 2 has a condition without colours, and other codes have both.
Writer& Writer::reverse_condition(uint8_t code, const Condition& c, const Rgb& color, const Rgb& back) {
    u8(code);
    if (code == 0) return *this;
    if (code != 2) rgb(color).rgb(back);
    return condition(c);
}

Writer& Writer::display_not(uint8_t fix, const Box& area, uint32_t bytes) { return u8(fix).box(area).u32(bytes); }

Writer& Writer::display_onoff(uint8_t fix, const Box& area, uint32_t on_bytes, uint32_t off_bytes) {
    return u8(fix).box(area).u32(on_bytes).u32(off_bytes);
}

Writer& Writer::display_direct(uint8_t fix, const Box& area, const std::vector<uint32_t>& variant_bytes) {
    u8(fix).box(area);
    for (uint32_t n : variant_bytes) u32(n);
    return *this;
}

Writer& Writer::font(uint8_t kind, uint8_t size) {
    u8(kind);
    if (kind != 0) u8(size);
    return *this;
}

Writer& Writer::font_cell(uint8_t kind, uint16_t height, uint16_t width, const std::string& name) {
    u8(kind).u16(height).u16(width);
    // The length is one byte, so a name must stay within 255 bytes.
    if (kind == 0x41) u8(unsigned(name.size())).text(name);
    return *this;
}

// Overwrites bytes already appended; at() throws if the four are not there yet, so the place must
// be reserved first.
void Writer::put_u32_at(size_t at, uint32_t v) {
    bytes_.at(at) = uint8_t(v >> 24);
    bytes_.at(at + 1) = uint8_t(v >> 16);
    bytes_.at(at + 2) = uint8_t(v >> 8);
    bytes_.at(at + 3) = uint8_t(v);
}

// ---- part records ---------------------------------------------------------------------------

Part::Part(uint8_t code, DevForm form) : Writer(form) { u8(code).u32(0); }

// The stored length leaves out the code and the length field itself: a 12-byte record stores 7.
// Working on a copy leaves this part open for further fields.
Bytes Part::end() const {
    Part copy = *this;
    copy.put_u32_at(1, uint32_t(size() - 5));
    return copy.bytes();
}

// The total includes the 5-byte head, so a total of 5 gives a record with length 0.
Bytes figure(uint8_t code, size_t total) {
    if (total < 5) throw std::invalid_argument("a part record has at least 5 bytes");
    Part p(code);
    p.fill(total - 5);
    return p.end();
}

// The inner length covers the tool block alone; nested records count only in the outer one. A
// 10-byte block and one 8-byte nested record give an outer length of 2 + 4 + 10 + 8 = 24.
Bytes easy_part(uint8_t code, const Bytes& tool_block, const std::vector<Bytes>& nested) {
    Part p(code);
    p.u16(0).u32(uint32_t(tool_block.size())).raw(tool_block);
    for (const Bytes& n : nested) p.raw(n);
    return p.end();
}

Bytes end_record() { return Bytes{0xFF, 0, 0, 0, 0}; }

// ---- screen file ------------------------------------------------------------------------------

ScreenFile& ScreenFile::add_color_table(uint16_t count, const Bytes& colours) {
    color_counts.push_back(count);
    color_tables.push_back(colours);
    return *this;
}
ScreenFile& ScreenFile::add_base_area(const BaseArea& a) {
    base_areas.push_back(a);
    return *this;
}
ScreenFile& ScreenFile::add_row(const DirectoryRow& r) {
    rows.push_back(r);
    return *this;
}
ScreenFile& ScreenFile::add_part(const Bytes& record) {
    parts.push_back(record);
    return *this;
}

Bytes ScreenFile::build(Layout* layout) const {
    Writer w(form_);
    w.fill(FILE_HEADER_BYTES);
    w.u32(0);  // information-block offset, filled below
    w.u8(flags);

    Writer tables(form_);
    for (size_t j = 0; j < color_tables.size(); ++j) tables.u16(color_counts[j]).raw(color_tables[j]);
    w.u16(unsigned(color_tables.size())).u32(uint32_t(tables.size())).raw(tables.bytes());

    // Entries carry lengths but no offsets, so the bitmaps must be joined in the same order as the
    // entries are written below.
    Bytes base_data;
    for (const BaseArea& a : base_areas) {
        if (a.variants.empty()) {
            base_data.insert(base_data.end(), a.bitmap_k0.begin(), a.bitmap_k0.end());
        } else {
            for (const Variant& v : a.variants) base_data.insert(base_data.end(), v.bitmap.begin(), v.bitmap.end());
        }
    }
    w.u16(unsigned(base_areas.size())).u32(uint32_t(base_data.size()));
    // Points at the first entry, past the count and length, whereas the directory offset below
    // points at its count.
    layout->base_areas = w.size();
    for (const BaseArea& a : base_areas) {
        if (a.variants.empty()) {
            // Without variants the entry has a zero count and mask and no colour-table word.
            w.u8(0).u16(0).u16(a.compress).u32(uint32_t(a.bitmap_k0.size())).box(a.rect_k0);
            continue;
        }
        w.u8(unsigned(a.variants.size())).u16(language_mask(a.variants)).u16(a.compress).u16(a.color_table);
        for (const Variant& v : a.variants) w.u32(uint32_t(v.bitmap.size())).box(v.rect);
    }

    Bytes part_data;
    for (const DirectoryRow& r : rows)
        for (const Variant& v : r.variants) part_data.insert(part_data.end(), v.bitmap.begin(), v.bitmap.end());
    layout->directory = w.size();
    w.u16(unsigned(rows.size())).u32(uint32_t(part_data.size()));
    for (const DirectoryRow& r : rows) {
        w.u8(r.code).u16(r.number).u8(r.sub_number).u8(unsigned(r.variants.size()));
        if (r.variants.empty()) {
            // This short form has no language mask and ends in a zero length, matching the nothing
            // such a row adds to part_data.
            w.u16(r.compress).u16(r.use_transparent).rgb(r.transparent).u16(r.color_table).u32(0);
            continue;
        }
        w.u16(language_mask(r.variants)).u16(r.compress).u16(r.use_transparent).rgb(r.transparent).u16(r.color_table);
        for (const Variant& v : r.variants) w.u32(uint32_t(v.bitmap.size()));
    }
    layout->base_data = w.size();
    w.raw(base_data);
    layout->part_data = w.size();
    w.raw(part_data);

    size_t part_bytes = end_record().size();
    for (const Bytes& p : parts) part_bytes += p.size();
    const Attribute& at = attribute;
    layout->attribute = w.size();
    // Reaches from the second offset word to the end of the end record, plus first_word. With
    // first_word 0, no name and no parts it is 5 + 31 - 4 = 32.
    const uint32_t b = at.first_word + uint32_t(part_bytes + ATTRIBUTE_FIXED_BYTES + at.name.size() - PART_AREA_BIAS);
    w.u32(at.first_word).u32(b).fill(10).u16(uint16_t(at.version)).u8(unsigned(at.name.size())).raw(at.name);
    w.u8(0).rgb(at.pattern_color).rgb(at.back_color).u8(at.pattern).u8(at.backlight).u8(0);

    layout->parts = w.size();
    for (const Bytes& p : parts) w.raw(p);
    layout->end_record = w.size();
    w.raw(end_record());
    layout->info_block = w.size();
    w.raw(info_block);
    layout->size = w.size();

    // Possible only now that the block's position is known. An empty file with no name has it at
    // 73 and stores 51.
    w.put_u32_at(FILE_HEADER_BYTES, uint32_t(layout->info_block - INFO_OFFSET_BIAS));
    Bytes file = w.bytes();
    file[8] = location;
    file[9] = FILE_CODE_SCREEN;
    file[12] = uint8_t(number_ >> 8);
    file[13] = uint8_t(number_);
    set_file_lengths(file);
    return file;
}

Bytes ScreenFile::bytes() const {
    Layout l;
    return build(&l);
}

Layout ScreenFile::layout() const {
    Layout l;
    build(&l);
    return l;
}

// The first word counts the bytes after itself, the second those after both: 73 bytes store 69 and
// 65. A buffer too short for the two words is left as it is.
void set_file_lengths(Bytes& file) {
    if (file.size() < 8) return;
    const auto put = [&](size_t at, uint32_t v) {
        file[at] = uint8_t(v >> 24);
        file[at + 1] = uint8_t(v >> 16);
        file[at + 2] = uint8_t(v >> 8);
        file[at + 3] = uint8_t(v);
    };
    put(0, uint32_t(file.size() - 4));
    put(4, uint32_t(file.size() - 8));
}

// ---- bitmaps ------------------------------------------------------------------------------------

Bytes solid_bitmap(PixelForm form, int canvas_left, int w, int h, uint16_t colour) {
    Bytes out;
    // Two bytes a pixel, low byte first; canvas_left plays no part here.
    if (form == PixelForm::rgb565) {
        for (int i = 0; i < w * h; ++i) {
            out.push_back(uint8_t(colour));
            out.push_back(uint8_t(colour >> 8));
        }
        return out;
    }
    // Four 6-bit codes in three bytes, least significant first; the groups
    // are those of the canvas columns the bitmap covers.
    const int groups = ((canvas_left + w - 1) >> 2) - (canvas_left >> 2) + 1;
    const uint32_t code = colour & 0x3F;
    // Code 1 repeated four times gives 0x041041, written as 41 10 04.
    const uint32_t v = code | (code << 6) | (code << 12) | (code << 18);
    // Each row holds whole groups, so its length depends on the left edge: width 2 at column 3
    // touches columns 3 and 4, hence two groups and 6 bytes, while at column 0 it takes 3.
    for (int r = 0; r < h; ++r)
        for (int g = 0; g < groups; ++g) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v >> 16));
        }
    return out;
}

}  // namespace screenfile
