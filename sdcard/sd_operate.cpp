/*
 * Carries an SD operation from the chosen row to its end: taking the row, confirming, copying in
 * steps, cancelling or deleting. The category word selects the branch in nearly every function,
 * and the choice word holds the question the operator's next OK answers. copy_select_file must run
 * first, because it stores the name and the first choice that the later functions read. Long work
 * is split over repeated calls, with op keeping the progress between them. Failures leave their
 * code in the SD error class and come back as a negative or special return value.
 */
#include "sdcard/sd_operate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "firmware/emmc_image.h"
#include "firmware/firm_file.h"
#include "firmware/firm_update.h"
#include "graphics/mark.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "parts/alarmlist.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_recv.h"
#include "recipe/plc_file_screen.h"
#include "scan/scan_common.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_comment.h"
#include "sdcard/sd_plc_download.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_password.h"
#include "sdcard/sd_plc_register.h"
#include "sdcard/sd_plc_upload.h"
#include "sdcard/sd_screen_copy.h"
#include "store/file_list.h"
#include "store/machine_config.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr DWORD W_CHOICE = 57;
constexpr DWORD W_TAKEN = 58;
constexpr DWORD W_NAME = 80;
constexpr DWORD W_WORK_MESSAGE = 92;
constexpr int NAME_BYTES = 16;
constexpr int BACKUP_IN_PANEL = 1;

// Messages of the screens' message word.
constexpr WORD MSG_WORKING = 4;  // deleting, cancelling
constexpr WORD MSG_DELETED = 5;
// The message part has not drawn the requested message yet.
constexpr uint8_t NOT_DRAWN = 255;

// Program steps run on every fourth call of the copy loop.
constexpr uint16_t PROGRAM_STEP_PACE = 3;

constexpr unsigned long RELEASE_MESSAGE_MS = 156;
constexpr const char* DRIVER_FILE = "/qv/data/system/01-51-00000000";

// Wait-icon places of the erase before a card-to-panel copy: from the SD
// menu and from the automatic download, landscape and portrait.
struct WaitIconPlaces {
    POINT manual, manual_vertical, automatic, automatic_vertical;
};
constexpr WaitIconPlaces wait_icon_places() {
    if constexpr (PANEL_MODEL == MODEL_QV310) {
        return {{256, 32}, {336, 148}, {256, 68}, {288, 148}};
    } else if constexpr (PANEL_MODEL == MODEL_QV350) {
        return {{395, 372}, {638, 194}, {387, 349}, {497, 192}};
    } else {
        return {{320, 46}, {456, 180}, {320, 86}, {384, 180}};
    }
}

// Progress kept between calls: the idle calls counted since the last program step, whether the
// cancel message has been requested, and the state of del_sd_file (0 to 4).
struct OperateTable {
    uint16_t sd_copy_cnt = PROGRAM_STEP_PACE;
    uint16_t is_msg_cancel = 0;
    uchar sd_del_file_stat = 0;
};
OperateTable op;

WORD get_choice() { return sysmenu_word(W_CHOICE); }
void set_choice(WORD v) { set_sysmenu_word(W_CHOICE, v); }

bool is_backup_in_panel() { return get_backup_location() == BACKUP_IN_PANEL; }

void clear_sd_error() { clear_various_error(ERR_CLASS_SD); }

// Class 8 pending and shown.
void raise_sd_error() {
    // The mask is ORed in so that bits of other classes already pending in alarming_error stay
    // set.
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
}

// A failed PLC request: its code into class 8.
void store_plc_error() { set_sd_error_code(sd_plc_errorcode); }

void show_device_message(const PLC_DEVICE* dev, WORD message) {
    set_dev_sysmenu(dev->dev_type, dev->dev_addr_org, 2, 1, &message);
}

