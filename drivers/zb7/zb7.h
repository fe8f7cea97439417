// ZANTOCOL7 plug-ins (plcdrv_zb7 and plcdrv_zb7_link): the slot functions
// and the helpers the request, answer and framing parts share. ZB7_LINK
// selects the multi-panel link build.
#pragma once

#include "drivers/drv_common.h"

extern "C" {
// the request builders for this plug-in's table layout
int make_read_denbun(DEVICE_TABLE* rd_dev, uint8_t* denbun);
int make_write_denbun(WRITE_DEVICE* wr_dev, uint8_t* denbun);
uint8_t get_device_addr_bitcnt(PLC_DEVICE* dev);
#ifndef PLC_IFACE_OLD
int make_read_denbun_v1_2(DEVICE_TABLE_V1_2* rd_dev, uint8_t* denbun);
int make_write_denbun_v1_2(WRITE_DEVICE_V1_2* wr_dev, uint8_t* denbun);
int make_valuestring_v1_2(WRITE_DEVICE_V1_2* wr_dev, uint8_t* buff);
#endif
int make_valuestring(WRITE_DEVICE* wr_dev, uint8_t* buff);
uint16_t get_crc16(const uint8_t* msg, int len);
}

namespace zb7 {

// Longest texts the builders make, in characters without the NUL: a data
// write of the 26 words or 13 double words a value holds, and a data read.
// The panel's write-request slot must hold ZB7_WRITE_TEXT_MAX + 1 bytes.
constexpr int ZB7_WRITE_TEXT_MAX = 144;
constexpr int ZB7_READ_TEXT_MAX = 40;

using drv::hex_value;

// Data characters a normal answer to the request text must hold from
// position 14 on; -1 when the text is no ZANTOCOL7 request (nothing is
// checked), 0 for a write.
int expected_answer_chars(const uint8_t* req, int len);
// Whether an answer carries the station of the request sent last (the
// send slot keeps its head).
bool echoes_station(const uint8_t* msg, int len);
using drv::get_expected_answer;
using drv::set_expected_answer;

}  // namespace zb7
