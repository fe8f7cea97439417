// Framing of the tool port on canned reads: every write to the test's end of
// a packet socket pair is exactly one read of packetrcv.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "firmware/firm_update.h"
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "support/pctool_client.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_port.h"

#if PANEL_HAS_ETHERNET
#include "plccom/plc_info_table.h"
#endif

namespace {
using pctool::Bytes;

// Copies by the string's length, so zero bytes inside a string survive, which the OMRON cases
// need.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Holds both ends of the socket pair and the packet state that packetrcv carries from read to
// read. The receive buffer, the updating flag and the unit settings are globals shared by the
// tests, so SetUp puts them into a known state.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        // A cleared packet starts with no bytes collected. Its buffer is the global
        // tool_recv_buff, which is why the tests look there for a frame's content.
        pkt = TOOL_PACKET{};
        pkt.recv_buf = tool_recv_buff;
        pkt.recv_buf_size = TOOL_BUFF_SIZE;
        set_updating_flag(UPDATING_IDLE);
        init_tool_frame();
        set_own_unit(3);
    }
    void TearDown() override {
        close(fds[0]);
        close(fds[1]);
        set_updating_flag(UPDATING_IDLE);
    }

    // The panel's own unit lives in a different place by model: with Ethernet in the serial entry
    // of the PLC table, which is also made the current one, otherwise in the tool port settings.
    // The "?03" case relies on the 3 set here.
    void set_own_unit(uint8_t unit) {
#if PANEL_HAS_ETHERNET
        set_cur_plc_index(PLC_INFO_SERIAL);
        plc_info_table.plc_info[PLC_INFO_SERIAL].src_unit = unit;
#else
        com_config->tool_port.src_unit = unit;
#endif
    }

    // One read of these bytes.
    RCV_STATUS step(const Bytes& b) {
        EXPECT_EQ(write(fds[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
        // Only the results of the last read are cleared. recv_cnt and mode stay, so a frame begun
        // in one step goes on in the next.
        pkt.recv_len = 0;
        pkt.received = 0;
        return packetrcv(fds[0], &pkt);
    }
    // What the framing wrote back to the peer (the update-status answer).
    Bytes written_back() {
        Bytes out(64);
        // Without MSG_DONTWAIT a test that expects no answer would hang here; instead recv fails
        // and the result is empty.
        ssize_t n = recv(fds[1], out.data(), out.size(), MSG_DONTWAIT);
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    }

    // fds[0] is the end packetrcv reads and answers on, fds[1] the test's end.
    int fds[2];
    TOOL_PACKET pkt;
};

// The length field counts command, block number and data; start byte, 1, the field itself and the
// block check add 5 bytes. So 3 + 5 = 8 is the smallest frame, and 16376 data bytes give 3 + 16376
// = 16379, a frame of 16384.
TEST_F(FrameTest, LengthFieldsOutOfBoundsAreRefusedWithoutAnswer) {
    Bytes two = {0x7E, 0x01, 0x00, 0x02, 0x10, 0x00, 0x01, 0x00};
    EXPECT_EQ(step(two), RCV_LENERR);
    Bytes big = {0x7E, 0x01, 0x3F, 0xFC, 0x10, 0x00, 0x01, 0x00};  // 16380
    EXPECT_EQ(step(big), RCV_LENERR);
    // Nothing of a refused frame may stay collected, or it would be put in front of the next one.
    EXPECT_EQ(pkt.recv_cnt, 0u);
    EXPECT_TRUE(written_back().empty());
    // The bounds themselves are frames: 3 (8 bytes) and 16379 (16384 bytes).
    EXPECT_EQ(step(pctool::request(0x10, 1)), RCV_END);
    EXPECT_EQ(pkt.recv_len, 8u);
    EXPECT_EQ(step(pctool::request(0x80, 1, Bytes(16376, 0x55))), RCV_END);
    EXPECT_EQ(pkt.recv_len, 16384u);
}

// The 12-byte frame is cut before its length field and again inside the block number, so the
// framing must wait both without a known length and with one.
TEST_F(FrameTest, FrameSplitOverReadsIsCollected) {
    Bytes f = pctool::request(0x12, 0x0203, {1, 2, 3, 4});
    EXPECT_EQ(step(Bytes(f.begin(), f.begin() + 2)), RCV_ADD);
    EXPECT_EQ(step(Bytes(f.begin() + 2, f.begin() + 6)), RCV_ADD);
    EXPECT_EQ(step(Bytes(f.begin() + 6, f.end())), RCV_END);
    EXPECT_EQ(pkt.received, TOOL_KIND_PCTOOL);
    EXPECT_EQ(pkt.recv_len, f.size());
    EXPECT_EQ(0, std::memcmp(tool_recv_buff, f.data(), f.size()));
}

TEST_F(FrameTest, TwoFramesInOneReadYieldOnlyTheFirst) {
    Bytes a = pctool::request(0x12, 1);
    Bytes b = pctool::request(0x21, 2, {9});
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(step(both), RCV_END);
    EXPECT_EQ(pkt.recv_len, a.size());
    EXPECT_EQ(tool_recv_buff[4], 0x12);
    EXPECT_EQ(pkt.recv_cnt, 0u);  // the rest of the read is gone
}

struct KindCase {
    const char* name;
    std::string bytes;
    RCV_STATUS status;
    uint8_t kind;
    uint32_t len;
};

// The OMRON strings are built from one another, so each differs from its source only in the bytes
// that change its kind: byte 4 for the end of an exchange, bytes 7-9 for 40, bytes 9, 14 and 15
// for 39, and byte 15 alone between 39 and 41.
TEST_F(FrameTest, KindsAreDecidedByTheFirstByteAndTheEndOfTheFrame) {
    // The explicit 17 is needed because the text holds zero bytes; without it the string would end
    // after the "O".
    std::string omron_end = std::string("O\x00\x00\x0C\x01\x00\x00\xF9\x01\x00\x00\x00\x00\x00\x00\x00\x00", 17);
    std::string omron_mid = omron_end;
    omron_mid[4] = 0x00;
    std::string omron_40 = omron_mid;
    omron_40[7] = 0x00;
    omron_40[8] = 0x00;
    omron_40[9] = 0x07;
    std::string omron_39 = omron_40;
    omron_39[9] = 0x00;
    omron_39[14] = 0x05;
    omron_39[15] = 0x01;
    std::string omron_41 = omron_39;
    omron_41[15] = 0x02;
    // Lengths show where a frame stops: "?03RD\rxx" counts 6, up to the CR, and the S-record's
    // count 05 means five bytes as ten digits, 4 + 10 = 14. A frame for unit 05 is still collected
    // to its end but gets no kind, as the panel is unit 3.
    const KindCase cases[] = {
        {"ZANTOCOL", "%01#RDD0001\r", RCV_END, TOOL_KIND_THROUGH, 12},
        {"ZANTOCOL continues", "<01#RDD0001&\r", RCV_END, TOOL_KIND_THROUGH_CONT, 13},
        {"ZANTOCOL ends exchange", "%01#AB00\r", RCV_END, TOOL_KIND_THROUGH_END, 9},
        {"ZANTOCOL7 ends exchange", ">@EE000#1A\r", RCV_END, TOOL_KIND_THROUGH_END, 11},
        {"ZANTOCOL7 plain", ">@EE000#RD\r", RCV_END, TOOL_KIND_THROUGH, 11},
        {"ZANTOCOL no CR yet", "%01#RDD", RCV_ADD, 0, 0},
        {"OMRON ends exchange", omron_end, RCV_END, TOOL_KIND_THROUGH_END, 17},
        {"OMRON through", omron_mid, RCV_END, TOOL_KIND_THROUGH, 17},
        {"OMRON 40", omron_40, RCV_END, TOOL_KIND_OMRON_40, 17},
        {"OMRON 39", omron_39, RCV_END, TOOL_KIND_OMRON_39, 17},
        {"OMRON 41", omron_41, RCV_END, TOOL_KIND_OMRON_41, 17},
        {"S-record", "S1051000AABB8F", RCV_END, TOOL_KIND_SRECORD, 14},
        {"general for unit EE", "?EE00R\r", RCV_END, TOOL_KIND_GENERAL, 7},
        {"general for own unit", "?03RD\rxx", RCV_END, TOOL_KIND_GENERAL, 6},
        {"general for unit 05", "?05RD\r", RCV_END, TOOL_KIND_NONE, 6},
        {"MELSEC FX without its model", "\x05" "00FF", RCV_NOSUP, 0, 0},
        {"unknown first byte", "Zabc", RCV_NOSUP, 0, 0},
        {"network setting", "\x88\x01\x02\x03", PANEL_HAS_ETHERNET ? RCV_END : RCV_NOSUP,
         PANEL_HAS_ETHERNET ? TOOL_KIND_NETSET : uint8_t{0}, PANEL_HAS_ETHERNET ? 4u : 0u},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case ending in RCV_ADD, such as the one without a CR, leaves bytes collected that
        // would otherwise run into the next case.
        pkt.recv_cnt = 0;
        pkt.mode = 0;
        EXPECT_EQ(step(bytes_of(c.bytes)), c.status);
        // Kind and length have a meaning only for a complete frame; the zeros in the other rows
        // are not compared.
        if (c.status == RCV_END) {
            EXPECT_EQ(pkt.received, c.kind);
            EXPECT_EQ(pkt.recv_len, c.len);
        }
    }
}

TEST_F(FrameTest, MelsecFxFramesOnlyForItsPlcModels) {
#if PANEL_HAS_ETHERNET
    plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;
    machine_config.plc_model_config[0].model = 40;
#else
    machine_config.basic_config.plc_model = 41;
#endif
    // The literal is split because a hex escape takes in every hex digit that follows, and "00FF"
    // would become part of it.
    EXPECT_EQ(step(bytes_of("\x05" "00FF")), RCV_END);
    EXPECT_EQ(pkt.received, TOOL_KIND_THROUGH);
    // A frame opened by 0x02 runs to 0x03 plus two check characters: 5 bytes here and 5 in the
    // next read make 10.
    EXPECT_EQ(step(bytes_of("\x02" "0012")), RCV_ADD);
    EXPECT_EQ(step(bytes_of("34\x03" "AB")), RCV_END);
    EXPECT_EQ(pkt.recv_len, 10u);
#if PANEL_HAS_ETHERNET
    // The model is global and SetUp does not reset it; left set, it would turn the "without its
    // model" case into a frame for tests run later in the same process.
    machine_config.plc_model_config[0].model = 0;
#else
    machine_config.basic_config.plc_model = 0;
#endif
}

TEST_F(FrameTest, UpdateStatusCheckIsAnsweredInsideTheThread) {
    struct {
        int flag;
        uint8_t code;
    } flags[] = {{UPDATING_IDLE, 0}, {UPDATING_RUNNING, 17}, {UPDATING_FAILED, 32}};
    for (auto f : flags) {
        set_updating_flag(f.flag);
        EXPECT_EQ(step(pctool::update_status_check(0x0102)), RCV_INTERNAL_END);
        // '~', 1, length 4, command, code, block echoed, XOR of the eight bytes.
        Bytes want = {0x7E, 0x01, 0x00, 0x04, 0x81, f.code, 0x01, 0x02};
        want.push_back(pctool::xor_of(want, 8));
        EXPECT_EQ(written_back(), want) << f.flag;
    }
    // The second argument spoils the check, and the answer is then 1 rather than the 17 that a
    // running update would give.
    set_updating_flag(UPDATING_RUNNING);
    EXPECT_EQ(step(pctool::update_status_check(7, 0x00)), RCV_INTERNAL_END);
    Bytes bad = written_back();
    ASSERT_EQ(bad.size(), 9u);
    EXPECT_EQ(bad[5], 1);
}

// Even command 32, which passes after a failed update, is refused while one is running.
TEST_F(FrameTest, WhileUpdatingOnlyTheCheckIsServed) {
    set_updating_flag(UPDATING_RUNNING);
    EXPECT_EQ(step(pctool::request(0x12, 1)), RCV_NOSUP);
    EXPECT_EQ(step(pctool::request(32, 1)), RCV_NOSUP);
    EXPECT_EQ(step(pctool::update_status_check(1)), RCV_INTERNAL_END);
    written_back();
}

TEST_F(FrameTest, FailedUpdateRefusesFramesOnlyUntilReported) {
    set_updating_flag(UPDATING_FAILED);
    EXPECT_EQ(step(pctool::request(0x12, 1)), RCV_NOSUP);
    // Cancel and complete always pass, so the tool can restart the panel.
    EXPECT_EQ(step(pctool::request(32, 1)), RCV_END);
    EXPECT_EQ(step(pctool::request(6, 1)), RCV_END);
    // Reporting the failure is what lifts the refusal: the same 0x12 request refused above is
    // accepted once this check has been answered with 32.
    EXPECT_EQ(step(pctool::update_status_check(1)), RCV_INTERNAL_END);
    EXPECT_EQ(written_back()[5], 32);
    EXPECT_EQ(step(pctool::request(0x12, 1)), RCV_END);
}

TEST_F(FrameTest, EndOfDataIsALengthError) {
    close(fds[1]);
    fds[1] = -1;
    // step() cannot be used, since it would write to the closed end; packetrcv meets the end of
    // data directly.
    EXPECT_EQ(packetrcv(fds[0], &pkt), RCV_LENERR);
    fds[1] = dup(fds[0]);  // something to close
}

// The block check every caller shares: the same bytes give the same byte,
// strcat_bcc writes exactly its two upper-case digits, and digits written
// by strcat_bcc pass the comparison of a reply check.
TEST(BlockCheck, SameBytesSameCheckAndTwoDigitsOfIt) {
    // The 11 characters leave room for the two digits and a terminator. Their XOR is 0x54, so "54"
    // is appended and the returned length is 13.
    uint8_t text[16] = "%01#RDD0001";
    int a = calc_bcc(text, 11);
    EXPECT_EQ(a, calc_bcc(text, 11));
    EXPECT_EQ(a, '%' ^ '0' ^ '1' ^ '#' ^ 'R' ^ 'D' ^ 'D' ^ '0' ^ '0' ^ '0' ^ '1');
    EXPECT_EQ(strcat_bcc(text, 11), 13);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", a);
    EXPECT_EQ(text[11], hex[0]);
    EXPECT_EQ(text[12], hex[1]);
    int read_back = std::stoi(std::string(reinterpret_cast<char*>(text) + 11, 2), nullptr, 16);
    EXPECT_EQ(read_back, calc_bcc(text, 11));
}

// A length that is a multiple of 64 grows by one: 128 to 129, while 100 stays. Exceptions are a
// 16384-byte frame of command 0x82 on either port, and 2048 bytes on USB unless the command is
// 0x82. The frame starting with '%' also has 0x82 at byte 4 yet stays at 2048, so that byte counts
// as a command only behind 0x7E.
TEST(SendLength, PaddingByteAfterMultiplesOf64) {
    Bytes big_cmd(16384, 0);
    big_cmd[0] = 0x7E;
    big_cmd[4] = 0x82;
    Bytes small_cmd = big_cmd;
    small_cmd[4] = 0x20;
    Bytes other = big_cmd;
    other[0] = '%';
    struct {
        const Bytes* frame;
        size_t len;
        uint8_t port;
        size_t want;
    } cases[] = {
        {&small_cmd, 128, TOOL_PORT_USB, 129},   {&small_cmd, 128, TOOL_PORT_TCP, 129},
        {&small_cmd, 100, TOOL_PORT_USB, 100},   {&small_cmd, 64, TOOL_PORT_TCP, 65},
        {&big_cmd, 16384, TOOL_PORT_USB, 16384}, {&small_cmd, 16384, TOOL_PORT_USB, 16385},
        {&small_cmd, 2048, TOOL_PORT_USB, 2048}, {&big_cmd, 2048, TOOL_PORT_USB, 2049},
        {&other, 2048, TOOL_PORT_USB, 2048},     {&small_cmd, 2048, TOOL_PORT_TCP, 2049},
        {&big_cmd, 16384, TOOL_PORT_TCP, 16384}, {&small_cmd, 16320, TOOL_PORT_TCP, 16321},
    };
    for (auto c : cases) {
        EXPECT_EQ(tool_send_length(c.frame->data(), c.len, c.port), c.want)
            << "len " << c.len << " port " << int(c.port) << " cmd " << int((*c.frame)[4]);
    }
}

// The limit is inclusive: 30999 ms still waits and 31000 acts. The second argument, a transfer in
// progress, changes only the action, not the time.
TEST(IdleLimit, ThirtyOneSecondsCloseOrRestartInTransfer) {
    EXPECT_EQ(tool_idle_action(30999, false), TOOL_IDLE_WAIT);
    EXPECT_EQ(tool_idle_action(30999, true), TOOL_IDLE_WAIT);
    EXPECT_EQ(tool_idle_action(31000, false), TOOL_IDLE_CLOSE);
    EXPECT_EQ(tool_idle_action(31000, true), TOOL_IDLE_RESTART);
}
}  // namespace