// Word 80 as a name: its 16 characters without the blanks that align it
// and without the zeros after it.
std::string get_chosen_name() {
    char text[NAME_BYTES + 1] = {};
    get_dev_sysmenu(SYSMENU_DEV_WORDS_F, W_NAME, NAME_BYTES, 5, text);
    // The words hold no terminator when the name fills all 16 characters, hence the bounded
    // length. With 13 blanks before ABC, first is 13 and last is 15, so substr(13, 3) gives ABC; a
    // name of blanks alone gives an empty string.
    std::string name(text, strnlen(text, NAME_BYTES));
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

// The program file's PLC type code and extension.
uint8_t get_file_plc_type() {
    const ZB_DATA_INFO* z = get_zb_data_info();
    // Without file information the code is 0, and the type checks are then made with that value;
    // the extension below behaves the same way.
    return z != nullptr ? z->header.plc_info.zb_code : 0;
}
uint16_t get_file_plc_extension() {
    const ZB_DATA_INFO* z = get_zb_data_info();
    return z != nullptr ? z->header.plc_info.zb_extension : 0;
}

// The PLC must be switched to the file's type before the download.
bool is_plc_type_change_needed() {
    // True only when the types differ and the PLC can be switched; a PLC that already matches is
    // never asked to change.
    return !CheckPLCType(get_file_plc_type(), get_file_plc_extension()) && is_eq_change_conected_plc();
}

uint16_t get_password_or_progress_screen() {
    switch (g_plc_pass) {
        case LOCKED_PLC_PASS: return SD_SCREEN_PLC_PASS;
        case LOCKED_4DIGIT_PLC_PASS: return SD_SCREEN_PLC_PASS_4DIGIT;
        case LOCKED_32DIGIT_PLC_PASS_AES: return SD_SCREEN_PLC_PASS_32DIGIT;
        // Every other password state goes straight to the progress screen without an entry screen.
        default: return SD_SCREEN_COPYING;
    }
}

int go_password_or_progress() {
    set_change_screen(get_password_or_progress_screen());
    return 1;
}

void set_work_message_to_plc() {
    sd_work_message = SD_WORK_TO_PLC;
    set_sysmenu_word(W_WORK_MESSAGE, WORD(SD_WORK_TO_PLC));
}

// The project's read protection made to suit its no-upload setting.
bool adjust_read_protect() {
    // Compares the PLC's present protection with the project's setting and acts only when they
    // differ: protected but upload allowed releases it, unprotected but upload forbidden sets it.
    // When both agree nothing is sent to change it and the result is true.
    BOOL is_protected = FALSE;
    if (get_plc_read_protect(&is_protected) != 0) {
        store_plc_error();
        return false;
    }
    const bool no_upload = is_zb0hfile_no_upload_setting() != FALSE;
    if (is_protected && !no_upload) {
        show_screen_message(RELEASE_MESSAGE_MS, SD_SCREEN_RELEASING_PROTECT, hide_screen_message);
        const uint8_t r = set_plc_read_protect_release();
        // The message is taken down before the result is tested, so it does not stay on the screen
        // after a failed release.
        hide_screen_message();
        if (r != 0) return false;
    } else if (!is_protected && no_upload) {
        if (set_plc_read_protect_set() != 0) return false;
    }
    return true;
}

// After the mode test of a download: a type change to ask for, else the
// start of the download.
int start_download_tail() {
    clear_sd_error();
    // The 32-digit password is asked before plc_check_prog runs. The other two locked states are
    // asked afterwards, through go_password_or_progress.
    if (g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES) {
        set_change_screen(SD_SCREEN_PLC_PASS_32DIGIT);
        return 1;
    }
    switch (plc_check_prog()) {
        // RETURN_OK does not start the download: plc_check_prog has stored a new question in the
        // choice word, and the result 1 leaves the screen as it is for the operator to answer it.
        case RETURN_OK: return 1;
        case GO_DOWNLOAD: return go_password_or_progress();
        default: return 2;
    }
}

int after_prog_mode() {
    clear_sd_error();
    // The type change is settled before the program check. Once the operator agrees,
    // ok_sd_operate_download_plc changes the type and continues in start_download_tail, so this
    // question is not put a second time.
    if (is_plc_type_change_needed()) {
        set_choice(is_eq_change_conpati() ? SD_CHOICE_CHANGE_COMPATI : SD_CHOICE_CHANGE_TYPE);
        return 1;
    }
    return start_download_tail();
}

// Asks whether the PLC's mode may be changed remotely and changes it; -1
// with the code in class 8 when it cannot.
int change_plc_mode(int (*set_mode)()) {
    // The caller passes SetPLCProgMode or SetPLCRunMode. The permission is asked first, so a PLC
    // that refuses remote changes gets its own error code and the setter is not called.
    BOOL remote = FALSE;
    if (IsRemoteChangeMode(&remote) != 0) {
        store_plc_error();
        return -1;
    }
    if (!remote) {
        set_sd_error_code(SD_ERR_PLC_NOT_REMOTE);
        return -1;
    }
    if (set_mode() != 0) {
        store_plc_error();
        return -1;
    }
    return 0;
}

// The PLC's status read; its failure stores the SD-PLC code.
bool read_plc_status() {
    if (ZBOnline() != 0) {
        store_plc_error();
        return false;
    }
    return true;
}

// Undoes a cancelled copy to the card. A failure in any part sets the result to -1, and the result
// is never set back to 0, so the caller must pass in a cleared value.
void undo_copy_to_card_folder(int* result) {
    if (cancel_copy_to_sd_firm() != 0) *result = -1;
    const std::string folder = std::string(SD_QVDATA_FOLDER) + "/" + get_target_folder();
    const std::string backup = std::string(SD_QVDATA_FOLDER) + "/" + get_rename_folder();
    const bool overwriting = get_is_over_write() != FALSE;
    // While overwriting, the target folder is the old copy until it has
    // been moved to its backup: it is deleted only when the backup is there.
    const bool backed_up = get_rename_folder()[0] != '\0' && is_exist_sd_file(backup.c_str());
    // Three cases: a copy to a new name deletes its folder; an overwrite whose backup exists
    // deletes the partly written folder; an overwrite without a backup deletes nothing, because
    // the folder still holds the old data.
    const bool new_folder = get_target_folder()[0] != '\0' && (!overwriting || backed_up);
    if (new_folder && is_exist_sd_file(folder.c_str()) && remove_folder(get_target_folder()) != 0) *result = -1;
    // The backup goes back to its old name only while the result is still 0. After a failed
    // removal the folder may still occupy that name, so the backup is left where it is.
    if (overwriting && backed_up && *result == 0 && sd_mv(backup.c_str(), folder.c_str()) != 0) *result = -1;
}

}  // namespace

