/*
 * Builds one system screen as a set of records. Drawing calls render an element into a two-colour
 * picture, store it as a base area or a directory row, and queue the part that reacts to it. Part
 * numbers come from a single counter, and an Element noted beside the drawing tells the caller
 * where a button or field landed and what it does. The constructor must run its colour tables
 * first, since base areas refer to them by position. Directory rows go into the file at once,
 * while parts wait in two queues that finish joins, pictured parts ahead of the rest.
 */
#include "menu_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace sysmenu {

namespace sf = screenfile;

namespace {

// Colour tables of every screen: two colours each, background first.
constexpr uint16_t TABLE_PLAIN = 0;   // black on white
// The table numbers are positions in the order of the constructor's add_color_table calls;
// changing one side without the other recolours the drawing.
constexpr uint16_t TABLE_TITLE = 1;   // white on blue
constexpr uint16_t TABLE_BUTTON = 2;  // black on grey

// colours_of fills this by position, so the member order is part of its meaning.
struct Colours {
    uint16_t white, black, blue, grey, green;
};
// The 64-colour codes hold two bits per component: blue 0x03 is the low pair full, green 0x0C the
// middle pair, and grey 0x2A is 2 of 3 in each pair.
Colours colours_of(sf::PixelForm f) {
    if (f == sf::PixelForm::rgb565) return {0xFFFF, 0x0000, 0x001F, 0xAD55, 0x07E0};
    return {0x3F, 0x00, 0x03, 0x2A, 0x0C};
}
// Colours of records (data part text, screen background): the colour
// code in the third byte on the 64-colour models, 5-6-5 components else.
sf::Rgb record_rgb(sf::PixelForm f, bool white) {
    if (f == sf::PixelForm::rgb565) return white ? sf::Rgb{31, 63, 31} : sf::Rgb{0, 0, 0};
    return white ? sf::Rgb{0, 0, 0x3F} : sf::Rgb{0, 0, 0};
}

// RGB565 colours go low byte first, so blue and white become 1F 00 FF FF; a 64-colour table is
// just the two codes.
sf::Bytes table_bytes(sf::PixelForm f, uint16_t c0, uint16_t c1) {
    if (f == sf::PixelForm::rgb565) return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
    return {uint8_t(c0), uint8_t(c1)};
}

// Screens on which a screen-change switch names its target 0x2000 higher
// (the system-menu screens, the system keyboards and the 0xEnFF screens).
bool names_targets_higher(uint16_t n) {
    // The middle test takes numbers ending in FF from 0xF8FF up to 0xFFFF; 0xF7FF and below fail
    // it.
    return (n >= 0xE000 && n <= 0xE0FF) || ((n & 0xF0FF) == 0xF0FF && n > 0xF8FE) || (n & 0xF0FF) == 0xE0FF;
}
// Screens whose data parts name the user's internal areas, which the
// compiler turns into the system-menu areas.
bool is_menu_screen(uint16_t n) {
    // The first three ranges repeat names_targets_higher and have to stay in step with it. The
    // numbers added after them, such as 0xE200 or 0xE500, get the internal areas in their data
    // parts but name switch targets unchanged.
    return (n >= 0xE000 && n <= 0xE0FF) || ((n & 0xF0FF) == 0xF0FF && n > 0xF8FE) || (n & 0xF0FF) == 0xE0FF ||
           n == 0xE200 || n == 0xE201 || (n >= 0xE300 && n <= 0xE30F) || (n >= 0xE210 && n <= 0xE212) ||
           (n >= 0xE500 && n <= 0xE513);
}

// Room for a 16-pixel glyph with four pixels above and below; a lower rectangle gives a lower
// field.
constexpr int FIELD_H = 24;
constexpr int GLYPH_W = 8;

}  // namespace

// The code takes four upper-case hex digits, so 0x12 with device AF,50 gives "MENU0012 AF,50".
// bound_code reads the digits back by position, which fixes the four-letter prefix and the
// padding.
std::string bind(uint16_t code, const std::string& dev) {
    char text[16];
    std::snprintf(text, sizeof text, "MENU%04X", unsigned(code));
    return dev.empty() ? std::string(text) : std::string(text) + " " + dev;
}

