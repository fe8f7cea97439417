// MC protocol plug-in (plcdrv_melq): the slot functions and the helpers its
// request, answer and framing parts share. Requests are 4C frames in ASCII
// format 4: ENQ ... sum check CR LF; answers begin with STX, ACK or NAK.
#pragma once

#include "drivers/plc_driver.h"

extern "C" {
// slots
STATUS init_plc_driver(void);
void plc_drv_send(int fd, PLC_PACKET* pkt);
RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt);
void plc_drv_timer(int fd, PLC_PACKET* pkt);
int make_read_denbun(DEVICE_TABLE_OLD* rd_dev, uint8_t* denbun);
int make_write_denbun(WRITE_DEVICE_OLD* wr_dev, uint8_t* denbun);
BOOL diff_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t dev_type,
                             uint8_t dev_size, int res_idx);
STATUS get_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* res, uint8_t dev_type, uint8_t dev_size, int res_idx,
                              uint8_t* value);
BOOL is_valid_plc_message(uint8_t* msg, int len);
BOOL is_error_response(uint8_t* res);
errcd_t get_response_errcode(uint8_t* res);
errcd_t get_plc_errcode(uint8_t query);
BOOL is_only_bit_device(PLC_DEVICE* dev);
int make_read_denbun_v1_2(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun);

// data characters of a write, then a NUL; their number
int make_valuestring(WRITE_DEVICE_OLD* wr_dev, uint8_t* buff);
int make_valuestring_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* buff);
// 8-bit sum of the characters from spos through epos
uint8_t get_sum(const uint8_t* spos, const uint8_t* epos);

// byte helpers exported like the slots
int _memcomp(const uint8_t* s1, const uint8_t* s2, int n);
uint8_t* _memcopy(uint8_t* s1, const uint8_t* s2, int n);
const char* _strchar(const char* s, int c);

extern const uint16_t plc_driver_end;
extern const PLC_DRIVER plc_driver_info;
}

namespace melq {

constexpr uint8_t ENQ = 0x05;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

// Answer positions: the echoed header ends at 16; data or the error code
// begin at 17.
constexpr int DATA_POS = 17;
// Characters of an answer after its data (ETX, two sum characters, CR).
constexpr int READ_TRAILER = 4;
// Shortest answers, counted up to the LF: ACK and the header with CR; NAK,
// the header and the error code with CR; STX, the header, ETX, sum and CR.
constexpr int ACK_MIN = 18;
constexpr int NAK_MIN = 22;
constexpr int STX_MIN = 21;

// Value of one hexadecimal character as answers are read: lower and upper
// case letters, digits, and 0 below '0'.
int hex_value(uint8_t c);

// Data characters the answer to a request text must hold; ANSWER_ANY when
// the text is no request of ours (only the frame's own checks apply).
constexpr int ANSWER_ANY = -1;
int expected_answer_chars(const uint8_t* req, uint32_t len);
// Set by the send slot, read by the check slot.
void set_expected_answer(int chars);
int get_expected_answer();

}  // namespace melq
