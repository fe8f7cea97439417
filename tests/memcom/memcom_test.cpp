// The general-purpose "?" protocol on the PLC port, frame by frame: writes
// read back, every error code, the no-reply rules, the clock and special
// words, the history area and the turnaround wait of the reply.
#include <cstring>
#include <string>

#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "memcom/memcom_fixture.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

using namespace memtest;

namespace {

// Register 100 is byte 512 + 200 of the device-value image in backup
// memory (the 512 bytes of relay words come first).
constexpr int MRAM_REG0 = 512;

}  // namespace

// The request carries a four-digit decimal address and count, then four hexadecimal digits per
// word: "0100" "0002" "1234" "ABCD" fills registers 100 and 101. The value cache and the backup
// memory are checked apart, since a write that reached just one of them would still pass the other
// check.
TEST_F(MemcomTest, RegisterWriteThenReadBack) {
    EXPECT_EQ(ask(frame("01", "WDW", "010000021234ABCD")), ack("01", "WDW"));
    EXPECT_EQ(reg(100), 0x1234);
    EXPECT_EQ(reg(101), 0xABCD);
    EXPECT_EQ(mram_word(MRAM_REG0 + 200), 0x1234) << "written through to backup memory";
    // The read starts one register early, so the leading 0000 shows that the write left register
    // 99 alone.
    EXPECT_EQ(ask(frame("01", "WDR", "00990003")), frame("01", "WDR", "00001234ABCD"));
    // A served frame has to be released, or the port would go on holding it as unfinished work.
    EXPECT_EQ(plc_take_received(), 0) << "the request is finished";
    EXPECT_TRUE(no_slave_error());

    // Relay words the same way; the last relay word is 255.
    EXPECT_EQ(ask(frame("03", "WRW", "025500010F0F")), ack("03", "WRW"));
    // Unit 03 is served like 01 above; the reply carries the unit of the request.
    EXPECT_EQ(relay(255), 0x0F0F);
    EXPECT_EQ(ask(frame("03", "WRR", "02550001")), frame("03", "WRR", "0F0F"));
}

// Each write names a word and a part of it. Position 01 of a byte write is the high byte, digit 0
// is the lowest digit, and bits are one hexadecimal digit. The checks build on each other: 0x1234
// becomes 0xAB34, then 0xAB3F, and clearing bit F gives 0x2B3F.
TEST_F(MemcomTest, ByteDigitAndBitWritesChangeOnlyTheirPart) {
    set_reg(50, 0x1234);
    EXPECT_EQ(ask(frame("01", "BDW", "005001AB")), ack("01", "BDW"));
    EXPECT_EQ(reg(50), 0xAB34);
    EXPECT_EQ(ask(frame("01", "DDW", "00500F")), ack("01", "DDW"));
    EXPECT_EQ(reg(50), 0xAB3F);
    EXPECT_EQ(ask(frame("01", "SDW", "0050F0")), ack("01", "SDW"));
    EXPECT_EQ(reg(50), 0x2B3F);
    EXPECT_EQ(ask(frame("01", "BRW", "000700C3")), ack("01", "BRW"));
    EXPECT_EQ(relay(7), 0x00C3);
    EXPECT_EQ(ask(frame("01", "DRW", "000735")), ack("01", "DRW"));
    // Digit 3 is the highest, so 5 lands in front of the C3 that the byte write left: 0x50C3.
    EXPECT_EQ(relay(7), 0x50C3);
    // Relay bits are addressed by three decimal digits for the word and one hexadecimal digit for
    // the bit: "002" "F" is bit 15 of word 2, and the final 1 is the value.
    EXPECT_EQ(ask(frame("01", "SRW", "002F1")), ack("01", "SRW"));
    EXPECT_EQ(relay(2), 0x8000);
}

TEST_F(MemcomTest, RelayBitReads) {
    set_relay(2, 0x8001);
    EXPECT_EQ(ask(frame("01", "SRR", "002F")), frame("01", "SRR", "01"));
    EXPECT_EQ(ask(frame("01", "SRR", "002E")), frame("01", "SRR", "00"));
    // PRR takes a two-digit count and then that many bit addresses, which need not be in order;
    // the reply holds two digits for each, here F, E and 0 as 01, 00, 01.
    EXPECT_EQ(ask(frame("01", "PRR", "03002F002E0020")), frame("01", "PRR", "010001"));
}

