// SD-PLC requests.
#include "sdcard/sd_plc_request.h"

#include <algorithm>
#include <cstring>

#include "plccom/plc_com.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_genemem.h"

namespace {

// Byte counts of one frame. With the byte held back and the even rounding of
// Send_SD_ZorConfigData, the two odd limits come to 1010 bytes for a first frame and 1020 for a
// later one that is followed by more.
constexpr uint16_t SR_PROJECT_FRAME_BYTES = 1000;
constexpr uint16_t SR_ZOR_FIRST_BYTES = 1011;
constexpr uint16_t SR_ZOR_LATER_BYTES = 1021;

// Accepts both letter cases. A character that is no hexadecimal digit counts as 0 and is not
// reported, so a caller cannot tell a damaged digit from a real zero.
int sr_hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}
// Most significant digit first: "1F" gives 31. The result holds eight digits at most; a ninth
// would push the first one out. The position is not checked against the reply's length, so callers
// compare it with sr_data_end first.
uint32_t sr_hex_at(const uint8_t* r, int pos, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = v << 4 | static_cast<uint32_t>(sr_hex_digit(r[pos + i]));
    return v;
}
// A 16-bit value written as two bytes, the low byte first.
uint16_t sr_le16_at(const uint8_t* r, int pos) {
    // The digits "3412" give 0x1234: "34" is the low byte and "12" is shifted up by 8.
    return static_cast<uint16_t>(sr_hex_at(r, pos, 2) | sr_hex_at(r, pos + 2, 2) << 8);
}

// End of a reply's data: before the block check (and '&').
int sr_data_end(const uint8_t* r, uint16_t len) {
    // A reply under four characters has no data, and 0 makes the bounds tests of the readers fail.
    if (len < 4) return 0;
    // The result is the index just past the last data character. A reply of 20 characters ends its
    // data at 17, or at 16 when '&' stands before the last character, since the mark takes one
    // more place.
    return len - ((r[len - 2] == '&') ? 4 : 3);
}

// Hexadecimal byte pairs from pos up to the data end, at most max bytes.
uint16_t sr_decode_hex(const uint8_t* r, uint16_t len, int pos, uint8_t* buf, int max) {
    // Only whole pairs are taken. With pos 10 and the data end at 15, the pairs at 10 and 12 are
    // decoded and the single character at 14 is dropped. A pos at or past the end gives 0 bytes.
    int end = sr_data_end(r, len);
    int n = 0;
    for (int p = pos; p + 2 <= end && n < max; p += 2) {
        buf[n++] = static_cast<uint8_t>(sr_hex_at(r, p, 2));
    }
    return static_cast<uint16_t>(n);
}

// The requests here share one send and one receive buffer. A reply has to be decoded before the
// next request goes out, because that request's answer is stored over it.
uint8_t* sr_send_buf() { return get_sd_plc_send_buf(); }
uint8_t* sr_recv_buf() { return get_sd_plc_recv_buf(); }

// Sends the message built into the send buffer and checks the reply. A
// message the builder refused is not sent: no reply can come.
uint8_t sr_exchange(uint16_t len, uint32_t ms) {
    // The error code is set here as well as the result, so that a caller showing sd_plc_errorcode
    // does not show the code of an earlier request.
    if (len == 0) {
        sd_plc_errorcode = SD_PLC_NO_REPLY;
        return SD_PLC_NO_REPLY;
    }
    send_sd_plc_msg(sr_send_buf(), len);
    return sd_recv_proc(sr_recv_buf(), ms);
}

bool cond_has(CONDITION c, CONDITION bit) { return (c & bit) != 0; }

// Splits a block of n bytes into frames (first frame f, later frames l
// bytes; `hold` bytes less than that when more frames follow) and sends
// each with send(condition, offset, count). even: each frame carries an
// even count.
template <typename SendFrame>
uint8_t send_in_frames(CONDITION cond, uint32_t n, uint32_t f, uint32_t l, uint32_t hold, bool even, SendFrame send) {
    // Word data must not be split in the middle of a word, so the low bit of the count is cleared:
    // 1021 becomes 1020.
    auto fit = [even](uint32_t c) { return even ? c & ~1u : c; };
    uint32_t sent = 0;
    uint32_t count;
    CONDITION c;
    // A block of exactly f bytes still fits, because `hold` is taken off only when another frame
    // follows. An empty block takes this branch too and goes out as one frame with a count of 0.
    if (n <= f) {
        count = fit(n);
        c = static_cast<CONDITION>(PLC_DATA_TAIL | (cond & PLC_DATA_FIRST));
    } else {
        // More frames follow, so the first one carries FIRST only when the caller's block opens
        // the transfer; a block from the middle of a transfer starts with MIDDLE.
        count = fit(f - hold);
        c = cond_has(cond, PLC_DATA_FIRST) ? PLC_DATA_FIRST : PLC_DATA_MIDDLE;
    }
    for (;;) {
        // No frame size, or an odd byte left of word data: nothing more can go.
        if (count == 0 && n != 0) return sent == 0 ? SD_PLC_NO_REPLY : SD_PLC_OK;
        // The offset handed to send is the sum of the counts already accepted, so it moves on only
        // after a good reply. The first failure ends the block at once, with the frames before it
        // already taken by the PLC.
        uint8_t r = send(c, sent, count);
        if (r != SD_PLC_OK) return r;
        sent += count;
        if (sent >= n) return SD_PLC_OK;
        // Decides whether the rest needs more than one frame. With 2500 bytes and frames of 1000,
        // the counts are 1000 as FIRST, 1000 as MIDDLE (1000 + 1000 < 2500) and 500 as the last
        // one (2000 + 1000 is not below 2500). A rest of exactly l bytes goes out as the last
        // frame.
        if (sent + l < n) {
            count = fit(l - hold);
            c = PLC_DATA_MIDDLE;
        } else {
            count = fit(n - sent);
            // The last frame of this block ends the transfer only when the caller said so;
            // otherwise it stays MIDDLE and a later call can go on with the same write.
            c = cond_has(cond, PLC_DATA_TAIL) ? PLC_DATA_TAIL : PLC_DATA_MIDDLE;
        }
    }
}

