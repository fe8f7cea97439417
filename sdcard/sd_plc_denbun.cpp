// Request messages of the SD-PLC transfer and the PLC monitor, and the
// reply check.
#include "sdcard/sd_plc_denbun.h"

#include <cstdarg>
#include <cstring>

#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "plccom/device_ref.h"
#include "plcutil/plcutil.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr char SD_HEX_DIGITS[] = "0123456789ABCDEF";

// Bytes of data one frame carries: small-frame PLC, other PLC.
struct SdFrameSize {
    uint16_t small;
    uint16_t other;
};
// The longer the command text, the less data fits. With a three-character head the small sizes
// fill 115 characters before the block check: 3 + 4 + 2*54 for "#020", 3 + 10 + 2*51 for
// "#EX0002010" and 3 + 2*56 without a command. The other sizes fill 2045 in the same way.
constexpr SdFrameSize PROG_FIRST_NORM{54, 1019};
constexpr SdFrameSize PROG_FIRST_AREA{51, 1016};
constexpr SdFrameSize PROG_LATER{56, 1021};
// The command and two eight-digit addresses take 19 characters: 3 + 19 + 2*46 = 114, and one more
// byte would pass 115.
constexpr SdFrameSize GENEMEM_FIRST{46, 1011};
constexpr SdFrameSize GENEMEM_LATER{56, 1021};
constexpr uint16_t ZOR_FIRST = 1011;
constexpr uint16_t ZOR_LATER = 1021;
constexpr uint16_t PROJECT_FRAME = 1000;

uint16_t plc_frame_size(SdFrameSize f) { return is_small_frame_plc(get_plc_status_info()) ? f.small : f.other; }

// Writes one message into a buffer of SD_PLC_MSG_MAX characters; keeps room
// for the block check and CR (and '&' when finish asks for it), and fails
// for good once something did not fit or was refused.
struct SdMsgWriter {
    uint8_t* buf;
    int len = 0;
    // Sticky, so a builder can refuse its arguments by setting it and go on writing; finish then
    // turns the whole message into length 0.
    bool bad = false;

    explicit SdMsgWriter(uint8_t* b) : buf(b) {}
    // Two block check characters and the CR come after the body; finish itself tests for the extra
    // place that '&' needs.
    static constexpr int BODY_MAX = SD_PLC_MSG_MAX - 3;

    void put(char c) {
        if (bad || len >= BODY_MAX) {
            bad = true;
            return;
        }
        buf[len++] = static_cast<uint8_t>(c);
    }
    void text(const char* s) {
        while (*s != '\0') put(*s++);
    }
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char tmp[64];
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(tmp, sizeof(tmp), fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the full text needs, so 64 or more means it was cut; a cut
        // command is refused, not sent.
        if (n < 0 || n >= static_cast<int>(sizeof(tmp))) {
            bad = true;
            return;
        }
        text(tmp);
    }
    void hex_byte(uint8_t b) {
        put(SD_HEX_DIGITS[b >> 4]);
        put(SD_HEX_DIGITS[b & 0x0F]);
    }
    // Block check, then '&' when more follows, then CR. 0 when refused.
    uint16_t finish(bool more) {
        if (bad || len + (more ? 1 : 0) > BODY_MAX) {
            buf[0] = 0;
            return 0;
        }
        // The block check covers the body only; '&' and CR are added after it and stay outside it,
        // which is also how is_valid_sd_plc_bcc reads a reply.
        int n = strcat_bcc(buf, len);
        if (more) buf[n++] = '&';
        buf[n++] = '\r';
        return static_cast<uint16_t>(n);
    }
};

// Header and unit of a command message (status, mode, password, forced
// I/O, type change, read protection, abort).
void put_command_head(SdMsgWriter& w) {
    // On the QV350 a command message begins with "%EE" for every PLC; only data messages switch to
    // '<' there.
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        w.text("%EE");
    } else {
        char unit[5] = {is_small_frame_plc(get_plc_status_info()) ? '%' : '<', 0, 0, 0, 0};
        add_cmd_select_plc_unit_no(unit);
        w.text(unit);
    }
}

// Header and unit of a data message (general memory, program, project,
// positioning configuration, registers).
void put_data_head(SdMsgWriter& w) {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        w.put(is_small_frame_plc(get_plc_status_info()) ? '%' : '<');
        w.text("EE");
    } else {
        put_command_head(w);
    }
}

void put_hex_bytes(SdMsgWriter& w, const uint8_t* data, uint16_t count) {
    for (uint16_t i = 0; i < count && !w.bad; ++i) w.hex_byte(data[i]);
}

