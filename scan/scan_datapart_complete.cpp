// The enter decision of a data entry and the trigger pulse.
#include "scan/scan_datapart_complete.h"

#include <algorithm>
#include <cstring>

#include "kernel/buzzer.h"
#include "kernel/diag.h"
#include "graphics/canvas.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "plccom/device_value.h"
#include "plccom/link_ctrl.h"
#include "plccom/write_device.h"
#include "recipe/plc_file_screen.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_password.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_switch.h"
#include "scan/word_bit.h"
#include "compiler/analysis_recipe.h"
#include "drivers/plc_driver.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/security.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

uint16_t trigger_scr_num = 0;
uint16_t trigger_part_num = 0;
uint16_t is_com_range_check_ok = 0;
uint8_t next_data_security_level = 0;
uint8_t next_data_security_action = 0;
uint8_t next_data_security_login = 0;

namespace {
constexpr uint8_t KEY_ENTER = 13;
constexpr uint32_t TRIGGER_UNIT_MS = 100;

// The PLC-monitor input screens sound no beeps of their own.
bool is_silent_screen(uint16_t n) { return n == 0xE50C || n == 0xE50D || n == 0xE513; }

constexpr uint16_t SCREEN_PASSWORD = 0xE018;
constexpr uint16_t SCREEN_SYSMENU = 0xE007;


// The PLC monitor's value keyboard and device-setting screen.
constexpr uint16_t SCREEN_MONI_SHARED = 0xE503;
constexpr uint16_t SCREEN_MONI_VALUE = 0xE506;
constexpr uint16_t SCREEN_MONI_DEVSET = 0xE509;

constexpr uint8_t KEY_CLEAR = 24;
constexpr int ERR_CLASS_INPUT = 8;
constexpr errcd_t ERR_INPUT_REFUSED = 0x1005;

bool is_system_keyboard_screen(uint16_t n) { return is_keyboard_screen(n) && !is_user_keyboard_screen(n); }

// The system menu's screen: the driver list of the link models when a
// general-protocol driver serves a PLC model other than its three link
// models, else the plain one.
uint16_t sysmenu_return_screen() {
    constexpr uint16_t WITH_DRIVER_LIST = 0xE006;
    constexpr uint16_t PLAIN = 0xE01A;
#if PANEL_MODEL == MODEL_QV350
    // One driver, and no per-slot model configuration.
    return get_plc_drv_model() == 6 ? WITH_DRIVER_LIST : PLAIN;
#else
    for (int slot = 0; slot < PLC_MODEL_SLOT_MAX; ++slot) {
        const uint8_t idx = plc_drv_model_of(get_plc_driver(slot));
        const uint8_t model = machine_config.plc_model_config[slot].model;
        if ((idx == 6 || idx == 7) && model != 24 && model != 25 && model != 26) return WITH_DRIVER_LIST;
    }
    return PLAIN;
#endif
}

constexpr uint8_t KEY_ESCAPE = 27;
constexpr uint8_t NO_KEY_CHAR = 0xFF;
constexpr uint16_t NO_PREV_KEYBOARD_SCREEN = 0xFFFF;
// A counted text keeps its character count in the first word of the write
// entry's value field.
constexpr int COUNTED_TEXT_MAX = DATA_COMTASK_VALUE_BYTES - 2;

bool is_read_table_no(int16_t no) { return no != -1 && no != -2; }

// The device shows its own value again (and the entry's value after a write).
void mark_device_changed(const PLC_DEVICE& dev, int16_t table) {
    if (is_read_table_no(table)) {
        set_index_refdata(table);
    } else {
        reset_index_refdata(0);
    }
    set_device_changed(&dev, 1);
    reset_index_refdata(0);
}

// The start bit goes back to its idle value (a bit of a word: the bit in
// its word).
void reset_start_condition(uint8_t on, const REFERENCE_DEVICE& ref, uint8_t idle) {
    if (on != 1) return;
    PLC_DEVICE dev = ref.device;
    if (is_word_bit_ref(ref.Byte_Device)) {
        set_word_bit_value(&dev, ref.Byte_Device, idle, TRUE);
        return;
    }
    uint8_t value = idle;
    set_write_device_(&dev, ref.Byte_Device, 0, &value, TRUE, FALSE);
}

bool enter_key_pressed() { return act_mode == KEY_ACT_CHARACTER && input_data_char == KEY_ENTER; }

// The SD menu's PLC password entries (8 characters, 4 digits, 32 characters).
bool is_sd_plc_password_screen(uint16_t screen) {
    return screen == SD_SCREEN_PLC_PASS || screen == SD_SCREEN_PLC_PASS_4DIGIT || screen == SD_SCREEN_PLC_PASS_32DIGIT;
}

// A refused password: the typed text and the password input are cleared
// for the next try.
void refuse_sd_plc_password() {
    clear_typed_text();
    init_sysmenu_dev_password();
}

// The PLC password typed on the SD menu's screen unlocks the PLC program;
// the transfer goes on on the copy screen. `v` is the decided value, `text`
// the typed text (a numeric entry's digits).
STATUS decide_sd_plc_password(const uchar* v, const uchar* text, uint8_t data_type, uint8_t disp_num, int is_com) {
    if (v == nullptr) return NG;
    // The password goes to the PLC once, with the write's decision; a check
    // of the same text sends nothing.
    if (!is_com) return NG;
    char password[PLC_PASS_32CHAR] = {};
    const size_t n = std::min<size_t>(disp_num, sizeof password);
    std::memcpy(password, is_text_data_type(data_type) ? v : text, n);
    const uint8_t r = unlock_plc_pass(password, n);
    explicit_bzero(password, sizeof password);
    if (r != 0) {
        refuse_sd_plc_password();
        return NG;
    }
    switch (g_plc_pass) {
        case LOCKED_4DIGIT_PLC_PASS: g_plc_pass = UNLOCKED_4DIGIT_PLC_PASS; break;
        case LOCKED_32DIGIT_PLC_PASS_AES:
            g_plc_pass = UNLOCKED_32DIGIT_PLC_PASS;
            // A project's download checks its program once the PLC let it in.
            if (get_sd_category() == SD_CATEGORY_PLC_DOWNLOAD && plc_check_prog() == RETURN_NG) {
                refuse_sd_plc_password();
                return NG;
            }
            break;
        default: g_plc_pass = UNLOCKED_PLC_PASS; break;
    }
    set_change_screen(is_auto_download_status() ? AUTOCOPY_SCREEN_COPYING : SD_SCREEN_COPYING);
    return OK;
}

// Escape from the SD menu's PLC password screen outside an automatic
// download: back to where the operation was chosen, with the confirmation's
// variant (word 57) for it.
void escape_sd_plc_password() {
    constexpr DWORD W_CONFIRM_VARIANT = 57;
    constexpr int BACKUP_IN_PANEL = 1;
    const uint16_t back = get_backup_location() == BACKUP_IN_PANEL ? SD_SCREEN_BACKUP_MENU : sysmenu_return_screen();
    int16_t message = -1;
    uint16_t screen = sysmenu_return_screen();
    switch (get_sd_category()) {
        case SD_CATEGORY_PLC_DOWNLOAD:
            screen = back;
            // The PLC was switched to PROG for the download: the confirmation
            // offers to switch it back to RUN.
            if (is_changed_runpro) {
                message = SD_CHOICE_TO_RUN;
                screen = SD_SCREEN_CONFIRM;
                is_changed_runpro = FALSE;
            }
            break;
        case SD_CATEGORY_PROGRAM_FROM_PLC:
            message = 0;
            screen = back;
            break;
        case SD_CATEGORY_REGISTER_DOWNLOAD:
        case SD_CATEGORY_REGISTER_FROM_PLC:
            message = 0;
            screen = SD_SCREEN_BACKUP_MENU;
            break;
        default: break;
    }
    const WORD variant = WORD(message);
    set_dev_sysmenu(SYSMENU_DEV_WORDS_F, W_CONFIRM_VARIANT, 2, 1, &variant);
    set_change_screen(screen);
}

}  // namespace

