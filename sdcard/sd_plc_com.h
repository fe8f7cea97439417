// SD-PLC transport: one request at a time on the panel's PLC line, outside
// the cyclic send scheduler, and the SD-PLC work memory with the set-ups
// that rebuild it.
//
// A request is handed to the PLC port (station hand-over first on QV310/
// QV320) and the caller then waits for the port thread to publish the
// reply, testing every millisecond up to a time-out measured on the timer
// clock (kernel/timer_mng.h), so tests can drive the time-outs. The wait
// blocks the caller, which is the main loop; nothing runs on another thread
// for it and nothing is left waiting when it returns. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/queue.h"
#include "kernel/types.h"

// Reply time-outs in milliseconds.
constexpr uint32_t SD_PLC_CONNECT_TIMEOUT_MS = 500;
constexpr uint32_t SD_PLC_TIMEOUT_MS = 5000;
// Release of the read protection.
uint32_t sd_plc_release_protect_timeout_ms();

// Sizes of the SD-PLC work memory regions: memory-map area 6 and the
// shared 64 KiB work buffer.
constexpr uint32_t SD_PLC_AREA6_BYTES = 20480;
constexpr uint32_t SD_PLC_SOUND_BUF_BYTES = 65536;
constexpr int SD_PLC_DECODE_BUF_SIZE = 1024;

extern WORK_MEM_LIST_MNG sd_plc_memlist_mng;

// The three work buffers of the request layer (null before a set-up):
// send (2048), receive (2048) and decode (1024) bytes.
uint8_t* get_sd_plc_send_buf();
uint8_t* get_sd_plc_recv_buf();
uint8_t* get_sd_plc_decode_buf();

// Hands one request to the PLC port: clears the reply flag, copies the
// message into plc_send_buff and sends it to the selected PLC's station.
// A message longer than the send buffer is not sent.
void send_sd_plc_msg(const uint8_t* msg, uint16_t len);
BOOL is_sd_plc_received();
// Copies the reply (at most SD_PLC_MSG_MAX characters) into buf, clears
// the reply flag and returns the length copied.
uint16_t Get_sd_plc_rcvmsg(uint8_t* buf);
// Waits up to ms milliseconds for a reply and copies it: 0, or 255 on time-out.
uint8_t sd_recv_waitandcopy(uint8_t* buf, uint32_t ms);
// The wait and copy, then CheckPLCResponse; the first non-zero result or 0.
uint8_t sd_recv_proc(uint8_t* buf, uint32_t ms);
uint8_t sd_recv_register(uint8_t* buf, uint32_t ms);
// Length of the reply last copied into the receive buffer.
uint16_t get_sd_plc_recv_len();
// The PLC monitor's reply path: the reply the pass-through received, into
// the receive buffer, checked; on success *out points at it and *len holds
// its length. Does not clear the reply flag.
uint8_t moni_recv_proc(uint8_t** out, uint16_t* len);

STATUS init_sd_plc_com_mng();
STATUS init_sd_plc_com_mng_monitor();
STATUS init_sd_plc_com_monitor();
STATUS init_sd_plc_mem_mng();
void* sd_plc_mem_alloc(uint32_t size);
// A record with multi-byte fields: taken at an 8-byte boundary (the work
// memory hands out bytes with no alignment). Null without room.
void* sd_plc_mem_alloc_record(uint32_t size);
void* sd_plc_mem_alloc_special(uint32_t* size);

// Set-up steps shared by every SD-PLC operation: the work memory, then the
// status record, the work buffers and the general-memory table.
STATUS init_sd_plc_common_modules();
STATUS init_sd_plc_com_modules();
