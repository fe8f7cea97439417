// Framing of the tool port: what a receive thread does with the bytes it
// read. The first byte of a frame selects its protocol; the framer of that
// protocol collects bytes until the frame is complete and names its kind.
// The update-status check (a '~' frame of command 0x81) is answered here,
// in the receive thread, so that the PC tool can follow a firmware update
// while the main loop is held by it.
//
// packetrcving and make_update_status_answer touch no descriptor; packetrcv
// reads one chunk from a descriptor and writes the update-status answer to
// it. A packet (TOOL_PACKET) belongs to one receive thread at a time (the
// port claim); the functions here keep no other state except the note that
// a failed update has been reported (atomic).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plccom/plc_port.h"
#include "plccom/plc_serial.h"  // rcv_clear drains an end after a bad frame

// Ends of the tool port (tool_input_port).
inline constexpr uint8_t TOOL_PORT_NONE = 0;
inline constexpr uint8_t TOOL_PORT_USB = 1;
inline constexpr uint8_t TOOL_PORT_TCP = 2;

// Kinds of a frame published in tool_received.
inline constexpr uint8_t TOOL_KIND_NONE = 0;
inline constexpr uint8_t TOOL_KIND_PCTOOL = 1;         // '~' PC-tool frame
inline constexpr uint8_t TOOL_KIND_THROUGH = 2;        // PLC-protocol frame for the PLC
inline constexpr uint8_t TOOL_KIND_THROUGH_CONT = 3;   // ... that continues ('&' before CR)
inline constexpr uint8_t TOOL_KIND_THROUGH_END = 4;    // ... that ends a through exchange
inline constexpr uint8_t TOOL_KIND_SRECORD = 5;        // Motorola S-record line
inline constexpr uint8_t TOOL_KIND_GENERAL = 6;        // '?' general-protocol request for this panel
inline constexpr uint8_t TOOL_KIND_NETSET = 8;         // 0x88 network-setting packet
inline constexpr uint8_t TOOL_KIND_OMRON_39 = 39;      // other 'O' frames
inline constexpr uint8_t TOOL_KIND_OMRON_40 = 40;
inline constexpr uint8_t TOOL_KIND_OMRON_41 = 41;

// A '~' frame: header '~', unit, 16-bit big-endian length L (command byte
// to last data byte), command, 16-bit block number, data, block check.
inline constexpr uint8_t TOOL_HEADER = 0x7E;
inline constexpr uint32_t TOOL_FRAME_MIN_LEN = 3;
inline constexpr uint32_t TOOL_FRAME_MAX_LEN = 16379;
inline constexpr uint8_t TOOL_CMD_UPDATE_STATUS = 0x81;
inline constexpr size_t TOOL_UPDATE_ANSWER_SIZE = 9;

// One framing step on the packet: pkt->recv_cnt bytes are in pkt->recv_buf.
// RCV_ADD while the frame is incomplete; RCV_END with pkt->recv_len and
// pkt->received set (kind 0: a request for another unit, to be dropped);
// RCV_LENERR for a bad length; RCV_NOSUP for an unknown first byte or while
// a firmware update refuses frames.
RCV_STATUS packetrcving(TOOL_PACKET* pkt);

// One receive step on a descriptor (see packetrcving); RCV_LENERR also when
// the read returned no data; RCV_INTERNAL_END after answering an
// update-status check on the same descriptor.
RCV_STATUS packetrcv(int fd, TOOL_PACKET* pkt);

// The 9-byte answer to an update-status check `req` (at least 8 bytes):
// code 0, 17 or 32 from the updating flag (idle, updating, failed), or 1
// when the request's block check is wrong.
void make_update_status_answer(const uint8_t* req, uint8_t out[TOOL_UPDATE_ANSWER_SIZE]);
// Writes that answer to fd; 0, or -1 (reported).
int response_updating_status_check(int fd, const uint8_t* req);

// Forgets that a failed update was reported (a new update starts).
void init_tool_frame();
