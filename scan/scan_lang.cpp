// Language device: the PLC chooses the language of the user screens.
#include "scan/scan_lang.h"

#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "plccom/device_value.h"
#include "store/basic_com.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"

namespace {
// Screens whose language is the system menu's.
bool is_system_language_screen(uint16_t s) {
    // The mask ignores the second hex digit, so 0xE0FF, 0xE1FF and so on to 0xEFFF match.
    return is_sysmenu_screen(s) || (is_keyboard_screen(s) && s > 0xF8FE) || (s & 0xF0FF) == 0xE0FF ||
           is_monitor_screen(s);
}
}  // namespace

STATUS check_lang_value(uchar* entry) {
    if (!is_enabled_change_screen()) return OK;
    MAINSET_LANGCHANGE_REFDEVICE e;
    std::memcpy(&e, entry, sizeof e);
    if (!is_changed_device_value_(&e.Reference_Device.device, 2, FALSE, FALSE)) return OK;
    const int8_t lang = get_plc_lang_number();
    // With linkage 0, a system-language screen only records the number and skips set_change_lang.
    if (is_system_language_screen(curr_screen.screen_no) &&
        machine_config.sysmenu_lang_config.user_lang_linkage == 0) {
        machine_info.lang_no = uint16_t(lang);
        return OK;
    }
    // Both sides hold the number widened to 16 bits the same way; an unchanged language starts no
    // switch.
    if (uint16_t(lang) != machine_info.lang_no) set_change_lang(lang);
    return OK;
}
