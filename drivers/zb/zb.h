// ZANTOCOL plug-ins (plcdrv_zb and plcdrv_zb_link): the slot functions and
// the helpers the request, answer and framing parts share. ZB_LINK selects
// the multi-panel link build.
#pragma once

#include "drivers/drv_common.h"

extern "C" {
// the request builders for this plug-in's table layout
int make_read_denbun(DEVICE_TABLE_OLD* rd_dev, uint8_t* denbun);
int make_write_denbun(WRITE_DEVICE_OLD* wr_dev, uint8_t* denbun);
#ifndef PLC_IFACE_OLD
int make_read_denbun_v1_2(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun);
int make_valuestring_v1_2(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* buff);
#endif
int make_valuestring(WRITE_DEVICE_OLD* wr_dev, uint8_t* buff);
}

namespace zb {

using drv::hex_value;
// Byte of two hexadecimal characters, the first the high nibble.
uint8_t get_msg_bcc(const uint8_t* p);

// Data characters an answer to the request text must hold; -1 when the
// text is no request of ours (nothing is checked), PAIR_PENDING while the
// read part of a bit-write pair is out.
constexpr int PAIR_PENDING = -2;
// The status read "RT": its answer holds at least the status fields (their
// places are fixed); a PLC may send more.
constexpr int STATUS_READ = -3;
constexpr int STATUS_READ_CHARS = 16;
int expected_answer_chars(const uint8_t* req, int len);
using drv::get_expected_answer;
using drv::set_expected_answer;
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
