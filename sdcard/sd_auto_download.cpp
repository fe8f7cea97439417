// The automatic download from the card: the examination of a newly ready
// card, the searches of its program source and screen-data folder, the
// confirmation screen's handlers and the step after each transfer.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/plc_driver.h"
#include "firmware/firm_file.h"
#include "firmware/ftp_config.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/utils.h"
#include "plccom/write_device.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_download.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_screen_copy.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

namespace {

// System-menu devices of the confirmation screen.
constexpr DWORD W_FIRMWARE_MARK = 55;
constexpr DWORD W_KIND = 56;
constexpr DWORD W_CONFIRM_VARIANT = 57;
constexpr DWORD W_CATEGORY = 59;
constexpr DWORD W_NAME = 80;
constexpr DWORD W_WORK_MESSAGE = 92;
constexpr DWORD B_SHOW_NAME = 17;
constexpr int TEXT = 5;

// Kinds of word 56.
constexpr WORD KIND_DOWNLOAD = 0;
constexpr WORD KIND_RUN = 1;
constexpr WORD KIND_SCREEN_COPY = 2;
constexpr WORD KIND_ERROR = 3;

constexpr uint16_t SCREEN_PLC_PASS = 0xE01E;
constexpr uint16_t SCREEN_PLC_PASS_4DIGIT = 0xE01F;
constexpr uint16_t SCREEN_PLC_PASS_32DIGIT = 0xE02B;

// The wait after a transfer before the next question, so that the
// operator sees the finished bar.
constexpr TIMER_COUNT FINALIZE_WAIT_MS = 1000;

void raise_sd_error() {
    raise_various_error(ERR_CLASS_SD);
}

// The SD-PLC request's failure as the code of error class 8: the PLC's own
// code, else the request's result (a PLC that made no connection counts as
// one that did not answer).
void set_sd_plc_error(int result) {
    if (sd_plc_errorcode != 0) {
        set_sd_error_code(sd_plc_errorcode);
    } else {
        set_sd_error_code(result > 0 ? static_cast<uint16_t>(result) : static_cast<uint16_t>(SD_ERR_PLC_TIMEOUT));
    }
}

void fail_startup(uint16_t code) {
    set_occured_auto_error(code);
    set_autocopy_status(AUTOCOPY_STAT_ERROR);
}

// The sequence ends with a restart of the application.
void end_automatic_download() {
    set_autocopy_status(AUTOCOPY_STAT_END);
    restart(0);
}

// One row of the confirmation screen's table. `name` null leaves words
// 80-87 as they are; `firmware_mark` negative leaves word 55.
void fill_confirmation(WORD kind, const char* name, int firmware_mark, WORD variant) {
    set_sysmenu_word(W_KIND, kind);
    set_sysmenu_bit(B_SHOW_NAME, name != nullptr ? 1 : 0);
    if (name != nullptr) {
        std::array<char, AUTOCOPY_NAME_MAX> text{};
        std::memcpy(text.data(), name, strnlen(name, text.size()));
        set_dev_sysmenu(SYSMENU_DEV_WORDS_F, W_NAME, static_cast<int>(text.size()), TEXT, text.data());
    }
    if (firmware_mark >= 0) set_sysmenu_word(W_FIRMWARE_MARK, static_cast<WORD>(firmware_mark));
    set_sysmenu_word(W_CONFIRM_VARIANT, variant);
    if (kind != KIND_RUN) is_sd_function_running = TRUE;
    set_hmx_updated();
}

// The chosen screen-data folder holds firmware that the copy would install
// and that is made for this panel.
bool is_screen_data_with_firmware() {
    if (set_sd_read_folder(get_autocopy_qv_name()) != 0) return false;
    WORD version = 0, hw_version = 0;
    return is_copy_firmware(&version, &hw_version) == TRUE && is_able_copy_version(hw_version) == 1;
}

// The screen the transfer starts on: a locked PLC program asks for its
// password first.
uint16_t get_transfer_screen() {
    switch (g_plc_pass) {
        case LOCKED_PLC_PASS: return SCREEN_PLC_PASS;
        case LOCKED_4DIGIT_PLC_PASS: return SCREEN_PLC_PASS_4DIGIT;
        case LOCKED_32DIGIT_PLC_PASS_AES: return SCREEN_PLC_PASS_32DIGIT;
        default: return is_firmware_update() == TRUE ? AUTOCOPY_SCREEN_FIRMWARE : AUTOCOPY_SCREEN_COPYING;
    }
}

// OK on the download question: the PLC to PROG (and to the program's type)
// and the checks before the transfer; the screen to show next, or 0 when a
// failure left its code in error class 8.
uint16_t confirm_plc_download() {
    if (chdir_sd(get_strplcfolder()) != OK) {
        set_sd_error_code(SD_ERR_READ);
        return 0;
    }
    if (init_download_modules() != OK || check_conected_plc() != OK) return 0;
    BOOL remote = FALSE;
    int r = IsRemoteChangeMode(&remote);
    if (r != 0) {
        set_sd_plc_error(r);
        return 0;
    }
    if (remote == FALSE) {
        set_sd_error_code(SD_ERR_PLC_NOT_REMOTE);
        return 0;
    }
    if ((r = SetPLCProgMode()) != 0) {
        set_sd_plc_error(r);
        return 0;
    }
    if (is_eq_change_conected_plc() == TRUE && (r = ChangePLCType()) != 0) {
        set_sd_plc_error(r);
        return 0;
    }
    // The program check follows on the password screen once the password
    // has been accepted.
    if (g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES) return SCREEN_PLC_PASS_32DIGIT;
    // A failed check leaves its code: no download after it.
    if (plc_check_prog() == RETURN_NG) return 0;
    if (is_full_general_memory() == TRUE) {
        set_sd_error_code(SD_ERR_GENEMEM_FULL);
        return 0;
    }
    return get_transfer_screen();
}

// The confirmed step's common end: category, status, work message.
void enter_step(WORD category, AUTOCOPY_STATUS next) {
    set_sysmenu_word(W_CATEGORY, category);
    set_autocopy_status(next);
    sd_work_message = 0;
    set_sysmenu_word(W_WORK_MESSAGE, 0);
}

}  // namespace