// Reads characters 4 to 7 as hex: "MENU00A0 AF,50" gives 0xA0. A text shorter than eight
// characters gives 0, and std::stoul throws when no hex digit stands at position 4.
uint16_t bound_code(const std::string& binding) {
    if (binding.size() < 8) return 0;
    return uint16_t(std::stoul(binding.substr(4, 4), nullptr, 16));
}

// Undoes stored_number. The subtraction wraps in 16 bits on purpose of the numbering: stored
// 0x0007 becomes 0xE007, and stored 0xF0FF becomes 0xF8FF. The 0xE500 range is tested first
// because it is stored unchanged.
uint16_t registered_number(uint16_t stored) {
    if (stored >= 0xE500 && stored <= 0xE513) return stored;
    if ((stored & 0xF0FF) == 0xF0FF) return uint16_t(stored + 0x800);
    return uint16_t(stored - 0x2000);
}

// The number the file carries: 0xE007 + 0x2000 wraps to 0x0007, 0xF8FF becomes 0xF0FF, and 0xE500
// to 0xE513 stay. A number such as 0xF0FF, below the 0xF8FF limit, takes the general rule and
// gives 0x10FF.
uint16_t stored_number(uint16_t registered) {
    if (registered >= 0xE500 && registered <= 0xE513) return registered;
    if ((registered & 0xF0FF) == 0xF0FF && registered > 0xF8FE) return uint16_t(registered - 0x800);
    return uint16_t(registered + 0x2000);
}

// One pixel of frame on either side: "ESC" needs 3 * 8 + 2 = 26.
int button_width_for(const std::string& label) { return text_width(label) + 2; }

// Takes the registered number and gives the file its stored form. place_ and the sizes have to be
// set before the title is drawn, because area reads place_ to turn the bitmap.
MenuScreen::MenuScreen(const MenuModel& model, bool portrait, uint16_t number, const std::string& title,
                       const std::string& wakeup)
    : model_(model), number_(number), title_(title), wakeup_(bound_code(wakeup)), file_(stored_number(number), model.dev) {
    place_ = Placement{model.lcd_width, portrait, model.pixels};
    w_ = portrait ? model.lcd_height : model.lcd_width;
    h_ = portrait ? model.lcd_width : model.lcd_height;
    // Judged by the landscape width in both orientations, so a portrait screen of an 800-pixel
    // model also gets the double-size title.
    scale_ = model.lcd_width >= 800 ? 2 : 1;
    // 24 or 40 pixels. The body starts below this height even when the title is empty and no bar
    // is drawn; finish then reports a title height of 0.
    title_h_ = 8 + 16 * scale_;
    file_.location = 1;
    file_.attribute.version = 1040;
    file_.attribute.back_color = record_rgb(model.pixels, true);
    file_.attribute.pattern = 10;
    if (!wakeup.empty()) file_.attribute.name = sf::binding(wakeup);
    const Colours c = colours_of(model.pixels);
    file_.add_color_table(2, table_bytes(model.pixels, c.white, c.black));
    file_.add_color_table(2, table_bytes(model.pixels, c.blue, c.white));
    file_.add_color_table(2, table_bytes(model.pixels, c.grey, c.black));
    if (!title.empty()) {
        Mono m(w_, title_h_);
        m.centred_text(title, scale_, 6);
        area(Rect{0, 0, w_, title_h_}, m, TABLE_TITLE);
    }
}

Rect MenuScreen::body() const { return Rect{0, title_h_, w_, h_ - title_h_}; }

// Cells are whole pixels, so a remainder of the division stays unused at the right and bottom.
// Each face is inset by 2, leaving 4 pixels between neighbours: in a width of 320 with 4 columns,
// column 1 with span 2 starts at 82 and is 156 wide. Nothing checks that column plus span stays
// inside the grid.
Rect MenuScreen::grid(const Rect& a, int cols, int rows, int row, int col, int span, int rowspan) {
    const int cw = a.w / cols, rh = a.h / rows;
    return Rect{a.x + col * cw + 2, a.y + row * rh + 2, span * cw - 4, rowspan * rh - 4};
}

