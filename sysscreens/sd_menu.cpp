// SD-menu screens, the part built so far: the menu's wake-up and its
// buttons that choose an operation category and open the file list or the
// name input, the name-input screen with its keyboard steps, the copy
// screen that steps an operation once per pass and shows its progress,
// its cancel, leaving the menu, and the two flags the rest of the panel
// reads (an SD operation runs; the name keyboard's step). The operations
// themselves (lists, copies, uploads) belong to the SD-card subsystem
// (sdcard/sd_copy.h). Main loop only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>


#include "firmware/ftp_config.h"
#include "graphics/canvas.h"
#include "graphics/rect_geometry.h"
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
#include "kernel/event_mng.h"
#include "kernel/timer_mng.h"
#include "firmware/firm_update.h"
#include "plccom/write_device.h"
#include "scan/scan_bargraph.h"
#include "scan/scan_common.h"
#include "scan/scan_table.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_password.h"
#include "firmware/firm_file.h"
#include "store/data_file.h"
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

uint8_t sd_menu_status = 0;
int16_t sd_work_message = 0;

namespace {

constexpr int WORDS_F = 0xAF;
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
constexpr int16_t WORK_TO_PLC = SD_WORK_TO_PLC;
constexpr int16_t WORK_FROM_PLC = 6;

constexpr DWORD W_CONFIRM_VARIANT = 57;
constexpr DWORD W_COPY_BLOCK = 90;
constexpr DWORD B_AUTO_FAILED = 18;
constexpr uint16_t SCREEN_CONFIRM = 0xE008;
constexpr uint8_t NOT_DRAWN = 255;
constexpr TIMER_COUNT REFRESH_MS = 1000;
constexpr WORD MESSAGE_DONE = 1;
constexpr WORD CONFIRM_DOWNLOAD_ENDED = 8;
constexpr WORD CONFIRM_OVERWRITE = 1;
constexpr DWORD W_SWITCH = 93;
constexpr DWORD B_UPLOAD_OPTION_1 = 128;
constexpr DWORD B_UPLOAD_PASSWORD = 129;
constexpr DWORD B_UPLOAD_OPTION_2 = 130;
constexpr uint16_t SCREEN_UPLOAD_OPTIONS = 0xE02C;
constexpr uint16_t SCREEN_COPYING = 0xE009;
constexpr uint16_t SCREEN_FIRM_UPDATED = 0xE01C;
constexpr uint16_t SCREEN_PLC_PASS = 0xE01E;
constexpr uint16_t SCREEN_PLC_PASS_4DIGIT = 0xE01F;
constexpr uint16_t SCREEN_PLC_PASS_32DIGIT = 0xE02B;
constexpr uint8_t PLC_TYPE_PROJECT_1 = 176;
constexpr uint8_t PLC_TYPE_PROJECT_2 = 177;
constexpr errcd_t SD_ERR_ACCESS = 0x1001;
constexpr const char* CARD_FIRMWARE_FILE = "/mnt/card/00-50-00000000";

// The firmware copy screen has been drawn once.
bool firm_screen_drawn = false;

// To panel or To card released the project data (`free_user_data`) for a
// copy that has not started yet.
bool copy_chosen = false;

// The operator went back without copying: the project data were never
// released, and what waits on them (data logging, the PC tool's file
// writes) goes on.
void end_copy_choice() {
    if (copy_chosen) free_user_data = FALSE;
    copy_chosen = false;
}

enum CopyStep : uint8_t {
    COPY_START = 0,
    COPY_COUNT = 1,
    COPY_WAIT_BAR = 2,
    COPY_PREPARE = 3,
    COPY_FIRST = 4,
    COPY_RUNNING = 5,
    COPY_FINISH = 6,
    COPY_DONE = 7,
    COPY_WAIT_RESULT = 8,
    COPY_DELETE_OLD = 9,
    COPY_FAILED = 10,
};

struct CopyScreen {
    uint8_t step = COPY_START;
    bool canceling = false;
    TIMER_ID refresh_timer = -1;
    WORD value = 0;
    WORD maximum = 0;
};
CopyScreen copy;

WORD get_category() { return sysmenu_word(W_CATEGORY); }

void raise_sd_error() {
    raise_various_error(ERR_CLASS_SD);
}

bool is_backup_in_panel() { return get_backup_location() == BACKUP_IN_PANEL; }

void raise_sd_error_code(errcd_t code) {
    err_code_table[ERR_CLASS_SD] = code;
    raise_sd_error();
}

// A typed name names a file or folder in the card's working folder: no
// path separators and not the folder itself or its parent.
// The card's file system drops trailing blanks, so ". " is "." too.
bool is_sd_menu_name_valid(const char* name) {
    if (std::strpbrk(name, "/\\") != nullptr) return false;
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ') --n;
    const std::string_view bare(name, n);
    return bare != "." && bare != "..";
}

bool is_plc_pass_locked() {
    return g_plc_pass == LOCKED_4DIGIT_PLC_PASS || g_plc_pass == LOCKED_PLC_PASS ||
           g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES;
}

uint8_t get_plc_type() {
    const PLC_STATUS* st = get_plc_status_info();
    return st != nullptr ? st->plc_type : 0;
}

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

// The copy screen's block: D (progress value), D + 1 (maximum), D + 2
// (message), D + 3 (switch), D the device of the screen's entry.
struct CopyBlock {
    REFERENCE_DEVICE d;
    explicit CopyBlock(const uchar* entry) : d(get_entry_device(entry)) {}
    void put(int n, WORD v) const { set_dev_sysmenu(d.device.dev_type, d.device.dev_addr_org + DWORD(n), 2, 1, &v); }
    WORD get(int n) const {
        WORD v = 0;
        get_dev_sysmenu(d.device.dev_type, d.device.dev_addr_org + DWORD(n), 2, 1, &v);
        return v;
    }
    PLC_DEVICE device(int n) const {
        PLC_DEVICE dev = d.device;
        dev.dev_addr_org += DWORD(n);
        return dev;
    }
};

void restart_refresh_timer() {
    if (copy.refresh_timer >= 0) kill_timer(copy.refresh_timer);
    copy.refresh_timer = start_expire_timer(TIMER_CYCLIC, REFRESH_MS);
}

void stop_refresh_timer() {
    if (copy.refresh_timer >= 0) kill_timer(copy.refresh_timer);
    copy.refresh_timer = -1;
}

void add_progress(const CopyBlock& b) {
    ++copy.value;
    b.put(0, copy.value);
    set_hmx_updated();
}

bool is_upload_category(WORD category) {
    return category == SD_CATEGORY_TO_CARD || category == SD_CATEGORY_PROGRAM_FROM_PLC ||
           category == SD_CATEGORY_REGISTER_FROM_PLC;
}

void fail_copy() {
    stop_refresh_timer();
    copy.step = COPY_FAILED;
    if (is_upload_category(get_category())) del_sd_copying();
    raise_sd_error();
    relock_plc_pass();
    set_sysmenu_word(W_COPY_BLOCK + 3, 0);
    if (is_auto_download_status()) set_sysmenu_bit(B_AUTO_FAILED, 1);
}

// The result message and switch; true when the operation is finished.
bool finalize_copy(const CopyBlock& b) {
    complete_copy_sd_file_before();
    complete_copy_sd_file_directly();
    init_sd_drvcopy();
    WORD message = b.get(2), sw = b.get(3);
    get_finally_sd_copy(&message, &sw);
    b.put(2, message);
    b.put(3, sw);
    relock_plc_pass();
    if (message != MESSAGE_DONE) {
        copy.step = COPY_WAIT_RESULT;
        return false;
    }
    if (get_category() == SD_CATEGORY_PROGRAM_FROM_PLC) set_sysmenu_word(W_CONFIRM_VARIANT, get_comment_upload_mes());
    b.put(0, WORD(copy.value + 10));
    stop_refresh_timer();
    copy.step = COPY_DONE;
    if (is_auto_download_status()) auto_copy_finalize();
    return true;
}

// The old target moved aside before an overwriting operation goes.
int delete_old_target(const CopyBlock& b) {
    int r;
    const WORD category = get_category();
    if (category == SD_CATEGORY_PROGRAM_FROM_PLC) {
        r = remove_rename_files();
        set_sysmenu_word(W_CONFIRM_VARIANT, get_comment_upload_mes());
    } else if (category == SD_CATEGORY_REGISTER_FROM_PLC) {
        r = remove_rename_register_files();
    } else {
        r = remove_folder(get_rename_folder());
    }
    if (r < 0) return -1;
    b.put(0, WORD(copy.value + 10));
    b.put(2, 1);
    b.put(3, 1);
    stop_refresh_timer();
    copy.step = COPY_DONE;
    return 0;
}

// One step of the copy screen; whether the handler runs again next pass.
bool step_copy(const CopyBlock& b) {
    switch (copy.step) {
        case COPY_START:
            copy_chosen = false;
            parcentage = 0;
            copy.step = COPY_COUNT;
            return true;
        case COPY_COUNT: {
            const WORD steps = get_sd_target_datanum();
            if (steps == SD_TARGET_DATANUM_REFUSED) {
                fail_copy();
                return false;
            }
            const WORD category = get_category();
            if (category == SD_CATEGORY_PLC_DOWNLOAD || category == SD_CATEGORY_PROGRAM_FROM_PLC) {
                copy.value = 0;
                copy.maximum = WORD(steps);
                copy.step = COPY_PREPARE;
            } else {
                // A first slice of the bar shows before the first step.
                copy.value = WORD(steps / 50 + 1);
                copy.maximum = WORD(steps + copy.value);
                copy.step = COPY_WAIT_BAR;
            }
            b.put(0, copy.value);
            b.put(1, copy.maximum);
            post_event(EVENT_CHANGE_DEVICE);
            restart_refresh_timer();
            return true;
        }
        case COPY_WAIT_BAR:
            if (parcentage > 0) copy.step = COPY_PREPARE;
            return true;
        case COPY_PREPARE:
            if (prepare_copy_sd_file() < 0) {
                fail_copy();
                return false;
            }
            if (b.get(2) == WORD(sd_work_message)) {
                custom_rep_num = uint8_t(sd_work_message);
            } else {
                custom_rep_num = NOT_DRAWN;
                b.put(2, WORD(sd_work_message));
            }
            copy.step = COPY_FIRST;
            return true;
        case COPY_FIRST:
            if (custom_rep_num == NOT_DRAWN) return true;
            if (copy_sd_file(1) == SD_COPY_NG) {
                fail_copy();
                return false;
            }
            add_progress(b);
            copy.step = COPY_RUNNING;
            return true;
        case COPY_RUNNING:
            if (copy.refresh_timer >= 0 && is_expired_timer(copy.refresh_timer)) post_event(EVENT_CHANGE_DEVICE);
            if (get_sd_file_datanum() > 0) {
                const int r = copy_sd_file(0);
                if (r == SD_COPY_NG) {
                    fail_copy();
                    return false;
                }
                if (r == SD_COPY_OK) {
                    add_progress(b);
                } else {
                    set_hmx_updated();
                }
                return true;
            }
            cancel_sd_to_qv();
            copy.step = COPY_FINISH;
            return true;
        case COPY_FINISH:
            if (is_auto_download_status() && parcentage < 100) return true;
            custom_rep_num = NOT_DRAWN;
            return !finalize_copy(b);
        case COPY_WAIT_RESULT:
            if (custom_rep_num != NOT_DRAWN) copy.step = COPY_DELETE_OLD;
            return true;
        case COPY_DELETE_OLD:
            if (delete_old_target(b) < 0) fail_copy();
            return false;
        default:
            return false;
    }
}

void init_sysmenu_dev_copying() {
    set_sysmenu_word(W_COPY_BLOCK, 0);
    set_sysmenu_word(W_COPY_BLOCK + 1, 100);
    set_sysmenu_word(W_COPY_BLOCK + 2, 2);
    set_sysmenu_word(W_COPY_BLOCK + 3, 2);
}

// Where the copy screen's close button goes.
uint16_t get_copy_exit_screen(bool failed_or_cancelled) {
    const WORD category = get_category();
    if (failed_or_cancelled) {
        const bool backup = category == SD_CATEGORY_REGISTER_DOWNLOAD || category == SD_CATEGORY_REGISTER_FROM_PLC ||
                            is_backup_in_panel();
        return backup ? SCREEN_BACKUP_MENU : get_sd_menu_screen();
    }
    switch (category) {
        case SD_CATEGORY_PLC_DOWNLOAD:
            set_sysmenu_word(W_CONFIRM_VARIANT, CONFIRM_DOWNLOAD_ENDED);
            return SCREEN_CONFIRM;
        case SD_CATEGORY_PROGRAM_FROM_PLC:
            set_sysmenu_word(W_CONFIRM_VARIANT, 0);
            return is_backup_in_panel() ? SCREEN_BACKUP_MENU : get_sd_menu_screen();
        case SD_CATEGORY_REGISTER_DOWNLOAD:
        case SD_CATEGORY_REGISTER_FROM_PLC:
            set_sysmenu_word(W_CONFIRM_VARIANT, 0);
            return SCREEN_BACKUP_MENU;
        default: return get_sd_menu_screen();
    }
}

}  // namespace