bool type_in(uint8_t v, std::initializer_list<uint8_t> l) { return std::find(l.begin(), l.end(), v) != l.end(); }

}  // namespace

// ---- one request each ----

uint8_t sr_controlcommand(SD_PLC_COMMAND command, uint32_t ms) {
    // The one-request functions share this shape: the builder fills the send buffer and returns
    // the length, and sr_exchange sends it and waits. The builder call is an argument, so the
    // message is complete before anything is sent.
    return sr_exchange(make_sd_send_denbun(command, sr_send_buf()), ms);
}
uint8_t sr_changetypecommand(uint8_t type, uint32_t ms) {
    return sr_exchange(make_sd_change_type_denbun(type, sr_send_buf()), ms);
}
uint8_t sr_PLCromread(PROG_AREA area, CONDITION cond, uint32_t ms) {
    return sr_exchange(make_progread_denbun(sr_send_buf(), area, cond), ms);
}
uint8_t sr_PLCromreadEX2(CONDITION cond, uint32_t ms) {
    return sr_exchange(make_progreadEX2_denbun(sr_send_buf(), cond), ms);
}
uint8_t sr_PLCzor_config_read(uint32_t start, uint32_t end, CONDITION cond, uint32_t ms) {
    return sr_exchange(make_zor_config_read_denbun(sr_send_buf(), start, end, cond), ms);
}
uint8_t sr_genememread(uint32_t start, uint32_t end, CONDITION cond, uint32_t ms) {
    return sr_exchange(make_genememread_denbun(sr_send_buf(), start, end, cond), ms);
}
uint8_t sr_PLCromwrite(PROG_AREA area, CONDITION cond, const uint8_t* data, uint16_t bytes, uint32_t ms) {
    return sr_exchange(make_progwrite_denbun(sr_send_buf(), area, cond, data, bytes), ms);
}
uint8_t sr_PLCromwriteEX2(CONDITION cond, const uint8_t* data, uint16_t bytes, uint32_t ms) {
    return sr_exchange(make_progwriteEX2_denbun(sr_send_buf(), cond, data, bytes), ms);
}
uint8_t sr_PLCzor_config_write(uint32_t start, uint32_t end, CONDITION cond, const uint16_t* words, uint16_t count,
                               uint32_t ms) {
    return sr_exchange(make_zor_config_write_denbun(sr_send_buf(), start, end, cond, words, count), ms);
}
uint8_t sr_genememwrite(uint32_t start, uint32_t end, CONDITION cond, const uint8_t* data, uint16_t bytes,
                        uint32_t ms) {
    return sr_exchange(make_genememwrite_denbun(sr_send_buf(), start, end, cond, data, bytes), ms);
}
uint8_t sr_PLCregisterread(PLC_REGISTER_CTRL_INFO* info) {
    uint16_t len = make_registerread_denbun(sr_send_buf(), info);
    // Register replies are taken by sd_recv_register instead of the sd_recv_proc inside
    // sr_exchange, so the send is written out here. A refused message still goes through
    // sr_exchange with length 0, which sends nothing and records the missing reply.
    if (len == 0) return sr_exchange(0, SD_PLC_TIMEOUT_MS);
    send_sd_plc_msg(sr_send_buf(), len);
    return sd_recv_register(sr_recv_buf(), SD_PLC_TIMEOUT_MS);
}
uint8_t sr_PLCregisterwrite(PLC_REGISTER_CTRL_INFO* info, const char* data, uint16_t count) {
    uint16_t len = make_registerwrite_denbun(sr_send_buf(), data, count, info);
    // Same handling as in sr_PLCregisterread: length 0 sends nothing and gives SD_PLC_NO_REPLY.
    if (len == 0) return sr_exchange(0, SD_PLC_TIMEOUT_MS);
    send_sd_plc_msg(sr_send_buf(), len);
    return sd_recv_register(sr_recv_buf(), SD_PLC_TIMEOUT_MS);
}

