// System screens of a test menu file for the end-to-end suites: a binding
// text (the name that binds a screen or a switch to a system-menu handler,
// "TCHV1109 AF,110": four letters, the handler's function code and an
// optional device) and a switch without picture over whole LCD columns
// whose system-menu action runs the handler its name binds.
#pragma once

#include <string>

#include "kernel/model.h"
#include "scansupport/screen_file.h"

inline screenfile::Bytes binding(const std::string& text) {
    // The first byte of a binding text is not part of it.
    const std::string t = "_" + text;
    return screenfile::Bytes(t.begin(), t.end());
}

// A switch over the LCD columns x0-x1, all rows, named `text`, with one
// action (by default the system-menu action).
inline screenfile::Bytes bound_switch(screenfile::DevForm form, uint16_t number, const std::string& text, int x0,
                                      int x1, const screenfile::Bytes& action = {0x32, 0, 0, 0}) {
    const screenfile::Bytes name = binding(text);
    screenfile::Part p(34, form);
    p.u16(number).u8(unsigned(name.size())).raw(name).u8(0);
    p.raw(action);
    p.u8(0);  // no interlock
    p.u8(1).u16(uint16_t(x0)).u16(0).u16(uint16_t(x1)).u16(model::lcd_height - 1);
    p.u8(0).u8(0).u8(0);  // no show condition, reverse on touch, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);  // security, denial
    p.display_not(0, screenfile::Box{int16_t(x0), 49, 59, 29}, 0);
    return p.end();
}
