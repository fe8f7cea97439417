// One system screen being built: its drawing (base areas), its parts and
// the grid its elements are placed on. The screens of system_menu.cpp are
// written with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu_canvas.h"
#include "scansupport/screen_parts.h"
#include "system_menu.h"

namespace sysmenu {

// A binding text: four characters, the handler's function code and its
// device ("AF,50", "8E,0", "AF,21:4"; empty: none).
std::string bind(uint16_t code, const std::string& dev = "");
// The function code of a binding text (0 for an empty one).
uint16_t bound_code(const std::string& binding);

// The switch action that closes a login or password screen (back to the
// screen it was opened from).
constexpr uint8_t ACTION_CLOSE_SECURITY = 0x6B;

// The narrowest button whose label fits inside its one-pixel frame, and
// the height of a label (the 8 x 16 font).
int button_width_for(const std::string& label);
constexpr int LABEL_H = 16;

class MenuScreen {
public:
    // A screen of the model, `portrait` when it is drawn in portrait;
    // `wakeup` binds the handler run when it is shown.
    MenuScreen(const MenuModel& model, bool portrait, uint16_t number, const std::string& title,
               const std::string& wakeup = "");

    int width() const { return w_; }
    int height() const { return h_; }
    bool portrait() const { return place_.portrait; }
    uint16_t number() const { return number_; }
    int scale() const { return scale_; }

    // The grid: four columns of five rows below the title in landscape; in
    // portrait each row's columns 0-1 and 2-3 become two rows of two.
    Rect cell(int row, int col, int span = 1) const;
    // A grid of `cols` x `rows` over `area`.
    static Rect grid(const Rect& area, int cols, int rows, int row, int col, int span = 1, int rowspan = 1);
    // Below the title bar.
    Rect body() const;
    // The form half and the keyboard half of an input screen: left and
    // right in landscape, top and bottom in portrait.
    Rect form_area() const;
    Rect keys_area() const;
    Rect form_cell(int row, int col, int span = 1) const { return grid(form_area(), 2, 5, row, col, span); }

    // Devices of the system-menu areas: words of 0xAF, words of 0xAE, bits
    // of 0x8E (named as user screens name the internal areas on the screens
    // the compiler turns into system-menu screens).
    screenfile::Dev word(uint32_t addr) const;
    screenfile::Dev aux_word(uint32_t addr) const;
    screenfile::Dev bit(uint32_t addr) const;

    // Text on white.
    void label(const Rect& r, const std::string& text, bool centred = false);
    // A button: a grey face with a frame and its label, pressed anywhere
    // on it, running `actions` in order; `denial` the switch's denial byte
    // (what a press refused for the operator's level does).
    void button(const Rect& r, const std::string& text, const std::vector<screenfile::Bytes>& actions,
                const screenfile::Bytes& name = {}, uint8_t denial = 0);
    // A button running the handler of a binding text.
    void function(const Rect& r, const std::string& text, uint16_t code, const std::string& dev = "");
    // The same after writing `value` into menu word `word` (the SD menu's
    // category).
    void function_with_word(const Rect& r, const std::string& text, uint16_t word, uint16_t value, uint16_t code,
                            const std::string& dev = "");
    // A button whose handler opens the file list (0xE007): it first puts 1
    // into the list's message word 56 (and `category`, when given, into word
    // 59). The list's wake-up writes 0 there and fills the list only once
    // the message has been drawn anew, which a lamp does only for a new
    // value.
    void function_to_list(const Rect& r, const std::string& text, uint16_t code, int category = -1);
    // A button to another screen.
    void go(const Rect& r, const std::string& text, uint16_t screen);
    // A framed value: `label` left of it (when not empty), then the field
    // of `digits` characters of `dev` in `format`; `input` lets it be
    // entered with keyboard 0.
    void value(const Rect& r, const std::string& label, const screenfile::Dev& dev, int digits,
               uint8_t format = screenfile::FORMAT_US16, bool input = false);
    // The same for a password: entered with keyboard 0, its text (typed or
    // stored) shown only as asterisks.
    void secret(const Rect& r, const std::string& label, const screenfile::Dev& dev, int digits, uint8_t format);
    // The text of the value of word `dev`: texts[v] for the value v.
    void choice(const Rect& r, const std::string& label, const screenfile::Dev& dev,
                const std::vector<std::string>& texts);
    // A lamp on a bit: grey while off, green while on.
    void lamp(const Rect& r, const screenfile::Dev& dev);
    // A numeric keyboard (0-9, BS, CLR, ESC, ENT) or one of digits, letters
    // and BS, ENT (and ESC with `escape`: the screens whose way out is the
    // entry's escape) over `r`, always shown, keyboard 0.
    void numeric_keys(const Rect& r);
    void text_keys(const Rect& r, bool escape = false);
    // A list part of at most `rows` rows, as many as fit, at the top of `r`
    // (the SD-card and PLC lists), and its keys beside it.
    void list(const Rect& r, int rows);
    // A progress bar of word `value` up to word `maximum`.
    void bar(const Rect& r, const screenfile::Dev& value, const screenfile::Dev& maximum);
    // A framed box with a text, the whole drawing of a pop-up message.
    void popup(const std::string& text);
    // A switch over `r` without drawing.
    void touch_area(const Rect& r, const std::vector<screenfile::Bytes>& actions, const screenfile::Bytes& name,
                    uint8_t denial = 0);

    BuiltScreen finish() const;

private:
    void area(const Rect& r, const Mono& m, uint16_t table);
    void field(const Rect& r, const std::string& label, const screenfile::Dev& dev, int digits, uint8_t format,
               bool input, bool masked);
    struct Key;
    void keyboard(const Rect& r, int cols, int rows, const std::vector<Key>& keys);
    uint16_t next_part() { return part_no_++; }

    MenuModel model_;
    Placement place_;
    uint16_t number_;
    std::string title_;
    uint16_t wakeup_ = 0;
    int w_, h_, scale_, title_h_;
    screenfile::ScreenFile file_;
    std::vector<screenfile::Bytes> pictured_parts_;  // lamps and messages: their pictures come first
    std::vector<screenfile::Bytes> parts_;
    std::vector<Element> buttons_, fields_;
    uint16_t part_no_ = 0;
};

}  // namespace sysmenu
