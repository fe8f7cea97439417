// A driver plug-in for the port tests: its receive slot ends a frame at a
// line feed and answers the other results on marker bytes, so that the
// port's handling of each result can be driven byte by byte.
#include <unistd.h>

#include "drivers/plc_driver.h"

extern "C" {

// Calls of the receive slot, and the bytes it saw at its last call.
int fake_recv_calls = 0;
uint32_t fake_last_recv_cnt = 0;

static STATUS fake_init() { return OK; }

static void fake_send(int fd, PLC_PACKET* pkt) {
    if (fd >= 0 && pkt->send_len > 0) {
        ssize_t n = write(fd, pkt->send_buf, pkt->send_len);
        (void)n;
    }
}

// '\n' ends a frame (kind 1; kind 6 with link bit 1 when it starts with
// 'T'), '!' is a length error, '?' not a frame for this driver, '#' a frame
// the driver consumes itself, '$' a driver error; anything else needs more.
static RCV_STATUS fake_recv(int, PLC_PACKET* pkt) {
    __atomic_fetch_add(&fake_recv_calls, 1, __ATOMIC_RELAXED);
    if (pkt->recv_cnt == 0) return RCV_ADD;
    if (pkt->mode == 0) pkt->mode = pkt->recv_buf[0];
    RCV_STATUS rc = RCV_ADD;
    switch (pkt->recv_buf[pkt->recv_cnt - 1]) {
    case '\n':
        pkt->recv_len = pkt->recv_cnt;
        pkt->plc_receive_start = pkt->recv_buf[0] == 'T' ? 1 : 0;
        pkt->received = pkt->recv_buf[0] == 'T' ? 6 : 1;
        rc = RCV_END;
        break;
    case '!':
        rc = RCV_LENERR;
        break;
    case '?':
        rc = RCV_NOSUP;
        break;
    case '#':
        rc = RCV_INTERNAL_END;
        break;
    case '$':
        rc = RCV_DRVERR;
        break;
    default:
        break;
    }
    // Stored last: a test that sees the count finds the call complete.
    __atomic_store_n(&fake_last_recv_cnt, pkt->recv_cnt, __ATOMIC_RELEASE);
    return rc;
}

static void fake_timer(int, PLC_PACKET*) {}

static errcd_t fake_errcode(uint8_t query) {
    switch (query) {
    case DRV_QUERY_EXTENDED_ADDR: return FAKE_EXTENDED;
    case DRV_QUERY_NEW_TABLES: return FAKE_EXTENDED;
    default: return 0;
    }
}

extern const PLC_DRIVER plc_driver_info;
const PLC_DRIVER plc_driver_info = {
    {FAKE_MODEL, 0, 0, 0},
    PLC_DRV_IF_VER,
    1,
    "fake",
    {PLC_DRV_ENTRY(fake_init), PLC_DRV_ENTRY(fake_send), PLC_DRV_ENTRY(fake_recv), PLC_DRV_ENTRY(fake_timer),
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, PLC_DRV_ENTRY(fake_errcode)},
    {{SIO_SPEED_19200, 0x02}, {SIO_SPEED_115200, 0xC1}, {SIO_SPEED_END, 0}},
    0,
    0,
    FAKE_4K,
    0,
};
}
