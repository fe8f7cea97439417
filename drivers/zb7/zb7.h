// ZANTOCOL7 plug-ins (plcdrv_zb7 and plcdrv_zb7_link): the slot functions
// and the helpers the request, answer and framing parts share. ZB7_LINK
// selects the multi-panel link build.
#pragma once

#include "drivers/drv_common.h"
#include "drivers/plc_driver.h"

extern "C" {
// slots
STATUS init_plc_driver(void);
void plc_drv_send(int fd, PLC_PACKET* pkt);
RCV_STATUS plc_drv_recv(int fd, PLC_PACKET* pkt);
void plc_drv_timer(int fd, PLC_PACKET* pkt);
int make_read_denbun(DEVICE_TABLE* rd_dev, uint8_t* denbun);
int make_write_denbun(WRITE_DEVICE* wr_dev, uint8_t* denbun);
BOOL diff_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t dev_type,
                             uint8_t dev_size, int res_idx);
STATUS get_plc_response_value(DENBUN_MSG* req, DENBUN_MSG* res, uint8_t dev_type, uint8_t dev_size, int res_idx,
                              uint8_t* value);
BOOL is_valid_plc_message(uint8_t* msg, int len);
BOOL is_error_response(uint8_t* res);
errcd_t get_response_errcode(uint8_t* res);
errcd_t get_plc_errcode(uint8_t query);
BOOL is_only_bit_device(PLC_DEVICE* dev);
uint8_t get_device_addr_bitcnt(PLC_DEVICE* dev);
#ifndef PLC_IFACE_OLD
int make_read_denbun_v1_2(DEVICE_TABLE_V1_2* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(WRITE_DEVICE_V1_2* wr_dev, uint8_t* denbun);
int make_valuestring_v1_2(WRITE_DEVICE_V1_2* wr_dev, uint8_t* buff);
#endif
int make_valuestring(WRITE_DEVICE* wr_dev, uint8_t* buff);
uint16_t get_crc16(const uint8_t* msg, int len);

extern const uint16_t plc_driver_end;
extern const PLC_DRIVER plc_driver_info;
}

namespace zb7 {

// Longest texts the builders make, in characters without the NUL: a data
// write of the 26 words or 13 double words a value holds, and a data read.
// The panel's write-request slot must hold ZB7_WRITE_TEXT_MAX + 1 bytes.
constexpr int ZB7_WRITE_TEXT_MAX = 144;
constexpr int ZB7_READ_TEXT_MAX = 40;

// Value of one hexadecimal character as the answers are read: lower and
// upper case letters, digits, and 0 below '0'.
int hex_value(uint8_t c);

// Data characters a normal answer to the request text must hold from
// position 14 on; -1 when the text is no ZANTOCOL7 request (nothing is
// checked), 0 for a write.
int expected_answer_chars(const uint8_t* req, int len);
// Set by the send slot, read by the check slot.
void set_expected_answer(int chars);
int get_expected_answer();

}  // namespace zb7