// Exactly n characters of a password text; a shorter text, or one holding
// a character that would end the frame, is refused.
void put_password(SdMsgWriter& w, const char* password, size_t n) {
    // strnlen looks at n characters at most, so the text needs no terminator after them; a longer
    // text is accepted and its first n characters are sent.
    if (password == nullptr || strnlen(password, n) != n) {
        w.bad = true;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (password[i] == '\r' || password[i] == '&') {
            w.bad = true;
            return;
        }
        w.put(password[i]);
    }
}

enum class SdPassForm { NONE, DIGIT4, CHAR8, CHAR32 };

// The password form for an unlock (locked states) or a lock (unlocked
// states); the first rule that holds wins.
SdPassForm pass_form(bool for_unlock) {
    const bool set = is_plc_set_pass != FALSE, c8 = is_plc_8digit != FALSE, c32 = is_plc_32digit != FALSE;
    // The PLC state and the panel's flags can each choose a form, and a flag match in an earlier
    // rule beats the state in a later one: set without c8 and c32 gives DIGIT4 even when the state
    // is LOCKED_PLC_PASS. With both c8 and c32 set, the state alone decides.
    if (g_plc_pass == (for_unlock ? LOCKED_4DIGIT_PLC_PASS : UNLOCKED_4DIGIT_PLC_PASS) || (set && !c8 && !c32)) {
        return SdPassForm::DIGIT4;
    }
    if (g_plc_pass == (for_unlock ? LOCKED_PLC_PASS : UNLOCKED_PLC_PASS) || (set && c8 && !c32)) {
        return SdPassForm::CHAR8;
    }
    if (g_plc_pass == (for_unlock ? LOCKED_32DIGIT_PLC_PASS_AES : UNLOCKED_32DIGIT_PLC_PASS) || (set && c32 && !c8)) {
        return SdPassForm::CHAR32;
    }
    return SdPassForm::NONE;
}

int reply_hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// Decides both the header character and the data size of a frame, so the status record has to be
// filled before messages are built: a zeroed record counts as a large-frame PLC. Type 'P' is small
// up to version 0x150 and large from 0x151.
bool is_small_frame_plc(const PLC_STATUS* st) {
    switch (st->plc_type) {
        case 'P': return st->version <= 0x150;
        case 'E':
        case '@':
        case 'A':
        case 'B':
        case 'r': return true;
        default: return false;
    }
}

// The most data make_progwrite_denbun takes in one frame. On a small-frame PLC 150 bytes of
// PROG_AREA_NORM go as 54, 56 and 40. The area counts only for the first frame, since later ones
// carry no command text.
uint16_t get_sd_plc_frame_limit_prog(CONDITION cond, PROG_AREA area) {
    if ((cond & PLC_DATA_FIRST) == 0) return plc_frame_size(PROG_LATER);
    return plc_frame_size(area == PROG_AREA_NORM ? PROG_FIRST_NORM : PROG_FIRST_AREA);
}

// Enforced by make_genememwrite_denbun: 100 bytes to a small-frame PLC go as 46 and 54.
uint16_t get_sd_plc_frame_limit_genemem(CONDITION cond) {
    return plc_frame_size((cond & PLC_DATA_FIRST) != 0 ? GENEMEM_FIRST : GENEMEM_LATER);
}

uint16_t make_sd_send_denbun(SD_PLC_COMMAND command, uint8_t* buf) {
    if (command == SD_PLC_PASS_DELETE) return make_sd_plc_pass_del_denbun(command, buf);
    SdMsgWriter w(buf);
    put_command_head(w);
    switch (command) {
        case SD_PLC_STATUS: w.text("#EX00RT00"); break;
        case SD_PLC_PROTECT_STATE: w.text("#EX00RT20"); break;
        case SD_PLC_MASTER_MEMORY: w.text("#EX00RT21"); break;
        case SD_PLC_CHANGE_TYPES: w.text("#EX00RT01"); break;
        case SD_PLC_PROG_MODE: w.text("#RMP"); break;
        case SD_PLC_RUN_MODE: w.text("#RMR"); break;
        case SD_PLC_FORCED_RELEASE: w.text("#19"); break;
        case SD_PLC_ERROR_CLEAR: w.text("#1D5"); break;
        case SD_PLC_SYSREG_HEADER: w.text("#1D4"); break;
        case SD_PLC_ABORT: w.text("#RCCR00000002"); break;
        default: break;  // the other numbers have builders of their own
    }
    return w.finish(false);
}