// In portrait row 1, column 3 becomes row 3, column 1. A span is cut at the end of its new row, so
// a four-column element in row 1 fills both columns of row 2 and does not continue into row 3.
Rect MenuScreen::cell(int row, int col, int span) const {
    if (!place_.portrait) return grid(body(), 4, 5, row, col, span);
    const int c = col % 2;
    return grid(body(), 2, 10, 2 * row + col / 2, c, std::min(span, 2 - c));
}

Rect MenuScreen::form_area() const {
    const Rect b = body();
    if (place_.portrait) return Rect{b.x, b.y, b.w, b.h / 2};
    return Rect{b.x, b.y, b.w / 2, b.h};
}

// The size is what form_area leaves, not a second half, so an odd pixel goes to the keys and the
// two areas meet without a gap.
Rect MenuScreen::keys_area() const {
    const Rect b = body();
    if (place_.portrait) return Rect{b.x, b.y + b.h / 2, b.w, b.h - b.h / 2};
    return Rect{b.x + b.w / 2, b.y, b.w - b.w / 2, b.h};
}

// The area type depends on this screen's number, here and in aux_word and bit, so a device has to
// be made by the screen that uses it.
sf::Dev MenuScreen::word(uint32_t addr) const {
    sf::Dev d;
    d.type = is_menu_screen(number_) ? 0xA6 : 0xAF;
    d.addr = addr;
    return d;
}
sf::Dev MenuScreen::aux_word(uint32_t addr) const {
    sf::Dev d;
    d.type = is_menu_screen(number_) ? 0xA2 : 0xAE;
    d.addr = addr;
    return d;
}
sf::Dev MenuScreen::bit(uint32_t addr) const {
    sf::Dev d;
    d.type = is_menu_screen(number_) ? 0x82 : 0x8E;
    d.addr = addr;
    return d;
}

// The bitmap takes its size from m and the box from r, so both must have the same width and
// height. The bitmap is turned for portrait; the box keeps the screen's own coordinates.
void MenuScreen::area(const Rect& r, const Mono& m, uint16_t table) {
    sf::BaseArea a;
    a.color_table = table;
    a.variants = {sf::Variant{0, mono_bitmap(place_, m), area_box(r)}};
    file_.add_base_area(a);
}

// A left of -1 makes centred_text centre the text; otherwise it starts 2 pixels in. No Element is
// noted for a label.
void MenuScreen::label(const Rect& r, const std::string& text, bool centred) {
    Mono m(r.w, r.h);
    m.centred_text(text, 1, centred ? -1 : 2);
    area(r, m, TABLE_PLAIN);
}

// Takes the next part number and queues the switch without noting an Element, which is left to
// button.
void MenuScreen::touch_area(const Rect& r, const std::vector<sf::Bytes>& actions, const sf::Bytes& name,
                            uint8_t denial) {
    sf::SwitchPart s;
    s.number = next_part();
    s.name = name;
    s.denial = denial;
    if (actions.size() == 1) {
        s.action = actions[0];
    } else {
        // Several actions are wrapped as 0xCC, their count in one byte, then their bytes back to
        // back in running order; a single action is stored bare.
        s.action = {0xCC, uint8_t(actions.size())};
        for (const sf::Bytes& a : actions) s.action.insert(s.action.end(), a.begin(), a.end());
    }
    s.x = r.x, s.y = r.y, s.w = r.w, s.h = r.h;
    s.beep = true;
    parts_.push_back(sf::switch_part(model_.dev, s));
}

void MenuScreen::button(const Rect& r, const std::string& text, const std::vector<sf::Bytes>& actions,
                        const sf::Bytes& name, uint8_t denial) {
    Mono m(r.w, r.h);
    m.frame();
    m.centred_text(text);
    area(r, m, TABLE_BUTTON);
    touch_area(r, actions, name, denial);
    Element e{text, r.x, r.y, r.w, r.h};
    // Reads the actions back to note where a press leads. If several match, the last one sets the
    // target.
    for (const sf::Bytes& a : actions) {
        if (a == sf::previous_screen() || a == sf::Bytes{ACTION_CLOSE_SECURITY}) e.previous = true;
        // The size test comes first so that a shorter action is not indexed. The second byte is
        // the offset of the login screen; for password keys it is added to 0xE300, so 2 opens
        // 0xE302, while 255 stands for the user administration screen.
        if (a.size() == 2 && a[0] == sf::login_key(0)[0]) e.opens = uint16_t(SCREEN_LOGIN + a[1]);
        if (a.size() == 2 && a[0] == sf::change_password_key(0)[0])
            e.opens = a[1] == 255 ? SCREEN_USER_ADMIN : uint16_t(0xE300 + a[1]);
    }
    buttons_.push_back(e);
}

