// The Modbus RTU slave on the PLC port (see memcom.h): the panel's relay
// bits are the coils, its data registers the holding and input registers,
// registers 9080-9086 the clock. The framer outside the system publishes a
// whole request; the reply takes the general protocol's reply path.
#include <array>
#include <cstring>

#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "plccom/plc_recv.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

#ifndef PLC_IFACE_OLD
#include "plccom/plc_info_table.h"
#endif

namespace {

constexpr uint8_t TYPE_RELAY = 0xA2;
constexpr uint8_t TYPE_REG = 0xA6;

// These codes go out in an exception reply. MODBUS_CRC_ERROR comes from the same check but is not
// sent, because a frame with a bad CRC gets no answer.
constexpr int EXC_FUNCTION = 1;
constexpr int EXC_ADDRESS = 2;
constexpr int EXC_VALUE = 3;

// The byte count of a reply is one byte: 2040 coils fill 255 bytes, and 127 registers fill 254.
constexpr int COILS_READ_MAX = 2040;
constexpr int REGS_READ_MAX = 127;
constexpr int RELAY_LAST = 255;
constexpr int REG_LAST = 2047;
constexpr int CLOCK_FIRST = 9080;
constexpr int CLOCK_END = 9087;

// The two CRC tables Modbus RTU masters use: the reflected CRC-16
// (polynomial 0xA001) of every byte, split into the byte that goes first on
// the wire (def_CRCHi) and the other (def_CRCLo).
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 1) != 0 ? (c >> 1) ^ 0xA001 : c >> 1);
        t[static_cast<size_t>(i)] = c;
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrc = make_crc_table();
constexpr std::array<uint8_t, 256> split_crc(bool low) {
    std::array<uint8_t, 256> t{};
    for (size_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(low ? kCrc[i] & 0xFF : kCrc[i] >> 8);
    return t;
}
constexpr std::array<uint8_t, 256> def_CRCHi = split_crc(true);
constexpr std::array<uint8_t, 256> def_CRCLo = split_crc(false);
// Entry 1 of the CRC table is 0xC0C1. Its low byte 0xC1 belongs in def_CRCHi and its high byte
// 0xC0 in def_CRCLo, so exchanged tables would not compile.
static_assert(def_CRCHi[1] == 0xC1 && def_CRCLo[1] == 0xC0 && def_CRCHi[255] == 0x40 && def_CRCLo[255] == 0x40);

int be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// The whole span must lie inside: three registers from 9084 pass, four do not.
bool in_clock_window(int a, int q) { return a >= CLOCK_FIRST && a + q <= CLOCK_END; }

}  // namespace

void CalcCRC(const uint8_t* buffer, int length, uint8_t* hi, uint8_t* lo) {
    uint8_t h = 0xFF;
    uint8_t l = 0xFF;
    for (int i = 0; i < length; ++i) {
        // h is the low half of the running CRC and l the high half. The low half meets the next
        // byte to pick the entry, then the old high half moves down into h.
        const uint8_t idx = static_cast<uint8_t>(h ^ buffer[i]);
        h = static_cast<uint8_t>(l ^ def_CRCHi[idx]);
        l = def_CRCLo[idx];
    }
    *hi = h;
    *lo = l;
}

// Needs room for two more bytes behind len and returns the new length.
int add_crc_code(uint8_t* msg, int len) {
    uint8_t hi, lo;
    CalcCRC(msg, len, &hi, &lo);
    msg[len] = hi;
    msg[len + 1] = lo;
    return len + 2;
}

BOOL is_valid_crc_val(const uint8_t* msg, int len) {
    if (len < 3) return FALSE;
    uint8_t hi, lo;
    CalcCRC(msg, len - 2, &hi, &lo);
    return msg[len - 2] == hi && msg[len - 1] == lo ? TRUE : FALSE;
}