// ---- examination ----------------------------------------------------------------------------

int search_download_zb_file() {
    set_autocopy_zb_name("");
    init_aes_fix_key();
    if (chdir_sd(PLC_FOLDER_CARD) != OK) return -1;
    std::vector<std::string> names;
    if (list_sd_folder(get_sd_cwd().c_str(), &names) != OK) return -1;
    // Every program source counts for the single-source rule, a program
    // file with a name too long to be listed or taken included: a card
    // with two programs is refused whatever their names.
    int candidates = 0;
    std::string found;
    uchar found_type = PLC_LIST_KIND_PROGRAM;
    for (const std::string& name : names) {
        std::string source;
        uchar type = PLC_LIST_KIND_PROGRAM;
        if (pc_isdir(sd_full_path(name.c_str()).c_str()) == TRUE) {
            if (is_plc_project_folder(name.c_str()) != TRUE) continue;
            source = name;
            type = PLC_LIST_KIND_PROJECT;
        } else {
            if (name.find(get_prog_ext()) == std::string::npos || check_plc_prog_file(name.c_str()) != 0) continue;
            source = name.substr(0, name.rfind('.'));
        }
        if (++candidates > 1) return -1;
        if (source.size() > AUTOCOPY_NAME_MAX) continue;
        found = source;
        found_type = type;
    }
    if (found.empty()) return -1;
    set_autocopy_zb_name(found.c_str());
    set_sd_target_filetype(found_type);
    return 0;
}