void clear_typed_text() {
    input_data_char = KEY_CLEAR;
    act_mode = KEY_ACT_CHARACTER;
    post_event(EVENT_INPUT_KEYBOARD);
}

STATUS clear_next_data() {
    if (!is_silent_screen(curr_screen.screen_no)) beep_on_error();
    next_datapart_num = 0;
    is_data_starting = 0;
    is_deci_starting = 0;
    return OK;
}

STATUS refuse_inputting() {
    clear_next_data();
    first_input = 1;
    return OK;
}

STATUS decision_inputting(const INPUT_RANGE* inp_range, uint8_t setting, uint8_t data_type, uint8_t disp_num,
                          uint8_t dec_point, uint8_t data_ref, uint8_t scaling, const SCALING_RANGE* scal_range,
                          uchar* next_tbl, uint8_t tbl_offset, int is_com, int is_next_on, uint8_t disp_style) {
    if (is_com) is_com_range_check_ok = 0;
    uchar* text = get_input_string();
    const uchar* v = str2value(text, disp_num, dec_point, data_type, data_ref);
    const uint16_t screen = curr_screen.screen_no;
    if (screen == SCRNO_PLC_FILE_INPUT) {
        // The typed CSV name goes to the PLC-file screens, not to a device.
        if (v == nullptr) return NG;
        char name[PLC_FILE_INPUT_CHARS + 1] = {};
        std::memcpy(name, v, strnlen(reinterpret_cast<const char*>(v), PLC_FILE_INPUT_CHARS));
        return ent_input_plc_file_screen(name) == 0 ? OK : NG;
    }
    if (is_silent_screen(screen)) {
        // The PLC monitor's password input: the text goes to the monitor's
        // open or set sequence, never to a device.
        if (v != nullptr && is_com && is_text_data_type(data_type)) {
            static_assert(DATA_TEXT_MAX >= int(PLC_PASS_CHARS_MAX));
            char entered[PLC_PASS_CHARS_MAX] = {};
            std::memcpy(entered, v, sizeof entered);
            enter_plc_monitor_password(entered);
            volatile char* p = entered;
            for (size_t i = 0; i < sizeof entered; ++i) p[i] = 0;
        }
        return NG;
    }
    if (is_sd_plc_password_screen(screen)) return decide_sd_plc_password(v, text, data_type, disp_num, is_com);
    if (screen == SCREEN_MONI_DEVSET || screen == SCREEN_MONI_VALUE) {
        if (v == nullptr) return NG;
        if (screen == SCREEN_MONI_DEVSET && !is_moni_devaddr_ok(get_le32(v))) return NG;
        if (screen == SCREEN_MONI_VALUE && is_com) write_moni_keyboard_value(v);
    }
    if (screen == SCREEN_PASSWORD) {
        // A text that converts to nothing is refused before the check.
        if (v == nullptr) return NG;
        if (check_input_password(reinterpret_cast<const char*>(v)) == OK) {
            set_change_screen(SCREEN_SYSMENU);
            init_sysmenu_dev_password();
            return OK;
        }
        clear_typed_text();
        init_sysmenu_dev_password();
        return NG;
    }
    if (v == nullptr) {
        if (is_system_keyboard_screen(screen)) {
            err_code_table[ERR_CLASS_INPUT] = ERR_INPUT_REFUSED;
            raise_various_error(ERR_CLASS_INPUT);
        }
        return NG;
    }
    const bool is_login = is_login_screen(screen);
    if (is_login && enter_login_screen(text) == -1) {
        clear_typed_text();
        return NG;
    }
    const bool is_text = is_text_data_type(data_type);
    uchar value[INPUT_STRING_BYTES] = {};
    // The login has taken the password: the field's write that closes the
    // input stores the blank field, never the typed text.
    if (!is_login) std::memcpy(value, v, is_text ? DATA_PASS32_BYTES : 4);

    if (is_com_range_check_ok) {
        is_com_range_check_ok = 0;
    } else if ((setting & DATA_INPUT_RANGE_CHECK) != 0 && !is_text &&
               check_range(inp_range->MaxInput, inp_range->MinInput, get_le32(value), data_type) != OK) {
        return NG;
    }
    if (is_com) {
        is_com_range_check_ok = 1;
        if ((scaling & 0x01) != 0 && !is_text) {
            const uint32_t device = *get_scaled_value(scal_range->Display_Max, scal_range->Display_Min,
                                                      get_le32(value), scal_range->Input_Max, scal_range->Input_Min,
                                                      data_type);
            uchar cell[4];
            put_le32(cell, device);
            std::memcpy(next_tbl + tbl_offset, cell, sizeof cell);
            const uint32_t shown = *get_scaled_value(scal_range->Input_Max, scal_range->Input_Min, device,
                                                     scal_range->Display_Max, scal_range->Display_Min, data_type);
            uchar back[INPUT_STRING_BYTES] = {};
            put_le32(back, shown);
            get_datastring(back, data_type, disp_num, dec_point, disp_style, data_ref, text);
        } else if (disp_num == DATA_PASS32_BYTES) {
            std::memcpy(pass32_ascii, value, DATA_PASS32_BYTES);
        } else {
            std::memcpy(next_tbl + tbl_offset, value, is_text ? size_t(DATA_COMTASK_VALUE_BYTES) : 4);
        }
    }
    if (is_next_on) set_scan_active(next_tbl);
    return OK;
}

