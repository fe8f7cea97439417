// Test driver plug-in. Its default slots build small but real texts with the
// panel's utility routines and read the exported port objects, so a test
// sees both directions of the plug-in contract; tests replace any slot with
// a hook of the slot's own type.
#include <cstring>
#include <unistd.h>

#include "drivers/drv_common.h"

extern "C" {
// ---- settable by tests ----
PLC_DRV_FUNC testdrv_hook[PLC_DRV_FUNC_MAX] = {};
// Indexed by query number: get_plc_errcode returns entry `query` as it stands, so a test changes
// an answer by writing here. The build slots read the new-tables entry at each call, which lets a
// test switch record layouts between calls.
uint16_t testdrv_query[8] = {0, 6, 4, 255, 0, 0, 0, 0};
uint8_t testdrv_bitcnt = 20;
uint32_t testdrv_only_bit_kinds = 0;   // bit k: bit type k has no word form

// ---- kept for tests ----
int testdrv_calls[PLC_DRV_FUNC_MAX] = {};
// Stays -1 until a default build slot has run; a hooked build slot leaves this and the record copy
// below untouched.
int testdrv_last_slot = -1;
int testdrv_last_record_size = 0;
uint8_t testdrv_last_record[256] = {};
uint8_t testdrv_seen_connect_mode = 0;
uint8_t testdrv_seen_src_unit = 0;
uint8_t testdrv_seen_str_sending = 0;
int testdrv_seen_dst_unit = -1;
uint8_t testdrv_seen_port[4] = {};

#ifndef PLC_IFACE_OLD
int make_read_denbun(void* rd_dev, uint8_t* denbun);
int make_write_denbun(void* wr_dev, uint8_t* denbun);
int make_read_denbun_v1_2(void* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(void* wr_dev, uint8_t* denbun);
#else
int make_read_denbun(void* rd_dev, uint8_t* denbun);
int make_write_denbun(void* wr_dev, uint8_t* denbun);
#endif
uint8_t get_device_addr_bitcnt(PLC_DEVICE* dev);
}

namespace {
// Counts the call before looking for a hook, so testdrv_calls covers both hooked and default runs.
// The cast is unchecked: F must be the real type of the function a test stored in that slot. A
// null result means the default body runs.
template <typename F>
F hook(int slot) {
    ++testdrv_calls[slot];
    return reinterpret_cast<F>(testdrv_hook[slot]);
}

// The size kept is the full record size even when the copy is cut to 256 bytes, so a test can tell
// which table layout arrived. After a shorter record, bytes past that size are left from an
// earlier one.
void keep_record(int slot, const void* rec, int size) {
    testdrv_last_slot = slot;
    testdrv_last_record_size = size;
    std::memcpy(testdrv_last_record, rec, static_cast<size_t>(size) <= sizeof(testdrv_last_record)
                                              ? static_cast<size_t>(size) : sizeof(testdrv_last_record));
}

// "%" unit "#R" address in 5 digits, block check, CR: built with the
// panel's own table and routines.
int build_text(uint8_t* out, uint8_t tag, unsigned unit, uint32_t addr) {
    int n = 0;
    out[n++] = '%';
    out[n++] = static_cast<uint8_t>(dec_to_asc[unit % 100][0]);
    out[n++] = static_cast<uint8_t>(dec_to_asc[unit % 100][1]);
    out[n++] = '#';
    out[n++] = tag;
    int a = static_cast<int>(addr % 100000);
    // Picks one decimal digit per pass, leading zeros included. For a = 1234 and p = 100, the
    // remainder by 1000 is 234 and dividing by 100 gives 2; all five passes give 01234.
    for (int p = 10000; p >= 1; p = _div(p, 10)) {
        out[n++] = static_cast<uint8_t>('0' + _div(_mod(a, _mul(p, 10)), p));
    }
    n = strcat_bcc(out, n);
    out[n++] = '\r';
    // The closing zero is not counted in the returned length, so `out` needs room for one byte
    // more.
    out[n] = 0;
    return n;
}

// A template because the table layouts differ: R, chosen by the caller's cast, fixes both the
// recorded size and where dst_unit and bgn_addr are read.
template <typename R>
int read_text(int slot, R* rd, uint8_t* denbun) {
    keep_record(slot, rd, sizeof(R));
    return build_text(denbun, 'R', rd->dst_unit, rd->bgn_addr);
}

// As read_text, except that a write record holds its unit and address in the nested `dev`.
template <typename W>
int write_text(int slot, W* wr, uint8_t* denbun) {
    keep_record(slot, wr, sizeof(W));
    return build_text(denbun, 'W', wr->dev.dst_unit, wr->dev.bgn_addr);
}

// Takes one hex digit in either case: '7' gives 7, 'B' and 'b' both give 11. The lower-case test
// comes first because 'a' is also above 'A'.
int hexval(uint8_t c) {
    if (c >= 'a') return c - 'a' + 10;
    if (c >= 'A') return c - 'A' + 10;
    return c - '0';
}
}  // namespace

extern "C" STATUS init_plc_driver(void) {
    if (auto f = hook<PLC_INIT_FUNC>(DRV_INIT_PLC_DRIVER)) return f();
    // These are copies taken at init time; later changes to the port objects do not show in them,
    // and a hooked init leaves them unset.
    testdrv_seen_connect_mode = com_config->basic_info.com_connect.mode;
    testdrv_seen_src_unit = com_config->com_port.src_unit;
    testdrv_seen_str_sending = plc_str_sending;
    testdrv_seen_dst_unit = get_plc_info_dst_unit_dev(1, 3);
#ifndef PLC_IFACE_OLD
    std::memcpy(testdrv_seen_port, plc_info_table.port, sizeof(testdrv_seen_port));
#endif
    return OK;
}

extern "C" void plc_drv_send(int fd, PLC_PACKET* pkt) {
    if (auto f = hook<PLC_SEND_FUNC>(DRV_PLC_DRV_SEND)) return f(fd, pkt);
    // The last telegram is also left where the panel can see it.
    size_t n = pkt->send_len < sizeof(token_backup_buff) ? pkt->send_len : sizeof(token_backup_buff);
    std::memcpy(token_backup_buff, pkt->send_buf, n);
    general_port = 0x5A;
    // A negative fd skips only the write; the backup copy and general_port are already set by
    // then.
    if (fd >= 0) {
        // Sends the whole send_len, not the n that was capped to the backup buffer.
        ssize_t w = ::write(fd, pkt->send_buf, pkt->send_len);
        (void)w;
    }
}

extern "C" RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt) {
    if (auto f = hook<PLC_RECV_FUNC>(DRV_PLC_DRV_RECV)) return f(fd, pkt);
    // Mode 0 counts as not yet determined, so getmode is asked again on each call until it gives
    // another value.
    if (pkt->mode == 0) pkt->mode = getmode(pkt);
    // The empty check must come first, or the index would be -1. Until the last byte is a CR the
    // packet stays open and its result fields are not touched.
    if (pkt->recv_cnt == 0 || pkt->recv_buf[pkt->recv_cnt - 1] != '\r') return RCV_ADD;
    pkt->recv_len = pkt->recv_cnt;
    pkt->received = PLC_RECEIVED_ANSWER;
    pkt->plc_receive_start = 0;
    return RCV_END;
}