// ---- state --------------------------------------------------------------------------------

void init_sd_copy_cnt() {
    // A full counter lets the next copy_sd_file call run a program step at once instead of idling
    // three times first. Clearing the flag makes the next cancel request its message again.
    op.sd_copy_cnt = PROGRAM_STEP_PACE;
    op.is_msg_cancel = 0;
}

// ---- lists ------------------------------------------------------------------------------

STATUS load_sd_plc_list() { return get_sd_plc_list(sd_list); }
STATUS load_sd_register_list() { return get_sd_register_list(sd_list); }

BOOL is_sd_plc_list_max() {
    if (load_sd_plc_list() != OK) return FALSE;
    // SD_LIST_NOT_LOADED is 0xFFFF and would pass the comparison with 64, so it is ruled out
    // first. The check reloads the list into the structure behind sd_list, replacing whatever was
    // there.
    return sd_list->list_num != SD_LIST_NOT_LOADED && sd_list->list_num >= SD_LIST_MAX ? TRUE : FALSE;
}

BOOL is_sd_register_list_max() {
    if (load_sd_register_list() != OK) return FALSE;
    return sd_list->list_num != SD_LIST_NOT_LOADED && sd_list->list_num >= SD_LIST_MAX ? TRUE : FALSE;
}

// ---- taking a row -----------------------------------------------------------------------

uint16_t get_next_copy_screennum(WORD ver, WORD hw_ver) {
    // Hardware suitability is tested before the version, so unsuited firmware gets that screen
    // even if it is also older. Firmware of the same version as the panel's, or newer, goes
    // straight to the confirmation.
    if (is_able_copy_version(hw_ver) == 0) return SD_SCREEN_FIRM_UNSUITED;
    if (ver < get_firm_version()) return SD_SCREEN_FIRM_OLDER;
    return SD_SCREEN_CONFIRM;
}

// Rewriting the choice is enough to drop the firmware: is_firmware_update then returns FALSE, so
// the extra step is not counted and ok_sd_operate opens the ordinary copying screen.
void cancel_firm_copy() { set_choice(SD_CHOICE_NO_FIRM); }

BOOL is_firmware_update() {
    return get_sd_category() == SD_CATEGORY_TO_PANEL && get_choice() == SD_CHOICE_WITH_FIRM ? TRUE : FALSE;
}

// Turns the chosen row into a pending operation. The name, the choice and the next screen are
// stored only after the category's checks have passed, so a refusal leaves the list and the
// system-menu words written below as they were.
int copy_select_file() {
    const uchar* shown = get_sd_targetname();
    if (shown == nullptr) return TOUCH_COPY_NG;
    char name[NAME_BYTES + 1] = {};
    std::memcpy(name, shown, NAME_BYTES);
    uint16_t next = SD_SCREEN_CONFIRM;
    WORD choice = SD_CHOICE_NO_FIRM;
    switch (get_sd_category()) {
        case SD_CATEGORY_TO_PANEL: {
            if (set_sd_read_folder(get_sd_target_filename()) != 0) {
                raise_sd_error();
                return TOUCH_COPY_NG;
            }
            WORD ver = 0, hw_ver = 0;
            if (is_copy_firmware(&ver, &hw_ver)) {
                choice = SD_CHOICE_WITH_FIRM;
                next = get_next_copy_screennum(ver, hw_ver);
            } else if (is_err_copy_firm()) {
                // A false answer from is_copy_firmware can mean a folder without firmware or a
                // failed check. Only the failed check refuses the row; without firmware the
                // defaults stand, so the copy goes to the confirmation as a plain one.
                raise_sd_error();
                is_copy_firmware_err();
                return TOUCH_COPY_NG;
            }
            break;
        }
        case SD_CATEGORY_DELETE:
        case SD_CATEGORY_DELETE_ZB:
        case SD_CATEGORY_DELETE_PROGRAM:
        case SD_CATEGORY_DELETE_REGISTER:
            // Starts the delete sequence from its first state, since an earlier delete leaves it
            // at 4, where the next OK would only leave the screen.
            op.sd_del_file_stat = 0;
            choice = SD_CHOICE_DELETE;
            break;
        case SD_CATEGORY_PLC_DOWNLOAD:
        case SD_CATEGORY_REGISTER_DOWNLOAD: choice = SD_CHOICE_DOWNLOAD; break;
        case SD_CATEGORY_PLC_FILE:
            // Returns before the shared tail, so the list stays loaded and neither the name word
            // nor the choice is written.
            return ok_plc_file_select_screen(name) == 0 ? TOUCH_COPY_CHANGE : TOUCH_COPY_NG;
        default: break;
    }
    // Exactly 16 bytes with no terminator: a full-length name uses them all, and a shorter one is
    // followed by zeros so that nothing of an earlier name stays in the words.
    char word_text[NAME_BYTES];
    std::memset(word_text, 0, sizeof word_text);
    std::memcpy(word_text, name, std::strlen(name));
    set_dev_sysmenu(SYSMENU_DEV_WORDS_F, W_NAME, NAME_BYTES, 5, word_text);
    set_sysmenu_word(W_TAKEN, 1);
    sd_menu_status = 0;
    // This resets the target index, so another call finds no target until a new row is chosen. The
    // copied file type survives and is read later by del_sd_file and plc_check_prog.
    init_sd_filedata();
    refresh_alarmlist_sd(0);
    set_choice(choice);
    set_change_screen(next);
    return TOUCH_COPY_OK;
}