TEST_F(MemcomTest, ErrorReplies) {
    // This request is valid by itself: it is damaged for the first case and sent whole after the
    // loop to show that the panel recovers.
    const std::string good = frame("01", "WDR", "01000001");
    std::string bad_bcc = good;
    // Index 14 is the first block check digit: one character for "?", two for the unit, three for
    // the command and eight of data come before it. The swap yields a different digit whatever the
    // right one is.
    bad_bcc[14] = bad_bcc[14] == '0' ? '1' : '0';
    // Neighbouring cases fix which code applies. At the clock, a write of 5 words at 9080 gets 7,
    // while one word at 9087 gets 3. In registers, 2 words at 2047 run past the end and get 3, but
    // 126 words from 0 get 5 for the count.
    const struct {
        const char* what;
        std::string req;
        int code;
    } cases[] = {
        {"block check", bad_bcc, 0},
        {"data character G", frame("01", "WDR", "0G000001"), 1},
        {"count 0", frame("01", "WDR", "01000000"), 1},
        {"count not decimal", frame("01", "WDR", "01000A01"), 1},
        {"length does not suit the command", frame("01", "WDR", "010000010"), 1},
        {"WDW length does not match its count", frame("01", "WDW", "01000002ABCD"), 1},
        {"frame shorter than its fixed fields", "?01WD\r", 1},
        {"WDR frame without its fields", frame("01", "WDR", ""), 1},
        {"BDW position 02", frame("01", "BDW", "00100212"), 1},
        {"DRW position 4", frame("01", "DRW", "001041"), 1},
        {"SRW value 2", frame("01", "SRW", "00102"), 1},
        {"PRR count 00", frame("01", "PRR", "00"), 1},
        {"PRR count 09", frame("01", "PRR", "09"), 1},
        {"PRR length", frame("01", "PRR", "020010"), 1},
        {"unknown command", frame("01", "XYZ", ""), 2},
        {"TCP without a link", frame("01", "TCP", "00"), 2},
        {"WRR of 2 words at 255", frame("01", "WRR", "02550002"), 3},
        {"WDR beyond 2047", frame("01", "WDR", "20470002"), 3},
        {"WDR of 8 words at 9080", frame("01", "WDR", "90800008"), 3},
        {"WMR at 46848", frame("01", "WMR", "468480001"), 3},
        {"WDW of 1 word at 9087", frame("01", "WDW", "908700010001"), 3},
        {"PRR entry beyond 255", frame("01", "PRR", "0200102560"), 3},
        {"SRW word beyond 255", frame("01", "SRW", "25601"), 3},
        {"WDR of 126 words", frame("01", "WDR", "00000126"), 5},
        {"WDW of 5 words at 9080", frame("01", "WDW", "9080000500010001000100010001"), 7},
        {"WDW of 6 words at 9081", frame("01", "WDW", "90810006000100010001000100010001"), 7},
        {"BDW into the clock", frame("01", "BDW", "90800012"), 7},
        {"SDW into the clock", frame("01", "SDW", "908301"), 7},
        {"language outside the shipping settings", frame("01", "WDW", "990100010002"), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case because some requests aim at register 100, such as the WDW that
        // promises two words and brings one; a partly executed write would show here.
        set_reg(100, 0x5555);
        EXPECT_EQ(ask(c.req), nak("01", c.code));
        EXPECT_TRUE(slave_error(c.code));
        EXPECT_EQ(reg(100), 0x5555) << "nothing written";
    }
    // The next good request clears the error.
    EXPECT_EQ(ask(good), frame("01", "WDR", "5555"));
    EXPECT_TRUE(no_slave_error());
}

// The port's error flags must be set between publishing and serving, so these steps are run by
// hand instead of through ask. Flag 0x01 is answered with error 4, and 0x04 drops the frame in
// silence.
TEST_F(MemcomTest, ReceiveErrorFlagsOfThePort) {
    publish(frame("01", "WDR", "01000001"), 6);
    plc_recv_error = 0x01;
    process_qvmem_com(0);
    check_memcom_send();
    EXPECT_EQ(sent(), nak("01", 4));
    EXPECT_TRUE(slave_error(4));

    // Framing, parity or length: dropped without a reply.
    publish(frame("01", "WDW", "010000010001"), 6);
    plc_recv_error = 0x04;
    process_qvmem_com(0);
    check_memcom_send();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(plc_take_received(), 0);
    // The dropped frame was a valid write of 1 to register 100, so any other value there proves it
    // was not carried out.
    EXPECT_NE(reg(100), 1);
}

TEST_F(MemcomTest, BlockCheckForms) {
    // "**" always passes; the other checks still apply.
    EXPECT_EQ(ask("?01WDW010000010042**\r"), ack("01", "WDW"));
    EXPECT_EQ(reg(100), 0x42);
    // The wildcard replaces the block check alone: the letter G in the address still gives error
    // 1.
    EXPECT_EQ(ask("?01WDR0G000001**\r"), nak("01", 1));
    // Lower-case digits in the block check.
    std::string req = "?01WDR01000001";
    std::string b = bcc(req);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The 0042 comes from the first write of this test, so the order of the requests matters.
    EXPECT_EQ(ask(req + b + "\r"), frame("01", "WDR", "0042"));
}

TEST_F(MemcomTest, UnitFFIsCarriedOutButNeverAnswered) {
    EXPECT_EQ(ask(frame("FF", "WDW", "010000010777")), "");
    EXPECT_EQ(reg(100), 0x0777);
    EXPECT_EQ(ask(frame("FF", "WDR", "01000001")), "");
    // A count of 0 is an error that unit 01 would hear about; here it is merely recorded on the
    // panel, as the next check shows.
    EXPECT_EQ(ask(frame("FF", "WDR", "01000000")), "") << "not even an error reply";
    EXPECT_TRUE(slave_error(1));
    // With no reply to send, the frame must still be released, or the port would stay occupied.
    EXPECT_EQ(plc_take_received(), 0);
}

// Under this model a good write is carried out without an acknowledgement, so silence means
// success and a failed write still gets its error reply.
TEST_F(MemcomTest, Model25AnswersOnlyReadsAndErrors) {
    set_plc_model(25);
    EXPECT_EQ(ask(frame("01", "WDW", "010000010001")), "");
    EXPECT_EQ(reg(100), 1);
    EXPECT_EQ(ask(frame("01", "WDW", "010000000001")), nak("01", 1));
    EXPECT_EQ(ask(frame("01", "WDR", "01000001")), frame("01", "WDR", "0001"));
}

TEST_F(MemcomTest, ClockWrittenInBcdAndReadBackWithItsWeekday) {
    // 2024-03-15 12:34:56, a Friday (weekday 5).
    EXPECT_EQ(ask(frame("01", "WDW", "90800006005600340012001500030024")), ack("01", "WDW"));
    // A reference, not a copy, so the later checks through t see the clock after each further
    // write.
    const DATETIME& t = machine_info.systime;
    EXPECT_EQ(t.tm_sec, 56);
    EXPECT_EQ(t.tm_min, 34);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_mday, 15);
    EXPECT_EQ(t.tm_mon, 3);
    EXPECT_EQ(t.tm_year, 24);
    // Seven words are read though six were written: word 9086, the weekday, was not sent and comes
    // from the panel.
    EXPECT_EQ(ask(frame("01", "WDR", "90800007")), frame("01", "WDR", "0056003400120015000300240005"));
    // A read may begin inside the clock window; 9083 is the day and 9084 the month.
    EXPECT_EQ(ask(frame("01", "WDR", "90830002")), frame("01", "WDR", "00150003"));

    // Month 00 becomes 1, day 32 becomes 1; only the low bytes count.
    EXPECT_EQ(ask(frame("01", "WDW", "90800006FF000001000200320000" "0025")), ack("01", "WDW"));
    // The seconds word was FF00, and its high byte is dropped, which leaves 0.
    EXPECT_EQ(t.tm_sec, 0);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_year, 25);

    // A digit above 9 is refused and the clock stays.
    EXPECT_EQ(ask(frame("01", "WDW", "90800006001A00340012001500030024")), nak("01", 1));
    EXPECT_EQ(t.tm_sec, 0);
    // The refused request also held a valid year 24. That 25 remains shows the whole request is
    // refused, not just the bad word.
    EXPECT_EQ(t.tm_year, 25);
}

