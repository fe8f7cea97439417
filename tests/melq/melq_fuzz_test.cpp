// Random answer bytes into the receive, check and answer slots (run under
// the sanitizer build as well): no read outside the frame, no crash, every
// delivered frame lies within the bytes received, and a frame the check
// accepts as a read answer holds the words its request asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "drvsupport/drv_plugin.h"

namespace {

std::string random_frame(std::mt19937& rng) {
    static const char alphabet[] = "\x02\x03\x06\x15\r\n0123456789ABCDEFabcdefF8*";
    std::uniform_int_distribution<int> len(0, 200), pick(0, sizeof(alphabet) - 2), any(0, 255), coin(0, 9);
    std::string s;
    int n = len(rng);
    if (coin(rng) < 4) {
        // A well-formed answer of some words, sometimes with a wrong sum.
        static const char hex[] = "0123456789ABCDEFabcdef";
        std::uniform_int_distribution<int> words(0, 30), h(0, sizeof(hex) - 2);
        int kind = coin(rng);
        if (kind < 2) return std::string(kind == 0 ? "\x06" : "\x15") + "F80000FF03FF0000" + (kind ? "C059" : "") + "\r\n";
        std::string body = "F80000FF03FF0000";
        for (int i = 4 * words(rng); i > 0; --i) body += hex[h(rng)];
        body += '\x03';
        unsigned sum = 0;
        for (char c : body) sum += static_cast<uint8_t>(c);
        if (coin(rng) == 0) ++sum;
        char d[3];
        std::snprintf(d, sizeof(d), "%02X", sum & 0xFF);
        return "\x02" + body + d + "\r\n";
    }
    if (coin(rng) < 6) s += "\x02" "F80000FF03FF0000";  // mostly answer-shaped
    for (int i = 0; i < n; ++i) s += coin(rng) == 0 ? static_cast<char>(any(rng)) : alphabet[pick(rng)];
    if (coin(rng) < 7) s += "\r\n";
    return s;
}

}  // namespace

TEST(MelqFuzz, AnswerSide) {
    DrvPlugin melq("melq");
    ASSERT_NE(melq.drv, nullptr);
    std::mt19937 rng(4242);
    TestPacket tp;
    int devnull = open("/dev/null", O_WRONLY);
    const std::string requests[] = {
        "\x05" "F80000FF03FF000004010000D*0001000002" "4F\r\n",          // two words
        "\x05" "F80000FF03FF000014010000D*00000000021234ABCD" "23\r\n",  // a write
        "\x05" "F80000FF03FF000004010000D*000000001A" "5E\r\n",          // 26 words
        "pass-through",
    };
    std::uniform_int_distribution<int> which(0, 3), chunk(1, 40);
    int short_reads = 0, acks_for_reads = 0, frames = 0, valid_frames = 0;
    testing::internal::CaptureStdout();  // the size messages of slot 7
    for (int round = 0; round < 20000; ++round) {
        int r = which(rng);
        tp.set_send(requests[r]);
        melq.send(devnull, &tp.pkt);
        tp.reset_frame();
        std::string bytes = random_frame(rng);
        RCV_STATUS st = tp.feed_random(melq, bytes, rng, chunk, devnull);
        if (st != RCV_END) continue;
        if (tp.pkt.recv_len >= tp.pkt.recv_cnt) {
            testing::internal::GetCapturedStdout();
            FAIL() << "frame of " << tp.pkt.recv_len << " beyond " << tp.pkt.recv_cnt << " bytes";
        }
        // The slots on exactly the frame's characters, in a buffer of that
        // size (the code slots read up to position 20 of a NAK, which the
        // check makes sure of).
        std::string frame = tp.frame();
        std::vector<uint8_t> exact(frame.begin(), frame.end());
        bool valid = melq.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(exact.data(), static_cast<int>(exact.size()));
        ++frames;
        if (valid) {
            ++valid_frames;
            melq.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(exact.data());
            melq.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(exact.data());
            if (frame[0] == '\x02' && r == 0 && frame.size() < 21u + 8u) ++short_reads;
            if (frame[0] == '\x02' && r == 2 && frame.size() < 21u + 104u) ++short_reads;
            if (frame[0] == '\x06' && r % 2 == 0) ++acks_for_reads;
        }
        DENBUN_MSG req{0, nullptr};
        DENBUN_MSG res{static_cast<int16_t>(exact.size()), exact.empty() ? nullptr : exact.data()};
        for (uint8_t size : {0, 2, 4}) {
            for (int idx : {0, 1, 25, 40}) {
                uint8_t v[4];
                melq.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&req, &res, &res, 0x37, size, idx);
                melq.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, 0x37, size, idx, v);
            }
        }
    }
    testing::internal::GetCapturedStdout();
    close(devnull);
    EXPECT_EQ(short_reads, 0);
    EXPECT_EQ(acks_for_reads, 0);
    // The fuzzing reached the paths it is meant for.
    EXPECT_GT(frames, 5000);
    EXPECT_GT(valid_frames, 1000);
}
