// The PLC password check of the monitor: whether the PLC has a password, of
// which form, and whether it is locked, before a protected monitor screen
// opens; PLCs that refuse the password-information request get the 4-digit
// check through a program read. Main loop only: the handlers run from the
// pass-through step.
#include <cstdio>
#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/qv_error.h"
#include "kernel/machine_info.h"
#include "sdcard/sd_drv.h"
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

// ---- opening the password (4 digits and 8 characters) ----

namespace {

constexpr size_t MONI_PASSWORD_BYTES = 33;
// The entered password, kept for the open sequence; wiped when it ends.
char moni_password[MONI_PASSWORD_BYTES] = {};

void wipe_moni_password() {
    volatile char* p = moni_password;
    for (size_t i = 0; i < sizeof moni_password; ++i) p[i] = 0;
}

void res_open_password(uint8_t result, const uint8_t*, uint16_t) {
    wipe_moni_password();
    if (result != SD_PLC_OK) {
        check_moni_com_error_show(result);
        return;
    }
    is_plc_opend = TRUE;
    get_plc_moni_pass_screen();
}

void res_check_limit(uint8_t result, const uint8_t* answer, uint16_t len) {
    if (result == SD_PLC_NO_REPLY) {
        wipe_moni_password();
        check_moni_com_error_show(result);
        return;
    }
    // The PLC allows no further open attempt.
    if (result == SD_PLC_OK && get_answer_hex(answer, len, 18) == 0) {
        wipe_moni_password();
        set_sd_error_code(0x1022);
        alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
        put_various_error();
        return;
    }
    clear_various_error(ERR_CLASS_SD);
    char text[MONI_PASSWORD_STRING_BYTES] = {};
    create_pass_string(moni_password, nullptr, text);
    set_through_monitor_send(SD_PLC_PASS_UNLOCK, text, res_open_password);
    std::memset(text, 0, sizeof text);
    set_moni_continue();
}

}  // namespace

void create_pass_string(const char* entered, const uint8_t* /*key*/, char* text) {
    char work[PLC_PASS_CHARS_MAX] = {};
    std::memcpy(work, entered, sizeof work);
    if (curr_screen.screen_no == SCREEN_PASS_4) {
        spc_to_zero(4, work);
        std::memcpy(text, work, 4);
        text[4] = '\0';
    } else {
        right_to_left_01_space(8, work);
        for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", unsigned(uint8_t(work[i])));
    }
    volatile char* p = work;
    for (size_t i = 0; i < sizeof work; ++i) p[i] = 0;
}

void send_check_limit(const char* entered) {
    std::memset(moni_password, 0, sizeof moni_password);
    std::memcpy(moni_password, entered, MONI_PASSWORD_BYTES - 1);
    set_through_monitor_send(SD_PLC_PROTECT_STATE, nullptr, res_check_limit);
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
