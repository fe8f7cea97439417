// Writes with nothing of the line stood in: the write queue, the write
// request slot and the ZB plug-in's bit-write pair go out through the
// serial port thread to the simulator; hold words held in backup memory
// are written back at start.
#include <cstring>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "line_fixture.h"
#include "plccom/hold_device.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"
#include "store/mram.h"

namespace {

constexpr int MRAM_HOLD_AT = 8592;    // the 24 held words in backup memory

class WriteLine : public LineTest {
protected:
    bool written() { return !is_exist_write_device() && wrden_max == 0; }
    // Index of the first request equal to text; -1 none.
    static long find(const std::vector<std::string>& req, const std::string& text) {
        for (size_t i = 0; i < req.size(); ++i)
            if (req[i] == text) return static_cast<long>(i);
        return -1;
    }
};

TEST_F(WriteLine, BitWriteGoesOutAsTheReadPartAndTheCompletedWrite) {
    struct Case {
        uint16_t before;
        int bit;
        uint8_t flag;
        uint16_t after;
        const char* data;  // the completed word, low byte first
    };
    const Case cases[] = {
        {0x1200, 3, 1, 0x1208, "0812"},
        {0xFFFF, 12, 0, 0xEFFF, "FFEF"},
        {0x0000, 15, 1, 0x8000, "0080"},
    };
    sim.set_word(zbsim::DATA_D, 50, 0x0000);
    watch(D, 50, 2);  // the screen's cyclic read keeps the line busy
    build_reads();
    pass();
    for (const Case& c : cases) {
        sim.set_word(zbsim::DATA_D, 100, c.before);
        const size_t from = sim.requests().size();
        PLC_DEVICE word = zb_device(D, 100);
        ASSERT_EQ(set_write_bit_device_(&word, 0, c.bit, c.flag, TRUE), OK);
        ASSERT_TRUE(exchange_until([&] { return written(); })) << c.bit;
        EXPECT_EQ(sim.get_word(zbsim::DATA_D, 100), c.after) << c.bit;

        // The read part of D100, then at once the write of the whole word
        // with the bit changed.
        auto req = sim.requests();
        req.erase(req.begin(), req.begin() + static_cast<long>(from));
        const long at = find(req, zb_frame("00#RDD0010000100"));
        ASSERT_GE(at, 0) << c.bit;
        ASSERT_LT(static_cast<size_t>(at + 1), req.size());
        EXPECT_EQ(req[static_cast<size_t>(at) + 1], zb_frame(std::string("00#WDD0010000100") + c.data)) << c.bit;
        for (size_t i = 0; i < req.size(); ++i) {
            if (i == static_cast<size_t>(at) || i == static_cast<size_t>(at) + 1) continue;
            EXPECT_EQ(req[i], zb_frame("00#RDD0005000050")) << "only the cyclic read besides the pair";
        }
    }
    EXPECT_FALSE(machine_info.plc_error);
}

TEST_F(WriteLine, WriteTheDriverRefusesIsDroppedAndTheReadCycleGoesOn) {
    sim.set_word(zbsim::DATA_D, 50, 0x1111);
    watch(D, 50, 2);
    build_reads();
    pass();
    ASSERT_TRUE(exchange_until([&] { return cached(D, 50) == 0x1111; }));
    // A word kind the ZB plug-in has no write for: it refuses the request.
    PLC_DEVICE unknown = zb_device(0x3E, 10);
    const uint16_t v = 7;
    testing::internal::CaptureStdout();
    ASSERT_EQ(set_write_device_(&unknown, 2, 0, &v, FALSE, FALSE), OK);
    ASSERT_TRUE(eventually([] { return plc_take_received() == PLC_RECEIVED_ANSWER; }));
    const size_t before = sim.requests().size();
    pass();  // takes the answer, drops the refused write and sends the read
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("invalid type (3E)"), std::string::npos) << said;
    EXPECT_TRUE(seen(before + 1)) << "the read goes out in the same pass";
    EXPECT_EQ(sim.requests().back(), zb_frame("00#RDD0005000050"));
    EXPECT_FALSE(is_exist_write_device());
    EXPECT_EQ(wrden_max, 0);
    EXPECT_EQ(err_code_table[5], 0x0500);  // the write error is shown
    // The cycle goes on: a change in the PLC reaches the panel.
    sim.set_word(zbsim::DATA_D, 50, 0x2222);
    EXPECT_TRUE(exchange_until([&] { return cached(D, 50) == 0x2222; }));
}