// ---- the copy screen's operation ------------------------------------------------------------

WORD get_sd_target_datanum() {
    const WORD category = get_sd_category();
    switch (category) {
        case SD_CATEGORY_TO_PANEL: {
            search_sd_file_datanum();
            const WORD n = get_sd_file_datanum();
            if (n == SD_TARGET_DATANUM_REFUSED) return SD_TARGET_DATANUM_REFUSED;
            // Firmware counts as one more step, except in an automatic download. Twelve data files
            // with firmware give 13, while the stored file count stays 12.
            const WORD firmware = is_firmware_update() && !is_auto_download_status() ? 1 : 0;
            return WORD(n + firmware);
        }
        case SD_CATEGORY_TO_CARD: {
            const uint32_t n = get_total_file_num();
            set_sd_file_datanum(uint16_t(n));
            // Each file counts twice. Ten files, an overwrite, 3 firmware calls and 2 verify calls
            // give 20 + 1 + 3 + 2 = 26. The sum is kept in 32 bits so that the limit is tested
            // before the value is cut to a WORD.
            const uint32_t total = 2 * n + (get_is_over_write() ? 1u : 0u) +
                                   uint32_t(get_copy_to_sd_firm_call_cnt()) + uint32_t(get_verify_firm_cnt());
            return total >= SD_TARGET_DATANUM_REFUSED ? SD_TARGET_DATANUM_REFUSED : WORD(total);
        }
        case SD_CATEGORY_PLC_DOWNLOAD: return get_download_cnt();
        case SD_CATEGORY_PROGRAM_FROM_PLC: {
            const WORD n = get_upload_cnt();
            // Tested before the overwrite step is added, because the mark plus 1 would no longer
            // be recognised as a refusal.
            if (n == SD_TARGET_DATANUM_REFUSED) return SD_TARGET_DATANUM_REFUSED;
            return WORD(n + (get_is_over_write() ? 1 : 0));
        }
        case SD_CATEGORY_REGISTER_DOWNLOAD:
        case SD_CATEGORY_REGISTER_FROM_PLC: {
            const int n = category == SD_CATEGORY_REGISTER_DOWNLOAD ? get_download_register_cnt()
                                                                    : get_upload_register_cnt();
            if (n < 0 || n >= SD_TARGET_DATANUM_REFUSED) return SD_TARGET_DATANUM_REFUSED;
            // The register steps count the remaining steps down from here.
            set_sd_file_datanum(uint16_t(n));
            return WORD(n);
        }
        default: return 0;
    }
}

int prepare_copy_sd_file() {
    switch (get_sd_category()) {
        case SD_CATEGORY_TO_PANEL: {
            // The erase itself waits for the first step, after the folder
            // and the room have been checked (copy_sd_to_qv): a refused
            // copy never leaves the panel without a project.
            const WaitIconPlaces places = wait_icon_places();
            const bool automatic = is_auto_download_status() != FALSE;
            const bool vertical = is_vertical() != FALSE;
            const POINT pos = automatic ? (vertical ? places.automatic_vertical : places.automatic)
                                        : (vertical ? places.manual_vertical : places.manual);
            set_wait_icon_pos(&pos);
            return 0;
        }
        case SD_CATEGORY_PROGRAM_FROM_PLC:
            // The old files are renamed before the upload starts, so the new ones can be written
            // under the same name; if the rename fails, the operation is refused with -1.
            if (get_is_over_write() && rename_plc_files() != OK) return -1;
            return 0;
        case SD_CATEGORY_REGISTER_FROM_PLC:
            if (get_is_over_write() && rename_register_files() != OK) return -1;
            return 0;
        default: return 0;
    }
}

