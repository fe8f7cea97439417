// SD-menu screens, the part built so far: the menu's wake-up and its
// buttons that choose an operation category and open the file list or the
// name input, the name-input screen with its keyboard steps, leaving the
// menu, and the two flags the rest of the panel reads (an SD operation
// runs; the name keyboard's step). The operations themselves (lists,
// copies, uploads) belong to the SD-card subsystem. Main loop only.
#include <cstdio>
#include <cstring>


#include "firmware/ftp_config.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "parts/alarmlist.h"
#include "plccom/link_ctrl.h"
#include "drivers/plc_driver.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "sysscreens/save_setting.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

BOOL is_sd_function_running = FALSE;
uint8_t start_keyboard = 0;

namespace {

constexpr int WORDS_F = 0xAF;
constexpr int BITS = 0x8E;
constexpr DWORD W_SD_STARTED = 58;
constexpr DWORD W_CATEGORY = 59;
constexpr DWORD W_NAME = 80;
constexpr int NAME_BYTES = 16;
constexpr DWORD B_INPUT_FILE = 176;
constexpr uint16_t SCREEN_MENU_TOP = 0xE000;
constexpr uint16_t SCREEN_SD_MENU_PLC = 0xE006;
constexpr uint16_t SCREEN_SD_MENU = 0xE01A;
constexpr uint16_t SCREEN_FILE_LIST = 0xE007;
constexpr uint16_t SCREEN_FILE_NAME = 0xE00B;
constexpr uint16_t SCREEN_PASSWORD_TO_SD = 0xE00A;
constexpr uint16_t SCREEN_PASSWORD_TO_QV = 0xE018;
constexpr uint16_t SCREEN_ZB_DELETE = 0xE019;
constexpr uint16_t SCREEN_BACKUP_MENU = 0xE014;
constexpr uint16_t SCREEN_PLC_MENU = 0xE032;
constexpr int BACKUP_IN_PANEL = 1;

// Messages of the copy screen while it works.
constexpr int16_t WORK_COPY = 0;
constexpr int16_t WORK_TO_PLC = 5;
constexpr int16_t WORK_FROM_PLC = 6;

int16_t sd_work_message = WORK_COPY;

void set_word(DWORD addr, WORD v) { set_dev_sysmenu(WORDS_F, addr, 2, 1, &v); }
void set_bit(DWORD addr, BYTE v) { set_dev_sysmenu(BITS, addr, 1, 0, &v); }

void raise_sd_error() {
    alarming_error |= word_mask_pattern[ERR_CLASS_SD];
    put_various_error();
}

bool is_backup_in_panel() { return get_backup_location() == BACKUP_IN_PANEL; }

// A program-capable PLC: a slot 0-3 with a ZB driver kind whose configured
// model is not one of the general serial models.
bool is_program_plc_configured() {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        return plc_drv_model_of(get_plc_driver(0)) == 6;
    } else {
#if PANEL_HAS_ETHERNET
        for (int slot = 0; slot < PLC_MODEL_SLOT_MAX; ++slot) {
            const uint8_t kind = plc_drv_model_of(get_plc_driver(slot));
            if ((kind == 6 || kind == 7) && !is_general_model(machine_config.plc_model_config[slot].model)) return true;
        }
#endif
        return false;
    }
}

uint16_t get_sd_menu_screen() { return is_program_plc_configured() ? SCREEN_SD_MENU_PLC : SCREEN_SD_MENU; }

// The file list emptied and the widget back at its first page, then the
// list screen.
void open_file_list() {
    init_sd_filedata();
    refresh_alarmlist_sd(0);
    set_change_screen(SCREEN_FILE_LIST);
}

// The name input with its keyboard requested.
void open_name_input() {
    start_keyboard = SD_KEYBOARD_REQUESTED;
    set_change_screen(SCREEN_FILE_NAME);
}

}  // namespace

// ---- the menu ----------------------------------------------------------------------------

STATUS wakeup_sd_menu(uchar*) {
    set_word(W_SD_STARTED, 1);
#if PANEL_HAS_ETHERNET
    ftp_set_transfer_prohibited_flag();
#endif
    if (machine_config.network_config.link_type & 0x01) is_enable_sysmenu_com = FALSE;
    init_sd_filedata();
    char blanks[NAME_BYTES];
    std::memset(blanks, ' ', sizeof blanks);
    set_dev_sysmenu(WORDS_F, W_NAME, NAME_BYTES, 5, blanks);
    is_sd_function_running = FALSE;
    token_mode = TOKEN_INVALID;
    return OK;
}

