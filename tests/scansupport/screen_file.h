// Screen files built byte by byte from their format, for the tests of the
// screen compiler and for host tools that make sample projects.
//
// Plain C++ with no panel headers: the model-dependent forms (7- or 8-byte
// device references, 64-colour or RGB565 pixels) are chosen at run time, so
// one build of this library serves every model.
//
// Everything is big-endian, as the panel reads it:
//   Writer      big-endian fields, device references, and the common blocks
//               (condition, reversal, display, font) of part records
//   Part        a part record: code, a 4-byte length that end() fills in
//               (byte_part, the bytes behind the first 5), then the body
//   ScreenFile  FILE_HEADER, head (flags, colour tables, base areas),
//               directory rows, base and part bitmap data, the attribute
//               section with its lengths computed, the part records and the
//               5-byte end record
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace screenfile {

using Bytes = std::vector<uint8_t>;

// Device references: 8 bytes {slot, index, station, type, address} on
// QV310/QV320; 7 bytes {index (port), station (unit), type, address} on
// QV350.
enum class DevForm { eight, seven };
// Pixels of plain bitmaps: 6-bit colour codes (QV310/QV320) or RGB565.
enum class PixelForm { code64, rgb565 };

struct Dev {
    uint8_t slot = 0;
    uint8_t index = 0;
    uint8_t station = 0;
    uint8_t type = 0;
    uint32_t addr = 0;
};

// One compare operand of a condition: a device, or a constant with its
// value format byte.
struct Operand {
    bool is_device = false;
    Dev dev;
    uint8_t format = 0;
    uint32_t value = 0;
};

// A condition block. code: the compare kind in the low nibble, bit 5 the
// second operand a device, bit 6 the first, bit 7 32-bit values. The bit
// number is written for kinds 0 and 1 on a word device (type & 0x60 ==
// 0x20).
struct Condition {
    uint8_t code = 0;
    Dev dev;
    uint8_t bit = 0;
    Operand first;
    Operand second;
};

// A rectangle as the screen data gives it: left-bottom x and y, right-top
// x and y.
struct Box {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
};

class Writer {
public:
    explicit Writer(DevForm form = DevForm::eight) : form_(form) {}

    Writer& u8(unsigned v);
    Writer& u16(unsigned v);
    Writer& u32(uint32_t v);
    Writer& raw(const Bytes& b);
    Writer& fill(size_t n, uint8_t v = 0);
    Writer& text(const std::string& s);
    Writer& rgb(const Rgb& c);
    Writer& box(const Box& b);
    // A device reference in this writer's form.
    Writer& dev(const Dev& d);

    // Common blocks of part records.
    Writer& condition(const Condition& c);
    // Normal reverse: the code, and two colours when it is 4.
    Writer& reverse_normal(uint8_t code, const Rgb& color = {}, const Rgb& back = {});
    // Conditional reverse: the code; 0 alone, 2 directly followed by its
    // condition, any other code by two colours and the condition.
    Writer& reverse_condition(uint8_t code, const Condition& c = {}, const Rgb& color = {}, const Rgb& back = {});
    // Display blocks: fix byte, area {x, y, width, height}, then the data
    // lengths (one, on and off, or one per variant).
    Writer& display_not(uint8_t fix, const Box& area, uint32_t bytes);
    Writer& display_onoff(uint8_t fix, const Box& area, uint32_t on_bytes, uint32_t off_bytes);
    Writer& display_direct(uint8_t fix, const Box& area, const std::vector<uint32_t>& variant_bytes);
    // Font blocks: 0 alone; 0x40 height and width; 0x41 also a name; any
    // other kind its size byte.
    Writer& font(uint8_t kind, uint8_t size = 0);
    Writer& font_cell(uint8_t kind, uint16_t height, uint16_t width, const std::string& name = {});

    DevForm form() const { return form_; }
    size_t dev_bytes() const { return form_ == DevForm::eight ? 8 : 7; }
    size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    void put_u32_at(size_t at, uint32_t v);

private:
    DevForm form_;
    Bytes bytes_;
};

// A part record: code and byte_part, then whatever the body writer adds.
class Part : public Writer {
public:
    Part(uint8_t code, DevForm form = DevForm::eight);
    // The record with byte_part = its length less the first 5 bytes.
    Bytes end() const;
};

// A figure (or text) record of `total` bytes (at least 5), body zero.
Bytes figure(uint8_t code, size_t total);
// An easy part (container): code, byte_part covering the tool block and
// the nested records, 2 bytes, byte_for_edtool, the tool block, the nested
// records.
Bytes easy_part(uint8_t code, const Bytes& tool_block, const std::vector<Bytes>& nested);
// The 5-byte end record.
Bytes end_record();

// One language variant of a base area or a directory row.
struct Variant {
    int lang = 0;   // its bit in the language mask
    Bytes bitmap;   // stored bitmap bytes
    Box rect;       // base areas only
};

struct BaseArea {
    uint16_t compress = 0;           // bit n: language n's bitmap is packed
    uint16_t color_table = 0xFFFF;   // 0xFFFF: none
    std::vector<Variant> variants;   // empty: the 17-byte form of one bitmap
    Bytes bitmap_k0;                 // the bitmap of that form
    Box rect_k0;
};

struct DirectoryRow {
    uint8_t code = 0;
    uint16_t number = 0;
    uint8_t sub_number = 0;
    uint16_t compress = 0;
    uint16_t use_transparent = 0;
    Rgb transparent;
    uint16_t color_table = 0xFFFF;
    std::vector<Variant> variants;   // empty: a row without bitmap
};

struct Attribute {
    int16_t version = 0x0400;
    Bytes name;                      // raw name bytes (function text on system screens)
    Rgb pattern_color;
    Rgb back_color;
    uint8_t pattern = 0;
    uint8_t backlight = 0;
    uint32_t first_word = 0x100;     // a; b is a plus the section's length
};

// Offsets of the sections in the built file.
struct Layout {
    size_t base_areas = 0;
    size_t directory = 0;
    size_t base_data = 0;
    size_t part_data = 0;
    size_t attribute = 0;
    size_t parts = 0;
    size_t end_record = 0;
    size_t info_block = 0;
    size_t size = 0;
};

class ScreenFile {
public:
    explicit ScreenFile(uint16_t number = 1, DevForm form = DevForm::eight) : number_(number), form_(form) {}

    uint8_t location = 2;            // 2 user, 1 system
    uint8_t flags = 0;               // bit 0: LZ4 packing
    std::vector<Bytes> color_tables; // each: its colours' bytes
    std::vector<uint16_t> color_counts;
    std::vector<BaseArea> base_areas;
    std::vector<DirectoryRow> rows;
    Attribute attribute;
    std::vector<Bytes> parts;        // part records, in order
    Bytes info_block;                // behind the end record (SearchFileInfo)

    ScreenFile& add_color_table(uint16_t count, const Bytes& colours);
    ScreenFile& add_base_area(const BaseArea& a);
    ScreenFile& add_row(const DirectoryRow& r);
    ScreenFile& add_part(const Bytes& record);

    DevForm form() const { return form_; }
    // The whole file; its header states the built length as both the file
    // length and the valid length.
    Bytes bytes() const;
    Layout layout() const;

private:
    Bytes build(Layout* layout) const;
    uint16_t number_;
    DevForm form_;
};

// Rewrites a file's header lengths for its present size (a file cut or
// grown stays one the loader would accept).
void set_file_lengths(Bytes& file);

// A plain bitmap of one colour, w x h pixels, as drawn with its left edge
// at canvas x `canvas_left`: for 64 colours rows of 3-byte groups of four
// pixels (the groups the canvas x positions fall in), for RGB565 rows of
// native (little-endian) 16-bit pixels.
Bytes solid_bitmap(PixelForm form, int canvas_left, int w, int h, uint16_t colour);

}  // namespace screenfile