// The action is the same for every handler; the binding in the switch's name selects which one
// runs. The code is set on the Element that button has just appended, so nothing may be appended
// in between.
void MenuScreen::function(const Rect& r, const std::string& text, uint16_t code, const std::string& dev) {
    button(r, text, {sf::system_function()}, sf::binding(bind(code, dev)));
    buttons_.back().code = code;
}

// The word is written by the first action, so the handler already finds the value.
void MenuScreen::function_with_word(const Rect& r, const std::string& text, uint16_t w, uint16_t value,
                                    uint16_t code, const std::string& dev) {
    button(r, text, {sf::word_set(model_.dev, word(w), value), sf::system_function()}, sf::binding(bind(code, dev)));
    buttons_.back().code = code;
}

void MenuScreen::function_to_list(const Rect& r, const std::string& text, uint16_t code, int category) {
    std::vector<sf::Bytes> actions = {sf::word_set(model_.dev, word(56), 1)};
    // 0 is a category of its own, which is why a negative number means none and leaves word 59
    // untouched.
    if (category >= 0) actions.push_back(sf::word_set(model_.dev, word(59), uint16_t(category)));
    actions.push_back(sf::system_function());
    button(r, text, actions, sf::binding(bind(code)));
    buttons_.back().code = code;
}

// The switch may name the target 0x2000 higher, wrapping in 16 bits (0xE007 becomes 0x0007), but
// the Element keeps the plain screen number.
void MenuScreen::go(const Rect& r, const std::string& text, uint16_t screen) {
    const uint16_t named = names_targets_higher(number_) ? uint16_t(screen + 0x2000) : screen;
    button(r, text, {sf::to_screen(named)});
    buttons_.back().opens = screen;
}

namespace {
// The field of a value: `chars` characters, framed, vertically centred
// in r after the label's width.
Rect field_rect(const Rect& r, int label_w, int chars) {
    // The 8 extra pixels are four on each side of the text, matching the offset field gives the
    // data part: five characters make a field 48 wide. In a narrow rectangle the field is cut to
    // the space left by the label.
    const int h = std::min(r.h, FIELD_H);
    const int w = std::min(r.w - label_w, chars * GLYPH_W + 8);
    return Rect{r.x + label_w, r.y + (r.h - h) / 2, w, h};
}
// Capped at half the rectangle so that the field keeps the other half; a longer label is cut at
// its right edge.
int label_width(const Rect& r, const std::string& label) {
    return label.empty() ? 0 : std::min(r.w / 2, text_width(label) + 8);
}
}  // namespace

void MenuScreen::value(const Rect& r, const std::string& text, const sf::Dev& dev, int digits, uint8_t format,
                       bool input) {
    field(r, text, dev, digits, format, input, false);
}

void MenuScreen::secret(const Rect& r, const std::string& text, const sf::Dev& dev, int digits, uint8_t format) {
    field(r, text, dev, digits, format, true, true);
}

// The label and empty frame are base areas; the characters come from the data part placed over
// them. The digit count is stored in one byte and has to fit it.
void MenuScreen::field(const Rect& r, const std::string& text, const sf::Dev& dev, int digits, uint8_t format,
                       bool input, bool masked) {
    const int lw = label_width(r, text);
    if (lw > 0) label(Rect{r.x, r.y, lw, r.h}, text);
    const Rect f = field_rect(r, lw, digits);
    Mono m(f.w, f.h);
    m.frame();
    area(f, m, TABLE_PLAIN);
    sf::DataPart d;
    d.number = next_part();
    d.digits = uint8_t(digits);
    d.format = format;
    d.zero_suppress = format != sf::FORMAT_TEXT;
    d.input = input ? sf::INPUT_BY_TOUCH : 0;
    d.masked = masked;
    d.dev = dev;
    d.text = record_rgb(model_.pixels, false);
    d.back = record_rgb(model_.pixels, true);
    d.x = f.x + 4;
    // The last pixel row of the glyphs, not of the field: in a field 24 high it is f.y + 19, so
    // the 16 rows cover f.y + 4 to f.y + 19.
    d.bottom = f.y + (f.h + 16) / 2 - 1;
    parts_.push_back(sf::data_part(model_.dev, d));
    fields_.push_back(Element{text, f.x, f.y, f.w, f.h});
}

