// Test plug-in: frames Modbus RTU requests on the PLC port for the panel's
// slave (the real framer is a driver outside the system). A request ends
// where its function code says it ends (the byte count of 0x0F, 0x10 and
// 0x17 included); a frame of an unknown function ends at the 8-byte form
// of the read functions. It is published whole, address to CRC, as kind 7,
// whichever station it names. The send slot writes the panel's reply.
#include <unistd.h>

#include "drivers/plc_driver.h"

extern "C" {

static STATUS mb_init() { return OK; }

static void mb_send(int fd, PLC_PACKET* pkt) {
    if (fd >= 0 && pkt->send_len > 0) {
        ssize_t n = write(fd, pkt->send_buf, pkt->send_len);
        (void)n;
    }
}

// Bytes of the whole request, or 0 while the bytes that tell it are
// missing.
static uint32_t request_length(const uint8_t* b, uint32_t cnt) {
    if (cnt < 2) return 0;
    switch (b[1]) {
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11: return 4;
    case 0x0F:
    case 0x10: return cnt < 7 ? 0 : 9u + b[6];
    case 0x16: return 10;
    case 0x17: return cnt < 11 ? 0 : 13u + b[10];
    default: return 8;
    }
}

static RCV_STATUS mb_recv(int, PLC_PACKET* pkt) {
    if (pkt->recv_cnt == 0) return RCV_ADD;
    if (pkt->mode == 0) pkt->mode = pkt->recv_buf[0];
    const uint32_t want = request_length(pkt->recv_buf, pkt->recv_cnt);
    if (want == 0 || pkt->recv_cnt < want) return RCV_ADD;
    pkt->recv_len = want;
    pkt->plc_receive_start = 0;
    pkt->received = 7;
    return RCV_END;
}

static void mb_timer(int, PLC_PACKET*) {}

static errcd_t mb_errcode(uint8_t) { return 0; }

extern const PLC_DRIVER plc_driver_info;
const PLC_DRIVER plc_driver_info = {
    {114, 0, 0, 0},
    PLC_DRV_IF_VER,
    1,
    "modbus-rtu-test",
    {PLC_DRV_ENTRY(mb_init), PLC_DRV_ENTRY(mb_send), PLC_DRV_ENTRY(mb_recv), PLC_DRV_ENTRY(mb_timer), nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, PLC_DRV_ENTRY(mb_errcode)},
    {{SIO_SPEED_115200, 0x81}, {SIO_SPEED_END, 0}},
    0,
    0,
    0,
    0,
};
}
