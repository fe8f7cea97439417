// Serial PLC port internals: the framing steps of the port thread and the
// ring of blocks that the general-purpose serial protocol modes read into.
#pragma once

#include <cstdint>

#include "plccom/plc_port.h"

constexpr uint32_t SIO_RING_SIZE = 32768;
constexpr uint32_t SIO_RING_BLOCK_SIZE = 514;
constexpr uint16_t SIO_RING_BLOCKS = SIO_RING_SIZE / SIO_RING_BLOCK_SIZE;  // 63
static_assert(SIO_RING_BLOCKS == 63);

// The ring: blocks filled by reads (recv_cnt) and handed to the driver in
// order (now_cnt); one block always stays free between them.
typedef struct _SERIAL_INFO {
    uint8_t* bufp;                          // SIO_RING_SIZE bytes of storage
    bool first;                             // nothing read since the ring was emptied
    uint32_t buf_size;
    uint16_t mng_cnt;                       // number of blocks
    uint16_t now_cnt;                       // next block to hand to the driver
    uint16_t recv_cnt;                      // next block to fill
    uint32_t real_size[SIO_RING_BLOCKS];    // bytes read into each block
} SERIAL_INFO;

// Empties the ring.
void init_gp_serial_info(SERIAL_INFO* ring);
// Reads the port until nothing is left.
void rcv_clear(int fd);
// One framing step: reads what fits behind pkt->recv_cnt, notes line errors
// in plc_recv_error and lets the active driver's receive slot decide.
RCV_STATUS plc_packet_recv(int fd, PLC_PACKET* pkt);
// The same through the ring: one read into the next block, one block handed
// to the driver unless a frame still waits to be taken.
RCV_STATUS plc_packet_recv_gp_serial(int fd, PLC_PACKET* pkt, SERIAL_INFO* ring);

// Ends the port thread, closes the port and sets the port back to closed,
// as before the first sio0_init (the end of the process, and tests).
void sio0_shutdown();