int search_download_screen_file() {
    set_autocopy_qv_name("");
    std::vector<std::string> names;
    if (chdir_sd(SD_QVDATA_FOLDER) != OK || list_sd_folder(SD_QVDATA_FOLDER, &names) != OK) return -1;
    int refused = 0;
    std::string found;
    for (const std::string& name : names) {
        const std::string path = std::string(SD_QVDATA_FOLDER) + "/" + name;
        if (pc_isdir(path.c_str()) != TRUE || is_copy_data_backup(name.c_str()) == TRUE ||
            name.size() > AUTOCOPY_NAME_MAX) {
            continue;
        }
        if (is_able_to_copy(path.c_str()) != TRUE) {
            ++refused;
            continue;
        }
        if (!found.empty()) return -1;
        found = name;
    }
    if (found.empty()) {
        if (refused == 0) return -1;  // nothing to copy: no single folder
        fail_startup(SD_ERR_AUTODL_SCREEN_DATA);
        return 0;
    }
    set_autocopy_qv_name(found.c_str());
    return 0;
}

namespace {

// The examination of a card (its instruction file, program source and
// screen-data folder); 0.
int examine_card() {
    set_backup_location(0);
    const int loaded = load_autocopy_file();
    if (loaded < 0) return 0;  // no instruction file: nothing to do
    if (loaded > 0) {
        set_autocopy_status(AUTOCOPY_STAT_ERROR);
    } else {
        set_autocopy_status(AUTOCOPY_STAT_NONE);
        bool screen_search = true;
        if (get_autocopy_bool(AUTOCOPY_AUTO_DL) == TRUE) {
            screen_search = false;
            if (search_download_zb_file() != 0) {
                fail_startup(SD_ERR_AUTODL_TARGET);
            } else if (get_plc_drv_model() != 6) {
                fail_startup(SD_ERR_AUTODL_DRIVER);
            } else {
                set_autocopy_status(AUTOCOPY_STAT_DL_RUN_PRO);
                screen_search = true;
            }
        }
        if (screen_search && get_autocopy_bool(AUTOCOPY_QV_SCR) == TRUE) {
            if (search_download_screen_file() != 0) {
                fail_startup(SD_ERR_AUTODL_TARGET);
            } else if (get_autocopy_status() == AUTOCOPY_STAT_NONE) {
                set_autocopy_status(AUTOCOPY_STAT_SCR_CP);
            }
        }
    }
    if (get_autocopy_status() != AUTOCOPY_STAT_NONE) {
#if PANEL_HAS_ETHERNET
        // No FTP transfer may change the panel's files meanwhile.
        ftp_set_transfer_prohibited_flag();
#endif
        set_change_menu(RUNMODE_SYSMENU, AUTOCOPY_SCREEN_CONFIRM);
    }
    return 0;
}

}  // namespace

int automatic_download() {
    if (test_and_set_autocopy_check() == TRUE) return -1;
    return examine_card();
}

int automatic_download_at_power_on() {
    if (test_and_set_autocopy_check() == TRUE) return -1;
    // Only the instruction file makes a card present since power-on do
    // anything; without it the card is left alone.
    if (is_exist_sd_file(AUTOCOPY_FILE) != TRUE) return -1;
    return examine_card();
}

// ---- the confirmation screen ----------------------------------------------------------------

void init_wakeup_auto_reaf_dev() {
    switch (get_autocopy_status()) {
        case AUTOCOPY_STAT_ERROR:
            set_sd_error_code(get_occured_auto_error());
            raise_sd_error();
            fill_confirmation(KIND_ERROR, nullptr, 0, 0);
            break;
        case AUTOCOPY_STAT_DL_RUN_PRO: fill_confirmation(KIND_DOWNLOAD, get_autocopy_zb_name(), 0, 0); break;
        case AUTOCOPY_STAT_PRO_RUN: fill_confirmation(KIND_RUN, nullptr, -1, 0); break;
        case AUTOCOPY_STAT_SCR_CP: {
            const bool firmware = is_screen_data_with_firmware();
            fill_confirmation(KIND_SCREEN_COPY, get_autocopy_qv_name(), firmware ? 2 : 1, firmware ? 2 : 0);
            break;
        }
        default: break;
    }
}

