#include "sample_project.h"

#include <filesystem>
#include <fstream>

#include "config/config_writer.h"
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

// COM and tool port: own station 0, partner 0, 115200 (speed code 10),
// 8 data bits odd parity (the MC-protocol plug-in's code 0x81), no
// turn-around wait, 3 retries of 1 s, the error shown, no pass-through.
std::vector<uint8_t> port_condition() { return {0, 0, 10, 0x81, 0, 3, 1, 1, 0}; }

sf::Dev plc_dev(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}

// A one-colour picture of a part whose left edge is at LCD x `lcd_x`.
sf::DirectoryRow picture_row(uint8_t code, uint16_t number, uint8_t sub, int lcd_x, int w, int h, uint8_t colour) {
    sf::DirectoryRow r;
    r.code = code;
    r.number = number;
    r.sub_number = sub;
    r.variants = {sf::Variant{0, sf::solid_bitmap(sf::PixelForm::code64, lcd_x + CANVAS_MARGIN, w, h, colour), {}}};
    return r;
}

uint32_t bitmap_bytes(const sf::DirectoryRow& r) { return uint32_t(r.variants.at(0).bitmap.size()); }

// The display area as the records give it: left x, bottom y, width - 1,
// height - 1.
sf::Box display_area(int x, int y, int w, int h) {
    return sf::Box{int16_t(x), int16_t(y + h - 1), int16_t(w - 1), int16_t(h - 1)};
}

std::vector<uint8_t> lamp_record(uint32_t off_bytes, uint32_t on_bytes) {
    sf::Part p(PART_LAMP);
    p.u16(LAMP_NUMBER).u8(0).u8(0).u8(REPLACE_ON_OFF_DEVICE);  // no name
    p.dev(plc_dev(DEV_M_BIT, LAMP_SWITCH_BIT)).u8(0);          // on/off by M100
    p.u8(0);                                                   // always shown
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);                                             // security level 0
    p.display_onoff(0, display_area(LAMP_X, LAMP_Y, LAMP_W, LAMP_H), on_bytes, off_bytes);
    return p.end();
}

std::vector<uint8_t> switch_record(uint32_t bytes) {
    sf::Part p(PART_SWITCH);
    p.u16(SWITCH_NUMBER).u8(0).u8(0);                          // no name
    p.u8(ACTION_MOMENTARY).dev(plc_dev(DEV_M_BIT, LAMP_SWITCH_BIT));
    p.u8(0);                                                   // no interlock
    // Touch area: left-top and right-bottom corners, inclusive.
    p.u8(1).u16(SWITCH_X).u16(SWITCH_Y).u16(SWITCH_X + SWITCH_W - 1).u16(SWITCH_Y + SWITCH_H - 1);
    p.u8(0).u8(0).u8(0);                                       // always shown, no reverse on touch, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);                                             // security level 0, no denial
    p.display_not(0, display_area(SWITCH_X, SWITCH_Y, SWITCH_W, SWITCH_H), bytes);
    return p.end();
}

std::vector<uint8_t> data_record() {
    sf::Part p(PART_DATA);
    p.u16(DATA_NUMBER).u8(0).u8(0).u8(5).u8(0).u8(0).u8(0);   // no name, 5 digits, display only
    p.font(FONT_8X16, 0).u8(0).u8(0x80).u8(0x01).u8(0);        // no decimals, zero suppression, US16
    p.dev(plc_dev(DEV_D_WORD, VALUE_WORD));
    p.u8(0).rgb({0, 0, COLOUR_WHITE}).u8(1).rgb({0, 0, COLOUR_BLACK});
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(DATA_X).u16(DATA_BOTTOM);
    return p.end();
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

std::optional<uint8_t> hmx_code_of(const std::string& model) {
    if (model == "QV310") return HMX_QV310;
    if (model == "QV320") return HMX_QV320;
    return std::nullopt;
}

std::vector<uint8_t> configuration(uint8_t type_hmx) {
    ConfigBuilder f(false);
    f.start();
    f.u8(PLC_MC_PROTOCOL).u8(type_hmx);
    f.raw({0, 0, 0, 0});                       // COM and tool port: serial
    f.dev({0, 0, 0, DEV_D_WORD, 0});           // basic-communication word area D0
    f.dev({0, 0, 0, DEV_M_WORD, 0});           // bit area M0-M47, read as words
    f.raw(port_condition());                     // COM port
    f.raw(port_condition());                     // tool port
    f.u8(3).raw({3, 1, 1}).fill(8, 0);         // Ethernet: no address part
    f.u16(1).u8(0);                            // start on screen 1 at once
    f.u16(0);                                  // no paging
    f.u8(0x01);                                // touch sound, no language device
    f.u8(0).u8(0);                             // backlight never off, reserved
    f.u8(1).u8(0);                             // no clock reference, no clock output
    f.u8(0).u8(0).u8(0);                       // no hold devices, no recipe control
    f.u32(0).u8(0);                            // no alarm history
    f.u32(0).u8(0);                            // no line history
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_1() {
    sf::ScreenFile f(1);
    f.attribute.version = SCREEN_VERSION;
    f.attribute.first_word = 0;
    f.attribute.back_color = {0, 0, COLOUR_BLACK};
    const sf::DirectoryRow lamp_off = picture_row(PART_LAMP, LAMP_NUMBER, 0, LAMP_X, LAMP_W, LAMP_H, COLOUR_GREY);
    const sf::DirectoryRow lamp_on = picture_row(PART_LAMP, LAMP_NUMBER, 1, LAMP_X, LAMP_W, LAMP_H, COLOUR_GREEN);
    const sf::DirectoryRow sw = picture_row(PART_SWITCH, SWITCH_NUMBER, 0, SWITCH_X, SWITCH_W, SWITCH_H, COLOUR_BLUE);
    f.add_row(lamp_off).add_row(lamp_on).add_row(sw);
    f.add_part(lamp_record(bitmap_bytes(lamp_off), bitmap_bytes(lamp_on)));
    f.add_part(switch_record(bitmap_bytes(sw)));
    f.add_part(data_record());
    return f.bytes();
}

bool write_sample(const std::string& out_dir, uint8_t type_hmx, std::string* error) {
    const std::filesystem::path dir(out_dir);
    return write_file(dir / CONFIG_FILE, configuration(type_hmx), error) && write_file(dir / SCREEN_FILE, screen_1(), error);
}

}  // namespace sample