uint16_t get_sd_menu_screen() { return is_program_plc_configured() ? SCREEN_SD_MENU_PLC : SCREEN_SD_MENU; }

uint16_t get_sd_menu_return_screen() { return is_backup_in_panel() ? SCREEN_BACKUP_MENU : get_sd_menu_screen(); }

void init_sdcopy_screen() {
    stop_refresh_timer();
    copy = CopyScreen{};
    init_sd_copy_cnt();
}

uint8_t get_sd_copy_status() { return copy.step; }

STATUS init_system_menu_sd() {
    end_copy_choice();
    init_sdcopy_screen();
    sd_menu_status = 0;
    firm_screen_drawn = false;
    start_keyboard = 0;
    sd_work_message = WORK_COPY;
    return OK;
}

// ---- the menu ----------------------------------------------------------------------------

STATUS wakeup_sd_menu(uchar*) {
    set_sysmenu_word(W_SD_STARTED, 1);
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
    end_copy_choice();
    return OK;
}

STATUS to_qv_sd_menu(uchar*) {
    if (!is_exist_sd_card()) {
        raise_sd_error();
        return OK;
    }
    // Data logging stands still from here: the copy releases the project.
    free_user_data = TRUE;
    copy_chosen = true;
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
    free_user_data = TRUE;
    copy_chosen = true;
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
    set_sysmenu_word(W_CATEGORY, SD_CATEGORY_PLC_DOWNLOAD);
    clear_various_error(ERR_CLASS_SD);
    sd_work_message = WORK_TO_PLC;
    open_file_list();
    return OK;
}