void ok_auto_download_reaff() {
    beep_touch();
    wait_beep_off();
    if ((alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0) {
        cancel_automatic_download();
        return;
    }
    uint16_t screen = 0;
    switch (get_autocopy_status()) {
        case AUTOCOPY_STAT_DL_RUN_PRO:
            screen = confirm_plc_download();
            if (screen == 0) {
                raise_sd_error();
                return;
            }
            enter_step(SD_CATEGORY_PLC_DOWNLOAD, AUTOCOPY_STAT_PLC_DL);
            break;
        case AUTOCOPY_STAT_PRO_RUN:
            if (change_auto_pro_run() != 0) {
                raise_sd_error();
                return;
            }
            if (is_auto_copy_screen() != TRUE) {
                end_automatic_download();
                return;
            }
            set_autocopy_status(AUTOCOPY_STAT_SCR_CP);
            init_wakeup_auto_reaf_dev();
            enter_step(SD_CATEGORY_TO_PANEL, AUTOCOPY_STAT_SCR_CP);
            return;
        case AUTOCOPY_STAT_SCR_CP:
            if (set_sd_read_folder(get_autocopy_qv_name()) != 0) {
                raise_sd_error();
                return;
            }
            // The start after the copy initialises as after a new project:
            // the copy sets the mark once it switches to it.
            enter_step(SD_CATEGORY_TO_PANEL, AUTOCOPY_STAT_SCREEN);
            screen = get_transfer_screen();
            break;
        default: return;
    }
    // A sequence opens the copy screen twice (program, then screens): the
    // second transfer must not find the first one's finished state.
    init_sdcopy_screen();
    set_change_screen(screen);
}

void cancel_automatic_download() {
    if (get_autocopy_status() == AUTOCOPY_STAT_PRO_RUN && is_auto_copy_screen() == TRUE) {
        // The PLC stays in PROG; the screen copy is still asked for.
        set_autocopy_status(AUTOCOPY_STAT_SCR_CP);
        init_wakeup_auto_reaf_dev();
        return;
    }
    end_automatic_download();
}

int change_auto_pro_run() {
    BOOL remote = FALSE;
    int r = IsRemoteChangeMode(&remote);
    if (r != 0) {
        set_sd_plc_error(r);
        return -1;
    }
    if (remote == FALSE) {
        set_sd_error_code(SD_ERR_PLC_NOT_REMOTE);
        return -1;
    }
    if ((r = SetPLCRunMode()) != 0) {
        set_sd_plc_error(r);
        return -1;
    }
    return 0;
}

void auto_copy_finalize() {
    milli_sleep(FINALIZE_WAIT_MS);
    switch (get_autocopy_status()) {
        case AUTOCOPY_STAT_PLC_DL:
            if (is_auto_pro_run() == TRUE) {
                set_autocopy_status(AUTOCOPY_STAT_PRO_RUN);
                set_change_screen(AUTOCOPY_SCREEN_CONFIRM);
                return;
            }
            if (change_auto_pro_run() != 0) {
                raise_sd_error();
                return;
            }
            if (is_auto_copy_screen() == TRUE) {
                set_autocopy_status(AUTOCOPY_STAT_SCR_CP);
                set_change_screen(AUTOCOPY_SCREEN_CONFIRM);
            } else {
                end_automatic_download();
            }
            return;
        case AUTOCOPY_STAT_PRO_RUN: set_change_screen(AUTOCOPY_SCREEN_CONFIRM); return;
        case AUTOCOPY_STAT_SCREEN: end_automatic_download(); return;
        default: return;
    }
}
