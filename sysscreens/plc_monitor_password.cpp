// The PLC password of the monitor: the check of whether the PLC has a
// password, of which form, and whether it is locked, before a protected
// monitor screen opens (PLCs that refuse the password-information request
// get the 4-digit check through a program read); opening it, setting a new
// one, closing and deleting it. The 32-character form goes enciphered with
// a key the PLC hands out for each open or set, itself enciphered with one
// of the panel's fixed keys. The entered passwords and the PLC's key are
// kept only while their sequence runs and are never written to a message.
// Main loop only: the handlers run from the pass-through step.
#include <cstdio>
#include <cstring>

#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/qv_error.h"
#include "kernel/machine_info.h"
#include "scan/scan_datapart_complete.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sdcard/sd_plc_request.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysscreen_func.h"

namespace {

constexpr WORD SCREEN_PASS_MENU = 0xE505;
constexpr WORD SCREEN_PASS_4 = 0xE50C;
constexpr WORD SCREEN_PASS_8 = 0xE50D;
constexpr WORD SCREEN_PASS_NEW = 0xE50E;
constexpr WORD SCREEN_PASS_32 = 0xE513;

// Password forms offered on the input screens (bits of the 0x8E area).
constexpr DWORD BIT_FORM_4 = 560;
constexpr DWORD BIT_FORM_8 = 561;
constexpr DWORD BIT_FORM_32 = 562;

void set_bit(DWORD addr, BYTE v) { set_dev_sysmenu(0x8E, addr, 1, 0, &v); }

// Two hexadecimal digits of an answer (either case; below '0' counts 0).
int get_answer_hex(const uint8_t* answer, uint16_t len, int pos) {
    if (answer == nullptr || pos + 2 > len) return -1;
    return get_sd_msg_bcc(answer, uint16_t(pos));
}

void clear_pass_flags() { is_plc_set_pass = is_plc_opend = is_plc_8digit = is_plc_32digit = FALSE; }

void res_check_4pass_third(uint8_t result, const uint8_t*, uint16_t) {
    check_moni_com_error_show(result);
    if (result == SD_PLC_NO_REPLY) return;
    is_plc_set_pass = TRUE;
    get_plc_moni_pass_screen();
}

void res_check_4pass_second(uint8_t result, const uint8_t*, uint16_t) {
    if (result == SD_PLC_NO_REPLY) {
        check_moni_com_error_show(result);
        return;
    }
    if (result == SD_PLC_ERR_PROTECTED) {
        is_plc_set_pass = TRUE;
        set_change_screen(SCREEN_PASS_4);
        return;
    }
    set_through_monitor_send(SD_PLC_ABORT, nullptr, res_check_4pass_third);
    set_moni_continue();
}

void res_check_4pass_first(uint8_t result, const uint8_t* answer, uint16_t len) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    PLC_STATUS* st = get_plc_status_info();
    Set_PLC_Status(answer, len, st);
    const uint8_t t = st->plc_type;
    const char area = char(t == 0x60 || t == 0x62 || t == 0x30 ? PROG_AREA_1 : PROG_AREA_NORM);
    set_through_monitor_send(SD_PLC_PASS_PROBE, &area, res_check_4pass_second);
    set_moni_continue();
}

void send_check_4pass_first() { set_through_monitor_send(SD_PLC_STATUS, nullptr, res_check_4pass_first); }

void res_check_status_password(uint8_t result, const uint8_t* answer, uint16_t len) {
    clear_pass_flags();
    if (result == SD_PLC_NO_REPLY) {
        check_moni_com_error_show(result);
        return;
    }
    if (result != SD_PLC_OK) {
        set_bit(BIT_FORM_8, 0);
        send_check_4pass_first();
        set_moni_continue();
        return;
    }
    const int kind = get_answer_hex(answer, len, 14);
    const bool locked = get_answer_hex(answer, len, 16) > 0;
    switch (kind) {
        case 0x00: get_plc_moni_pass_screen(); break;
        case 0x04:
            is_plc_set_pass = TRUE;
            locked ? void(set_change_screen(SCREEN_PASS_4)) : get_plc_moni_pass_screen();
            break;
        case 0x08:
            is_plc_set_pass = is_plc_8digit = TRUE;
            locked ? void(set_change_screen(SCREEN_PASS_8)) : get_plc_moni_pass_screen();
            break;
        case 0x32:
            is_plc_set_pass = is_plc_32digit = TRUE;
            locked ? void(set_change_screen(SCREEN_PASS_32)) : get_plc_moni_pass_screen();
            break;
        default: break;
    }
}