// Returns 0 for a request that may be carried out, otherwise an exception code or
// MODBUS_CRC_ERROR. The reply builders and write_mem_modbus do not repeat these checks, so they
// may run only after a 0.
int check_modbus_message(const uint8_t* req, int len) {
    if (len < 4 || !is_valid_crc_val(req, len)) return MODBUS_CRC_ERROR;
    const uint8_t fc = req[1];
    const bool fixed = fc == 0x01 || fc == 0x03 || fc == 0x04 || fc == 0x05 || fc == 0x06;
    const bool multi = fc == 0x0F || fc == 0x10;
    if (!fixed && !multi) return EXC_FUNCTION;
    // These functions share one layout: station, function, two 16-bit fields and the CRC.
    if (fixed && len != 8) return EXC_VALUE;
    // A count byte that the frame does not hold, or a frame longer or
    // shorter than the count says, never reaches the fields.
    if (multi && (len < 9 || len != req[6] + 9)) return EXC_VALUE;
    const int a = be16(req + 2);
    const int q = be16(req + 4);
    if (fc == 0x0F) {
        const int n = req[6];
        // The byte count must be the coil count divided by 8 and rounded up: 10 coils need 2
        // bytes, as 8 < 10 <= 16.
        if (!(n * 8 - 8 < q && q <= n * 8)) return EXC_VALUE;
    }
    if (fc == 0x10 && req[6] != 2 * q) return EXC_VALUE;
    if (fc == 0x01 && q > COILS_READ_MAX) return EXC_VALUE;
    if ((fc == 0x03 || fc == 0x04) && q > REGS_READ_MAX) return EXC_VALUE;
    if (fc == 0x01 || fc == 0x05 || fc == 0x0F) {
        // Sixteen coils to a relay word make 4095 the last coil. A start beyond it is an address
        // error, while a valid start whose quantity runs past the end is a value error.
        if (a / 16 > RELAY_LAST) return EXC_ADDRESS;
        if (fc != 0x05 && (a + q - 1) / 16 > RELAY_LAST) return EXC_VALUE;
        if (fc == 0x05 && q != 0xFF00 && q != 0x0000) return EXC_VALUE;
        return 0;
    }
    // 0x06 tests its value as if it were a count: kept, as masters rely on
    // the clock window accepting small values.
    if (in_clock_window(a, q)) return 0;
    if (a > REG_LAST) return EXC_ADDRESS;
    // For 0x06, q is the value to store and not a quantity, so it must not count towards the end
    // address.
    if (fc != 0x06 && a + q > REG_LAST + 1) return EXC_VALUE;
    return 0;
}

int make_modbus_errres(uint8_t* res, const uint8_t* req, int err_code) {
    res[0] = req[0];
    // The top bit marks an exception: function 0x03 is answered as 0x83. The reply is five bytes
    // long with its CRC.
    res[1] = static_cast<uint8_t>(req[1] | 0x80);
    res[2] = static_cast<uint8_t>(err_code);
    return add_crc_code(res, 3);
}

int make_modbus01_res(uint8_t* res, const uint8_t* req) {
    const int a = be16(req + 2);
    const int q = be16(req + 4);
    const int bytes = (q + 7) / 8;
    res[0] = req[0];
    res[1] = req[1];
    res[2] = static_cast<uint8_t>(bytes);
    for (int i = 0; i < bytes; ++i) {
        uint8_t b = 0;
        // The first coil asked for goes to bit 0 of the first byte, whatever its place in the
        // relay word. The test against q leaves the unused bits of the last byte 0. Coil 35 is
        // read from word 2, bit 3.
        for (int k = 0; k < 8 && 8 * i + k < q; ++k) {
            const int c = a + 8 * i + k;
            const uint16_t w = get_internal_word(TYPE_RELAY, static_cast<uint32_t>(c / 16));
            if ((w >> (c % 16)) & 1) b = static_cast<uint8_t>(b | (1 << k));
        }
        res[3 + i] = b;
    }
    return add_crc_code(res, 3 + bytes);
}

int make_modbus03_res(uint8_t* res, const uint8_t* req) {
    const int a = be16(req + 2);
    const int q = be16(req + 4);
    res[0] = req[0];
    res[1] = req[1];
    res[2] = static_cast<uint8_t>(2 * q);
    // Decided once for the request, since a span that passed the check lies wholly in the clock
    // window or wholly in the registers.
    const bool clock = in_clock_window(a, q);
    for (int i = 0; i < q; ++i) {
        const uint16_t w = clock ? get_clock_word(a - CLOCK_FIRST + i)
                                 : get_internal_word(TYPE_REG, static_cast<uint32_t>(a + i));
        res[3 + 2 * i] = static_cast<uint8_t>(w >> 8);
        res[4 + 2 * i] = static_cast<uint8_t>(w & 0xFF);
    }
    return add_crc_code(res, 3 + 2 * q);
}

int make_modbus0506_res(uint8_t* res, const uint8_t* req) {
    // The first six bytes hold both fields, so the reply repeats the whole request.
    std::memcpy(res, req, 6);
    return add_crc_code(res, 6);
}

int make_modbus0F10_res(uint8_t* res, const uint8_t* req) {
    // Here the six bytes end with the start address and quantity; the byte count and data are not
    // sent back.
    std::memcpy(res, req, 6);
    return add_crc_code(res, 6);
}