// Runs at most one step per call and reports whether it succeeded, failed or did no countable
// work. SD_COPY_NOT_COPY asks the caller to come again without counting a step.
int copy_sd_file(int status) {
    const WORD category = get_sd_category();
    if (category == SD_CATEGORY_PLC_DOWNLOAD || category == SD_CATEGORY_PROGRAM_FROM_PLC) {
        // With the counter starting at 3, the first call works and sets it to 0. The next three
        // calls only raise it to 1, 2 and 3, so steps fall on calls 1, 5, 9 and so on.
        if (op.sd_copy_cnt < PROGRAM_STEP_PACE) {
            ++op.sd_copy_cnt;
            return SD_COPY_NOT_COPY;
        }
        op.sd_copy_cnt = 0;
        const int r = category == SD_CATEGORY_PLC_DOWNLOAD ? download_plc() : upload_plc();
        return r == 0 ? SD_COPY_OK : SD_COPY_NG;
    }
    if (category == SD_CATEGORY_REGISTER_DOWNLOAD || category == SD_CATEGORY_REGISTER_FROM_PLC) {
        const int r = category == SD_CATEGORY_REGISTER_DOWNLOAD ? download_register() : upload_register();
        // The register functions use 0 for a step still under way and 1 for a finished one, unlike
        // the other transfers, where 0 is success. Their result must not go through the common
        // test at the end.
        if (r == 0) return SD_COPY_NOT_COPY;
        return r == 1 ? SD_COPY_OK : SD_COPY_NG;
    }
    int r = 0;
    if (category == SD_CATEGORY_TO_PANEL) {
        r = copy_sd_to_qv(status);
    } else if (category == SD_CATEGORY_TO_CARD) {
        r = copy_qv_to_sd();
    }
    return r == 0 ? SD_COPY_OK : SD_COPY_NG;
}

void complete_copy_sd_file_before() {}
void complete_copy_sd_file_directly() {}

// Categories outside the two groups leave both outputs untouched, so the caller has to give them
// values beforehand.
void get_finally_sd_copy(WORD* message, WORD* sw) {
    switch (get_sd_category()) {
        case SD_CATEGORY_TO_PANEL:
        case SD_CATEGORY_PLC_DOWNLOAD:
        case SD_CATEGORY_REGISTER_DOWNLOAD:
            *message = 1;
            *sw = 1;
            break;
        case SD_CATEGORY_TO_CARD:
        case SD_CATEGORY_PROGRAM_FROM_PLC:
        case SD_CATEGORY_REGISTER_FROM_PLC:
            // An overwrite ends with the message that the old copy goes.
            *message = get_is_over_write() ? 3 : 1;
            *sw = get_is_over_write() ? 0 : 1;
            break;
        default: break;
    }
}

void complete_copy_sd_file() {
    if (get_sd_category() != SD_CATEGORY_TO_PANEL) return;
    clear_error_code();
    // The driver is changed only when its file has been set up successfully; otherwise this step
    // is passed over and the remaining work still runs.
    if (setup_plc_drv_force(DRIVER_FILE) == OK) change_plc_drv(0);
    init_system_menu();
    // The first-start mark (held data cleared at the next start) was set by
    // the copy when it decided to switch to the new project; a copy that
    // failed or was cancelled before that keeps the old project and its
    // held device values, alarm histories and logging rings.
    if constexpr (PANEL_MODEL != MODEL_QV350) {
        Analysis_mainpart();
        write_machine_config_to_ftp_config(0);
    }
    // The end of the SD operation restarts the application with the new
    // project.
    set_updated_flag(1);
}

// ---- cancel and undo ----------------------------------------------------------------------

int copy_sd_cancel(const PLC_DEVICE* message_device) {
    // Called repeatedly: 0 means call again, 1 means finished and 2 means the undo failed. Copies
    // to the panel are cancelled at once, and the download and delete categories have nothing to
    // undo here.
    const WORD category = get_sd_category();
    if (category == SD_CATEGORY_TO_PANEL) {
        cancel_sd_to_qv();
        return 1;
    }
    if (category != SD_CATEGORY_TO_CARD && category != SD_CATEGORY_PROGRAM_FROM_PLC &&
        category != SD_CATEGORY_REGISTER_FROM_PLC) {
        return 1;
    }
    if (op.is_msg_cancel == 0) {
        show_device_message(message_device, MSG_WORKING);
        custom_rep_num = NOT_DRAWN;
        op.is_msg_cancel = 1;
        return 0;
    }
    // The undo waits until the message part has replaced the NOT_DRAWN mark, so the operator sees
    // the cancelling message before the files are removed.
    if (custom_rep_num == NOT_DRAWN) return 0;
    op.is_msg_cancel = 0;
    int r = del_sd_copying();
    // The PLC side is cancelled even when the card clean-up has already failed; r only remembers
    // that some part went wrong.
    if (category == SD_CATEGORY_PROGRAM_FROM_PLC && CancelPLCUpload() != 0) r = -1;
    if (category == SD_CATEGORY_REGISTER_FROM_PLC && CancelRegisterUpload() != 0) r = -1;
    return r == 0 ? 1 : 2;
}

