// ZANTOCOL plug-ins (plcdrv_zb and plcdrv_zb_link): the slot functions and
// the helpers the request, answer and framing parts share. ZB_LINK selects
// the multi-panel link build.
#pragma once

#include "drivers/drv_common.h"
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
#ifndef PLC_IFACE_OLD
int make_read_denbun_v1_2(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun);
int make_valuestring_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* buff);
#endif
int make_valuestring(WRITE_DEVICE_OLD* wr_dev, uint8_t* buff);

extern const uint16_t plc_driver_end;
extern const PLC_DRIVER plc_driver_info;
}

namespace zb {

// Value of one hexadecimal character as the answers are read: lower and
// upper case letters, digits, and 0 below '0'.
int hex_value(uint8_t c);
// Byte of two hexadecimal characters, the first the high nibble.
uint8_t get_msg_bcc(const uint8_t* p);

// Data characters an answer to the request text must hold; -1 when the
// text is no request of ours (nothing is checked), PAIR_PENDING while the
// read part of a bit-write pair is out.
constexpr int PAIR_PENDING = -2;
int expected_answer_chars(const uint8_t* req, int len);
// Set by the send slot, read by the check slot.
void set_expected_answer(int chars);
int get_expected_answer();
// The unit a request text addresses, its two characters as one number
// (first character in the high byte); -1 when any unit may answer (no
// request of ours, or the all-units form "EE").
int addressed_unit(const uint8_t* req, int len);
void set_expected_unit(int unit);
int get_expected_unit();

// Bit-write pairs in a send buffer: 0 none or completed, else the template
// length T (21 "WD", 26 "23") of a pair whose template is still open.
int open_pair_template(const uint8_t* buf, uint32_t len);

}  // namespace zb
