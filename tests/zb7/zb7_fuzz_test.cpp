// Random bytes into the receive and check slots, and random records into
// the request builders (run under the sanitizer build as well): no read or
// write outside the frame or the text, no crash, every delivered frame
// lies within the bytes received, and no text is longer than its limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zb7_plugin.h"

namespace {

std::string random_frame(std::mt19937& rng) {
    static const char alphabet[] = "<>%?@#$!&\r\n0123456789ABCDEFabcdefMMRDWTCGLUX";
    std::uniform_int_distribution<int> len(0, 200), pick(0, sizeof(alphabet) - 2), any(0, 255), coin(0, 9);
    std::string s;
    int n = len(rng);
    int shape = coin(rng);
    if (shape < 5) s += "<@00100$00MMRD";      // mostly answer-shaped
    else if (shape == 5) s += "<@00100!00MMRD";
    else if (shape == 6) s += "?00TCP03";
    for (int i = 0; i < n; ++i) s += coin(rng) == 0 ? static_cast<char>(any(rng)) : alphabet[pick(rng)];
    int end = coin(rng);
    if (end < 3) return zb7_close(s);          // a right CRC field
    if (end < 8) s += '\r';
    return s;
}

void check_answer_slots(const Zb7Plugin& z, const std::string& frame) {
    // The slots on exactly the frame's bytes, in a buffer of that size.
    std::vector<uint8_t> exact(frame.begin(), frame.end());
    int len = static_cast<int>(frame.size());
    if (exact.empty()) return;
    BOOL ok = z.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(exact.data(), len);
    if (ok) {
        // The panel asks for errors only of valid answers.
        z.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(exact.data());
        z.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(exact.data());
    }
    DENBUN_MSG req{0, nullptr};
    DENBUN_MSG res{static_cast<int16_t>(len), exact.data()};
    DENBUN_MSG last{static_cast<int16_t>(len), exact.data()};
    for (uint8_t size : {0, 2, 4}) {
        for (int idx : {0, 1, 2, 7, 25, 40, 200}) {
            uint8_t v[4];
            z.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&req, &last, &res, 0x2D, size, idx);
            z.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, 0x2D, size, idx, v);
        }
    }
}

void fuzz_answers(const Zb7Plugin& z, int rounds, uint32_t seed) {
    std::mt19937 rng(seed);
    auto pkt = std::make_unique<Zb7Packet>();
    Zb7Packet& tp = *pkt;
    int devnull = open("/dev/null", O_WRONLY);
    std::uniform_int_distribution<int> chunk(1, 40), coin(0, 3);
    const std::string req = zb7_close(">@00100#00MMRDDG2DT0001000000003");
    for (int i = 0; i < rounds; ++i) {
        if (coin(rng) != 0) {  // mostly after a request of our own
            tp.set_send(req);
            z.send(devnull, &tp.pkt);
        }
        tp.reset_frame();
        std::string bytes = random_frame(rng);
        RCV_STATUS st = tp.feed_random(z, bytes, rng, chunk, devnull);
        if (st == RCV_END && tp.pkt.received != 0) {
            ASSERT_LE(tp.pkt.recv_len, tp.pkt.recv_cnt);
            ASSERT_GT(tp.pkt.recv_len, 0u);
            check_answer_slots(z, tp.frame());
        }
        // The answer slots on the raw bytes as well, framed or not.
        check_answer_slots(z, bytes);
    }
    close(devnull);
}

// Random ranges and writes: every text fits its limit and ends with a NUL
// inside a buffer of exactly the limit plus one; a refused request leaves a
// NUL-ended text there too.
std::string check_text(const std::vector<uint8_t>& buf, int n, int limit) {
    if (n < 0 || n > limit) return "length " + std::to_string(n);
    if (std::find(buf.begin(), buf.end(), 0) - buf.begin() != n && n > 0) return "no NUL at " + std::to_string(n);
    if (std::find(buf.begin(), buf.end(), 0) == buf.end()) return "no NUL";
    return "";
}

void fuzz_requests(const Zb7Plugin& z, int rounds, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> u32;
    std::uniform_int_distribution<int> byte(0, 255), small(0, 40), coin(0, 3), kind(0x00, 0x64);
    std::string fail;
    int built = 0;
    testing::internal::CaptureStdout();  // refusals print their messages
    for (int i = 0; i < rounds && fail.empty(); ++i) {
        DEVICE_TABLE r{};
        r.dev_type = static_cast<uint8_t>(coin(rng) == 0 ? byte(rng) : kind(rng));
        r.dev_size = static_cast<int8_t>(coin(rng) == 0 ? byte(rng) : (r.dev_type >= 0x60 ? 4 : 2));
        r.dev_len = static_cast<uint16_t>(coin(rng) == 0 ? u32(rng) : static_cast<uint32_t>(small(rng)));
        r.dst_unit = static_cast<uint16_t>(coin(rng) == 0 ? u32(rng) : static_cast<uint32_t>(coin(rng)));
        uint32_t q = coin(rng) == 0 ? 0xFFFu : static_cast<uint32_t>(small(rng));
        r.bgn_addr = coin(rng) == 0 ? u32(rng) : (q << 20) | static_cast<uint32_t>(small(rng));
        r.end_addr = coin(rng) == 0 ? u32(rng) : r.bgn_addr + static_cast<uint32_t>(small(rng));
        std::vector<uint8_t> rbuf(41, 0xCC);
        int n = z.read(&r, rbuf.data());
        fail = check_text(rbuf, n, 40);
        if (!fail.empty()) break;
        WRITE_DEVICE w{};
        w.dev = r;
        for (auto& b : w.val.hold) b = static_cast<uint16_t>(u32(rng));
        std::vector<uint8_t> wbuf(145, 0xCC);
        n = z.write(&w, wbuf.data());
        fail = check_text(wbuf, n, 144);
        if (fail.empty() && n > 0) {
            ++built;
            if (!z.valid(std::string(wbuf.begin(), wbuf.begin() + n))) fail = "bad CRC";
        }
        if (!fail.empty()) fail += " type " + std::to_string(r.dev_type);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fail, "");
    EXPECT_GT(built, rounds / 100);  // some of them are real requests
}

}  // namespace

TEST(Zb7Fuzz, PlainBuildAnswers) {
    Zb7Plugin zb("zb7");
    plc_com_config.com_port.src_unit = 3;
    fuzz_answers(zb, 20000, 1234);
    plc_com_config.com_port.src_unit = 0;
}

TEST(Zb7Fuzz, PlainBuildRequests) {
    Zb7Plugin zb("zb7");
    fuzz_requests(zb, 20000, 4321);
}

#ifndef PLC_IFACE_OLD
TEST(Zb7Fuzz, LinkBuildAnswers) {
    Zb7Plugin link("zb7_link");
    plc_str_sending = 3;
    fuzz_answers(link, 20000, 5678);
    plc_str_sending = 0;
    plc_received = 0;
    plc_recv_len = 0;
}

TEST(Zb7Fuzz, LinkBuildRequests) {
    Zb7Plugin link("zb7_link");
    fuzz_requests(link, 20000, 8765);
}
#endif