int del_sd_copying() {
    int r = 0;
    switch (get_sd_category()) {
        case SD_CATEGORY_TO_CARD: undo_copy_to_card_folder(&r); break;
        case SD_CATEGORY_REGISTER_FROM_PLC:
            if (cancel_sd_plc_register_write() != OK) r = -1;
            break;
        // When called from copy_sd_cancel this branch is the program upload, as the other two
        // categories it lets through have their own cases.
        default:
            if (cancel_sd_plc_write() != OK) r = -1;
            break;
    }
    return r;
}

// ---- deleting -----------------------------------------------------------------------------

int del_sd_file(const PLC_DEVICE* dev, WORD type) {
    switch (op.sd_del_file_stat) {
        case 0:
            beep_x1();
            show_device_message(dev, MSG_WORKING);
            custom_rep_num = NOT_DRAWN;
            op.sd_del_file_stat = 1;
            return 0;
        case 1:
            if (custom_rep_num != NOT_DRAWN) op.sd_del_file_stat = 2;
            return 0;
        case 2: {
            // The old code is cleared so that the test after a failure shows whether this delete
            // stored one of its own.
            set_sd_error_code(0);
            // The name comes from the system-menu words, because copy_select_file has already
            // reset the list and its target index.
            const std::string name = get_chosen_name();
            STATUS r = -1;
            if (type == SD_CATEGORY_DELETE_ZB) {
                r = remove_folder(name.c_str());
            } else if (type == SD_CATEGORY_DELETE_REGISTER) {
                // Register and program files are removed relative to the PLC data folder, so the
                // directory change must succeed first; if it fails, nothing is deleted.
                r = cd_plc_data() == OK ? remove_register_files(name.c_str()) : -1;
            } else {
                r = cd_plc_data() == OK ? remove_plc_files(name.c_str(), get_sd_target_filetype()) : -1;
            }
            if (r != OK) {
                // Some deletes store no code of their own: the screen must
                // not show a failure without one.
                if (get_sd_error_code() == 0) set_sd_error_code(SD_ERR_WRITE);
                // After a failure the next OK goes directly to state 4 and leaves the screen
                // instead of trying the delete again.
                op.sd_del_file_stat = 4;
                return 2;
            }
            show_device_message(dev, MSG_DELETED);
            custom_rep_num = NOT_DRAWN;
            op.sd_del_file_stat = 3;
            return 0;
        }
        case 3:
            if (custom_rep_num == NOT_DRAWN) return 0;
            op.sd_del_file_stat = 4;
            return 1;
        case 4:
            beep_x1();
            set_change_screen(is_backup_in_panel() ? SD_SCREEN_BACKUP_MENU : get_sd_menu_return_screen());
            return 1;
        default:
            put_message("error del_scr_file");
            backlight_on();
            pause_plc("error del_scr_file");
            return 2;
    }
}

// ---- PLC checks ---------------------------------------------------------------------------

bool is_sd_transfer_plc_type(uint8_t type) {
    if ((type >= 0x40 && type <= 0x49) || (type >= 0x70 && type <= 0x77)) return true;
    switch (type) {
        case 0x50:
        case 0x60:
        case 0x62:
        case 0x7D:
        case 0x7E:
        case 0xA0:
        case 0xA1:
        case 0xA4:
        case 0xA5:
        case 0xB0:
        case 0xB1: return true;
        default: return false;
    }
}

// A subset of the transfer types: 0x72 and 0x75, for example, are accepted there but missing here,
// so check_conected_plc does not ask such a PLC about a master memory.
bool is_master_memory_plc_type(uint8_t type) {
    switch (type) {
        case 0x70:
        case 0x71:
        case 0x73:
        case 0x74:
        case 0x76:
        case 0x77:
        case 0x7D:
        case 0x7E:
        case 0xA0:
        case 0xA1:
        case 0xA4:
        case 0xA5: return true;
        default: return false;
    }
}

BOOL is_eq_change_conected_plc() { return CheckPLCChangeType(get_file_plc_type(), get_file_plc_extension()); }

BOOL is_eq_change_conpati() { return CheckPLCChangeCompatiType(); }

// Decides whether the connected PLC can take the program. The status is read before the types are
// compared, and each refusal stores its own code so that the screen can name the reason.
STATUS check_conected_plc() {
    if (!read_plc_status()) return -1;
    // A different type is still accepted when the PLC can be switched to the file's type;
    // after_prog_mode then asks the operator about the change.
    if (!CheckPLCType(get_file_plc_type(), get_file_plc_extension()) && !is_eq_change_conected_plc()) {
        set_sd_error_code(SD_ERR_PLC_TYPE);
        return -1;
    }
    if (is_master_memory_plc_type(GetPLCType())) {
        BOOL fitted = FALSE;
        if (CheckEquipMasterMemory(&fitted) != 0) {
            store_plc_error();
            return -1;
        }
        if (fitted) {
            set_sd_error_code(SD_ERR_PLC_MASTER_MEMORY);
            return -1;
        }
    }
    BOOL is_protected = FALSE;
    if (CheckProgProtect(TRUE, &is_protected) != 0) {
        store_plc_error();
        return -1;
    }
    if (is_protected) {
        set_sd_error_code(SD_ERR_PLC_PROTECTED);
        return -1;
    }
    return OK;
}