uint8_t send_abort(uint32_t ms) {
    // A PLC that answers the abort with an error code has still answered, and that counts as
    // success. Only a missing or damaged reply is passed on. The abort's reply takes the place of
    // the earlier one in the receive buffer.
    uint8_t r = sr_controlcommand(SD_PLC_ABORT, ms);
    return r == SD_PLC_NO_REPLY || r == SD_PLC_BCC_ERROR ? r : SD_PLC_OK;
}

// ---- connection and status ----

uint8_t Connect_to_PLC() {
    // Four plain status requests come first, then five more, each after retry_plc_connect. Any
    // reply ends the search, even an error code or a block-check error, and is returned as it is.
    // With no PLC connected the caller is held for nine time-outs plus the time of the five
    // retries.
    for (int i = 0; i < 4; ++i) {
        uint8_t r = sr_controlcommand(SD_PLC_STATUS, SD_PLC_CONNECT_TIMEOUT_MS);
        if (r != SD_PLC_NO_REPLY) return r;
    }
    for (int i = 0; i < 5; ++i) {
        retry_plc_connect();
        uint8_t r = sr_controlcommand(SD_PLC_STATUS, SD_PLC_CONNECT_TIMEOUT_MS);
        if (r != SD_PLC_NO_REPLY) return r;
    }
    return SD_PLC_NO_REPLY;
}

// One attempt without retry_plc_connect, so a missing PLC costs a single time-out.
uint8_t Connect_to_PLC_for_test() { return sr_controlcommand(SD_PLC_STATUS, SD_PLC_CONNECT_TIMEOUT_MS); }

uint8_t Set_PLC_Status(const uint8_t* reply, uint16_t len, PLC_STATUS* st) {
    // The fields stand at fixed character positions. A short reply is no error: the fields it does
    // not reach keep their old values in *st, so the caller's record should hold sensible values
    // beforehand.
    const int end = sr_data_end(reply, len);
    // A field is read only when the reply's data reach its last character.
    auto there = [end](int pos, int digits) { return pos + digits <= end; };
    // Each reader gives the field's new value, or the old one when the
    // reply does not reach it.
    auto byte_at = [&](int pos, uint8_t old) {
        return there(pos, 2) ? static_cast<uint8_t>(sr_hex_at(reply, pos, 2)) : old;
    };
    auto le_word = [&](int pos, uint16_t old) { return there(pos, 4) ? sr_le16_at(reply, pos) : old; };
    auto be_word = [&](int pos, uint16_t old) {
        return there(pos, 4) ? static_cast<uint16_t>(sr_hex_at(reply, pos, 4)) : old;
    };
    auto digit = [&](int pos, uint8_t old) {
        return there(pos, 1) ? static_cast<uint8_t>(sr_hex_at(reply, pos, 1)) : old;
    };
    // Comes first because the test further down depends on the type just read.
    st->plc_type = byte_at(14, st->plc_type);
    // The version and the error code are sent low byte first, unlike the size fields below. "0701"
    // at position 30 gives 0x0107, which is 263, the value get_sd_ROMinfo compares the version
    // with.
    st->version = le_word(30, st->version);
    st->prog_size = byte_at(18, st->prog_size);
    st->mode = byte_at(20, st->mode);
    st->root_num = byte_at(22, st->root_num);
    st->error_flag = byte_at(24, st->error_flag);
    st->error_code = le_word(26, st->error_code);
    st->hard_info = byte_at(34, st->hard_info);
    st->prog_num = digit(36, st->prog_num);
    // Four digits with the most significant first: "0123" gives 0x0123.
    st->total_prog = be_word(37, st->total_prog);
    st->header_size = be_word(41, st->header_size);
    st->sysreg_size = be_word(45, st->sysreg_size);
    st->receipt_port = digit(49, st->receipt_port);
    // For these three types the general-memory fields are not read from the reply and *st keeps
    // what it held.
    if (!type_in(st->plc_type, {'@', 'A', 'B'})) {
        st->genemem_type = byte_at(50, st->genemem_type);
        if (there(52, 8)) st->genemem_size = sr_hex_at(reply, 52, 8);
        st->block_size = be_word(60, st->block_size);
    }
    return 0;
}

void Set_PLC_Change_Type(const uint8_t* reply, uint16_t len, PLC_STATUS* st) {
    const int end = sr_data_end(reply, len);
    // Cleared before the length checks, so that a short reply leaves no changeable type from an
    // earlier PLC.
    st->change_type[0] = 0;
    if (end < 13) return;
    // The digit at 12 says whether a type follows, and the next two digits hold it: "146" stores
    // 0x46, which is 'F'. Only this first entry is taken. The data must reach position 15 for both
    // digits to be present.
    if (sr_hex_at(reply, 12, 1) != 0 && end >= 15) st->change_type[0] = static_cast<uint8_t>(sr_hex_at(reply, 13, 2));
}