void pre_res_check_status_password(uint8_t result, const uint8_t* answer, uint16_t len) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    PLC_STATUS* st = get_plc_status_info();
    Set_PLC_Status(answer, len, st);
    const bool project = st->plc_type == 0xB0 || st->plc_type == 0xB1;
    set_bit(BIT_FORM_4, project ? 0 : 1);
    set_bit(BIT_FORM_8, project ? 0 : 1);
    set_bit(BIT_FORM_32, project ? 1 : 0);
    set_through_monitor_send(SD_PLC_PROTECT_STATE, nullptr, res_check_status_password);
    set_moni_continue();
}

}  // namespace

void get_plc_moni_pass_screen() {
    const WORD next = plc_moni_next_scr;
    set_change_screen(next);
    if (next == SCREEN_PASS_NEW) {
        plc_moni_back_scr = SCREEN_PASS_NEW;
        plc_moni_next_scr = SCREEN_PASS_MENU;
    }
}

void send_check_status_password() {
    set_through_monitor_send(SD_PLC_STATUS, nullptr, pre_res_check_status_password);
}

namespace {
// A protected screen opens only after the password check.
STATUS open_after_pass_check(WORD target) {
    plc_moni_back_scr = curr_screen.screen_no;
    plc_moni_next_scr = target;
    send_check_status_password();
    return OK;
}
}  // namespace

STATUS push_system_register(uchar*) { return open_after_pass_check(0xE501); }
STATUS push_password_menu_new_password(uchar*) { return open_after_pass_check(SCREEN_PASS_NEW); }
STATUS push_password_menu_cancel_password(uchar*) { return open_after_pass_check(0xE50F); }

// ---- the password buffers ----

namespace {

constexpr size_t MONI_PASSWORD_BYTES = 33;
// The entered password, kept for the open sequence.
char moni_password[MONI_PASSWORD_BYTES] = {};
// The entered new password, kept for the set sequence.
char moni_input_data[MONI_PASSWORD_BYTES] = {};
// The key the PLC gave for this sequence, once deciphered.
uint8_t moni_aes_key[SD_PLC_AES_KEY_BYTES] = {};

// The system-menu words that show the 8-character password text.
constexpr DWORD WORD_PASS_TEXT = 301;
constexpr int PASS_TEXT_BYTES = 8;

// The answer of a key request carries the key as 32 hexadecimal digits
// from this position.
constexpr int KEY_ANSWER_POS = 3;

void wipe(void* p, size_t n) {
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = 0;
}

// The password leaves every buffer of the monitor once its sequence is over.
void end_pass_sequence() {
    wipe(moni_password, sizeof moni_password);
    wipe(moni_input_data, sizeof moni_input_data);
    wipe(moni_aes_key, sizeof moni_aes_key);
    const char zeros[PASS_TEXT_BYTES] = {};
    set_dev_sysmenu(SYSMENU_DEV_WORDS_F, WORD_PASS_TEXT, PASS_TEXT_BYTES, 5, zeros);
}

// The operator's input is cleared so that the password can be typed again;
// a failure also sounds the error beep.
void cancel_pass_input(bool failed) {
    clear_typed_text();
    if (failed) beep_on_error();
}

// A refused or broken sequence: nothing of it is kept and the input clears.
void fail_pass_sequence() {
    end_pass_sequence();
    cancel_pass_input(true);
}

// The PLC's key from a key answer, deciphered in place with the panel's
// fixed key n. False when the answer does not carry a whole key or the
// cipher fails: the sequence must then send nothing more.
bool take_plc_key(const uint8_t* answer, uint16_t len, int n) {
    for (int i = 0; i < SD_PLC_AES_KEY_BYTES; ++i) {
        const int b = get_answer_hex(answer, len, KEY_ANSWER_POS + 2 * i);
        if (b < 0) return false;
        moni_aes_key[i] = uint8_t(b);
    }
    return AesDecrypt(get_aes_fix_key(n), moni_aes_key, sizeof moni_aes_key) == 0;
}

// The password could not be enciphered: the PLC stays protected and
// nothing is sent in clear.
void fail_cipher() {
    raise_moni_error(SD_ERR_PLC_PROTECTED);
    fail_pass_sequence();
}

// ---- opening ----

void res_open_password(uint8_t result, const uint8_t*, uint16_t) {
    end_pass_sequence();
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        cancel_pass_input(true);
        return;
    }
    beep_touch();
    wait_beep_off();
    is_plc_opend = TRUE;
    get_plc_moni_pass_screen();
}