STATUS reflect_input_ent(uchar* entry) {
    if (!enter_key_pressed()) return OK;
    DATA_ENTINPUT_FOR_COM e;
    std::memcpy(&e, entry, sizeof e);
    uchar* next = get_link_entry(entry, offsetof(DATA_ENTINPUT_FOR_COM, Address_Table));
    const STATUS r = decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format,
                                        e.values.Display_Beams, e.values.Attribute_Decimal_Point,
                                        e.Rank_Datareference, e.Scaling, &e.scaling_range, next, e.Address_Write, 1,
                                        1, e.values.Style_Display);
    if (r != OK) {
        refuse_inputting();
        return OK;
    }
    set_inputted_data_buff(inputting_data_num, get_input_string());
    return OK;
}

STATUS on_trig_ent(uchar* entry) {
    if (!enter_key_pressed()) return OK;
    DATA_ENTINPUT_FOR_TRIGGER e;
    std::memcpy(&e, entry, sizeof e);
    uchar* next = get_link_entry(entry, offsetof(DATA_ENTINPUT_FOR_TRIGGER, Address_Table));
    const SCALING_RANGE none{};
    decision_inputting(&e.input_range, e.values.Attribute_Setting, e.values.Data_Format, e.values.Display_Beams,
                       e.values.Attribute_Decimal_Point, e.Rank_Datareference, 0, &none, next, e.Address_Write, 0, 1,
                       e.values.Style_Display);
    return OK;
}