// Prepares the PLC's memory for comments and decides how to go on: GO_DOWNLOAD starts, RETURN_OK
// means a question now waits in the choice word, and RETURN_NG means failure.
CHK_PROG_STAT plc_check_prog() {
    const bool project = get_sd_target_filetype() == PLC_LIST_KIND_PROJECT;
    GENEMEM_STATE state = GENEMEM_OK;
    if (project) {
        // A project always initialises the management table, whereas a single program does so only
        // when the PLC reports it as incorrect.
        if (InitGeneMemMngTbl() != 0) {
            store_plc_error();
            return RETURN_NG;
        }
    } else {
        if (GetGeneMemStatus(&state) != 0) {
            store_plc_error();
            return RETURN_NG;
        }
        if (state == GENEMEM_INCORRECT && InitGeneMemMngTbl() != 0) {
            store_plc_error();
            return RETURN_NG;
        }
    }
    int choice = -1;
    int64_t total = 0;
    if (!project && state == GENEMEM_NO_MEM) {
        choice = SD_CHOICE_NO_GENEMEM;
    } else if (is_only_prog() == 1) {
        choice = SD_CHOICE_ONLY_PROG;
    } else {
        // A project has one comment type. A single program has the KPX type, and the CMT type as
        // well when the backup lies in the panel.
        uint8_t types[2] = {KPX_TYPE_KPX, 0};
        int count = 1;
        if (project) {
            types[0] = KPX_TYPE_PROJECT;
        } else if (is_backup_in_panel()) {
            types[1] = KPX_TYPE_CMT;
            count = 2;
        }
        for (int i = 0; i < count; ++i) {
            const int32_t size = get_comment_size_kpx(types[i]);
            if (size <= 0) continue;
            total += size;
            // A full memory does not end the loop, so the second type is still tried and its size
            // still enters the total.
            if (SetKPXTblArea(types[i], uint32_t(size)) == GENEMEM_FULL) {
                choice = SD_CHOICE_GENEMEM_FULL;
                set_genemem_full();
            }
        }
        // Comment files that are all empty leave a program to download on
        // its own: the confirmation says so.
        if (total == 0) choice = SD_CHOICE_ONLY_PROG;
    }
    // Projects ignore the choice worked out above and are never asked about it; only the read
    // protection decides whether they go on.
    if (project) return adjust_read_protect() ? GO_DOWNLOAD : RETURN_NG;
    if (choice < 0) return GO_DOWNLOAD;
    set_choice(WORD(choice));
    return RETURN_OK;
}

// ---- the confirmation's OK --------------------------------------------------------------

int ok_sd_operate_download_plc() {
    switch (get_choice()) {
        case SD_CHOICE_DOWNLOAD:
            // The port must be free of the normal communication's telegram.
            wait_plc_telegram_answer();
            if (init_download_modules() != OK || check_conected_plc() != OK) return 2;
            set_work_message_to_plc();
            // A PLC already in program mode skips the mode question; otherwise the choice is
            // changed and the next OK arrives in the case below.
            if (IsPLCProgMode()) return after_prog_mode();
            clear_sd_error();
            set_choice(SD_CHOICE_TO_PROG);
            return 1;
        case SD_CHOICE_TO_PROG:
            if (change_plc_mode(SetPLCProgMode) != 0) return 2;
            // Set only after the mode has really been changed, so it records that the switch to
            // program mode was made from here.
            is_changed_runpro = TRUE;
            return after_prog_mode();
        case SD_CHOICE_TO_RUN:
            if (change_plc_mode(SetPLCRunMode) != 0) return 2;
            set_change_screen(get_sd_menu_return_screen());
            return 1;
        case SD_CHOICE_NO_GENEMEM:
        case SD_CHOICE_ONLY_PROG:
        case SD_CHOICE_GENEMEM_FULL: return go_password_or_progress();
        case SD_CHOICE_CHANGE_COMPATI:
        case SD_CHOICE_CHANGE_TYPE:
            if (ChangePLCType() != 0) {
                store_plc_error();
                return 2;
            }
            set_work_message_to_plc();
            // Continues behind the type question, since going through after_prog_mode would test
            // the type again.
            return start_download_tail();
        default: return 1;
    }
}

int ok_sd_operate_upload_plc() {
    beep_x1();
    const WORD choice = get_choice();
    // A locked PLC takes precedence over the choice, so even a confirmed overwrite goes to the
    // password screen first. Choices outside the tested values change no screen and still return
    // 1.
    if (g_plc_pass == LOCKED_PLC_PASS || g_plc_pass == LOCKED_4DIGIT_PLC_PASS ||
        g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES) {
        set_change_screen(get_password_or_progress_screen());
    } else if (choice == SD_CHOICE_OVERWRITE) {
        set_change_screen(SD_SCREEN_COPYING);
    } else if (choice >= 11 && choice <= 13) {
        set_change_screen(get_sd_menu_return_screen());
    }
    return 1;
}