STATUS to_qv_sd_menu(uchar*) {
    if (!is_exist_sd_card()) {
        raise_sd_error();
        return OK;
    }
    clear_various_error(ERR_CLASS_SD);
    if (is_exist_passwd_data()) {
        set_change_screen(SCREEN_PASSWORD_TO_QV);
    } else {
        open_file_list();
    }
    sd_work_message = WORK_COPY;
    return OK;
}

STATUS to_sd_sd_menu(uchar*) {
    clear_various_error(ERR_CLASS_SD);
    if (is_exist_passwd_data()) {
        set_change_screen(SCREEN_PASSWORD_TO_SD);
    } else {
        open_name_input();
    }
    sd_work_message = WORK_COPY;
    return OK;
}

STATUS del_sd_menu(uchar*) {
    if (!is_exist_sd_card()) {
        raise_sd_error();
        return OK;
    }
    clear_various_error(ERR_CLASS_SD);
    open_file_list();
    return OK;
}

STATUS del_zb_sd_delete(uchar* entry) { return del_sd_menu(entry); }

STATUS sd_file_delete(uchar* entry) {
    if (get_plc_drv_model() == 6) {
        set_change_screen(SCREEN_ZB_DELETE);
        return OK;
    }
    return del_sd_menu(entry);
}

STATUS sd_plc_sd_menu(uchar*) {
    if (!is_backup_in_panel() && !is_exist_sd_card()) {
        raise_sd_error();
        return OK;
    }
    set_word(W_CATEGORY, SD_CATEGORY_PROGRAM_TO_PLC);
    clear_various_error(ERR_CLASS_SD);
    sd_work_message = WORK_TO_PLC;
    open_file_list();
    return OK;
}

STATUS sd_plc_register_sd_menu(uchar*) {
    set_word(W_CATEGORY, SD_CATEGORY_REGISTER_TO_PLC);
    clear_various_error(ERR_CLASS_SD);
    sd_work_message = WORK_TO_PLC;
    open_file_list();
    return OK;
}

STATUS plc_sd_sd_menu(uchar*) {
    set_word(W_CATEGORY, SD_CATEGORY_PROGRAM_FROM_PLC);
    clear_various_error(ERR_CLASS_SD);
    open_name_input();
    sd_work_message = WORK_FROM_PLC;
    return OK;
}

STATUS plcregister_sd_sd_menu(uchar*) {
    set_word(W_CATEGORY, SD_CATEGORY_REGISTER_FROM_PLC);
    clear_various_error(ERR_CLASS_SD);
    open_name_input();
    sd_work_message = WORK_FROM_PLC;
    return OK;
}

STATUS del_backup_plc_program(uchar*) {
    set_word(W_CATEGORY, SD_CATEGORY_DELETE_PROGRAM);
    clear_various_error(ERR_CLASS_SD);
    open_file_list();
    return OK;
}

STATUS del_backup_plc_register(uchar*) {
    set_word(W_CATEGORY, SD_CATEGORY_DELETE_REGISTER);
    clear_various_error(ERR_CLASS_SD);
    open_file_list();
    return OK;
}

STATUS sd_memory_card(uchar*) {
    set_backup_location(0);
    set_change_screen(get_sd_menu_screen());
    return OK;
}

STATUS escape_sd_menu(uchar*) {
    beep_x1();
    clear_various_error(ERR_CLASS_SD);
    if (machine_info.run_mode == RUNMODE_SD_MENU) {
        save_menu_setting();
        restart(0);
    } else if constexpr (PANEL_MODEL == MODEL_QV350) {
        set_change_screen(SCREEN_MENU_TOP);
    } else {
        set_change_screen(curr_screen.screen_no == SCREEN_BACKUP_MENU ? SCREEN_PLC_MENU : SCREEN_MENU_TOP);
    }
    is_sd_function_running = FALSE;
    return OK;
}

// ---- the name input ---------------------------------------------------------------------

STATUS wakeup_input_filename(uchar*) {
    if (start_keyboard == SD_KEYBOARD_REQUESTED) {
        set_bit(B_INPUT_FILE, 1);
        if (is_backup_in_panel()) {
            // A name from the clock: three blanks, then YYMMDD-hhmmss.
            const DATETIME& t = machine_info.systime;
            char text[NAME_BYTES + 1];
            std::snprintf(text, sizeof text, "   %02d%02d%02d-%02d%02d%02d", t.tm_year % 100, t.tm_mon % 100,
                          t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
            set_dev_sysmenu(WORDS_F, W_NAME, NAME_BYTES, 5, text);
        }
        start_keyboard = SD_KEYBOARD_SHOWN;
    } else if (start_keyboard == SD_KEYBOARD_SHOWN) {
        is_sd_function_running = TRUE;
        start_keyboard = SD_KEYBOARD_DONE;
    }
    return OK;
}