// Command 5 with the password text (enciphered with the key when given).
bool send_open_password(const uint8_t* key) {
    char text[MONI_PASSWORD_STRING_BYTES] = {};
    const bool ok = create_pass_string(moni_password, key, text) == 0;
    if (ok) set_through_monitor_send(SD_PLC_PASS_UNLOCK, text, res_open_password);
    wipe(text, sizeof text);
    return ok;
}

void res_open_password_1st(uint8_t result, const uint8_t* answer, uint16_t len) {
    if (result != SD_PLC_OK) {
        end_pass_sequence();
        check_moni_com_error_show(result);
        cancel_pass_input(true);
        return;
    }
    if (!take_plc_key(answer, len, AES_KEY_PASS_CHALLENGE) || !send_open_password(moni_aes_key)) {
        fail_cipher();
        return;
    }
    set_moni_continue();
}

// Command 18: the PLC's key for the 32-character form.
void send_open_password_1st() {
    set_through_monitor_send(SD_PLC_PASS_UNLOCK_KEY, nullptr, res_open_password_1st);
}

void res_check_limit(uint8_t result, const uint8_t* answer, uint16_t len) {
    if (result == SD_PLC_NO_REPLY) {
        end_pass_sequence();
        check_moni_com_error_show(result);
        cancel_pass_input(true);
        return;
    }
    // The PLC allows no further open attempt.
    if (result == SD_PLC_OK && get_answer_hex(answer, len, 18) == 0) {
        end_pass_sequence();
        raise_moni_error(SD_ERR_PLC_PROTECTED);
        cancel_pass_input(true);
        return;
    }
    clear_various_error(ERR_CLASS_SD);
    if (curr_screen.screen_no == SCREEN_PASS_32) {
        send_open_password_1st();
    } else if (!send_open_password(nullptr)) {
        fail_cipher();
        return;
    }
    set_moni_continue();
}

// ---- setting a new password ----

// A refused set: 0x62 (the PLC takes no new password now) shows 0x1022,
// any other code the PLC's own, a silent PLC 0x00FF; the input clears with
// the error beep.
void fail_set_password(uint8_t result) {
    end_pass_sequence();
    if (result == 0x62) {
        raise_moni_error(SD_ERR_PLC_PROTECTED);
    } else {
        check_moni_com_error_show(result);
    }
    cancel_pass_input(true);
}

void res_close_password(uint8_t result, const uint8_t*, uint16_t);

void res_set_password(uint8_t result, const uint8_t*, uint16_t) {
    end_pass_sequence();
    if (result != SD_PLC_OK) {
        fail_set_password(result);
        return;
    }
    beep_touch();
    wait_beep_off();
    is_plc_set_pass = TRUE;
    const WORD screen = curr_screen.screen_no;
    is_plc_8digit = screen == SCREEN_PASS_8 ? TRUE : FALSE;
    is_plc_32digit = screen != SCREEN_PASS_4 && screen != SCREEN_PASS_8 ? TRUE : FALSE;
    // The new password is closed at once (on the next pass).
    set_through_monitor_send(SD_PLC_PASS_LOCK, nullptr, res_close_password);
    set_change_screen(plc_moni_next_scr);
}

// Command 8 with the new password's text from moni_input_data.
bool send_set_password_text(const uint8_t* key) {
    char text[MONI_PASSWORD_STRING_BYTES] = {};
    const bool ok = create_pass_string(moni_input_data, key, text) == 0;
    if (ok) set_through_monitor_send(SD_PLC_PASS_SET, text, res_set_password);
    wipe(text, sizeof text);
    return ok;
}