int ok_sd_operate_register_download() {
    beep_x1();
    wait_plc_telegram_answer();
    // Only the first confirmation sets up the transfer and checks the PLC; any later choice goes
    // directly to the copying screen.
    if (get_choice() != SD_CHOICE_DOWNLOAD) {
        set_change_screen(SD_SCREEN_COPYING);
        return 1;
    }
    if (init_download_register() != OK) return 2;
    if (!read_plc_status()) return 2;
    if (!is_sd_transfer_plc_type(GetPLCType())) {
        set_sd_error_code(SD_ERR_PLC_UNSUPPORTED);
        return 2;
    }
    // Register transfers have no password step here, so a locked state left from a program
    // transfer is cleared.
    g_plc_pass = NOTHING_PLC_PASS;
    set_change_screen(SD_SCREEN_COPYING);
    return 1;
}

int ok_sd_operate_register_upload() {
    beep_x1();
    if (get_choice() < 2) set_change_screen(SD_SCREEN_COPYING);
    return 1;
}

int ok_sd_operate(const PLC_DEVICE* device) {
    is_sd_function_running = TRUE;
    switch (get_sd_category()) {
        case SD_CATEGORY_TO_PANEL:
        case SD_CATEGORY_TO_CARD:
            beep_x1();
            // is_firmware_update also tests the category, so a copy to the card always takes the
            // ordinary copying screen.
            if (is_firmware_update()) {
                set_change_screen(is_auto_download_status() ? SD_SCREEN_AUTO_FIRM_UPDATE : SD_SCREEN_FIRM_UPDATE);
            } else {
                set_change_screen(SD_SCREEN_COPYING);
            }
            return 1;
        case SD_CATEGORY_DELETE:
        // Both categories are passed on as SD_CATEGORY_DELETE, because del_sd_file handles them in
        // the same branch and tells the files apart by the target's file type.
        case SD_CATEGORY_DELETE_PROGRAM: return del_sd_file(device, SD_CATEGORY_DELETE);
        case SD_CATEGORY_DELETE_ZB: return del_sd_file(device, SD_CATEGORY_DELETE_ZB);
        case SD_CATEGORY_DELETE_REGISTER: return del_sd_file(device, SD_CATEGORY_DELETE_REGISTER);
        case SD_CATEGORY_PLC_DOWNLOAD: return ok_sd_operate_download_plc();
        case SD_CATEGORY_PROGRAM_FROM_PLC: return ok_sd_operate_upload_plc();
        case SD_CATEGORY_REGISTER_DOWNLOAD: return ok_sd_operate_register_download();
        case SD_CATEGORY_REGISTER_FROM_PLC: return ok_sd_operate_register_upload();
        default: return 1;
    }
}

// ---- upload set-up --------------------------------------------------------------------------

int init_sd_file_write(const char* name) {
    switch (get_sd_category()) {
        case SD_CATEGORY_TO_CARD: return set_sd_write_folder(name);
        case SD_CATEGORY_PROGRAM_FROM_PLC: return init_upload_file_write(name);
        case SD_CATEGORY_REGISTER_FROM_PLC: return init_upload_register_write(name);
        default: return 0;
    }
}

// The checks run from the PLC towards the card: module set-up, status, type, protection, and only
// then the write target and the folder. A PLC that is refused therefore never gets as far as
// setting a target.
STATUS init_upload_file_write(const char* name) {
    if (init_upload_modules() != OK) return -1;
    if (!read_plc_status()) return -1;
    if (!is_sd_transfer_plc_type(GetPLCType())) {
        set_sd_error_code(SD_ERR_PLC_UNSUPPORTED);
        return -1;
    }
    BOOL is_protected = FALSE;
    if (CheckProgProtect(FALSE, &is_protected) != 0) {
        store_plc_error();
        return -1;
    }
    if (is_protected) {
        set_sd_error_code(SD_ERR_PLC_PROTECTED);
        return -1;
    }
    if (set_plc_write_target(name) != OK || cd_plc_data() != OK) return -1;
    return OK;
}

// Follows the order of the program upload but makes no protection check, and clears the password
// state once the PLC type is accepted.
STATUS init_upload_register_write(const char* name) {
    if (init_upload_register() != OK) return -1;
    if (!read_plc_status()) return -1;
    if (!is_sd_transfer_plc_type(GetPLCType())) {
        set_sd_error_code(SD_ERR_PLC_UNSUPPORTED);
        return -1;
    }
    g_plc_pass = NOTHING_PLC_PASS;
    if (set_plc_register_write_target(name) != OK || cd_plc_data() != OK) return -1;
    return OK;
}