TEST_F(MemcomTest, SpecialWords) {
    dipsw_value = 0x0005;
    EXPECT_EQ(ask(frame("01", "WDR", "90870001")), frame("01", "WDR", "0005"));
    machine_config.sysmenu_lang_config.default_lang_no = 3;
    EXPECT_EQ(ask(frame("01", "WDR", "99010001")), frame("01", "WDR", "0003"));
    // Word 9901 stands alone, so a count of 2 from there runs out of range.
    EXPECT_EQ(ask(frame("01", "WDR", "99010002")), nak("01", 3));
    // This good read clears the error left by the refused one, which the check after next to the
    // language write depends on.
    EXPECT_EQ(ask(frame("01", "WDR", "90870001")), frame("01", "WDR", "0005"));
    EXPECT_TRUE(no_slave_error());

    // In the factory shipping settings a refused language write leaves the
    // error box alone.
    machine_info.run_mode = RUNMODE_SET_SHUKKA;
    // With the switch at 0 the write is refused even in this run mode, but unlike in ErrorReplies
    // no error becomes pending.
    qvmem_write_default_lang_no_enable = 0;
    EXPECT_EQ(ask(frame("01", "WDW", "990100010002")), nak("01", 7));
    EXPECT_TRUE(no_slave_error());
    // The switch is a global, so it is put back to 1 after use.
    qvmem_write_default_lang_no_enable = 1;
}