extern "C" void plc_drv_timer(int fd, PLC_PACKET* pkt) {
    if (auto f = hook<PLC_TIMER_FUNC>(DRV_PLC_DRV_TIMER)) return f(fd, pkt);
}

// The record a build slot receives depends on the answer to query 6.
extern "C" int make_read_denbun(void* rd_dev, uint8_t* denbun) {
    if (auto f = hook<int (*)(void*, uint8_t*)>(DRV_MAKE_READ_DENBUN)) return f(rd_dev, denbun);
    // The cast has to match the layout the caller really passed. The entry starts as 0, so the old
    // table is assumed until a test sets it.
    if (testdrv_query[DRV_QUERY_NEW_TABLES])
        return read_text(DRV_MAKE_READ_DENBUN, static_cast<DEVICE_TABLE*>(rd_dev), denbun);
    return read_text(DRV_MAKE_READ_DENBUN, static_cast<DEVICE_TABLE_OLD*>(rd_dev), denbun);
}

extern "C" int make_write_denbun(void* wr_dev, uint8_t* denbun) {
    if (auto f = hook<int (*)(void*, uint8_t*)>(DRV_MAKE_WRITE_DENBUN)) return f(wr_dev, denbun);
    if (testdrv_query[DRV_QUERY_NEW_TABLES])
        return write_text(DRV_MAKE_WRITE_DENBUN, static_cast<WRITE_DEVICE*>(wr_dev), denbun);
    return write_text(DRV_MAKE_WRITE_DENBUN, static_cast<WRITE_DEVICE_OLD*>(wr_dev), denbun);
}

#ifndef PLC_IFACE_OLD
extern "C" int make_read_denbun_v1_2(void* rd_dev, uint8_t* denbun) {
    if (auto f = hook<int (*)(void*, uint8_t*)>(DRV_MAKE_READ_DENBUN_V1_2)) return f(rd_dev, denbun);
    if (testdrv_query[DRV_QUERY_NEW_TABLES])
        return read_text(DRV_MAKE_READ_DENBUN_V1_2, static_cast<DEVICE_TABLE_V1_2*>(rd_dev), denbun);
    return read_text(DRV_MAKE_READ_DENBUN_V1_2, static_cast<DEVICE_TABLE_OLD_V1_2*>(rd_dev), denbun);
}