uint16_t make_sd_plc_lock_denbun(SD_PLC_COMMAND command, uint8_t* buf, const char* password) {
    SdMsgWriter w(buf);
    put_command_head(w);
    if (command == SD_PLC_PASS_UNLOCK_KEY) {
        // Opens a two-part request: the '&' announces that a second frame with the password
        // follows.
        w.text("#EX0015009");
        return w.finish(true);
    }
    if (command == SD_PLC_PASS_UNLOCK) {
        switch (pass_form(true)) {
            case SdPassForm::DIGIT4:
                w.text("#152");
                put_password(w, password, 4);
                break;
            case SdPassForm::CHAR8:
                w.text("#15A");
                put_password(w, password, 16);
                break;
            // No command text here: these 64 characters continue the request that
            // SD_PLC_PASS_UNLOCK_KEY opened.
            case SdPassForm::CHAR32: put_password(w, password, 64); break;
            case SdPassForm::NONE: break;
        }
    } else {
        // Locking sends no password, and without a known form it falls back to the four-digit
        // command.
        switch (pass_form(false)) {
            case SdPassForm::CHAR8: w.text("#15B"); break;
            case SdPassForm::CHAR32: w.text("#EX0015003"); break;
            default: w.text("#153"); break;
        }
    }
    return w.finish(false);
}

uint16_t make_sd_plc_pass_set_denbun(SD_PLC_COMMAND command, uint8_t* buf, const char* password) {
    SdMsgWriter w(buf);
    put_command_head(w);
    if (command == SD_PLC_PASS_SET_KEY) {
        w.text("#EX0015008");
        return w.finish(true);
    }
    // The form follows from the screen on display, so the message has to be built while the
    // password screen is still the current one.
    switch (curr_screen.screen_no) {
        case 0xE50C:
            w.text("#150");
            put_password(w, password, 4);
            break;
        case 0xE50D:
            w.text("#158");
            put_password(w, password, 16);
            break;
        // Continues the request that SD_PLC_PASS_SET_KEY opened, so it has no command text.
        case 0xE513: put_password(w, password, 64); break;
        default: break;
    }
    return w.finish(false);
}

uint16_t make_sd_plc_pass_del_denbun(SD_PLC_COMMAND /*command*/, uint8_t* buf) {
    SdMsgWriter w(buf);
    put_command_head(w);
    // The 32-character flag is tested first and wins when both are set, unlike in pass_form.
    if (is_plc_32digit != FALSE) {
        w.text("#EX0015001");
    } else if (is_plc_8digit != FALSE) {
        w.text("#159");
    } else {
        w.text("#151");
    }
    return w.finish(false);
}

uint16_t make_sd_plc_read_protect_denbun(SD_PLC_COMMAND command, uint8_t* buf) {
    SdMsgWriter w(buf);
    put_command_head(w);
    w.text(command == SD_PLC_READ_PROTECT_SET ? "#SS000100" : "#SS0001FF");
    return w.finish(false);
}

uint16_t make_forced_set_list_denbun(uint8_t* buf) {
    SdMsgWriter w(buf);
    put_command_head(w);
    w.text("#17");
    // The list never holds more entries than it has slots.
    int n = forced_bits.forced_num < FORCED_DEVICE_MAX ? forced_bits.forced_num : FORCED_DEVICE_MAX;
    for (int i = 0; i < n; ++i) {
        PLC_DEVICE dev = forced_bits.forced_device[i].dev;
        // Five characters: the letter and four digits of the address.
        uint32_t a = get_dev_addr(&dev);
        switch (dev.dev_type) {
            // Mask and remainder keep each entry at five characters, so the entries after it stay
            // in place: address 0x1F gives "X001F" and timer 12 gives "T0012".
            case 0: w.format("X%04X", a & 0xFFFF); break;
            case 1: w.format("Y%04X", a & 0xFFFF); break;
            case 2: w.format("R%04X", a & 0xFFFF); break;
            case 3: w.format("L%04X", a & 0xFFFF); break;
            case 4: w.format("T%04u", a % 10000); break;
            case 5: w.format("C%04u", a % 10000); break;
            default: break;
        }
    }
    return w.finish(false);
}

uint16_t make_forced_exe_denbun(uint8_t* buf) {
    SdMsgWriter w(buf);
    put_command_head(w);
    w.text("#18");
    // One character for each slot of the list, whatever forced_num is; a state other than off or
    // on is sent as '2'.
    for (const FORCED_DEVICE& d : forced_bits.forced_device) {
        FORCED_STATUS st = d.stat;
        w.put(st == FORCED_OFF ? '0' : st == FORCED_ON ? '1' : '2');
    }
    return w.finish(false);
}