void write_mem_modbus(const uint8_t* req, int len) {
    const uint8_t fc = req[1];
    const int a = be16(req + 2);
    const int q = be16(req + 4);
    switch (fc) {
    case 0x05: {
        const uint32_t word = static_cast<uint32_t>(a / 16);
        // Coil 35 gives word 2 and mask 0x0008; the other 15 relays of the word keep their state.
        const uint16_t bit = static_cast<uint16_t>(1u << (a % 16));
        const uint16_t old = get_internal_word(TYPE_RELAY, word);
        set_internal_word(TYPE_RELAY, word, static_cast<uint16_t>(q == 0xFF00 ? old | bit : old & ~bit));
        break;
    }
    case 0x06:
        // A clock address has no word in the register area, so a write accepted through the clock
        // window stores nothing.
        if (!in_clock_window(a, q)) set_internal_word(TYPE_REG, static_cast<uint32_t>(a), static_cast<uint16_t>(q));
        break;
    case 0x0F: {
        const int n = req[6];
        int word = a / 16;
        // Bits are gathered in cur and stored when the word changes, so each relay word is written
        // once and coils outside the range keep their state. Ten coils from 12 touch bits 12-15 of
        // word 0 and bits 0-5 of word 1.
        uint16_t cur = get_internal_word(TYPE_RELAY, static_cast<uint32_t>(word));
        for (int i = 0; i < q; ++i) {
            const int c = a + i;
            if (c / 16 != word) {
                set_internal_word(TYPE_RELAY, static_cast<uint32_t>(word), cur);
                word = c / 16;
                cur = get_internal_word(TYPE_RELAY, static_cast<uint32_t>(word));
            }
            // Data bytes pair up first byte low; the bit of coil i is bit
            // i mod 8 of data byte i / 8.
            const int byte = i / 8;
            const bool on = byte < n && ((req[7 + byte] >> (i % 8)) & 1) != 0;
            const uint16_t mask = static_cast<uint16_t>(1u << (c % 16));
            cur = static_cast<uint16_t>(on ? cur | mask : cur & ~mask);
        }
        // Stores the last word, which the loop leaves pending; a quantity of 0 writes nothing.
        if (q > 0) set_internal_word(TYPE_RELAY, static_cast<uint32_t>(word), cur);
        break;
    }
    case 0x10:
        if (in_clock_window(a, q)) break;
        // The second condition keeps both bytes of a register in front of the CRC.
        for (int i = 0; i < q && 7 + 2 * i + 1 < len - 2; ++i)
            set_internal_word(TYPE_REG, static_cast<uint32_t>(a + i), static_cast<uint16_t>(be16(req + 7 + 2 * i)));
        break;
    default: return;
    }
    // One event for the request, however many words it changed.
    post_event(EVENT_CHANGE_DEVICE);
}

int serve_modbus_request(uint8_t* res, const uint8_t* req, int len, int own_address) {
    // The CRC is tested before the station byte, as a damaged frame says nothing reliable about
    // whom it was for.
    if (len < 4 || !is_valid_crc_val(req, len)) return 0;
    // Only this station and broadcasts: a frame for another slave on the
    // same line is neither answered nor carried out.
    if (req[0] != 0 && req[0] != own_address) return 0;
    const int code = check_modbus_message(req, len);
    if (code == MODBUS_CRC_ERROR) return 0;
    int n;
    if (code != 0) {
        n = make_modbus_errres(res, req, code);
        raise_slave_error(code);
    } else {
        clear_various_error(ERR_CLASS_SLAVE);
        switch (req[1]) {
        case 0x01: n = make_modbus01_res(res, req); break;
        case 0x03:
        case 0x04: n = make_modbus03_res(res, req); break;
        case 0x05:
        case 0x06:
            // The write comes first, so the reply goes out for a change already made.
            write_mem_modbus(req, len);
            n = make_modbus0506_res(res, req);
            break;
        // Just 0x0F and 0x10 arrive here, because check_modbus_message refuses other function
        // codes.
        default:
            write_mem_modbus(req, len);
            n = make_modbus0F10_res(res, req);
            break;
        }
    }
    // A broadcast is carried out like any other request, but its reply is dropped.
    return req[0] == 0 ? 0 : n;
}

int get_modbus_own_address() {
#ifndef PLC_IFACE_OLD
    const PLC_INFO_DATA* st = get_plc_info(get_cur_plc_index());
    // No station byte equals -1, so without a configuration just broadcasts are accepted.
    return st != nullptr ? st->src_unit : -1;
#else
    return com_config != nullptr ? com_config->com_port.src_unit : -1;
#endif
}

int process_modbus_rtu_com() {
    // A request is still in hand, so plc_send_buff must not be overwritten.
    if (plc_rcv_processing != 0) return -1;
    const uint8_t* req = port_recv_buffer();
    const int cap = req == plc_recv_buff ? PLC_RECV_BUFF_SIZE : PLC_RECV_BUFF_4K_SIZE;
    // The acquire load keeps the reads of the frame from moving ahead of the read of its length.
    // The length is then capped to the buffer in use.
    int len = __atomic_load_n(&plc_recv_len, __ATOMIC_ACQUIRE);
    if (len > cap) len = cap;
    const int n = serve_modbus_request(plc_send_buff, req, len, get_modbus_own_address());
    if (n <= 0) {
        // With nothing to send, the receive side is released at once.
        clear_plc_recv();
        return 0;
    }
    plc_rcv_processing = 1;
    plc_send_len = static_cast<uint16_t>(n);
    start_memcom_timer();
    // Set last, when the reply, its length and the turnaround timer are all in place.
    memcom_set = 1;
    return 0;
}