TEST_F(WriteLine, HoldWordsAreWrittenBackAtStartFromBackupMemory) {
    // Ten held words at D500, as the previous run left them in backup
    // memory (little-endian).
    std::vector<uint8_t> chip = root.read_file("/dev/mtd0");
    ASSERT_GE(chip.size(), static_cast<size_t>(MRAM_HOLD_AT + 48));
    for (int i = 0; i < 10; ++i) put_le16(&chip[MRAM_HOLD_AT + 2 * i], static_cast<uint16_t>(0xA100 + 0x11 * i));
    root.write_file("/dev/mtd0", chip);
    for (uint32_t a = 500; a < 510; ++a) sim.set_word(zbsim::DATA_D, a, 0xDEAD);
    sim.set_word(zbsim::DATA_D, 510, 0x5555);

    machine_config.hold_device.plc.hold = 1;
    machine_config.hold_device.plc.device = zb_device(D, 500);
    machine_config.hold_device.plc.words = 10;
    // The start: backup memory is read, the range set up, the words queued.
    ASSERT_EQ(init_mram_backup(), OK);
    ASSERT_EQ(init_hold_device(), OK);
    ASSERT_EQ(send_hold_value(), OK);
    pass();
    ASSERT_TRUE(exchange_until([&] { return written(); }));

    // Blocks of eight words: D500-D507, then D508-D509; each word low
    // byte first.
    std::string block1 = "00#WDD0050000507", block2 = "00#WDD0050800509";
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 10; ++i) {
        const uint16_t w = static_cast<uint16_t>(0xA100 + 0x11 * i);
        std::string t = {digits[(w >> 4) & 0xF], digits[w & 0xF], digits[(w >> 12) & 0xF], digits[(w >> 8) & 0xF]};
        (i < 8 ? block1 : block2) += t;
    }
    ASSERT_TRUE(seen(2));
    const auto req = sim.requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0], zb_frame(block1));
    EXPECT_EQ(req[1], zb_frame(block2));

    // The PLC's words equal the backup memory's mirror; nothing beyond.
    const std::vector<uint8_t> after = root.read_file("/dev/mtd0");
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(sim.get_word(zbsim::DATA_D, 500 + i), get_le16(&after[MRAM_HOLD_AT + 2 * i])) << i;
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 510), 0x5555);
    EXPECT_FALSE(machine_info.plc_error);
}

TEST_F(WriteLine, WriteUnansweredIsSentAgainUnderTheErrorOnUserScreens) {
    struct Case {
        uint16_t screen;
        bool delivered;
    };
    // User screens keep the write and send it again first while the
    // error shows; other system screens drop it once an exchange fails.
    for (const Case& c : {Case{1, true}, Case{0xE100, false}}) {
        if (c.screen != 1) {
            TearDown();
            SetUp();
        }
        curr_screen.screen_no = c.screen;
        // The simulator object lives on across the cases: count from here.
        const size_t from = sim.requests().size();
        auto since = [&] {
            auto r = sim.requests();
            return std::vector<std::string>(r.begin() + static_cast<long>(from), r.end());
        };
        sim.set_word(zbsim::DATA_D, 300, 0x0000);
        zbsim::Fault quiet;
        quiet.silence = true;
        for (int i = 0; i < 3; ++i) sim.push_fault(quiet);
        PLC_DEVICE dev = zb_device(D, 300);
        const uint16_t value = 0x4321;
        ASSERT_EQ(set_write_device_(&dev, 2, 0, &value, TRUE, FALSE), OK);
        pass();
        const std::string text = zb_frame("00#WDD00300003002143");
        if (c.delivered) {
            for (size_t i = 1; i <= 3; ++i) {
                ASSERT_TRUE(seen(from + i));
                advance(1001);
                pass();
            }
            EXPECT_STREQ(err_msg, "**00FF");
            ASSERT_TRUE(exchange_until([&] { return written(); }));
            EXPECT_EQ(sim.get_word(zbsim::DATA_D, 300), 0x4321);
            ASSERT_TRUE(seen(from + 4));
            const auto req = since();
            ASSERT_EQ(req.size(), 4u);
            for (const auto& r : req) EXPECT_EQ(r, text);
            EXPECT_FALSE(machine_info.plc_error);
        } else {
            ASSERT_TRUE(seen(from + 1));
            advance(1001);
            pass();
            pass();
            EXPECT_TRUE(written()) << "dropped";
            const auto req = since();
            ASSERT_EQ(req.size(), 1u);
            EXPECT_EQ(req[0], text);
            EXPECT_EQ(sim.get_word(zbsim::DATA_D, 300), 0x0000);
        }
    }
}

TEST_F(WriteLine, BitWriteIsNeverCompletedFromAFaultyReadAnswer) {
    struct Case {
        const char* what;
        zbsim::Fault fault;
        const char* shown;
    };
    zbsim::Fault bad_check;
    bad_check.bad_check = true;
    zbsim::Fault refused;
    refused.error_code = zbsim::ERR_ADDRESS;
    const Case cases[] = {{"bad check", bad_check, "**0000"}, {"error answer", refused, "ER0061"}};
    for (const Case& c : cases) {
        sim.set_word(zbsim::DATA_D, 100, 0x1200);
        const size_t from = sim.requests().size();
        sim.push_fault(c.fault);  // the answer to the pair's read part
        PLC_DEVICE word = zb_device(D, 100);
        ASSERT_EQ(set_write_bit_device_(&word, 0, 0, 1, TRUE), OK);
        pass();
        // The faulty answer reaches the main loop with no write sent for it
        // (the request sequence below proves it; the pass resends at once).
        ASSERT_TRUE(eventually([] { return plc_take_received() == PLC_RECEIVED_ANSWER; })) << c.what;
        EXPECT_EQ(sim.get_word(zbsim::DATA_D, 100), 0x1200) << c.what;
        EXPECT_EQ(pass(), 0) << c.what;
        EXPECT_STREQ(err_msg, c.shown) << c.what;
        // The pair goes out again and completes from a sound answer.
        ASSERT_TRUE(exchange_until([&] { return written(); })) << c.what;
        EXPECT_EQ(sim.get_word(zbsim::DATA_D, 100), 0x1201) << c.what;
        ASSERT_TRUE(seen(from + 3));
        auto req = sim.requests();
        req.erase(req.begin(), req.begin() + static_cast<long>(from));
        const std::vector<std::string> expect = {zb_frame("00#RDD0010000100"), zb_frame("00#RDD0010000100"),
                                                 zb_frame("00#WDD00100001000112")};
        EXPECT_EQ(req, expect) << c.what;
        EXPECT_FALSE(machine_info.plc_error) << c.what;
    }
}

}  // namespace