// Makes one picture per text, all sized for the longest, so that a new value fully covers the
// previous one. The pictures share one part number and differ in the sub-number, which is the
// value that selects them; the order of texts therefore matters.
void MenuScreen::choice(const Rect& r, const std::string& text, const sf::Dev& dev,
                        const std::vector<std::string>& texts) {
    const int lw = label_width(r, text);
    if (lw > 0) label(Rect{r.x, r.y, lw, r.h}, text);
    size_t chars = 0;
    for (const std::string& t : texts) chars = std::max(chars, t.size());
    const Rect f = field_rect(r, lw, int(chars));
    const Colours c = colours_of(model_.pixels);
    const uint16_t n = next_part();
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < texts.size(); ++i) {
        Mono m(f.w, f.h);
        m.frame();
        m.centred_text(texts[i], 1, 4);
        sf::DirectoryRow row;
        row.code = sf::PART_LAMP;
        row.number = n;
        row.sub_number = uint8_t(i);
        row.variants = {sf::Variant{0, pixel_bitmap(place_, f, m, c.white, c.black), {}}};
        // Taken from the bitmap because the size depends on position too. In 64 colours a row is
        // stored in aligned groups of four columns: a landscape picture 80 wide takes 20 groups
        // (60 bytes) at x = 0 but 21 (63 bytes) at x = 1.
        sizes.push_back(uint32_t(row.variants[0].bitmap.size()));
        file_.add_row(row);
    }
    pictured_parts_.push_back(sf::message_part(model_.dev, n, dev, f.x, f.y, f.w, f.h, sizes));
    fields_.push_back(Element{text, f.x, f.y, f.w, f.h});
}

// Uses the largest centred square: in 80 x 40 the lamp is 40 wide and starts 20 pixels in.
void MenuScreen::lamp(const Rect& r, const sf::Dev& dev) {
    const int side = std::min(r.w, r.h);
    const Rect f{r.x + (r.w - side) / 2, r.y + (r.h - side) / 2, side, side};
    const Colours c = colours_of(model_.pixels);
    const uint16_t n = next_part();
    Mono m(f.w, f.h);
    m.frame();
    uint32_t sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        sf::DirectoryRow row;
        row.code = sf::PART_LAMP;
        row.number = n;
        row.sub_number = uint8_t(i);
        row.variants = {sf::Variant{0, pixel_bitmap(place_, f, m, i == 0 ? c.grey : c.green, c.black), {}}};
        sizes[i] = uint32_t(row.variants[0].bitmap.size());
        file_.add_row(row);
    }
    // The on picture's size is passed first, the reverse of the order in which the rows were
    // added.
    pictured_parts_.push_back(sf::lamp_part(model_.dev, n, dev, f.x, f.y, f.w, f.h, sizes[1], sizes[0]));
    fields_.push_back(Element{"lamp", f.x, f.y, f.w, f.h});
}

// A key's face text, the code it enters, and the number of grid columns it covers.
struct MenuScreen::Key {
    std::string label;
    uint8_t code;
    int span;
};