STATUS sd_plc_register_sd_menu(uchar*) {
    set_sysmenu_word(W_CATEGORY, SD_CATEGORY_REGISTER_DOWNLOAD);
    clear_various_error(ERR_CLASS_SD);
    sd_work_message = WORK_TO_PLC;
    open_file_list();
    return OK;
}

STATUS plc_sd_sd_menu(uchar*) {
    set_sysmenu_word(W_CATEGORY, SD_CATEGORY_PROGRAM_FROM_PLC);
    clear_various_error(ERR_CLASS_SD);
    open_name_input();
    sd_work_message = WORK_FROM_PLC;
    return OK;
}

STATUS plcregister_sd_sd_menu(uchar*) {
    set_sysmenu_word(W_CATEGORY, SD_CATEGORY_REGISTER_FROM_PLC);
    clear_various_error(ERR_CLASS_SD);
    open_name_input();
    sd_work_message = WORK_FROM_PLC;
    return OK;
}

STATUS del_backup_plc_program(uchar*) {
    set_sysmenu_word(W_CATEGORY, SD_CATEGORY_DELETE_PROGRAM);
    clear_various_error(ERR_CLASS_SD);
    open_file_list();
    return OK;
}

STATUS del_backup_plc_register(uchar*) {
    set_sysmenu_word(W_CATEGORY, SD_CATEGORY_DELETE_REGISTER);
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
    end_copy_choice();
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

STATUS wakeup_input_filename(uchar* entry) {
    clear_over_write();
    if (start_keyboard == SD_KEYBOARD_REQUESTED) {
        set_sysmenu_bit(B_INPUT_FILE, 1);
        if (is_backup_in_panel()) {
            // A name from the clock: three blanks, then YYMMDD-hhmmss.
            const DATETIME& t = machine_info.systime;
            char text[NAME_BYTES + 1];
            std::snprintf(text, sizeof text, "   %02d%02d%02d-%02d%02d%02d", t.tm_year % 100, t.tm_mon % 100,
                          t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
            set_dev_sysmenu(WORDS_F, W_NAME, NAME_BYTES, 5, text);
        }
        start_keyboard = SD_KEYBOARD_SHOWN;
        // The screen is drawn only once the input is done (the LCD keeps
        // the screen before until then): the next scan takes that step,
        // and an idle screen has nothing else that would start one.
        if (entry != nullptr) set_scan_active(entry);
        post_event(EVENT_CHANGE_DEVICE);
    } else if (start_keyboard == SD_KEYBOARD_SHOWN) {
        is_sd_function_running = TRUE;
        start_keyboard = SD_KEYBOARD_DONE;
        // What was drawn meanwhile was held back from the LCD: the whole
        // screen goes at the next flush.
        add_canvas_(&display_rect, FALSE);
    }
    return OK;
}

// ---- the copy screen ----------------------------------------------------------------------

STATUS wakeup_sd_copying(uchar* entry) {
    if (copy.canceling) return OK;
    if (step_copy(CopyBlock(entry))) set_scan_active(entry);
    return OK;
}

STATUS cancel_sd_copying(uchar* entry) {
    const bool failed = copy.step == COPY_FAILED;
    if (is_plcdrv_written() && !failed) return OK;
    const WORD category = get_category();
    const bool whole_copy = category == SD_CATEGORY_TO_PANEL || category == SD_CATEGORY_PLC_DOWNLOAD;
    if (whole_copy && copy.step != COPY_DONE && !failed) return OK;
    if (!copy.canceling) beep_x1();
    bool cancelled = false;
    if (copy.step == COPY_RUNNING) {
        copy.canceling = true;
        const CopyBlock b(entry);
        const PLC_DEVICE message = b.device(2);
        const int r = copy_sd_cancel(&message);
        if (r == 0) {
            // The cancel message shows first; the button runs again.
            set_scan_active(entry);
            return OK;
        }
        if (r == 2) raise_sd_error();
        copy.canceling = false;
        cancelled = true;
    }
    init_sdcopy_screen();
    init_sysmenu_dev_copying();
    init_sd_copy();
    relock_plc_pass();
    complete_copy_sd_file();
    const uint16_t next = get_copy_exit_screen(failed || cancelled);
    if (get_updated_flag() != 0) {
        restart(0);
    } else {
        set_change_screen(next);
    }
    return OK;
}

STATUS wakeup_input_pass(uchar*) { return OK; }
STATUS escape_sd_copying(uchar*) { return OK; }
STATUS ok_input_password(uchar*) { return OK; }

// ---- the file list ------------------------------------------------------------------------

STATUS wakeup_select_file(uchar* entry) {
    const WORD category = get_category();
    switch (sd_menu_status) {
        case 0:
            sd_menu_status = 1;
            break;
        case 1: {
            int r = -1;
            if (is_backup_in_panel() || is_exist_sd_card()) {
                switch (category) {
                    case SD_CATEGORY_DELETE:
                    case SD_CATEGORY_PLC_DOWNLOAD:
                    case SD_CATEGORY_DELETE_PROGRAM: r = load_sd_plc_list(); break;
                    case SD_CATEGORY_PLC_FILE: r = load_plc_file_list() == OK ? 0 : -1; break;
                    case SD_CATEGORY_REGISTER_DOWNLOAD:
                    case SD_CATEGORY_DELETE_REGISTER: r = load_sd_register_list(); break;
                    default: r = load_sd_src_list(); break;
                }
            }
            if (r < 0) {
                raise_sd_error();
            } else {
                clear_various_error(ERR_CLASS_SD);
            }
            sd_menu_status = 2;
            break;
        }
        case 2: {
            // The entry's message device back to 0, as many bytes as the
            // entry names; an entry without a device writes nothing.
            REFERENCE_DEVICE d = get_entry_device(entry);
            if (d.Byte_Device != 0) {
                static const BYTE zeros[256] = {};
                set_write_device_(&d.device, std::min<int>(d.Byte_Device, sizeof zeros), 0, zeros, FALSE, FALSE);
            }
            custom_rep_num = NOT_DRAWN;
            sd_menu_status = 3;
            break;
        }
        default:
            if (custom_rep_num == NOT_DRAWN && category != SD_CATEGORY_PLC_FILE) break;
            set_touch_sd_list();
            // Deletions open without a selected row.
            if (category != SD_CATEGORY_DELETE && category != SD_CATEGORY_DELETE_ZB &&
                category != SD_CATEGORY_DELETE_PROGRAM && category != SD_CATEGORY_DELETE_REGISTER) {
                refresh_alarmlist_sd(1);
            }
            // The rows were loaded after the screen was drawn with the list
            // still empty: every list is drawn whole now, its selection with
            // it (else the operator sees an empty list to choose from).
            alarmlist_draw(1, 1);
            return OK;
    }
    set_scan_active(entry);
    return OK;
}

STATUS escape_select_file(uchar*) {
    sd_menu_status = 0;
    init_sd_filedata();
    refresh_alarmlist_sd(0);
    const WORD category = get_category();
    uint16_t next;
    if (category == SD_CATEGORY_DELETE || category == SD_CATEGORY_DELETE_ZB) {
        next = get_plc_drv_model() == 6 ? SCREEN_ZB_DELETE : get_sd_menu_screen();
    } else if (category == SD_CATEGORY_REGISTER_DOWNLOAD) {
        next = SCREEN_BACKUP_MENU;
    } else {
        next = is_backup_in_panel() ? SCREEN_BACKUP_MENU : get_sd_menu_screen();
    }
    set_change_screen(next);
    return OK;
}

// ---- the name input, confirmed ----------------------------------------------------------

STATUS ok_filename(uchar* entry) {
    const REFERENCE_DEVICE d = get_entry_device(entry);
    char text[NAME_BYTES + 1] = {};
    get_dev_sysmenu(d.device.dev_type, d.device.dev_addr_org, NAME_BYTES, 5, text);
    beep_x1();
    const char* name = text;
    while (*name == ' ') ++name;
    if (!is_backup_in_panel() && (!is_exist_sd_card() || sd_lock_test() != 0)) {
        raise_sd_error();
        return NG;
    }
    // The typed name is outside input that becomes a path on the card.
    if (!is_sd_menu_name_valid(name)) {
        raise_sd_error_code(SD_ERR_ACCESS);
        return NG;
    }
    clear_various_error(ERR_CLASS_SD);
    if (init_sd_file_write(name) < 0) {
        if (is_plc_pass_locked()) set_change_screen(SCREEN_CONFIRM);
        raise_sd_error();
        return NG;
    }
    const WORD category = get_category();
    const uint8_t plc_type = get_plc_type();
    if (category == SD_CATEGORY_PROGRAM_FROM_PLC && (plc_type == PLC_TYPE_PROJECT_1 || plc_type == PLC_TYPE_PROJECT_2) &&
        curr_screen.screen_no != SCREEN_UPLOAD_OPTIONS) {
        set_sysmenu_bit(B_UPLOAD_PASSWORD, g_plc_pass != NOTHING_PLC_PASS ? 1 : 0);
        set_sysmenu_bit(B_UPLOAD_OPTION_1, 0);
        set_sysmenu_bit(B_UPLOAD_OPTION_2, 0);
        set_change_screen(SCREEN_UPLOAD_OPTIONS);
        return OK;
    }
    set_sysmenu_word(W_COPY_BLOCK + 2, WORD(sd_work_message));
    set_sysmenu_word(W_SWITCH, 0);
    BOOL exists;
    if (category == SD_CATEGORY_PROGRAM_FROM_PLC) {
        exists = is_same_plc_files(name);
    } else if (category == SD_CATEGORY_REGISTER_FROM_PLC) {
        exists = is_same_register_files(name);
    } else {
        exists = is_same_foldername(name);
    }
    if (exists) {
        set_over_write();
        set_change_screen(SCREEN_CONFIRM);
        set_sysmenu_word(W_CONFIRM_VARIANT, CONFIRM_OVERWRITE);
        return OK;
    }
    if (is_backup_in_panel() && ((category == SD_CATEGORY_PROGRAM_FROM_PLC && is_sd_plc_list_max()) ||
                                 (category == SD_CATEGORY_REGISTER_FROM_PLC && is_sd_register_list_max()))) {
        raise_sd_error_code(SD_ERR_ACCESS);
        return NG;
    }
    if (g_plc_pass == LOCKED_PLC_PASS) {
        set_change_screen(SCREEN_PLC_PASS);
    } else if (g_plc_pass == LOCKED_4DIGIT_PLC_PASS) {
        set_change_screen(SCREEN_PLC_PASS_4DIGIT);
    } else if (g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES) {
        set_change_screen(SCREEN_PLC_PASS_32DIGIT);
    } else {
        set_change_screen(SCREEN_COPYING);
    }
    return OK;
}

// ---- the confirmation ---------------------------------------------------------------------

STATUS ok_sd_copy(uchar* entry) {
    copy_chosen = false;
    const PLC_DEVICE d = get_entry_device(entry).device;
    const int r = ok_sd_operate(&d);
    if (r == 0) set_scan_active(entry);
    if (r == 2) raise_sd_error();
    return OK;
}

STATUS yes_lower_firm(uchar* entry) { return ok_sd_copy(entry); }

STATUS no_lower_firm(uchar* entry) {
    cancel_firm_copy();
    return ok_sd_copy(entry);
}

STATUS ok_without_firm(uchar* entry) {
    cancel_firm_copy();
    return ok_sd_copy(entry);
}

STATUS escape_sd_copy(uchar*) {
    if (get_category() == SD_CATEGORY_PLC_DOWNLOAD && sysmenu_word(W_CONFIRM_VARIANT) == CONFIRM_DOWNLOAD_ENDED) {
        set_change_screen(is_backup_in_panel() ? SCREEN_BACKUP_MENU : get_sd_menu_screen());
    } else {
        set_change_prev_screen();
    }
    return OK;
}

// ---- the firmware copy ------------------------------------------------------------------

// The update runs to its end in this call: the main loop waits for it.
STATUS wakeup_sd_copy_firm(uchar* entry) {
    if (!firm_screen_drawn) {
        firm_screen_drawn = true;
        set_scan_active(entry);
        return OK;
    }
    firm_screen_drawn = false;
    int r = divide_firm_file(CARD_FIRMWARE_FILE) == 0 ? 0 : 1;
    while (r == 0) r = firmware_update();
    const bool automatic = is_auto_download_status() != FALSE;
    if (r == 2) {
        set_change_screen(automatic ? SCREEN_FIRM_UPDATED : SCREEN_COPYING);
        return OK;
    }
    raise_sd_error();
    if (!automatic) set_change_screen(SCREEN_SD_MENU_PLC);
    return NG;
}

// ---- the automatic download's screens -----------------------------------------------

STATUS wakeup_auto_reaff(uchar*) {
    init_wakeup_auto_reaf_dev();
    return OK;
}
STATUS wakeup_auto_copying(uchar* entry) { return wakeup_sd_copying(entry); }
STATUS wakeup_auto_firm(uchar* entry) { return wakeup_sd_copy_firm(entry); }

STATUS escape_auto_copy(uchar*) {
    beep_x1();
    cancel_automatic_download();
    return OK;
}
STATUS cancel_auto_copying(uchar* entry) { return escape_auto_copy(entry); }

STATUS ok_auto_copy(uchar*) {
    ok_auto_download_reaff();
    return OK;
}