STATUS on_trigger(uchar* entry) {
    DATA_TRIGGERON e;
    std::memcpy(&e, entry, sizeof e);
    uint16_t part = trigger_part_num;
    if (trig_prev_partnum != -1) {
        part = uint16_t(trig_prev_partnum);
        trig_prev_partnum = -1;
    }
    PLC_DEVICE dev = e.Reference_Device.device;
    set_trigger_device(&dev, TIMER_COUNT(e.Triggerontime) * TRIGGER_UNIT_MS, trigger_scr_num, part);
    return OK;
}

uint8_t check_security_datapart_(uint8_t level, uint8_t action, uint8_t login, BOOL is_beep) {
    const uint8_t r = check_security_action(level, action, login);
    if (r == 1 && is_beep) beep_on_error();
    if (r == 16) {
        if (is_beep && !is_silent_screen(curr_screen.screen_no)) beep_touch();
        wakeup_login_screen(login);
    }
    return r;
}

STATUS redraw_screen(int /*key*/) {
    if (is_login_screen(curr_screen.screen_no)) {
        cancel_login_screen();
        return OK;
    }
    const uint16_t s = get_prev_keyboard_screen();
    if (s == NO_PREV_KEYBOARD_SCREEN) {
        delete_keyboard();
        return OK;
    }
    if (!is_system_keyboard_screen(curr_screen.screen_no)) set_touch_occupied_(1);
    set_change_screen(s);
    return OK;
}

