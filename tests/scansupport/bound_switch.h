// System screens of a test menu file for the end-to-end suites: a binding
// text (the name that binds a screen or a switch to a system-menu handler,
// "TCHV1109 AF,110": four letters, the handler's function code and an
// optional device) and a switch without picture over whole LCD columns
// whose system-menu action runs the handler its name binds.
#pragma once

#include <string>

#include "kernel/model.h"
#include "scansupport/screen_parts.h"

using screenfile::binding;

// A switch over the LCD columns x0-x1, all rows, named `text`, with one
// action (by default the system-menu action).
inline screenfile::Bytes bound_switch(screenfile::DevForm form, uint16_t number, const std::string& text, int x0,
                                      int x1, const screenfile::Bytes& action = screenfile::system_function()) {
    screenfile::SwitchPart s;
    s.number = number;
    s.name = binding(text);
    s.action = action;
    s.x = x0;
    s.w = x1 - x0 + 1;
    s.h = model::lcd_height;
    return screenfile::switch_part(form, s);
}