extern "C" int make_write_denbun_v1_2(void* wr_dev, uint8_t* denbun) {
    if (auto f = hook<int (*)(void*, uint8_t*)>(DRV_MAKE_WRITE_DENBUN_V1_2)) return f(wr_dev, denbun);
    if (testdrv_query[DRV_QUERY_NEW_TABLES])
        return write_text(DRV_MAKE_WRITE_DENBUN_V1_2, static_cast<WRITE_DEVICE_V1_2*>(wr_dev), denbun);
    return write_text(DRV_MAKE_WRITE_DENBUN_V1_2, static_cast<WRITE_DEVICE_OLD_V1_2*>(wr_dev), denbun);
}
#endif

extern "C" BOOL diff_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t dev_type,
                                        uint8_t dev_size, int res_idx) {
    if (auto f = hook<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE))
        return f(req, last, curr, dev_type, dev_size, res_idx);
    // With no earlier answer to compare with, the value counts as changed.
    if (last->len == 0) return TRUE;
    int pos = 4 + res_idx;
    return last->msg[pos] != curr->msg[pos];
}

// Reads the same byte as diff_plc_response_value, 4 + res_idx, so index 2 is msg[6]; the two
// offsets must change together. Only value[0] is written, whatever dev_size says.
extern "C" STATUS get_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* res, uint8_t dev_type, uint8_t dev_size,
                                         int res_idx, uint8_t* value) {
    if (auto f = hook<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE))
        return f(req, res, dev_type, dev_size, res_idx, value);
    value[0] = res->msg[4 + res_idx];
    return OK;
}

extern "C" BOOL is_valid_plc_message(uint8_t* msg, int len) {
    if (auto f = hook<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)) return f(msg, len);
    // Keeps the indexes below from going negative and leaves at least one byte for the block check
    // to cover.
    if (len < 4) return FALSE;
    // The message ends with two check digits and a CR. With len 13 the digits are at 10 and 11 and
    // the check covers bytes 0 to 9; digits "2B" give 2 * 16 + 11 = 43.
    int bcc = hexval(msg[len - 3]) * 16 + hexval(msg[len - 2]);
    return bcc == calc_bcc(msg, len - 3) ? TRUE : FALSE;
}

// Byte 3 follows '%' and the two unit digits. No length is passed, so the caller must supply at
// least four bytes.
extern "C" BOOL is_error_response(uint8_t* res) {
    if (auto f = hook<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)) return f(res);
    return res[3] == '!' ? TRUE : FALSE;
}

extern "C" errcd_t get_response_errcode(uint8_t* res) {
    if (auto f = hook<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)) return f(res);
    // For "%01!41" the code is 4 * 16 + 1 = 65. An answer without the '!' gives 0.
    return res[3] == '!' ? static_cast<errcd_t>(hexval(res[4]) * 16 + hexval(res[5])) : 0;
}

extern "C" errcd_t get_plc_errcode(uint8_t query) {
    if (auto f = hook<PLC_GET_ERRCODE_FUNC>(DRV_GET_PLC_ERRCODE)) return f(query);
    // The bound matches the eight entries of testdrv_query; a higher query number answers 0.
    return query < 8 ? testdrv_query[query] : 0;
}

extern "C" BOOL is_only_bit_device(PLC_DEVICE* dev) {
    if (auto f = hook<PLC_ONLY_BIT_FUNC>(DRV_IS_ONLY_BIT_DEVICE)) return f(dev);
    // A type with any of its top three bits set is never reported as bit-only, whatever its kind
    // bits say.
    if ((dev->dev_type & 0xE0) != 0) return FALSE;
    // With testdrv_only_bit_kinds = 4, kind 2 gives 4 >> 2 = 1, hence TRUE, while kind 1 gives 2,
    // whose lowest bit is 0, hence FALSE.
    return (testdrv_only_bit_kinds >> (dev->dev_type & DEVTYPE_KIND_MASK)) & 1u ? TRUE : FALSE;
}

extern "C" uint8_t get_device_addr_bitcnt(PLC_DEVICE* dev) {
    if (auto f = hook<PLC_ADDR_BITCNT_FUNC>(DRV_GET_DEVICE_ADDR_BITCNT)) return f(dev);
    return testdrv_bitcnt;
}

// A const at file scope is normally local to its file in C++; the extern "C" on the declaration
// itself gives it external linkage, as it does for the table below.
extern "C" const uint16_t plc_driver_end = 1;

// The initialiser is positional, so its values must follow the member order of PLC_DRIVER. The old
// interface leaves out the two v1_2 entries, and the speed list is closed by SIO_SPEED_END.
extern "C" const PLC_DRIVER plc_driver_info = {
    {99, 0, 0, 0},
    PLC_DRV_IF_VER,
    0x0042,
    "Test driver",
    {
        PLC_DRV_COMMON_SLOTS,
        PLC_DRV_ENTRY(get_device_addr_bitcnt),
#ifndef PLC_IFACE_OLD
        PLC_DRV_ENTRY(make_read_denbun_v1_2),
        PLC_DRV_ENTRY(make_write_denbun_v1_2),
#endif
    },
    {{SIO_SPEED_19200, 0x81}, {SIO_SPEED_9600, 0x02}, {SIO_SPEED_END, 0}},
    0,
    0,
    0,
    0,
};