TEST_F(MemcomTest, LongestReadAndHistoryArea) {
    for (uint32_t i = 0; i < 125; ++i) set_reg(i, static_cast<uint16_t>(i));
    const std::string r = ask(frame("01", "WDR", "00000125"));
    // 6 characters of head, 125 words of 4 digits, 2 of block check and the CR make 509. The
    // assertion stops the test before substr could run past a shorter reply.
    ASSERT_EQ(r.size(), 509u);
    EXPECT_EQ(r.substr(6, 8), "00000001");
    EXPECT_EQ(r.substr(6 + 4 * 124, 4), "007C");

    // History addresses have five decimal digits, not four: "00010" "0002" writes words 10 and 11.
    EXPECT_EQ(ask(frame("01", "WMW", "000100002BEEF0102")), ack("01", "WMW"));
    EXPECT_EQ(hist(10), 0xBEEF);
    EXPECT_EQ(hist(11), 0x0102);
    EXPECT_EQ(mram_word(MRAM_HISTORY_POS + 20), 0xBEEF) << "written through to backup memory";
    EXPECT_EQ(ask(frame("01", "WMR", "000100002")), frame("01", "WMR", "BEEF0102"));
    // Extra characters after a WMR request are tolerated, whereas the same surplus on a WDR is
    // error 1.
    EXPECT_EQ(ask(frame("01", "WMR", "000100001" "12")), frame("01", "WMR", "BEEF")) << "trailing characters";
    EXPECT_EQ(ask(frame("01", "WMR", "468470001")), frame("01", "WMR", "0000"));

    // The area's upper half, past the first 65,535 bytes, is written and
    // read like the rest, up to its last word.
    for (const char* at : {"32767", "40000", "46846"}) {
        // Word 32767 starts at byte 65,534, so its pair crosses the limit of a 16-bit byte offset;
        // 46846 ends the pair on 46847, the last word.
        SCOPED_TRACE(at);
        EXPECT_EQ(ask(frame("01", "WMW", std::string(at) + "0002CAFE1234")), ack("01", "WMW"));
        EXPECT_EQ(ask(frame("01", "WMR", std::string(at) + "0002")), frame("01", "WMR", "CAFE1234"));
        const uint32_t word = static_cast<uint32_t>(std::stoul(at));
        EXPECT_EQ(hist(word + 1), 0x1234);
        EXPECT_EQ(mram_word(MRAM_HISTORY_POS + 2 * word), 0xCAFE) << "written through to backup memory";
    }
}

