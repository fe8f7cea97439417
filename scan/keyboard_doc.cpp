// Keyboard state and the handlers of the keyboard entries.
#include "scan/keyboard_doc.h"

#include <cstring>

#include "graphics/canvas.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/keyboard_screen.h"
#include "scan/scanning.h"

uint16_t is_enable_keyboard[KEYBOARD_PART_MAX] = {};
uint8_t Now_Keyboard_No = NO_KEYBOARD;
uint8_t always_keyboard_num = NO_KEYBOARD;
// The keyboard part shown and its group, and the action of the last key
// (declared with the screen change, which sets them when it shows the
// permanent keyboard again).
int act_mode = 0;
int board_part_num = NO_KEYBOARD;
int group_num = 0;

STATUS clear_over_err_key() {
    for (auto& t : over_err_key_table) t = nullptr;
    return OK;
}

STATUS clear_over_keyboard() {
    clear_over_err_key();
    over_icon_key_table = nullptr;
    return OK;
}

STATUS set_over_err_key(uchar* table) {
    for (auto& t : over_err_key_table) {
        if (t == nullptr) {
            t = table;
            break;
        }
    }
    return OK;
}

STATUS init_keyboard_doc() {
    clear_over_keyboard();
    if (input_data_change_screen) return OK;
    Now_Keyboard_No = NO_KEYBOARD;
    always_keyboard_num = NO_KEYBOARD;
    init_key_screen();
    for (auto& e : is_enable_keyboard) e = 0;
    return OK;
}

STATUS change_group_board(uchar* entry) {
    KEYBOARD_CHANGEGROUP e;
    std::memcpy(&e, entry, sizeof e);
    const int links = e.Number_Address_Table < KEY_GROUP_LINK_MAX ? e.Number_Address_Table : KEY_GROUP_LINK_MAX;
    auto group_link = [entry](int i) {
        return scantable_link_address(
            int32_t(get_le32(entry + offsetof(KEYBOARD_CHANGEGROUP, Address_Table_group) + 4 * size_t(i))));
    };
    if (e.No_Parts == board_part_num && e.No_Group == group_num) {
        // The key is shown released.
        uchar* drawing = get_link_entry(entry, offsetof(KEYBOARD_CHANGEGROUP, Address_Table));
        drawing[e.Address_Write] = 0;
        set_scan_active(drawing);
        for (int i = 0; i < links; ++i) {
            // With no entry running the permanent keyboard is inert: only
            // its area stays registered.
            if (Now_Keyboard_No == NO_KEYBOARD && i > 0) {
                clear_scan_active(group_link(i));
            } else {
                set_scan_active(group_link(i));
            }
        }
    } else {
        for (int i = 0; i < links; ++i) clear_scan_active(group_link(i));
    }
    return OK;
}

STATUS reflect_group_etc(uchar* entry) {
    KEYBOARD_EXEC e;
    std::memcpy(&e, entry, sizeof e);
    if (e.Mode_Movement == KEY_ACT_CHARACTER) {
        input_data_char = e.Code_Depend_Movemode;
        post_event(EVENT_INPUT_KEYBOARD);
    } else if (e.Mode_Movement == KEY_ACT_CHANGE_GROUP) {
        group_num = e.Code_Depend_Movemode;
        clear_over_keyboard();
        post_event(EVENT_CHANGE_GROUP);
    }
    act_mode = e.Mode_Movement;
    return OK;
}

STATUS set_keyboard_rect(uchar* entry) {
    KEYBOARD_SET_RECT e;
    std::memcpy(&e, entry, sizeof e);
    set_keyboard_area(&e.Rect);
    return OK;
}