uint16_t make_sd_change_type_denbun(uint8_t type, uint8_t* buf) {
    SdMsgWriter w(buf);
    put_command_head(w);
    w.format("#TC%02X", type);
    return w.finish(false);
}

uint16_t make_genememread_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond) {
    SdMsgWriter w(buf);
    put_data_head(w);
    bool first = (cond & PLC_DATA_FIRST) != 0;
    // Only the first request names the range. Each later one is a head with '&' alone, which asks
    // for the next part of the reply.
    if (first) w.format("#3A%08X%08X", start, end);
    return w.finish(!first);
}

uint16_t make_genememwrite_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond, const uint8_t* data,
                                  uint16_t count) {
    SdMsgWriter w(buf);
    // Set before anything is written, so an oversized portion yields length 0 rather than a
    // truncated frame.
    if (count > get_sd_plc_frame_limit_genemem(cond)) w.bad = true;
    put_data_head(w);
    if ((cond & PLC_DATA_FIRST) != 0) w.format("#3B%08X%08X", start, end);
    put_hex_bytes(w, data, count);
    // A write that fits one frame carries both the first and the tail bit: it has the command text
    // and no '&'.
    return w.finish((cond & PLC_DATA_TAIL) == 0);
}

uint16_t make_progread_denbun(uint8_t* buf, PROG_AREA area, CONDITION cond) {
    SdMsgWriter w(buf);
    put_data_head(w);
    bool first = (cond & PLC_DATA_FIRST) != 0;
    if (first) w.text(area == PROG_AREA_1 ? "#EX0001010" : area == PROG_AREA_2 ? "#EX0001020" : "#010");
    return w.finish(!first);
}

uint16_t make_progreadEX2_denbun(uint8_t* buf, CONDITION cond) {
    SdMsgWriter w(buf);
    put_data_head(w);
    bool first = (cond & PLC_DATA_FIRST) != 0;
    if (first) w.text("#EX0001000");
    return w.finish(!first);
}

uint16_t make_zor_config_read_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond) {
    SdMsgWriter w(buf);
    put_data_head(w);
    bool first = (cond & PLC_DATA_FIRST) != 0;
    if (first) w.format("#22%08X%08X", start, end);
    return w.finish(!first);
}

uint16_t make_progwrite_denbun(uint8_t* buf, PROG_AREA area, CONDITION cond, const uint8_t* data, uint16_t count) {
    SdMsgWriter w(buf);
    if (count > get_sd_plc_frame_limit_prog(cond, area)) w.bad = true;
    put_data_head(w);
    if ((cond & PLC_DATA_FIRST) != 0) {
        w.text(area == PROG_AREA_1 ? "#EX0002010" : area == PROG_AREA_2 ? "#EX0002020" : "#020");
    }
    put_hex_bytes(w, data, count);
    return w.finish((cond & PLC_DATA_TAIL) == 0);
}

uint16_t make_progwriteEX2_denbun(uint8_t* buf, CONDITION cond, const uint8_t* data, uint16_t count) {
    SdMsgWriter w(buf);
    if (count > PROJECT_FRAME || count % 2 != 0) w.bad = true;
    put_data_head(w);
    if ((cond & PLC_DATA_FIRST) != 0) w.text("#EX0002000");
    // Each pair is sent high byte first: data 34 12 goes out as "1234". An odd count was refused
    // above because its last byte has no partner.
    for (uint16_t i = 0; i + 1 < count && !w.bad; i += 2) {
        w.hex_byte(data[i + 1]);
        w.hex_byte(data[i]);
    }
    return w.finish((cond & PLC_DATA_TAIL) == 0);
}

uint16_t make_zor_config_write_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond, const uint16_t* words,
                                      uint16_t count) {
    SdMsgWriter w(buf);
    // The limit is in bytes, count in words: 505 words fit a first frame and 510 a later one.
    uint32_t limit = (cond & PLC_DATA_FIRST) != 0 ? ZOR_FIRST : ZOR_LATER;
    if (2u * count > limit) w.bad = true;
    put_data_head(w);
    if ((cond & PLC_DATA_FIRST) != 0) w.format("#23%08X%08X", start, end);
    for (uint16_t i = 0; i < count && !w.bad; ++i) {
        w.hex_byte(static_cast<uint8_t>(words[i] >> 8));
        w.hex_byte(static_cast<uint8_t>(words[i] & 0xFF));
    }
    return w.finish((cond & PLC_DATA_TAIL) == 0);
}

