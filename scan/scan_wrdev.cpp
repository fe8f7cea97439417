// Gates of the write-device rows: the two condition bits of a row's check
// entry, the check entry itself and the release of a momentary row.
#include "scan/scan_wrdev.h"

#include <cstddef>

#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "scan/scanning.h"

namespace {

// A screen row's screen is shown, or a user keyboard or login screen
// opened from it.
bool is_row_screen_shown(uint16_t no_screen) {
    const uint16_t scr = curr_screen.screen_no;
    if (is_user_screen(scr)) return no_screen == scr;
    const bool opened_from = (is_keyboard_screen(scr) && scr <= 0xF8FE) || (scr >= 0xE400 && scr <= 0xE40F);
    return opened_from && no_screen == get_scan_last_screen();
}

STATUS compare_joken(uchar* entry, uint8_t own_bit) {
    // The start-up writes of initial values come first: evaluate again on a
    // later walk.
    if (machine_info.run_mode == RUNMODE_WRITE_INIT_DEVICE) return OK;
    uchar* check = get_link_entry(entry, offsetof(WDEVICE_CONDITION, Address_Table));
    uchar& flags = check[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Condition)];
    const uint8_t holds = entry[offsetof(WDEVICE_CONDITION, Effect_Compare)];
    const uint8_t next = holds != 0 ? uint8_t(flags | own_bit) : uint8_t(flags & ~own_bit);
    if (next != flags) {
        flags = next;
        set_scan_active(check);
    }
    clear_scan_active(entry);
    return OK;
}

}  // namespace

STATUS wrdev_compare_joken1(uchar* entry) { return compare_joken(entry, 0x01); }
STATUS wrdev_compare_joken2(uchar* entry) { return compare_joken(entry, 0x02); }

STATUS wrdev_check_screen(uchar* entry) {
    if ((entry[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Condition)] & 0x03) == 0x03) {
        const bool global = entry[offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Basescreen)] == 0;
        const uint16_t no_screen = uint16_t(entry[offsetof(WDEVICE_CHECK_NOSCREEN, no_screen)] |
                                            entry[offsetof(WDEVICE_CHECK_NOSCREEN, no_screen) + 1] << 8);
        if (global || is_row_screen_shown(no_screen))
            set_scan_active(get_link_entry(entry, offsetof(WDEVICE_CHECK_NOSCREEN, Address_Table)));
    }
    clear_scan_active(entry);
    return OK;
}

STATUS wrdev_cancel_momentary(uchar* entry) {
    set_scan_active(get_link_entry(entry, offsetof(WDEVICE_MOMENTARYRESET, Address_Table)));
    return OK;
}