// The panel shows a keyboard in a window of its own, over the screen: the
// window holds only what its keys draw, so each key carries its picture
// and the pictures tile the window (a key's picture is its whole grid cell,
// its face inset in it). The record places a keyboard by its left-bottom
// corner and the distances between its edges, and its keys relative to
// that corner (so above it). The keyboard goes with the pictured parts:
// its keys take their pictures' directory rows in the order they were
// added.
void MenuScreen::keyboard(const Rect& r, int cols, int rows, const std::vector<Key>& keys) {
    // The division's remainder is dropped from the window, so that the key cells tile it exactly.
    const int cw = r.w / cols, rh = r.h / rows;
    const Rect kb{r.x, r.y, cols * cw, rows * rh};
    const int bottom = kb.y + kb.h - 1;
    const Colours c = colours_of(model_.pixels);
    std::vector<sf::Bytes> key_parts;
    // Counts grid places, not keys. On the numeric keyboard ENT starts at place 13, which is row
    // 3, column 1, and its span of 3 moves the count to 16. A row's spans must add up to cols,
    // since a key running past the end is not wrapped.
    int at = 0;
    for (const Key& k : keys) {
        const int row = at / cols, col = at % cols;
        const Rect face = grid(kb, cols, rows, row, col, k.span);
        const Rect cell{kb.x + col * cw, kb.y + row * rh, k.span * cw, rh};
        Mono m(cell.w, cell.h);
        // The frame is drawn around the inset face rather than with Mono::frame, which would put
        // it on the cell's edge.
        const int fx = face.x - cell.x, fy = face.y - cell.y;
        for (int x = fx; x < fx + face.w; ++x) m.set(x, fy), m.set(x, fy + face.h - 1);
        for (int y = fy; y < fy + face.h; ++y) m.set(fx, y), m.set(fx + face.w - 1, y);
        m.centred_text(k.label);
        const uint16_t n = next_part();
        sf::DirectoryRow picture;
        picture.code = sf::PART_SWITCH;
        picture.number = n;
        picture.variants = {sf::Variant{0, pixel_bitmap(place_, cell, m, c.grey, c.black), {}}};
        const auto bytes = uint32_t(picture.variants[0].bitmap.size());
        file_.add_row(picture);
        // The vertical offset is zero or negative: with a window 160 high at y = 40 the bottom is
        // 199, and a key in the top row gets 40 - 199 = -159.
        key_parts.push_back(
            sf::key_part(model_.dev, k.code, cell.x - kb.x, cell.y - bottom, cell.w, cell.h, bytes, n));
        // The Element notes the visible face, although the key part covers the whole cell.
        Element e{k.label, face.x, face.y, face.w, face.h};
        e.key = k.code;
        buttons_.push_back(e);
        at += k.span;
    }
    // Edge distances are one less than the pixel counts, hence the - 1.
    pictured_parts_.push_back(sf::keyboard_part(model_.dev, 0, true, kb.x, bottom, kb.w - 1, kb.h - 1, key_parts));
}

void MenuScreen::numeric_keys(const Rect& r) {
    keyboard(r, 4, 4,
             {{"7", '7', 1}, {"8", '8', 1}, {"9", '9', 1}, {"BS", sf::KEY_BACKSPACE, 1},
              {"4", '4', 1}, {"5", '5', 1}, {"6", '6', 1}, {"CLR", sf::KEY_CLEAR, 1},
              {"1", '1', 1}, {"2", '2', 1}, {"3", '3', 1}, {"ESC", sf::KEY_ESCAPE, 1},
              {"0", '0', 1}, {"ENT", sf::KEY_ENTER, 3}});
}

void MenuScreen::text_keys(const Rect& r, bool escape) {
    std::vector<Key> keys;
    for (char c : std::string("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ")) keys.push_back({std::string(1, c), uint8_t(c), 1});
    keys.push_back({"-", '-', 1});
    // BS, ESC and ENT share the last row's free places; where one place is
    // too narrow for their labels (a portrait panel) BS takes the rest of
    // that row and ESC and ENT a fifth row.
    const bool roomy = grid(r, 10, 4, 0, 0).w >= button_width_for(escape ? "ESC" : "BS");
    // The 36 characters and "-" fill 37 places. BS takes the last 3 of the fourth row, and the
    // fifth row is filled by ESC and ENT with 5 each or by ENT with 10.
    if (!roomy) {
        keys.push_back({"BS", sf::KEY_BACKSPACE, 3});
        if (escape) keys.push_back({"ESC", sf::KEY_ESCAPE, 5});
        keys.push_back({"ENT", sf::KEY_ENTER, escape ? 5 : 10});
        keyboard(r, 10, 5, keys);
        return;
    }
    // Three places are left in 40: one each for BS, ESC and ENT, or two for ENT without ESC. That
    // is why the width test needs just the BS label in the latter case.
    keys.push_back({"BS", sf::KEY_BACKSPACE, 1});
    if (escape) keys.push_back({"ESC", sf::KEY_ESCAPE, 1});
    keys.push_back({"ENT", sf::KEY_ENTER, escape ? 1 : 2});
    keyboard(r, 10, 4, keys);
}