// The reply leaves once more than wait_msec has passed: at 10 ms it is still held, at 11 ms it
// goes out.
TEST_F(MemcomTest, ReplyWaitsForTheTurnaroundTime) {
    machine_config.com_config.rs485.wait_msec = 10;
    at(2000000);
    publish(frame("01", "WDR", "01000001"), 6);
    process_qvmem_com(0);
    EXPECT_EQ(check_memcom_send(), -1);
    // A second request waits behind the reply.
    EXPECT_EQ(process_qvmem_com(0), -1);
    at(2000010);
    EXPECT_EQ(check_memcom_send(), -1);
    EXPECT_EQ(sent(), "");
    at(2000011);
    EXPECT_EQ(check_memcom_send(), 0);
    EXPECT_EQ(sent(), frame("01", "WDR", "0000"));
    // The flag stays set while a reply is waiting and is cleared when it has been sent.
    EXPECT_EQ(plc_rcv_processing, 0);

    // With the multi-panel link on there is no wait.
    machine_config.network_config.link_type = 0x01;
    publish(frame("01", "WDR", "01000001"), 6);
    process_qvmem_com(0);
    // The clock has not moved since the request was served, so any wait would make this -1.
    EXPECT_EQ(check_memcom_send(), 0);
    EXPECT_EQ(sent(), frame("01", "WDR", "0000"));
    machine_config.network_config.link_type = 0;
}

TEST_F(MemcomTest, ARequestThatArrivesWhileTheReplyLeavesIsKept) {
    // A master sends its next request the moment the reply is in; the
    // port thread may publish it before the reply path has returned.
    set_reg(100, 0x1111);
    // Different values let each reply show which request it belongs to.
    set_reg(101, 0x2222);
    publish(frame("01", "WDR", "01000001"), 6);
    process_qvmem_com(0);
    // The hook runs inside the following check_memcom_send. If the reply path released the receive
    // state after sending, it would wipe out this new frame.
    on_next_send([&] { publish(frame("01", "WDR", "01010001"), 6); });
    EXPECT_EQ(check_memcom_send(), 0);
    EXPECT_EQ(sent(), frame("01", "WDR", "1111"));
    // Looking does not use the frame up: the next call still serves it.
    ASSERT_EQ(plc_take_received(), 6) << "the second request is still there";
    process_qvmem_com(0);
    EXPECT_EQ(check_memcom_send(), 0);
    EXPECT_EQ(sent(), frame("01", "WDR", "2222"));
}

TEST_F(MemcomTest, ToolPortRequestIsServedAtOnceEvenWhileAPlcReplyWaits) {
    machine_config.com_config.rs485.wait_msec = 10;
    at(4000000);
    publish(frame("01", "WDR", "01000001"), 6);
    process_qvmem_com(0);
    ASSERT_EQ(plc_rcv_processing, 1);

    set_reg(100, 0x0BAD);
    const std::string req = frame("01", "WDR", "01000001");
    std::memcpy(tool_recv_buff, req.data(), req.size());
    tool_publish_received(static_cast<uint32_t>(req.size()), 1, 6);
    // Port 1 does not queue behind the PLC port's reply; a call for port 0 would return -1 in this
    // state.
    EXPECT_EQ(process_qvmem_com(1), 0);
    // The reply is ready in the send buffer straight after the call, with no turnaround wait and
    // no check_memcom_send.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tool_send_buff), tool_send_len), frame("01", "WDR", "0BAD"));
    EXPECT_EQ(tool_take_received(), 0) << "the tool frame is released";
    EXPECT_EQ(plc_rcv_processing, 1) << "the PLC reply still waits";
    EXPECT_EQ(sent(), "");

    // "FF": carried out, not answered.
    tool_send_len = 0;
    const std::string ff = frame("FF", "WDW", "010000010001");
    std::memcpy(tool_recv_buff, ff.data(), ff.size());
    tool_publish_received(static_cast<uint32_t>(ff.size()), 1, 6);
    EXPECT_EQ(process_qvmem_com(1), 0);
    EXPECT_EQ(tool_send_len, 0u);
    EXPECT_EQ(reg(100), 1);
    EXPECT_EQ(tool_take_received(), 0);
}
