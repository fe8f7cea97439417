// What every plug-in has alike: the slots it fills whatever its request
// tables, the byte helpers it exports beside them, the descriptor's common
// slot and speed lists, and the answer helpers its parts share. Each
// plug-in links its own copy (drv_common.cpp), so nothing here is shared
// between plug-ins at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "drivers/plc_driver.h"

extern "C" {
// slots every plug-in fills; the request builders depend on the table
// layout of the interface generation and are declared by each plug-in
STATUS init_plc_driver(void);
void plc_drv_send(int fd, PLC_PACKET* pkt);
RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt);
void plc_drv_timer(int fd, PLC_PACKET* pkt);
BOOL diff_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t dev_type,
                             uint8_t dev_size, int res_idx);
STATUS get_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* res, uint8_t dev_type, uint8_t dev_size, int res_idx,
                              uint8_t* value);
BOOL is_valid_plc_message(uint8_t* msg, int len);
BOOL is_error_response(uint8_t* res);
errcd_t get_response_errcode(uint8_t* res);
errcd_t get_plc_errcode(uint8_t query);
BOOL is_only_bit_device(PLC_DEVICE* dev);

extern const uint16_t plc_driver_end;
extern const PLC_DRIVER plc_driver_info;

// Byte helpers every plug-in exports beside its slots. The panel's own
// code looks them up by name, so they keep C linkage and the names the
// panel asks for.
int _memcomp(const uint8_t* s1, const uint8_t* s2, int n);
uint8_t* _memcopy(uint8_t* s1, const uint8_t* s2, int n);
const char* _strchar(const char* s, int c);
}

// The descriptor's slots from init_plc_driver through is_only_bit_device,
// in slot order.
#define PLC_DRV_COMMON_SLOTS                                                                                      \
    PLC_DRV_ENTRY(init_plc_driver), PLC_DRV_ENTRY(plc_drv_send), PLC_DRV_ENTRY(plc_drv_recv),                     \
        PLC_DRV_ENTRY(plc_drv_timer), PLC_DRV_ENTRY(make_read_denbun), PLC_DRV_ENTRY(make_write_denbun),          \
        PLC_DRV_ENTRY(diff_plc_response_value), PLC_DRV_ENTRY(get_plc_response_value),                            \
        PLC_DRV_ENTRY(is_valid_plc_message), PLC_DRV_ENTRY(is_error_response),                                    \
        PLC_DRV_ENTRY(get_response_errcode), PLC_DRV_ENTRY(get_plc_errcode), PLC_DRV_ENTRY(is_only_bit_device)

// The automatic speed list from 9600 to 115200 baud, every speed with the
// one character code, ended.
#define PLC_DRV_SPEEDS_9600_TO_115200(character)                                                              \
    {{SIO_SPEED_9600, character},                                                                             \
     {SIO_SPEED_19200, character},                                                                            \
     {SIO_SPEED_38400, character},                                                                            \
     {SIO_SPEED_57600, character},                                                                            \
     {SIO_SPEED_115200, character},                                                                           \
     {SIO_SPEED_END, 0}}

namespace drv {

constexpr char HEX_UPPER[] = "0123456789ABCDEF";

// A request text being written into the panel's buffer at buf; n
// characters so far. Each plug-in adds its number forms and its ending.
struct Text {
    uint8_t* buf;
    int n = 0;
    void put(char c) { buf[n++] = static_cast<uint8_t>(c); }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void raw(uint8_t b) { buf[n++] = b; }
    // digits upper-case hexadecimal digits of the low bits of v, most
    // significant first.
    void hex(uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) put(HEX_UPPER[(v >> (4 * i)) & 0xFu]);
    }
};

// Value of one hexadecimal character as answers are read: lower and upper
// case letters, digits, and 0 below '0'.
int hex_value(uint8_t c);

// True when the characters at p begin with the text s.
bool is(const uint8_t* p, const char* s);
// A request field of n upper-case digits of base 10 or 16; -1 for any
// other character.
long field(const uint8_t* p, int n, int base);

// Where c first stands in the n bytes of buf; -1 when it does not.
long find_byte(const uint8_t* buf, uint32_t n, uint8_t c);

// write() of n bytes to the port, made again when a signal came before any
// byte went out (the panel's own signals reach the port threads too: one
// must not fail a telegram); the result is write()'s.
ssize_t write_port(int fd, const void* data, size_t n);

// A write of n bytes to the port that returned w: a failure (w < 0, the
// reason in errno) or a short write is printed for the panel's log, one
// line each. Failures in a row are one episode with one line; the first
// write that goes out after them prints "plc_drv_send(): write() works
// again". True when all n bytes went out.
bool sent_whole(ssize_t w, size_t n);

// Data characters the answer to the request being sent must hold, or -1
// (or a plug-in's own negative mark) where no count is checked: set by the
// send slot, read by the check slot on the port's thread.
void set_expected_answer(int chars);
int get_expected_answer();

// The head of the request being sent (its first SENT_HEAD_MAX characters
// at most), kept by the send slot so that the check slot can compare the
// fields an answer echoes (unit, command, serial number) with it: a late
// answer to an earlier request must not pass for this one's. Thread-safe.
constexpr uint32_t SENT_HEAD_MAX = 32;
void set_sent_head(const uint8_t* req, uint32_t len);
// Copies the kept head into out (room for SENT_HEAD_MAX characters) and
// returns its length; 0 when none is kept.
uint32_t get_sent_head(uint8_t* out);
// True when the n characters at answer_pos of the answer equal those at
// request_pos of the kept head; false when either is too short.
bool echoes_sent(const uint8_t* answer, int answer_len, int answer_pos, int request_pos, int n);

}  // namespace drv