void res_set_password_1st(uint8_t result, const uint8_t* answer, uint16_t len) {
    if (result != SD_PLC_OK) {
        fail_set_password(result);
        return;
    }
    if (!take_plc_key(answer, len, AES_KEY_PASS_SETTING) || !send_set_password_text(moni_aes_key)) {
        fail_cipher();
        return;
    }
    set_moni_continue();
}

// The entered characters into a password buffer (PLC_PASS_CHARS_MAX of
// them, the rest cleared).
void keep_entered(char* buf, const char* entered) {
    wipe(buf, MONI_PASSWORD_BYTES);
    std::memcpy(buf, entered, PLC_PASS_CHARS_MAX);
}

}  // namespace

int create_pass_string(const char* entered, const uint8_t* key, char* text) {
    char work[PLC_PASS_CHARS_MAX] = {};
    std::memcpy(work, entered, sizeof work);
    int r = 0;
    const WORD screen = curr_screen.screen_no;
    if (screen == SCREEN_PASS_4) {
        spc_to_zero(4, work);
        std::memcpy(text, work, 4);
        text[4] = '\0';
    } else {
        const int chars = screen == SCREEN_PASS_32 ? int(PLC_PASS_CHARS_MAX) : 8;
        right_to_left_01_space(chars, work);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(work);
        if (screen == SCREEN_PASS_32 && key != nullptr && AesEncrypt(key, bytes, PLC_PASS_CHARS_MAX) != 0) r = -1;
        if (r == 0) {
            for (int i = 0; i < chars; ++i) std::snprintf(text + 2 * i, 3, "%02X", unsigned(bytes[i]));
        }
    }
    wipe(work, sizeof work);
    return r;
}

void send_check_limit(const char* entered) {
    end_pass_sequence();
    keep_entered(moni_password, entered);
    set_through_monitor_send(SD_PLC_PROTECT_STATE, nullptr, res_check_limit);
}

void send_set_password_1st(const char* entered) {
    end_pass_sequence();
    keep_entered(moni_input_data, entered);
    set_through_monitor_send(SD_PLC_PASS_SET_KEY, nullptr, res_set_password_1st);
}

void send_set_password(const char* entered) {
    end_pass_sequence();
    keep_entered(moni_input_data, entered);
    if (!send_set_password_text(nullptr)) fail_cipher();
}

void enter_plc_monitor_password(const char* entered) {
    const WORD screen = curr_screen.screen_no;
    if (screen != SCREEN_PASS_4 && screen != SCREEN_PASS_8 && screen != SCREEN_PASS_32) return;
    if (plc_moni_next_scr != SCREEN_PASS_MENU) {
        send_check_limit(entered);
    } else if (screen == SCREEN_PASS_32) {
        send_set_password_1st(entered);
    } else {
        send_set_password(entered);
    }
}

void escape_plc_moni_pass_input() { set_change_screen(plc_moni_back_scr); }

void wipe_plc_monitor_secrets() {
    end_pass_sequence();
    wipe_moni_password_string();
}

BOOL is_plc_monitor_secret_kept() {
    auto kept = [](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            if (b[i] != 0) return true;
        }
        return false;
    };
    char words[PASS_TEXT_BYTES] = {};
    get_dev_sysmenu(SYSMENU_DEV_WORDS_F, WORD_PASS_TEXT, PASS_TEXT_BYTES, 5, words);
    const bool any = kept(moni_password, sizeof moni_password) || kept(moni_input_data, sizeof moni_input_data) ||
                     kept(moni_aes_key, sizeof moni_aes_key) || kept(words, sizeof words) ||
                     is_moni_password_string_kept();
    wipe(words, sizeof words);
    return any ? TRUE : FALSE;
}

// ---- deleting and closing (screen 0xE50F) ----

namespace {

void res_del_password(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    set_change_screen(SCREEN_PASS_MENU);
}

void res_close_password(uint8_t result, const uint8_t*, uint16_t) {
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    clear_pass_flags();
}

}  // namespace

// Only an opened password may be deleted or closed.
STATUS push_pass_delete_ok(uchar*) {
    if (is_plc_opend) set_through_monitor_send(SD_PLC_PASS_DELETE, nullptr, res_del_password);
    return OK;
}

STATUS push_pass_delete_cancel(uchar*) {
    if (is_plc_opend) set_through_monitor_send(SD_PLC_PASS_LOCK, nullptr, res_close_password);
    return OK;
}