constexpr int LIST_ROW_PITCH = 36;

void MenuScreen::list(const Rect& r, int rows) {
    // The keys get a fifth of the width, but at least 48 pixels; 4 pixels separate them from the
    // list.
    const int keys_w = std::max(r.w / 5, 6 * GLYPH_W);
    const Rect lr{r.x, r.y, r.w - keys_w - 4, r.h};
    // The panel lays a list's rows out from its bottom edge, 36 pixels
    // each: the list is as high as the rows that fit, so that its first
    // row is at its top.
    const int shown = std::max(1, std::min(rows, (lr.h - 6) / LIST_ROW_PITCH));
    // With a height of 200, (200 - 6) / 36 gives 5 rows and 180 pixels. One row is kept even where
    // none fits.
    const int lh = shown * LIST_ROW_PITCH;
    parts_.push_back(sf::list_part(model_.dev, next_part(), uint8_t(shown), lr.x + 2, lr.y + 3 + lh, lr.w - 4,
                                   lh, record_rgb(model_.pixels, false), record_rgb(model_.pixels, true)));
    fields_.push_back(Element{"list", lr.x, lr.y, lr.w, lr.h});
    const Rect kr{r.x + r.w - keys_w, r.y, keys_w, r.h};
    const struct {
        const char* text;
        uint8_t code;
    } keys[] = {{"Up", 10}, {"Down", 42}, {"OK", 74}};
    // These keys are drawn as base areas and have no directory rows, so their parts go into the
    // ordinary queue.
    for (int i = 0; i < 3; ++i) {
        const Rect k = grid(kr, 1, 3, i, 0);
        Mono m(k.w, k.h);
        m.frame();
        m.centred_text(keys[i].text);
        area(k, m, TABLE_BUTTON);
        parts_.push_back(sf::list_key_part(model_.dev, keys[i].code, k.x, k.y, k.w, k.h));
        Element e{keys[i].text, k.x, k.y, k.w, k.h};
        e.key = keys[i].code;
        buttons_.push_back(e);
    }
}

// Leaves one clear pixel between frame and bar: a rectangle 100 wide at x = 10 has its frame at 10
// and 109 and the bar from 12 to 107.
void MenuScreen::bar(const Rect& r, const sf::Dev& value, const sf::Dev& maximum) {
    Mono m(r.w, r.h);
    m.frame();
    area(r, m, TABLE_PLAIN);
    // The part's box is its corners (left-bottom, right-top), inside the
    // frame.
    const sf::Box b{int16_t(r.x + 2), int16_t(r.y + r.h - 3), int16_t(r.x + r.w - 3), int16_t(r.y + 2)};
    parts_.push_back(sf::bar_graph_part(model_.dev, next_part(), value, maximum, b));
    fields_.push_back(Element{"progress", r.x, r.y, r.w, r.h});
}

// Centred on the whole screen, title included, with at least 8 pixels free at each side. A text
// wider than the box loses both ends, as Mono::set ignores pixels outside the picture.
void MenuScreen::popup(const std::string& text) {
    const int w = std::min(w_ - 16, text_width(text) + 32), h = 48;
    const Rect r{(w_ - w) / 2, (h_ - h) / 2, w, h};
    Mono m(w, h);
    m.frame();
    m.centred_text(text);
    area(r, m, TABLE_BUTTON);
}

// Adds the parts to a copy, so the screen itself is unchanged and a second call does not add them
// twice. Pictured parts go first, in the order their directory rows were added; mixing the queues
// would break that match.
BuiltScreen MenuScreen::finish() const {
    sf::ScreenFile f = file_;
    for (const sf::Bytes& p : pictured_parts_) f.add_part(p);
    for (const sf::Bytes& p : parts_) f.add_part(p);
    return BuiltScreen{number_, place_.portrait, wakeup_, buttons_, fields_, f.bytes(), title_, title_.empty() ? 0 : title_h_};
}

}  // namespace sysmenu
