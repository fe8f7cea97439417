// Program password and read protection of the connected ZB PLC.
#include "sdcard/sd_plc_password.h"

#include <cstring>
#include <string.h>

#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_request.h"
#include "sysscreens/plc_monitor.h"

namespace {

// Fields of the reply to the protection-state request (two hexadecimal
// digits each).
constexpr int PROTECT_POS_DOWNLOAD_ONLY = 12;
constexpr int PROTECT_POS_KIND = 14;
constexpr int PROTECT_POS_LOCKED = 16;
// A zero here makes unlock_plc_pass refuse before any password is sent.
constexpr int PROTECT_POS_OPEN_COUNT = 18;

constexpr uint8_t PROTECT_KIND_NONE = 0;
constexpr uint8_t PROTECT_KIND_4DIGIT = 4;
constexpr uint8_t PROTECT_KIND_8CHAR = 8;
// Hexadecimal on purpose: the reply's digits "32" decode to 0x32, which is 50, not 32.
constexpr uint8_t PROTECT_KIND_32CHAR = 0x32;

// The key the PLC sends for a 32-character unlock: 32 digits from 3.
constexpr int KEY_REPLY_POS = 3;

constexpr char PASS_HEX[] = "0123456789ABCDEF";

// The byte written as two digits at pos of the last reply; 0 when the
// reply's data end before it.
uint8_t reply_byte_at(int pos) {
    const uint8_t* r = get_sd_plc_recv_buf();
    const uint16_t len = get_sd_plc_recv_len();
    // The tail behind the data is 3 bytes, or 4 when the last but one is '&'. With len 23 the data
    // end at 20, so the field at 18 is still read; with '&' they end at 19 and it reads as 0. The
    // len test also keeps r[len - 2] inside the buffer.
    const int end = len < 4 ? 0 : len - ((r[len - 2] == '&') ? 4 : 3);
    if (pos + 2 > end) return 0;
    return get_sd_msg_bcc(r, static_cast<uint16_t>(pos));
}

// A 32-character kind from another type falls to the last branch of check_prog_protected and
// counts as protected.
bool is_project_type(uint8_t type) { return type == 0xB0 || type == 0xB1; }

// Error class 8 gets the last SD-PLC error and is shown.
void raise_sd_plc_error() {
    set_sd_error_code(sd_plc_errorcode);
    alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
}

// The request result, raising class 8 on a time-out.
uint8_t raise_on_timeout(uint8_t r) {
    if (r == SD_PLC_NO_REPLY) raise_sd_plc_error();
    return r;
}

// Needs 2 * n + 1 bytes in text, so 65 for a 32-byte password. The high digit comes first: 0x4A
// gives "4A".
void put_pass_hex(const uint8_t* bytes, size_t n, char* text) {
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = PASS_HEX[bytes[i] >> 4];
        text[2 * i + 1] = PASS_HEX[bytes[i] & 0x0F];
    }
    text[2 * n] = '\0';
}

// The 32-character form: the PLC's key (enciphered with key 0) enciphers
// the password, whose 64 digits are then sent. 0 with the text filled, or
// the request result.
uint8_t build_32char_text(char* password, char* text) {
    right_to_left_01_space(static_cast<int>(PLC_PASS_32CHAR), password);
    uint8_t r = sr_plc_lockcommand(SD_PLC_PASS_UNLOCK_KEY, SD_PLC_TIMEOUT_MS, nullptr);
    if (r != SD_PLC_OK) return raise_on_timeout(r);
    uint8_t key[SD_PLC_AES_KEY_BYTES];
    for (int i = 0; i < SD_PLC_AES_KEY_BYTES; ++i) key[i] = reply_byte_at(KEY_REPLY_POS + 2 * i);
    // The password is enciphered in place, so after success the caller's buffer holds cipher bytes
    // and cannot serve a second try.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(password);
    bool ok = AesDecrypt(get_aes_fix_key(AES_KEY_PASS_CHALLENGE), key, sizeof key) == 0 &&
              AesEncrypt(key, bytes, PLC_PASS_32CHAR) == 0;
    // A plain memset of a local that is not read again may be optimised away; explicit_bzero is
    // not.
    explicit_bzero(key, sizeof key);
    if (!ok) return SD_PLC_NO_REPLY;
    put_pass_hex(bytes, PLC_PASS_32CHAR, text);
    return SD_PLC_OK;
}

}  // namespace

// ---- requests ----