uint16_t make_registerread_denbun(uint8_t* buf, const PLC_REGISTER_CTRL_INFO* info) {
    SdMsgWriter w(buf);
    put_data_head(w);
    bool more = info->multiple_frame != FALSE;
    if (!more) {
        // The end is inclusive: 50 registers from 100 give 100 to 149.
        int s = info->phase_now_cnt, e = info->phase_now_cnt + info->phase_work_cnt - 1;
        char sig = info->phase_signage[0];
        switch (info->phase) {
            case 0:
            case 1:
            case 2:
            case 3: w.format("#RCC%c%04d%04d", sig, s, e); break;
            case 4:
            case 5: w.format("#RD%c%05d%05d", sig, s, e); break;
            case 6: w.format("#RS%04d%04d", s, e); break;
            case 7: w.format("#RK%04d%04d", s, e); break;
            default:
                put_message(" not phase func = [%s] Line = [%d] info->phase = [%d]", __func__, __LINE__, info->phase);
                break;
        }
    }
    return w.finish(more);
}

uint16_t make_registerwrite_denbun(uint8_t* buf, const char* data, uint16_t count, const PLC_REGISTER_CTRL_INFO* info) {
    SdMsgWriter w(buf);
    put_data_head(w);
    // The first frame names the range up to phase_end_cnt, not just the part it carries, since
    // later frames bring data without a command.
    int s = info->phase_now_cnt, e = info->phase_end_cnt;
    char sig = info->phase_signage[0];
    // A frame that continues an open write carries its data only: a
    // command text there would start a new request in the PLC, which then
    // writes the first part of the range with the second part's data.
    if ((info->phase_condition & PLC_DATA_MIDDLE) == 0) {
        switch (info->phase) {
            case 1:
            case 2:
            case 3: w.format("#WCC%c%04d%04d", sig, s, e); break;
            case 4:
            case 5: w.format("#WD%c%05d%05d", sig, s, e); break;
            case 6: w.format("#WS%04d%04d", s, e); break;
            case 7: w.format("#WK%04d%04d", s, e); break;
            default: break;
        }
    }
    // The characters come from a register file on the card: a CR or '&'
    // among them would end the frame early or fake a continuation.
    for (uint16_t i = 0; i < count && !w.bad; ++i) {
        if (data[i] == '\r' || data[i] == '&') {
            w.bad = true;
            break;
        }
        w.put(data[i]);
    }
    // In a write multiple_frame means that more data follows, while the read builder takes it as a
    // request for the next part.
    return w.finish(info->multiple_frame != FALSE);
}

// Reads two hex characters as one byte, "1F" giving 0x1F, for block checks and error codes alike.
// The caller makes sure that pos + 1 is inside the reply.
uint8_t get_sd_msg_bcc(const uint8_t* reply, uint16_t pos) {
    return static_cast<uint8_t>(reply_hex_value(reply[pos]) << 4 | reply_hex_value(reply[pos + 1]));
}

BOOL is_valid_sd_plc_bcc(const uint8_t* reply, uint16_t len) {
    if (len < 4) return FALSE;
    // Position of the block check. In a reply of 20 characters it is 17, or 16 when '&' stands
    // before the CR; the check is computed over everything before it.
    int cut = len - ((reply[len - 2] == '&') ? 4 : 3);
    if (cut < 1) return FALSE;
    return get_sd_msg_bcc(reply, static_cast<uint16_t>(cut)) == static_cast<uint8_t>(calc_bcc(reply, cut)) ? TRUE
                                                                                                           : FALSE;
}

uint8_t CheckPLCResponse(const uint8_t* reply, uint16_t len) {
    // An error reply has '!' after the three-character head and its code in the next two
    // characters, so "%01!26" gives 0x26. Testing for it first makes the PLC's own code the
    // result. A good reply leaves sd_plc_errorcode as it was.
    if (len >= 6 && reply[3] == '!') {
        uint8_t code = get_sd_msg_bcc(reply, 4);
        sd_plc_errorcode = code;
        return code;
    }
    if (is_valid_sd_plc_bcc(reply, len)) return SD_PLC_OK;
    sd_plc_errorcode = 0;
    return SD_PLC_BCC_ERROR;
}

// Nothing to prepare: the builders write into the caller's buffer and keep no state of their own.
STATUS init_sd_plc_denbun_mng_monitor() { return OK; }
