#include "sample_project.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/config_writer.h"
#include "menu_canvas.h"
#include "scansupport/screen_file.h"

namespace sample {

namespace {

namespace sf = screenfile;

// Part codes and their bitmap-directory rows.
constexpr uint8_t PART_LAMP = 0x20;
constexpr uint8_t PART_DATA = 0x21;
constexpr uint8_t PART_SWITCH = 0x22;
constexpr uint16_t LAMP_NUMBER = 1, SWITCH_NUMBER = 2, DATA_NUMBER = 3;
// Canvas x = LCD x + 8; bitmaps are laid out on the canvas's 4-pixel grid.
constexpr int CANVAS_MARGIN = 8;
// The screen record's format version.
constexpr int16_t SCREEN_VERSION = 1040;
constexpr uint8_t FONT_8X16 = 0x01;
// Switch action: momentary (on while touched).
constexpr uint8_t ACTION_MOMENTARY = 0x02;
// Replace mode of the lamp: variants chosen by a device, on/off.
constexpr uint8_t REPLACE_ON_OFF_DEVICE = 0x01;
// Text record (a fixed text of the screen, drawn in its base bitmaps).
constexpr uint8_t PART_TEXT = 0x01;
// Colour table 0 of the texts' base bitmaps: black background, white ink.
constexpr uint16_t TABLE_TEXT = 0;
constexpr int GLYPH_H = 16;
// The widest one-line lamp label: 9 characters, centred under the lamp
// (x 4..75), 30 pixels clear of "Switch" centred under the switch.
constexpr int LAMP_LABEL_MAX_W = 72;
// Speed code of 115200 baud.
constexpr uint8_t SPEED_115200 = 10;

// ZB7 devices of the common bank G: the qualifier above a 20-bit address
// (0xFFF) or a 24-bit one (0xFF).
constexpr uint32_t ZB7_G20 = 0xFFF00000;
constexpr uint32_t ZB7_G24 = 0xFF000000;

const std::vector<Model> model_table = {
    {"QV310", HMX_QV310, false},
    {"QV320", HMX_QV320, false},
    {"QV350", HMX_QV350, true},
};

// Bits are numbered word * 16 + bit: the lamp bit is bit 0 of word 10.
const std::vector<Plc> plc_table = {
    {"MC", "MC protocol", 42, 0, 0x81, false, "plcdrv_melq.so.1.0.0", "melqsim", "M100", "D100",
     {0x37, 0}, {0x22, 0}, {0x02, 100}, {0x37, 100}},
    {"FINS", "OMRON Host Link FINS", 58, 0, 0x02, false, "plcdrv_omron.so.1.0.0", "omronsim", "CIO 10.00", "DM100",
     {0x2A, 0}, {0x22, 0}, {0x02, 160}, {0x2A, 100}},
    {"ZB", "ZANTOCOL (ZB)", 6, 1, 0x81, true, "plcdrv_zb.so.1.0.0", "zbsim", "R0100", "D100",
     {0x26, 0}, {0x22, 0}, {0x02, 160}, {0x26, 100}},
    {"ZB7", "ZANTOCOL7 (ZB7)", 11, 1, 0x81, true, "plcdrv_zb7.so.1.0.0", "zb7sim", "R0100 (G)", "DT100 (G)",
     {0x2D, ZB7_G24 | 0}, {0x22, ZB7_G20 | 0}, {0x02, ZB7_G20 | 160}, {0x2D, ZB7_G24 | 100}},
};

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

sf::DevForm dev_form(const Model& model) { return model.old_interface ? sf::DevForm::seven : sf::DevForm::eight; }

// COM and tool port: own station 0, the PLC's station, 115200, the
// family's data format, no turn-around wait, 3 retries of 1 s, the error
// shown while it lasts (display option 2: once the PLC answers again the
// box goes; with 1 a simulator stopped for a moment would leave its code
// over screen 1 for good), no pass-through.
std::vector<uint8_t> port_condition(const Plc& plc) {
    return {0, plc.station, SPEED_115200, plc.character, 0, 3, 1, 2, 0};
}

// A device of the configuration: {slot 0, index 0, station} on QV310/QV320,
// {port 0, unit} on QV350.
FileDev config_dev(const Plc& plc, const Model& model, const PlcDev& d) {
    if (model.old_interface) return FileDev{0, plc.station, 0, d.type, d.addr};
    return FileDev{0, 0, plc.station, d.type, d.addr};
}

sf::Dev screen_dev(const Plc& plc, const PlcDev& d) {
    sf::Dev out;
    out.station = plc.station;
    out.type = d.type;
    out.addr = d.addr;
    return out;
}

// Colours of the records: the 6-bit code in the third byte, or RGB565's
// three fields (QV350).
sf::Rgb white(const Model& model) { return model.old_interface ? sf::Rgb{31, 63, 31} : sf::Rgb{0, 0, COLOUR_WHITE}; }
sf::Rgb black(const Model&) { return sf::Rgb{0, 0, COLOUR_BLACK}; }

// A one-colour picture of a part whose left edge is at LCD x `lcd_x`.
sf::DirectoryRow picture_row(const Model& model, uint8_t code, uint16_t number, uint8_t sub, int lcd_x, int w, int h,
                             uint8_t colour64, uint16_t colour565) {
    sf::DirectoryRow r;
    r.code = code;
    r.number = number;
    r.sub_number = sub;
    const sf::PixelForm form = model.old_interface ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
    const uint16_t colour = model.old_interface ? colour565 : colour64;
    r.variants = {sf::Variant{0, sf::solid_bitmap(form, lcd_x + CANVAS_MARGIN, w, h, colour), {}}};
    return r;
}

uint32_t bitmap_bytes(const sf::DirectoryRow& r) { return uint32_t(r.variants.at(0).bitmap.size()); }

// The display area as the records give it: left x, bottom y, width - 1,
// height - 1.
sf::Box display_area(int x, int y, int w, int h) {
    return sf::Box{int16_t(x), int16_t(y + h - 1), int16_t(w - 1), int16_t(h - 1)};
}

std::vector<uint8_t> lamp_record(const Plc& plc, const Model& model, uint32_t off_bytes, uint32_t on_bytes) {
    sf::Part p(PART_LAMP, dev_form(model));
    p.u16(LAMP_NUMBER).u8(0).u8(0).u8(REPLACE_ON_OFF_DEVICE);  // no name
    p.dev(screen_dev(plc, plc.lamp_bit)).u8(0);                // on/off by the lamp bit
    p.u8(0);                                                   // always shown
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);                                             // security level 0
    p.display_onoff(0, display_area(LAMP_X, LAMP_Y, LAMP_W, LAMP_H), on_bytes, off_bytes);
    return p.end();
}

std::vector<uint8_t> switch_record(const Plc& plc, const Model& model, uint32_t bytes) {
    sf::Part p(PART_SWITCH, dev_form(model));
    p.u16(SWITCH_NUMBER).u8(0).u8(0);                          // no name
    p.u8(ACTION_MOMENTARY).dev(screen_dev(plc, plc.lamp_bit));
    p.u8(0);                                                   // no interlock
    // Touch area: left-top and right-bottom corners, inclusive.
    p.u8(1).u16(SWITCH_X).u16(SWITCH_Y).u16(SWITCH_X + SWITCH_W - 1).u16(SWITCH_Y + SWITCH_H - 1);
    p.u8(0).u8(0).u8(0);                                       // always shown, no reverse on touch, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);                                             // security level 0, no denial
    p.display_not(0, display_area(SWITCH_X, SWITCH_Y, SWITCH_W, SWITCH_H), bytes);
    return p.end();
}

std::vector<uint8_t> data_record(const Plc& plc, const Model& model) {
    sf::Part p(PART_DATA, dev_form(model));
    p.u16(DATA_NUMBER).u8(0).u8(0).u8(5).u8(0).u8(0).u8(0);   // no name, 5 digits, display only
    p.font(FONT_8X16, 0).u8(0).u8(0x80).u8(0x01).u8(0);        // no decimals, zero suppression, US16
    p.dev(screen_dev(plc, plc.value_word));
    p.u8(0).rgb(white(model)).u8(1).rgb(black(model));
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(DATA_X).u16(DATA_BOTTOM);
    return p.end();
}

// The colours of the text table: black, then white, as the model's pixels
// store them (one code byte each, or little-endian RGB565).
sf::Bytes text_colours(const Model& model) {
    if (model.old_interface) return {0x00, 0x00, 0xFF, 0xFF};
    return {COLOUR_BLACK, COLOUR_WHITE};
}

// A fixed text: its lines, white on black in the 8x16 glyphs, each centred
// in the text's width (that of its widest line), the text's top-left pixel
// at (x, y). The screen's base bitmaps carry what the panel shows; the text
// record beside it names the text and its rectangle for whoever edits the
// project (the panel reads no more of it than its length).
struct Text {
    int x, y;
    std::vector<std::string> lines;
};

int text_width(const std::vector<std::string>& lines) {
    int w = 0;
    for (const std::string& l : lines) w = std::max(w, sysmenu::text_width(l));
    return w;
}

sysmenu::Rect text_rect(const Text& t) {
    return sysmenu::Rect{t.x, t.y, text_width(t.lines), GLYPH_H * int(t.lines.size())};
}

sf::BaseArea text_area(const Model& model, const Text& t) {
    const sysmenu::Rect r = text_rect(t);
    sysmenu::Mono m(r.w, r.h);
    for (size_t i = 0; i < t.lines.size(); ++i)
        m.text((r.w - sysmenu::text_width(t.lines[i])) / 2, GLYPH_H * int(i), t.lines[i]);
    const sysmenu::Placement place{0, false, model.old_interface ? sf::PixelForm::rgb565 : sf::PixelForm::code64};
    sf::BaseArea a;
    a.color_table = TABLE_TEXT;
    a.variants = {sf::Variant{0, sysmenu::mono_bitmap(place, m), sysmenu::area_box(r)}};
    return a;
}

std::vector<uint8_t> text_record(const Model& model, const Text& t) {
    sf::Part p(PART_TEXT, dev_form(model));
    p.box(sysmenu::area_box(text_rect(t))).u8(unsigned(t.lines.size()));
    for (const std::string& l : t.lines) p.u8(unsigned(l.size())).text(l);
    return p.end();
}

// A label centred under the part at x `left`, `width` wide.
Text label(int left, int width, const std::vector<std::string>& lines) {
    return Text{left + (width - text_width(lines)) / 2, LABEL_Y, lines};
}

// The title at the top left, clear of the error box's corner at the top
// right; each part's label centred below it. A lamp label wider than 9
// characters goes on two lines, the part's name above its device.
std::vector<Text> screen_texts(const Plc& plc) {
    std::vector<Text> out;
    out.push_back(Text{LAMP_X, TITLE_Y, {std::string("Sample screen (") + plc.name + ")"}});
    const std::string lamp = std::string("Lamp ") + plc.lamp_name;
    if (sysmenu::text_width(lamp) <= LAMP_LABEL_MAX_W)
        out.push_back(label(LAMP_X, LAMP_W, {lamp}));
    else
        out.push_back(label(LAMP_X, LAMP_W, {"Lamp", plc.lamp_name}));
    out.push_back(label(SWITCH_X, SWITCH_W, {"Switch"}));
    out.push_back(label(DATA_X, DATA_W, {plc.value_name}));
    return out;
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (out.fail()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

const std::vector<Model>& models() { return model_table; }
const std::vector<Plc>& plcs() { return plc_table; }

const Model* find_model(const std::string& name) {
    for (const Model& m : model_table)
        if (upper(name) == m.name) return &m;
    return nullptr;
}

const Plc* find_plc(const std::string& name) {
    for (const Plc& p : plc_table)
        if (upper(name) == p.name) return &p;
    return nullptr;
}

bool runs_on(const Plc& plc, const Model& model) { return !model.old_interface || plc.old_interface; }

const Plc& default_plc(const Model& model) { return *find_plc(model.old_interface ? "ZB" : "MC"); }

std::string plc_names_for(const Model& model) {
    std::vector<std::string> names;
    for (const Plc& p : plc_table)
        if (runs_on(p, model)) names.push_back(p.name);
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

std::optional<uint8_t> hmx_code_of(const std::string& model) {
    const Model* m = find_model(model);
    if (m == nullptr) return std::nullopt;
    return m->hmx;
}

std::vector<uint8_t> configuration(const Plc& plc, const Model& model, uint8_t type_hmx) {
    ConfigBuilder f(model.old_interface);
    f.start();
    f.u8(plc.type_plc).u8(type_hmx);
    f.raw({0, 0, 0, 0});                              // COM and tool port: serial
    f.dev(config_dev(plc, model, plc.word_area));     // basic-communication word area
    f.dev(config_dev(plc, model, plc.bit_area));      // bit area, read as words
    f.raw(port_condition(plc));                       // COM port
    f.raw(port_condition(plc));                       // tool port
    if (!model.old_interface) f.u8(3).raw({3, 1, 2}).fill(8, 0);  // Ethernet: no address part, errors as above
    f.u16(1).u8(0);                                   // start on screen 1 at once
    f.u16(0);                                         // no paging
    f.u8(0x01);                                       // touch sound, no language device
    f.u8(0).u8(0);                                    // backlight never off, reserved
    f.u8(1).u8(0);                                    // no clock reference, no clock output
    f.u8(0).u8(0).u8(0);                              // no hold devices, no recipe control
    f.u32(0).u8(0);                                   // no alarm history
    f.u32(0).u8(0);                                   // no line history
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_1(const Plc& plc, const Model& model) {
    sf::ScreenFile f(1, dev_form(model));
    f.attribute.version = SCREEN_VERSION;
    f.attribute.first_word = 0;
    f.attribute.back_color = black(model);
    f.add_color_table(2, text_colours(model));
    const std::vector<Text> texts = screen_texts(plc);
    for (const Text& t : texts) f.add_base_area(text_area(model, t));
    const sf::DirectoryRow lamp_off =
        picture_row(model, PART_LAMP, LAMP_NUMBER, 0, LAMP_X, LAMP_W, LAMP_H, COLOUR_GREY, RGB565_GREY);
    const sf::DirectoryRow lamp_on =
        picture_row(model, PART_LAMP, LAMP_NUMBER, 1, LAMP_X, LAMP_W, LAMP_H, COLOUR_GREEN, RGB565_GREEN);
    const sf::DirectoryRow sw =
        picture_row(model, PART_SWITCH, SWITCH_NUMBER, 0, SWITCH_X, SWITCH_W, SWITCH_H, COLOUR_BLUE, RGB565_BLUE);
    f.add_row(lamp_off).add_row(lamp_on).add_row(sw);
    // The text records ahead of the parts: the panel steps over them by
    // their length and shows their base bitmaps.
    for (const Text& t : texts) f.add_part(text_record(model, t));
    f.add_part(lamp_record(plc, model, bitmap_bytes(lamp_off), bitmap_bytes(lamp_on)));
    f.add_part(switch_record(plc, model, bitmap_bytes(sw)));
    f.add_part(data_record(plc, model));
    return f.bytes();
}

bool write_sample(const std::string& out_dir, const Plc& plc, const Model& model, const std::string& plugin_path,
                  std::string* error) {
    std::ifstream in(plugin_path, std::ios::binary);
    const std::vector<uint8_t> plugin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (plugin.empty()) {
        *error = "the " + std::string(plc.title) + " plug-in " + plugin_path + " is missing (build it first)";
        return false;
    }
    const std::filesystem::path dir(out_dir);
    return write_file(dir / CONFIG_FILE, configuration(plc, model, model.hmx), error) &&
           write_file(dir / SCREEN_FILE, screen_1(plc, model), error) &&
           write_file(dir / DRIVER_FILE, plugin, error);
}

}  // namespace sample