uint8_t sr_plc_lockcommand(SD_PLC_COMMAND command, uint32_t ms, const char* text) {
    // text is null for the commands that carry no password, such as the key request and the lock.
    uint16_t len = make_sd_plc_lock_denbun(command, get_sd_plc_send_buf(), text);
    if (len == 0) {
        // No reply is awaited on this path, so the error code is set here for raise_on_timeout to
        // show.
        sd_plc_errorcode = SD_PLC_NO_REPLY;
        return SD_PLC_NO_REPLY;
    }
    send_sd_plc_msg(get_sd_plc_send_buf(), len);
    // The message carried the password: it does not stay in the buffer.
    explicit_bzero(get_sd_plc_send_buf(), len);
    return sd_recv_proc(get_sd_plc_recv_buf(), ms);
}

uint8_t sr_plc_read_protectcommand(SD_PLC_COMMAND command, uint32_t ms) {
    uint16_t len = make_sd_plc_read_protect_denbun(command, get_sd_plc_send_buf());
    send_sd_plc_msg(get_sd_plc_send_buf(), len);
    return sd_recv_proc(get_sd_plc_recv_buf(), ms);
}

// *download_only is written only when the result is SD_PLC_OK. Unlike the two setters below, a
// time-out raises no alarm here.
uint8_t get_plc_read_protect(BOOL* download_only) {
    uint8_t r = sr_controlcommand(SD_PLC_PROTECT_STATE, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    *download_only = reply_byte_at(PROTECT_POS_DOWNLOAD_ONLY) != 0 ? TRUE : FALSE;
    return SD_PLC_OK;
}

uint8_t set_plc_read_protect_set() {
    return raise_on_timeout(sr_plc_read_protectcommand(SD_PLC_READ_PROTECT_SET, SD_PLC_TIMEOUT_MS));
}

uint8_t set_plc_read_protect_release() {
    return raise_on_timeout(
        sr_plc_read_protectcommand(SD_PLC_READ_PROTECT_RELEASE, sd_plc_release_protect_timeout_ms()));
}

// ---- protection state ----

uint8_t check_prog_protected(BOOL is_download, BOOL* is_protected) {
    uint8_t r = sr_controlcommand(SD_PLC_PROTECT_STATE, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    const bool download = is_download != FALSE;
    // All fields are taken from the reply now, because unlock_plc_pass further down sends requests
    // that reuse the receive buffer.
    const bool download_only = reply_byte_at(PROTECT_POS_DOWNLOAD_ONLY) != 0;
    const uint8_t kind = reply_byte_at(PROTECT_POS_KIND);
    const bool locked = reply_byte_at(PROTECT_POS_LOCKED) != 0;
    const uint8_t type = get_plc_status_info()->plc_type;
    // Uploads are never limited. For a download, the limit refuses a PLC without a password, one
    // whose 32-character lock is open, and one that the file's password fails to unlock.
    const bool limited = download && is_zb0hfile_limit_setting() != FALSE;
    if (!download && download_only) {
        *is_protected = TRUE;
        return SD_PLC_OK;
    }
    *is_protected = FALSE;
    if (kind == PROTECT_KIND_NONE) {
        g_plc_pass = NOTHING_PLC_PASS;
        if (limited) *is_protected = TRUE;
    } else if (kind == PROTECT_KIND_32CHAR && is_project_type(type)) {
        // g_plc_pass stays as it was, so an UNLOCKED state from an earlier unlock still lets
        // relock_plc_pass lock the PLC again.
        if (!locked) {
            if (limited) *is_protected = TRUE;
            return SD_PLC_OK;
        }
        // Must be set before unlock_plc_pass, which chooses the password form by g_plc_pass.
        g_plc_pass = LOCKED_32DIGIT_PLC_PASS_AES;
        if (download && is_zb0hfile_exsist_password() != FALSE) {
            char password[PLC_PASS_32CHAR + 1] = {};
            get_zb0hfile_password(reinterpret_cast<uint8_t*>(password));
            if (unlock_plc_pass(password, sizeof password) == SD_PLC_OK) {
                // unlock_plc_pass does not change g_plc_pass itself; without this step
                // relock_plc_pass would leave the PLC open.
                g_plc_pass = UNLOCKED_32DIGIT_PLC_PASS;
            } else if (limited) {
                *is_protected = TRUE;
            }
            explicit_bzero(password, sizeof password);
        }
    } else if (kind == PROTECT_KIND_8CHAR && type != '@' && type != 'A' && type != 'B') {
        if (locked) g_plc_pass = LOCKED_PLC_PASS;
    } else if (kind == PROTECT_KIND_4DIGIT) {
        if (locked) g_plc_pass = LOCKED_4DIGIT_PLC_PASS;
    } else {
        *is_protected = TRUE;
    }
    // SD_PLC_OK says only that the state was read; whether access is refused is in *is_protected.
    return SD_PLC_OK;
}

// Tries one program read just for its result. The abort is sent whatever the read returned, and
// its own result is not used.
uint8_t check_support_romread(PROG_AREA area) {
    uint8_t r = sr_PLCromread(area, PLC_DATA_FIRST, SD_PLC_TIMEOUT_MS);
    send_abort(SD_PLC_TIMEOUT_MS);
    return r;
}

int CheckProgProtect(BOOL is_download, BOOL* is_protected) {
    *is_protected = FALSE;
    uint8_t r = check_prog_protected(is_download, is_protected);
    if (r == SD_PLC_OK) return 0;
    // A reply with a wrong block check leaves sd_plc_errorcode 0: the
    // request result keeps it a failure.
    if (sd_plc_errorcode != SD_PLC_ERR_NOT_SUPPORTED2 && sd_plc_errorcode != SD_PLC_ERR_NOT_SUPPORTED) {
        return sd_plc_errorcode != 0 ? sd_plc_errorcode : r;
    }
    // The PLC does not know the protection request: a program read tells.
    const uint8_t type = get_plc_status_info()->plc_type;
    const PROG_AREA area = type == 0x60 || type == 0x62 || type == 0x30 ? PROG_AREA_1 : PROG_AREA_NORM;
    r = check_support_romread(area);
    if (r == SD_PLC_OK) return 0;
    if (r != SD_PLC_ERR_PROTECTED) return sd_plc_errorcode != 0 ? sd_plc_errorcode : r;
    // *is_protected stays FALSE: the lock is reported through g_plc_pass alone, which also makes
    // unlock_plc_pass use the 4-digit form.
    g_plc_pass = LOCKED_4DIGIT_PLC_PASS;
    return 0;
}

// ---- unlock and lock ----

uint8_t unlock_plc_pass(char* password, size_t size) {
    // The zero fill terminates the 4-digit form, whose memcpy brings no NUL.
    char text[PLC_PASS_TEXT_BYTES] = {};
    uint8_t r = sr_controlcommand(SD_PLC_PROTECT_STATE, SD_PLC_TIMEOUT_MS);
    // Only a missing reply ends the attempt. A PLC that rejects the state request can still be
    // unlocked, as the 4-digit case found by CheckProgProtect needs.
    if (r == SD_PLC_NO_REPLY) return raise_on_timeout(r);
    if (r == SD_PLC_OK && reply_byte_at(PROTECT_POS_OPEN_COUNT) == 0) {
        set_sd_error_code(SD_ERR_PLC_PROTECTED);
        alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
        put_various_error();
        return 1;
    }
    clear_various_error(ERR_CLASS_SD);
    // The form's characters must all be in the caller's buffer.
    const size_t need = g_plc_pass == LOCKED_4DIGIT_PLC_PASS         ? PLC_PASS_4DIGIT
                        : g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES ? PLC_PASS_32CHAR
                                                                     : PLC_PASS_8CHAR;
    if (password == nullptr || size < need) return 1;
    if (g_plc_pass == LOCKED_4DIGIT_PLC_PASS) {
        // This form works on a copy, so the caller's password stays unchanged; the other two alter
        // it in place.
        std::memcpy(text, password, PLC_PASS_4DIGIT);
        spc_to_zero(static_cast<int>(PLC_PASS_4DIGIT), text);
    } else if (g_plc_pass == LOCKED_32DIGIT_PLC_PASS_AES) {
        r = build_32char_text(password, text);
        if (r != SD_PLC_OK) {
            explicit_bzero(text, sizeof text);
            return r;
        }
    } else {
        right_to_left_01_space(static_cast<int>(PLC_PASS_8CHAR), password);
        // The 8 characters go out as 16 digits: 'A' (0x41) becomes "41".
        put_pass_hex(reinterpret_cast<const uint8_t*>(password), PLC_PASS_8CHAR, text);
    }
    r = sr_plc_lockcommand(SD_PLC_PASS_UNLOCK, SD_PLC_TIMEOUT_MS, text);
    explicit_bzero(text, sizeof text);
    return raise_on_timeout(r);
}

uint8_t lock_plc_pass() { return raise_on_timeout(sr_plc_lockcommand(SD_PLC_PASS_LOCK, SD_PLC_TIMEOUT_MS, nullptr)); }

uint8_t relock_plc_pass() {
    // Only a PLC that was unlocked before is locked again; for other states nothing is sent.
    if (g_plc_pass != UNLOCKED_4DIGIT_PLC_PASS && g_plc_pass != UNLOCKED_PLC_PASS &&
        g_plc_pass != UNLOCKED_32DIGIT_PLC_PASS)
        return SD_PLC_OK;
    const uint8_t r = lock_plc_pass();
    // A second call then does nothing. After a failure the UNLOCKED state remains, so the lock can
    // be tried again.
    if (r == SD_PLC_OK) g_plc_pass = NOTHING_PLC_PASS;
    return r;
}
