// Random answer bytes into the receive, check and answer slots (run under
// the sanitizer build as well), with plain requests and LR bit writes
// pending: no read outside the frame, no crash, every delivered frame lies
// within the bytes received, an LR bit write goes on only from a whole
// right read answer, and a frame the check accepts holds what its request
// asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "drvsupport/drv_plugin.h"
#include "omron_util.h"

namespace {

std::string random_frame(std::mt19937& rng) {
    static const char alphabet[] = "@*\r0123456789ABCDEFabcdefRLWFA";
    std::uniform_int_distribution<int> len(0, 80), pick(0, sizeof(alphabet) - 2), any(0, 255), coin(0, 9);
    std::string s;
    int n = len(rng);
    int shape = coin(rng);
    if (shape < 3) {
        s += "@05FA00C0000000" "0101";
    } else if (shape < 5) {
        s += "@05RL";
    } else if (shape < 7) {
        // Close to the answer of an LR word read: end code, three to five
        // digits.
        static const char hex[] = "0123456789ABCDEFabcdefG ";
        std::uniform_int_distribution<int> digits(3, 5), h(0, sizeof(hex) - 2);
        s += coin(rng) < 8 ? "@05RL00" : "@05RL15";
        for (int i = digits(rng); i > 0; --i) s += hex[h(rng)];
        n = coin(rng) == 0 ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) s += coin(rng) == 0 ? static_cast<char>(any(rng)) : alphabet[pick(rng)];
    // Mostly with a right FCS, so that the checks behind it are reached.
    if (coin(rng) < 7) s = hl(s);
    else if (coin(rng) < 5) s += "*\r";
    return s;
}

std::string lr_bit_telegram() {
    return "@05WL0010" + std::string(6, '\0') + "*\r\x03\x01" + hl("@05RL00100001");
}

}  // namespace

TEST(OmronFuzz, AnswerSide) {
    DrvPlugin omron("omron");
    ASSERT_NE(omron.drv, nullptr);
    std::mt19937 rng(9090);
    TestPacket tp;
    int sink[2];
    ASSERT_EQ(pipe(sink), 0);
    fcntl(sink[0], F_SETFL, O_NONBLOCK);
    fcntl(sink[1], F_SETFL, O_NONBLOCK);
    const std::string requests[] = {
        hl("@05FA0000000000101820064000002"),  // two words
        hl("@05FA0000000000101DC0102000002"),  // two registers
        hl("@05RL00100002"),                   // two LR words
        lr_bit_telegram(),
    };
    std::uniform_int_distribution<int> which(0, 3), chunk(1, 40);
    int short_answers = 0, bad_writes = 0, frames = 0, valid_frames = 0, writes = 0;
    testing::internal::CaptureStdout();  // the size messages of slot 7
    for (int round = 0; round < 20000; ++round) {
        int r = which(rng);
        tp.set_send(requests[r]);
        omron.send(sink[1], &tp.pkt);
        char drain[256];
        while (read(sink[0], drain, sizeof(drain)) > 0) {
        }
        tp.reset_frame();
        std::string bytes = random_frame(rng);
        RCV_STATUS st = tp.feed_random(omron, bytes, rng, chunk, sink[1]);
        if (st != RCV_END) continue;
        if (tp.pkt.recv_len > tp.pkt.recv_cnt) ++short_answers;
        std::string frame = tp.frame();
        if (tp.pkt.received == 0) {
            // The LR bit write went on: from a 15-character read answer
            // with a right FCS and end code "00" only.
            ++writes;
            std::string w;
            while (true) {
                ssize_t k = read(sink[0], drain, sizeof(drain));
                if (k <= 0) break;
                w.append(drain, static_cast<size_t>(k));
            }
            bool right = frame.size() == 15 && frame.compare(5, 2, "00") == 0 &&
                         frame.substr(11) == fcs_of(frame.substr(0, 11)) + "*\r";
            if (!right || w.size() != 17 || w.compare(0, 9, "@05WL0010") != 0) ++bad_writes;
            continue;
        }
        ++frames;
        std::vector<uint8_t> exact(frame.begin(), frame.end());
        bool valid = omron.slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(exact.data(), static_cast<int>(exact.size()));
        if (valid) {
            ++valid_frames;
            bool error = omron.slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(exact.data());
            omron.slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(exact.data());
            // A normal answer to a read holds its items.
            size_t need = r == 0 ? 27 + 8 : r == 1 ? 27 + 16 : r == 2 ? 11 + 8 : 0;
            if (!error && frame.size() < need) ++short_answers;
            if (r == 3 && !error) ++short_answers;  // an LR read answer that did not complete the write
        }
        DENBUN_MSG req{static_cast<int16_t>(requests[r].size()),
                       reinterpret_cast<uint8_t*>(const_cast<char*>(requests[r].data()))};
        DENBUN_MSG res{static_cast<int16_t>(exact.size()), exact.data()};
        for (uint8_t size : {0, 2, 4, 1}) {
            for (int idx : {0, 1, 9, 40}) {
                uint8_t v[4];
                omron.slot<PLC_DIFF_VALUE_FUNC>(DRV_DIFF_PLC_RESPONSE_VALUE)(&req, &res, &res, 0x2A, size, idx);
                omron.slot<PLC_GET_VALUE_FUNC>(DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, 0x2A, size, idx, v);
            }
        }
    }
    testing::internal::GetCapturedStdout();
    close(sink[0]);
    close(sink[1]);
    EXPECT_EQ(short_answers, 0);
    EXPECT_EQ(bad_writes, 0);
    // The fuzzing reached the paths it is meant for.
    EXPECT_GT(frames, 1000);
    EXPECT_GT(valid_frames, 100);
    EXPECT_GT(writes, 10);
}