uint8_t GetPLCStatus(PLC_STATUS* st) {
    uint8_t r = sr_controlcommand(SD_PLC_STATUS, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    // Has to run before the second request, whose reply replaces the status in the receive buffer.
    Set_PLC_Status(sr_recv_buf(), get_sd_plc_recv_len(), st);
    // Only these types are asked for a type they can be changed to. For the others the entry is
    // cleared at the end without a request.
    if (type_in(st->plc_type, {'@', 'A', 'B', 'F', 'G', 'H', 'I'})) {
        r = sr_controlcommand(SD_PLC_CHANGE_TYPES, SD_PLC_TIMEOUT_MS);
        if (r == SD_PLC_OK) {
            Set_PLC_Change_Type(sr_recv_buf(), get_sd_plc_recv_len(), st);
            return SD_PLC_OK;
        }
        // A PLC that does not know this request simply has no other type, so the status read
        // counts as good. Any other failure is returned, although *st already holds the new status
        // fields by then.
        if (r == SD_PLC_ERR_NOT_SUPPORTED2) {
            st->change_type[0] = 0;
            return SD_PLC_OK;
        }
        return r;
    }
    st->change_type[0] = 0;
    return SD_PLC_OK;
}

uint8_t Set_SD_PLCProgMode() { return sr_controlcommand(SD_PLC_PROG_MODE, SD_PLC_TIMEOUT_MS); }

uint8_t Set_SD_PLCRunMode() {
    uint8_t r = sr_controlcommand(SD_PLC_RUN_MODE, SD_PLC_TIMEOUT_MS);
    // A time-out leads to a full reconnect, and its result decides. Any other result, a refusal
    // included, is returned as SD_PLC_OK, so a caller that must know the mode has to read the
    // status.
    return r == SD_PLC_NO_REPLY ? Connect_to_PLC() : SD_PLC_OK;
}

uint8_t Change_PLC_Type(uint8_t type) {
    uint8_t r = sr_changetypecommand(type, SD_PLC_TIMEOUT_MS);
    // Treated like the switch to run mode: only a time-out is followed up, by reconnecting.
    // Whether the type was taken can be seen only from a new status read.
    return r == SD_PLC_NO_REPLY ? Connect_to_PLC() : SD_PLC_OK;
}

// ---- frame sizes ----

uint16_t Getmaxsenddatasize(CONDITION cond, PROG_AREA area) {
    // Limits exist for these two conditions only. Callers holding a combined condition reduce it
    // to one of them first, since any other value gives 0.
    if (cond != PLC_DATA_FIRST && cond != PLC_DATA_TAIL) return 0;
    return get_sd_plc_frame_limit_prog(cond, area);
}

uint16_t Getmaxkpxfile(CONDITION cond) {
    if (cond != PLC_DATA_FIRST && cond != PLC_DATA_TAIL) return 0;
    return get_sd_plc_frame_limit_genemem(cond);
}

// ---- block send ----

uint8_t Send_SD_ROMData(CONDITION cond, const uint8_t* data, uint32_t bytes, PROG_AREA area) {
    // The first frame has its own limit because its message also carries the fields that open the
    // transfer. A block that continues a transfer uses the later limit from the start.
    uint32_t f = Getmaxsenddatasize(cond_has(cond, PLC_DATA_FIRST) ? PLC_DATA_FIRST : PLC_DATA_TAIL, area);
    uint32_t l = Getmaxsenddatasize(PLC_DATA_TAIL, area);
    // One byte is held back in frames that are followed by another. With a limit of 500, such a
    // frame carries 499 bytes and the last one may carry all 500.
    return send_in_frames(cond, bytes, f, l, 1, false, [&](CONDITION c, uint32_t off, uint32_t n) {
        return sr_PLCromwrite(area, c, data + off, static_cast<uint16_t>(n), SD_PLC_TIMEOUT_MS);
    });
}

uint8_t Send_SD_ProjectData(CONDITION cond, const uint8_t* data, uint32_t bytes) {
    // Whole frames of 1000 bytes: no byte is held back for a following frame.
    return send_in_frames(cond, bytes, SR_PROJECT_FRAME_BYTES, SR_PROJECT_FRAME_BYTES, 0, true,
                          [&](CONDITION c, uint32_t off, uint32_t n) {
                              return sr_PLCromwriteEX2(c, data + off, static_cast<uint16_t>(n), SD_PLC_TIMEOUT_MS);
                          });
}

uint8_t Send_SD_ZorConfigData(CONDITION cond, const uint16_t* words, uint32_t count, uint32_t start, uint32_t end) {
    // The frame splitting counts bytes and the builder counts words. For 600 words, 1200 bytes are
    // split into 1010 and 190, which go out as 505 words and then 95 words from words + 505.
    uint32_t f = cond_has(cond, PLC_DATA_FIRST) ? SR_ZOR_FIRST_BYTES : SR_ZOR_LATER_BYTES;
    return send_in_frames(cond, 2 * count, f, SR_ZOR_LATER_BYTES, 1, true, [&](CONDITION c, uint32_t off, uint32_t n) {
        // Every frame carries the same start and end, the range of the whole write and not of its
        // part. Halving the offset is exact because each count before it was even.
        return sr_PLCzor_config_write(start, end, c, words + off / 2, static_cast<uint16_t>(n / 2), SD_PLC_TIMEOUT_MS);
    });
}

uint8_t Send_SD_KPXData(uint8_t type, CONDITION cond, const uint8_t* data, uint32_t bytes, int index) {
    // The management table goes to the PLC before the first data of a transfer, and no data follow
    // when that fails. Blocks that continue a transfer skip this step.
    if (cond_has(cond, PLC_DATA_FIRST)) {
        uint8_t r = set_genemem_write_start();
        if (r != SD_PLC_OK) return r;
    }
    uint8_t block = get_genemem_kpxblocknum(type, index);
    // 255 means that no block exists for this type and index. Nothing is sent for it, and
    // sd_plc_errorcode keeps its former value.
    if (block == 255) return SD_PLC_NO_REPLY;
    uint32_t start = 0, end = 0;
    // The addresses cover the whole block and are repeated in each frame; the PLC is not told the
    // position of the single part.
    get_genemem_kpxaddr(block, &start, &end);
    uint32_t f = Getmaxkpxfile(cond_has(cond, PLC_DATA_FIRST) ? PLC_DATA_FIRST : PLC_DATA_TAIL);
    uint32_t l = Getmaxkpxfile(PLC_DATA_TAIL);
    return send_in_frames(cond, bytes, f, l, 1, false, [&](CONDITION c, uint32_t off, uint32_t n) {
        return sr_genememwrite(start, end, c, data + off, static_cast<uint16_t>(n), SD_PLC_TIMEOUT_MS);
    });
}

uint8_t Send_SD_RegisterData(PLC_REGISTER_CTRL_INFO* info, const char* data, uint16_t* count) {
    // The data go out as one frame. The count is only read, never changed.
    return sr_PLCregisterwrite(info, data, *count);
}

// ---- decoders ----

uint16_t set_recvROMdata(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond, PROG_AREA area) {
    // In a first reply the data follow the size fields that get_sd_ROMinfo reads: position 10
    // after the field at 6, or 24 after the fields at 12, 16 and 20. Later replies have no such
    // fields and begin at 3.
    int pos = cond == PLC_DATA_FIRST ? (area == PROG_AREA_NORM ? 10 : 24) : 3;
    return sr_decode_hex(reply, len, pos, buf, SD_PLC_BLOCK_MAX);
}

uint16_t set_recvROMdataEX2(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond) {
    int end = sr_data_end(reply, len);
    int n = 0;
    // Four digits per word, most significant first; stored low byte first.
    for (int p = cond == PLC_DATA_FIRST ? 12 : 3; p + 4 <= end && n + 2 <= SD_PLC_BLOCK_MAX; p += 4) {
        // "1234" is stored as 0x34, 0x12. The two-byte order differs from set_recvROMdata, which
        // keeps the pairs as they arrive. An incomplete group at the end is dropped.
        uint16_t w = static_cast<uint16_t>(sr_hex_at(reply, p, 4));
        buf[n++] = static_cast<uint8_t>(w & 0xFF);
        buf[n++] = static_cast<uint8_t>(w >> 8);
    }
    return static_cast<uint16_t>(n);
}

uint16_t set_recv_zor_config_data(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond) {
    return sr_decode_hex(reply, len, cond == PLC_DATA_FIRST ? 6 : 3, buf, SD_PLC_BLOCK_MAX);
}

uint16_t set_recvKPXdata(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond) {
    return sr_decode_hex(reply, len, cond == PLC_DATA_FIRST ? 6 : 3, buf, SD_PLC_BLOCK_MAX);
}

uint16_t set_recv_register_data(const uint8_t* reply, uint16_t len, char* buf, PLC_REGISTER_CTRL_INFO* info) {
    // multiple_frame still describes the previous reply here. When that one ended in '&', this
    // reply is a continuation and its data begin at 3, otherwise at 6. The record must therefore
    // be the same from one read of a row to the next.
    int pos = info->multiple_frame != FALSE ? 3 : 6;
    int end = sr_data_end(reply, len);
    int n = 0;
    for (int p = pos; p < end && n < SD_PLC_MSG_MAX; ++p) buf[n++] = static_cast<char>(reply[p]);
    bool more = len >= 2 && reply[len - 2] == '&';
    info->multiple_frame = more ? TRUE : FALSE;
    // The mark is put back behind the data and counted, because the register file keeps it at the
    // line's end and the download finds continued lines by it.
    if (more) buf[n++] = '&';
    return static_cast<uint16_t>(n);
}

// ---- block receive ----

namespace {
// A read only opens or goes on. Every condition other than exactly PLC_DATA_FIRST asks for the
// next frame, so a combined value would not open a new read.
CONDITION sr_read_condition(CONDITION cond) { return cond == PLC_DATA_FIRST ? PLC_DATA_FIRST : PLC_DATA_MIDDLE; }
}  // namespace

uint8_t Get_SD_ROMData(CONDITION cond, uint8_t* buf, uint16_t* bytes, PROG_AREA area) {
    CONDITION c = sr_read_condition(cond);
    uint8_t r = sr_PLCromread(area, c, SD_PLC_TIMEOUT_MS);
    // On a failure *bytes and the buffer are left as they were, so the caller must look at the
    // result before using them. The other block reads behave the same way.
    if (r != SD_PLC_OK) return r;
    *bytes = set_recvROMdata(sr_recv_buf(), get_sd_plc_recv_len(), buf, c, area);
    return SD_PLC_OK;
}

uint8_t Get_SD_ProjectData(CONDITION cond, uint8_t* buf, uint16_t* bytes) {
    CONDITION c = sr_read_condition(cond);
    uint8_t r = sr_PLCromreadEX2(c, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    *bytes = set_recvROMdataEX2(sr_recv_buf(), get_sd_plc_recv_len(), buf, c);
    return SD_PLC_OK;
}

uint8_t Get_SD_ZorConfigData(CONDITION cond, uint8_t* buf, uint16_t* bytes, uint32_t start, uint32_t end) {
    CONDITION c = sr_read_condition(cond);
    uint8_t r = sr_PLCzor_config_read(start, end, c, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    *bytes = set_recv_zor_config_data(sr_recv_buf(), get_sd_plc_recv_len(), buf, c);
    return SD_PLC_OK;
}

uint8_t Get_SD_KPXFile(uint8_t type, CONDITION cond, int index, uint8_t* buf, uint16_t* bytes) {
    uint8_t block = get_genemem_kpxblocknum(type, index);
    // No block for this type and index: no request is made and the result is the one of a
    // time-out.
    if (block == 255) return SD_PLC_NO_REPLY;
    uint32_t start = 0, end = 0;
    get_genemem_kpxaddr(block, &start, &end);
    CONDITION c = sr_read_condition(cond);
    uint8_t r = sr_genememread(start, end, c, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    *bytes = set_recvKPXdata(sr_recv_buf(), get_sd_plc_recv_len(), buf, c);
    return SD_PLC_OK;
}

uint8_t Get_SD_RegisterData(PLC_REGISTER_CTRL_INFO* info, char* buf, uint16_t* count) {
    // The request and the decoding use the same record. The decoding updates multiple_frame, and
    // the next call depends on it.
    uint8_t r = sr_PLCregisterread(info);
    if (r != SD_PLC_OK) return r;
    *count = set_recv_register_data(sr_recv_buf(), get_sd_plc_recv_len(), buf, info);
    return SD_PLC_OK;
}

// ---- sizes and headers ----

namespace {

// The 16-bit little-endian value at byte pos of decoded data; 0 when the
// data do not reach it.
uint32_t sr_decoded_le16(const uint8_t* d, uint16_t n, uint32_t pos) {
    // Reads as 0 past the end, so a short first frame looks like a PLC without the part in
    // question.
    if (pos + 2 > n) return 0;
    return static_cast<uint32_t>(d[pos] | (d[pos + 1] << 8));
}

// One area of the upload sizes (the program read's first frame).
uint8_t get_sd_ROMinfo(uint32_t sizes[SD_PLC_UPLOAD_SIZES], const PLC_STATUS* st, PROG_AREA area) {
    // Only the first frame is requested, since it holds all the sizes. sizes[0] and sizes[1] must
    // already have their starting values, and the caller ends the open read with an abort.
    uint8_t r = sr_PLCromread(area, PLC_DATA_FIRST, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    const uint8_t* reply = sr_recv_buf();
    uint16_t len = get_sd_plc_recv_len();
    uint8_t* dec = get_sd_plc_decode_buf();
    uint16_t n = set_recvROMdata(reply, len, dec, PLC_DATA_FIRST, area);
    const int end = sr_data_end(reply, len);
    // These two sizes are stored in units of 2048 bytes behind the first sizes[0] bytes: a value
    // of 3 gives 6144. They have to be known before the program size is worked out below, which
    // subtracts them.
    if (st->plc_type == 'P') {
        sizes[4] = sr_decoded_le16(dec, n, sizes[0] + 2) * 2048;
        sizes[5] = sr_decoded_le16(dec, n, sizes[0] + 4) * 2048;
    }
    auto field = [&](int pos) -> uint32_t { return pos + 4 <= end ? sr_le16_at(reply, pos) : 0; };
    // Areas 1 and 2 state their sizes in the reply as words, hence the doubling. Both areas write
    // sizes[0] and sizes[1], replacing the starting values, while the program size goes to
    // sizes[2] or sizes[3].
    if (area != PROG_AREA_NORM) {
        sizes[0] = field(12) * 2;
        sizes[1] = field(16) * 2;
        sizes[area == PROG_AREA_1 ? 2 : 3] = field(20) * 2;
        return SD_PLC_OK;
    }
    uint32_t t = field(6);
    // 65536 does not fit the 16-bit field and arrives as 0.
    if (t == 0) t = 65536;
    const uint8_t type = st->plc_type, ct = st->change_type[0];
    bool single = type_in(type, {0x60, 0x62, 'P', 'E'}) || (type_in(type, {'@', 'A', 'B'}) && ct == 0) ||
                  (type_in(ct, {'F', 'G', 'H', 'I'}) && st->version > 263);
    // For the combinations above the total is used as it stands; for the rest it is doubled. A
    // field of 0 then gives 131072, and taking off 32 and 992 leaves a program of 130048 bytes
    // when sizes[4] and sizes[5] are 0.
    if (!single) t *= 2;
    uint64_t parts = static_cast<uint64_t>(sizes[0]) + sizes[1] + sizes[4] + sizes[5];
    // A total smaller than its parts names no program: 0, not a wrapped size.
    sizes[2] = t > parts ? static_cast<uint32_t>(t - parts) : 0;
    // A value other than 0 at this place, 846 bytes into the data when sizes[0] is 32, adds three
    // parts of fixed size. A frame that does not reach it leaves them 0.
    if (sr_decoded_le16(dec, n, sizes[0] + 814) != 0) {
        sizes[6] = 14;
        sizes[7] = 400;
        sizes[8] = 3000;
    }
    return SD_PLC_OK;
}

}  // namespace

uint8_t Get_SD_ROMFileInfo(uint32_t sizes[SD_PLC_UPLOAD_SIZES], const PLC_STATUS* st) {
    // Clears everything first, because several entries are set only for some types and would
    // otherwise keep the caller's old values.
    std::fill(sizes, sizes + SD_PLC_UPLOAD_SIZES, 0u);
    const bool two_areas = st->plc_type == 0x60 || st->plc_type == 0x62;
    // Starting values for the two leading parts, 4096 bytes together or 1024. With two areas the
    // reply replaces them; with one they stay and are subtracted from the total.
    sizes[0] = two_areas ? 256 : 32;
    sizes[1] = two_areas ? 3840 : 992;
    if (two_areas) {
        for (PROG_AREA a : {PROG_AREA_1, PROG_AREA_2}) {
            uint8_t r = get_sd_ROMinfo(sizes, st, a);
            if (r != SD_PLC_OK) return r;
        }
    } else {
        uint8_t r = get_sd_ROMinfo(sizes, st, PROG_AREA_NORM);
        if (r != SD_PLC_OK) return r;
    }
    // The size requests opened a program read without finishing it, and the next request should
    // not meet it still open. A lost reply to the abort makes the whole call fail, even though the
    // sizes are filled in.
    return send_abort(SD_PLC_TIMEOUT_MS);
}

uint8_t Get_SD_ProjectHeaderCore(uint8_t header[PROJECT_HEADER_SIZE], const PLC_STATUS* st) {
    std::memset(header, 0, PROJECT_HEADER_SIZE);
    // Only these two types are read this way. For others no request is sent, and the caller gets a
    // header of zeros with the result of a time-out.
    if (st->plc_type != 0xB0 && st->plc_type != 0xB1) return SD_PLC_NO_REPLY;
    uint8_t r = sr_PLCromreadEX2(PLC_DATA_FIRST, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    uint8_t* dec = get_sd_plc_decode_buf();
    uint16_t n = set_recvROMdataEX2(sr_recv_buf(), get_sd_plc_recv_len(), dec, PLC_DATA_FIRST);
    // The smaller count keeps a long frame from running over the header, and after a short one the
    // remaining bytes stay 0.
    std::memcpy(header, dec, std::min<uint16_t>(n, PROJECT_HEADER_SIZE));
    return send_abort(SD_PLC_TIMEOUT_MS);
}

uint8_t Get_SD_KPXFileInfo(uint8_t type, uint32_t* sizes, int* count) {
    get_kpxhead_info(type, sizes, count);
    return SD_PLC_OK;
}

uint8_t Get_SD_SysRegHeader(uint8_t* buf, uint16_t bytes) {
    // A reply shorter than the header leaves the rest 0, never what the
    // buffer held before.
    std::memset(buf, 0, bytes);
    // The type comes from the shared status record, so the PLC's status must have been read before
    // this call.
    const uint8_t type = get_plc_status_info()->plc_type;
    const bool by_1d4 = type_in(type, {0x43, 0x44, 0x46, 0x47, 0x48, 0x49, 0x60, 0x62, 0x70, 0x71, 0x72, 0x73,
                                       0x74, 0x75, 0x76, 0x77, 0x7D, 0x7E, 0xA0, 0xA1, 0xA4, 0xA5, 0xA8});
    // Types outside the list have no header request here. Their header is cut from the start of a
    // program read, which has to be aborted afterwards.
    if (!by_1d4) {
        uint8_t r = sr_PLCromread(PROG_AREA_NORM, PLC_DATA_FIRST, SD_PLC_TIMEOUT_MS);
        if (r != SD_PLC_OK) return r;
        // Decoded before the abort, whose own reply replaces this one.
        sr_decode_hex(sr_recv_buf(), get_sd_plc_recv_len(), 10, buf, bytes);
        return send_abort(SD_PLC_TIMEOUT_MS);
    }
    uint8_t r = sr_controlcommand(SD_PLC_SYSREG_HEADER, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    // This request is complete with one reply, so no abort follows. The data begin at 6 here and
    // at 10 in the program read above.
    sr_decode_hex(sr_recv_buf(), get_sd_plc_recv_len(), 6, buf, bytes);
    return SD_PLC_OK;
}

uint8_t check_master_memory(BOOL* flag) {
    uint8_t r = sr_controlcommand(SD_PLC_MASTER_MEMORY, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    // The two digits at 12 decide: FF means none, and a reply too short to hold them gives FALSE
    // as well. When the request fails, *flag is not written.
    const uint8_t* reply = sr_recv_buf();
    *flag = sr_data_end(reply, get_sd_plc_recv_len()) >= 14 && sr_hex_at(reply, 12, 2) != 0xFF ? TRUE : FALSE;
    return SD_PLC_OK;
}

// ---- general-memory management table ----

uint8_t get_sr_genememtblinfo() {
    uint8_t* tbl = get_genemem_info_area();
    // The first request covers the whole table, and its reply is decoded with the layout of a
    // first frame, from position 6. When the table needs more frames, the loop below asks for them
    // with the same range and the MIDDLE condition.
    uint8_t r = sr_genememread(0, GENEMEM_TBL_SIZE - 1, PLC_DATA_SINGLE, SD_PLC_TIMEOUT_MS);
    if (r != SD_PLC_OK) return r;
    int have = set_recvKPXdata(sr_recv_buf(), get_sd_plc_recv_len(), get_sd_plc_decode_buf(), PLC_DATA_FIRST);
    have = std::min(have, GENEMEM_TBL_SIZE);
    // The frames are joined directly in the shared table area. If a later one fails, the area
    // holds a mix of new and old bytes and must not be used.
    std::memcpy(tbl, get_sd_plc_decode_buf(), static_cast<size_t>(have));
    while (have < GENEMEM_TBL_SIZE) {
        r = sr_genememread(0, GENEMEM_TBL_SIZE - 1, PLC_DATA_MIDDLE, SD_PLC_TIMEOUT_MS);
        if (r != SD_PLC_OK) return r;
        uint16_t n = set_recvKPXdata(sr_recv_buf(), get_sd_plc_recv_len(), get_sd_plc_decode_buf(), PLC_DATA_MIDDLE);
        // A frame without data would ask for ever: the table cannot be had.
        if (n == 0) return SD_PLC_BCC_ERROR;
        // Whatever the frame claims, only the table's remaining bytes are taken.
        int take = std::min<int>(n, GENEMEM_TBL_SIZE - have);
        // Frames go through the decode buffer because one may hold more bytes than the table has
        // left; decoding straight into the area could run past its end.
        std::memcpy(tbl + have, get_sd_plc_decode_buf(), static_cast<size_t>(take));
        have += take;
    }
    return SD_PLC_OK;
}

namespace {

uint8_t write_genemem_table() {
    const uint8_t* tbl = get_genemem_info_area();
    const int f = Getmaxkpxfile(PLC_DATA_FIRST), l = Getmaxkpxfile(PLC_DATA_TAIL);
    constexpr uint32_t last = GENEMEM_TBL_SIZE - 1;
    // A table that fits the first frame's limit goes out as one complete write, with no byte held
    // back.
    if (f >= GENEMEM_TBL_SIZE)
        return sr_genememwrite(0, last, PLC_DATA_SINGLE, tbl, GENEMEM_TBL_SIZE, SD_PLC_TIMEOUT_MS);
    // One byte less than the limit, as in send_in_frames, because another frame follows. Each
    // frame repeats the range of the whole table.
    int sent = f - 1;
    uint8_t r = sr_genememwrite(0, last, PLC_DATA_FIRST, tbl, static_cast<uint16_t>(sent), SD_PLC_TIMEOUT_MS);
    while (r == SD_PLC_OK) {
        int rest = GENEMEM_TBL_SIZE - sent;
        // The rest is sent as the closing frame once it fits, and its result is the result of the
        // write. Until then, frames of l - 1 bytes go out and the first failure ends the loop.
        if (rest <= l - 1)
            return sr_genememwrite(0, last, PLC_DATA_TAIL, tbl + sent, static_cast<uint16_t>(rest), SD_PLC_TIMEOUT_MS);
        r = sr_genememwrite(0, last, PLC_DATA_MIDDLE, tbl + sent, static_cast<uint16_t>(l - 1), SD_PLC_TIMEOUT_MS);
        sent += l - 1;
    }
    return r;
}

}  // namespace

uint8_t set_genemem_write_start() {
    // The table is sent after both calls have run, so that what they change in it reaches the PLC.
    // Send_SD_KPXData calls this on the first block of a transfer.
    set_genemen_tblwriting();
    set_genemem_tblsum();
    return write_genemem_table();
}

uint8_t set_genemem_write_end() {
    // The counterpart of the start, sending the whole table once more. Send_SD_KPXData makes the
    // start call itself but not this one, so whoever drives the copy has to call it after the last
    // block.
    set_genemen_tblwritten();
    set_genemem_tblsum();
    return write_genemem_table();
}
