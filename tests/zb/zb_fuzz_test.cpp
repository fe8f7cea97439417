// Random answer bytes into the receive and check slots (run under the
// sanitizer build as well): no read outside the frame, no crash, and every
// delivered frame lies within the bytes received.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include "zb_plugin.h"

namespace {

std::string random_frame(std::mt19937& rng) {
    static const char alphabet[] = "%<?#$!&\r\n0123456789ABCDEFabcdefRDWCSTXYLEFK";
    std::uniform_int_distribution<int> len(0, 300), pick(0, sizeof(alphabet) - 2), any(0, 255), coin(0, 9);
    std::string s;
    int n = len(rng);
    if (coin(rng) < 6) s += "%01$RD";  // mostly answer-shaped
    for (int i = 0; i < n; ++i) s += coin(rng) == 0 ? static_cast<char>(any(rng)) : alphabet[pick(rng)];
    if (coin(rng) < 7) s += '\r';
    return s;
}

void fuzz(const ZbPlugin& z, int rounds, uint32_t seed) {
    std::mt19937 rng(seed);
    TestPacket tp;
    int devnull = open("/dev/null", O_WRONLY);
    std::uniform_int_distribution<int> coin(0, 3), chunk(1, 40);
    const std::string pair = std::string("%01#WDD0010000100") + std::string(4, '\0') + "\x50" + std::string(1, '\0') +
                             "\r\x05\x01" + "%01#RDD001000010055\r";
    for (int i = 0; i < rounds; ++i) {
        // Sometimes a bit-write pair waits for its read answer.
        tp.set_send(coin(rng) == 0 ? pair : std::string("%01#RDD001000010057\r"));
        z.send(devnull, &tp.pkt);
        tp.reset_frame();
        std::string bytes = random_frame(rng);
        RCV_STATUS st = tp.feed_random(z, bytes, rng, chunk, devnull);
        if (st == RCV_END && tp.pkt.received != 0) {
            ASSERT_LE(tp.pkt.recv_len, tp.pkt.recv_cnt);
            // The check and answer slots on exactly the frame's bytes, in a
            // buffer of that size.
            std::string frame = tp.frame();
            std::vector<uint8_t> exact(frame.begin(), frame.end());
            exact.resize(std::max<size_t>(exact.size(), 6));  // slots 9 and 10 read characters 3-5
            z.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(exact.data(), static_cast<int>(frame.size()));
            z.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(exact.data());
            z.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(exact.data());
            DENBUN_MSG req{0, nullptr};
            DENBUN_MSG res{static_cast<int16_t>(frame.size()), exact.data()};
            DENBUN_MSG last{static_cast<int16_t>(frame.size()), exact.data()};
            for (uint8_t type : {0x04, 0x26, 0x2C, 0x2E, 0x2F}) {
                for (int idx : {0, 1, 7, 40}) {
                    uint8_t size = type == 0x04 ? 0 : 2;
                    uint8_t v[4];
                    z.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&req, &last, &res, type, size, idx);
                    z.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, type, size, idx, v);
                }
            }
        }
    }
    close(devnull);
}

}  // namespace

TEST(ZbFuzz, PlainBuild) {
    ZbPlugin zb("zb");
    fuzz(zb, 20000, 1234);
}

#ifndef PLC_IFACE_OLD
TEST(ZbFuzz, LinkBuild) {
    ZbPlugin link("zb_link");
    plc_str_sending = 1;
    fuzz(link, 20000, 5678);
    plc_str_sending = 0;
    plc_received = 0;
    plc_recv_len = 0;
}
#endif