STATUS reflect_inputted_data(uchar* entry) {
    if (is_post_change_screen()) return OK;
    DATA_COMTASK e;
    std::memcpy(&e, entry, sizeof e);
    uint8_t r = 255;
    if (next_datapart_num != 0) {
        r = check_security_datapart_(next_data_security_level, next_data_security_action, next_data_security_login,
                                     TRUE);
        set_touch_occupied_(1);
        if (r != 255) clear_next_data();
        if (r == 0) return OK;
    }
    PLC_DEVICE dev = e.Adjusted_Device;
    if (e.Data_Format == DATA_TYPE_ZB7ASC) {
        // The count word, then the characters, bounded by the value field.
        const int count = std::min<int>(get_le16(e.Value_Device), COUNTED_TEXT_MAX);
        uchar counted[2];
        put_le16(counted, uint16_t(count));
        set_write_device_(&dev, 2, e.Data_Format, counted, TRUE, TRUE);
        PLC_DEVICE text_dev = dev;
        text_dev.dev_addr_org += 1;
        if (count > 0) set_write_device_(&text_dev, count, e.Data_Format, e.Value_Device + 2, TRUE, TRUE);
    } else if (e.Reference_Device.Byte_Device == DATA_PASS32_BYTES) {
        set_write_device_(&dev, DATA_PASS32_BYTES, e.Data_Format, pass32_ascii, TRUE, TRUE);
    } else {
        const int bytes = std::min<int>(e.Reference_Device.Byte_Device, DATA_COMTASK_VALUE_BYTES);
        set_write_device_(&dev, bytes, e.Data_Format, e.Value_Device, TRUE, TRUE);
    }
    mark_device_changed(e.Adjusted_Device, e.Denbun_Table_No);
    reset_start_condition(e.Start_Condition, e.Start_Condition_Reference_Device, e.Start_Condition_Value_Device);
    if (r != 16) {
        redraw_screen(0);
        init_inputting();
        const uint16_t screen = curr_screen.screen_no;
        if (is_change_password_screen(screen)) inputted_security_user(e.Adjusted_Device.dev_addr_org);
        // A slot, bank or address entered on the shared-memory monitor moves
        // the monitored address with it.
        if (screen == SCREEN_MONI_SHARED) create_share_memory_index_dev();
        if (next_datapart_num != 0) {
            trig_prev_partnum = int16_t(trigger_part_num);
            if (!is_silent_screen(curr_screen.screen_no)) {
                beep_touch();
                wait_beep_off();
            }
            input_data_char = NO_KEY_CHAR;
            act_mode = KEY_ACT_CHARACTER;
            post_event(EVENT_INPUT_KEYBOARD);
            start_input_event(next_board_num, next_datapart_num, next_data_addr, next_data_bank_index, 1);
        } else {
            init_inputted();
            input_data_char = NO_KEY_CHAR;
            act_mode = KEY_ACT_CHARACTER;
            post_event(EVENT_INPUT_KEYBOARD);
        }
    }
    is_deci_starting = 0;
    return OK;
}

STATUS reflect_input_esc(uchar* entry) {
    if (act_mode != KEY_ACT_CHARACTER || input_data_char != KEY_ESCAPE) return OK;
    if (curr_screen.screen_no == SCREEN_PASSWORD) {
        set_change_screen(sysmenu_return_screen());
        return NG;
    }
    if (curr_screen.screen_no == SCRNO_PLC_FILE_INPUT) {
        esc_input_plc_file_screen();
        return OK;
    }
    if (is_sd_plc_password_screen(curr_screen.screen_no)) {
        // A PLC let in by a password accepted before (a project whose check
        // then failed) is locked again.
        relock_plc_pass();
        if (!is_auto_download_status()) {
            escape_sd_plc_password();
            return OK;
        }
        // The operator gave up on the program's password: the program is
        // not sent and the screens are not copied either; the PLC, already
        // in PROG, is offered back to RUN.
        change_autocopy_screen();
        set_autocopy_status(AUTOCOPY_STAT_PRO_RUN);
        auto_copy_finalize();
        return OK;
    }
    if (curr_screen.screen_no == SCREEN_MONI_VALUE) set_change_screen(plc_moni_back_scr);
    if (is_silent_screen(curr_screen.screen_no)) escape_plc_moni_pass_input();
    set_scan_active(get_link_entry(entry, offsetof(DATA_ESCINPUT, Address_Table)));
    set_switch_touch(0);
    return OK;
}

STATUS init_wakeup_esc(uchar* entry) {
    if (is_post_change_screen()) return OK;
    DATA_COMTASK_ESC e;
    std::memcpy(&e, entry, sizeof e);
    reset_start_condition(e.Start_Condition, e.Start_Condition_Reference_Device, e.Start_Condition_Value_Device);
    init_inputting();
    if (!is_keyboard_screen(curr_screen.screen_no)) init_inputted();
    redraw_screen(1);
    mark_device_changed(e.Adjusted_Device, e.Denbun_Table_No);
    const int mode = machine_info.run_mode;
    if (mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_ENV || mode == RUNMODE_SET_SHUKKA)
        post_event(EVENT_CHANGE_DEVICE);
    return OK;
}
