// The PC-tool dispatcher in-process: a request is placed in the receive
// buffer as a receive thread leaves it, process_tool_packet1 checks and
// serves it, and the answer in the send buffer is read back. (Commands that
// restart the panel, and transfer mode, run in panelapp: app_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "support/pctool_client.h"
#include "support/test_root.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_port.h"

namespace {
using pctool::Bytes;

class DispatcherTest : public RootTest {
protected:
    void SetUp() override {
        init_tool_com();
        trans_ban_flag = 0;
        machine_info.run_mode = RUNMODE_REGULAR;
    }
    void TearDown() override { trans_ban_flag = 0; }

    // Serves one request; the answer, and the result in *result.
    pctool::Answer serve(const Bytes& req, int* result = nullptr) {
        std::memcpy(tool_recv_buff, req.data(), req.size());
        tool_recv_len = static_cast<uint32_t>(req.size());
        tool_send_len = 0;
        int r = process_tool_packet1();
        if (result != nullptr) *result = r;
        Bytes out(tool_send_buff, tool_send_buff + tool_send_len);
        auto a = pctool::parse(out);
        return a ? *a : pctool::Answer{};
    }
    uint8_t code_of(const Bytes& req) { return serve(req).code; }

    // File code (byte 8) and file number (bytes 9-12) as the file commands
    // carry them behind their first data byte.
    static Bytes file_ref(uint8_t code, uint32_t number) {
        return {0x00, code, uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)};
    }
};

TEST_F(DispatcherTest, BasicAnswerEchoesCommandAndBlock) {
    int result = -1;
    pctool::Answer a = serve(pctool::request(0xC0, 0x1234), &result);
    EXPECT_EQ(result, TOOL_RESULT_ANSWER);
    // '~', 1, 0x0004, command, code 64, block, XOR.
    Bytes want = {0x7E, 0x01, 0x00, 0x04, 0xC0, 64, 0x12, 0x34};
    want.push_back(pctool::xor_of(want, 8));
    EXPECT_EQ(a.raw, want);
    // With a code in place of 255 the command byte is that code and the block 1.
    com_response_code = 0;
    make_basic_res_(0x81);
    EXPECT_EQ(Bytes(tool_send_buff, tool_send_buff + 8), (Bytes{0x7E, 0x01, 0x00, 0x04, 0x81, 0, 0x00, 0x01}));
    EXPECT_EQ(tool_send_len, 9u);
}

TEST_F(DispatcherTest, BlockCheckOrStarPasses) {
    EXPECT_EQ(code_of(pctool::request(16, 7, {1})), 0);
    EXPECT_EQ(code_of(pctool::request(16, 7, {1}, '*')), 0);
    Bytes wrong = pctool::request(16, 7, {0});
    wrong.back() ^= 0x5A;
    pctool::Answer a = serve(wrong);
    EXPECT_EQ(a.code, TOOL_RES_BCC);
    EXPECT_EQ(a.block, 7);
    EXPECT_TRUE(is_tool_unlocked());  // the refused request changed nothing
}

TEST_F(DispatcherTest, PasswordModeTakesZeroOrOneOnly) {
    EXPECT_EQ(code_of(pctool::request(16, 1, {0})), 0);
    EXPECT_FALSE(is_tool_unlocked());
    EXPECT_EQ(code_of(pctool::request(16, 1, {2})), TOOL_RES_UNKNOWN);
    EXPECT_FALSE(is_tool_unlocked());
    EXPECT_EQ(code_of(pctool::request(16, 1)), TOOL_RES_UNKNOWN);  // no data byte
    EXPECT_EQ(code_of(pctool::request(16, 1, {1})), 0);
    EXPECT_TRUE(is_tool_unlocked());
}

TEST_F(DispatcherTest, PasswordLockRefusesTransfersButNotStatus) {
    serve(pctool::request(16, 1, {0}));
    for (uint8_t cmd : {9, 34, 35, 36, 38, 85, 87, 96, 99, 128, 129, 130, 131, 132, 133, 134, 135, 136})
        EXPECT_EQ(code_of(pctool::request(cmd, 1, file_ref(0, 1))), TOOL_RES_PASSWORD) << int(cmd);
    // Served (they answer 64 while their operations are not built here).
    for (uint8_t cmd : {18, 33, 39, 112, 144})
        EXPECT_NE(code_of(pctool::request(cmd, 1)), TOOL_RES_PASSWORD) << int(cmd);
}

TEST_F(DispatcherTest, TransferBanWithItsExceptions) {
    trans_ban_flag = 1;
    for (uint8_t cmd : {34, 35, 36, 38, 85, 87, 96, 99, 128, 129, 130, 131, 132, 133, 136})
        EXPECT_EQ(code_of(pctool::request(cmd, 1, file_ref(0, 1))), TOOL_RES_BANNED) << int(cmd);
    int result = -1;
    // Reading the password file opens a transfer (the read screen).
    serve(pctool::request(130, 1, file_ref(0, 0xEE00)), &result);
    EXPECT_EQ(result, TOOL_RESULT_TRANSFER);
    // Served: neither file is stored.
    EXPECT_EQ(code_of(pctool::request(132, 1, file_ref(64, 3))), TOOL_RES_OK);
    EXPECT_EQ(code_of(pctool::request(132, 1, file_ref(0, 0xEE00))), TOOL_RES_OK);
    EXPECT_EQ(code_of(pctool::request(132, 1, file_ref(1, 0xEE00))), TOOL_RES_BANNED);
    EXPECT_EQ(code_of(pctool::request(130, 1, file_ref(64, 0xEE00))), TOOL_RES_BANNED);
    // Format is not banned (only locked by the password).
    serve(pctool::request(9, 1), &result);
    EXPECT_EQ(result, TOOL_RESULT_TRANSFER);
}

TEST_F(DispatcherTest, BusyFtpServerRefusesTransferCommands) {
    // Server process 321 marks itself transferring.
    root.write_text("/proc/321/comm", "vsftpd\n");
    root.write_text("/usr/local/ftp_busy_flg_321.dat", "");
    int result = -1;
    pctool::Answer a = serve(pctool::request(128, 5, file_ref(0, 1)), &result);
    if (PANEL_HAS_ETHERNET) {
        EXPECT_EQ(a.code, TOOL_RES_BUSY);
        EXPECT_EQ(result, TOOL_RESULT_ANSWER);
    } else {
        EXPECT_EQ(result, TOOL_RESULT_TRANSFER);  // no FTP server on this model
    }
    // Commands that open no transfer are not held up.
    EXPECT_EQ(code_of(pctool::request(132, 1, file_ref(0, 1))), TOOL_RES_OK);
}

TEST_F(DispatcherTest, TransferCommandAsksForItsScreen) {
    struct {
        uint8_t cmd;
        uint16_t screen;
    } cases[] = {{128, 0xE100}, {9, 0xE100}, {96, 0xE100}, {99, 0xE100}, {130, 0xE101}, {131, 0xE101}, {85, 0xE101},
                 {87, 0xE101}};
    for (auto c : cases) {
        int result = -1;
        tool_send_len = 0;
        serve(pctool::request(c.cmd, 1, file_ref(0, 1)), &result);
        EXPECT_EQ(result, TOOL_RESULT_TRANSFER) << int(c.cmd);
        EXPECT_EQ(tool_send_len, 0u);  // no answer yet
        EXPECT_EQ(curr_screen.screen_no, c.screen) << int(c.cmd);
    }
}

TEST_F(DispatcherTest, CompleteAnswersThenAsksForTheRestart) {
    int result = -1;
    pctool::Answer a = serve(pctool::request(32, 0x0A0B), &result);
    EXPECT_EQ(result, TOOL_RESULT_ANSWER);
    EXPECT_EQ(a.cmd, 32);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.block, 0x0A0B);
    EXPECT_TRUE(a.bcc_ok);
    EXPECT_EQ(toolcom_reset_flag, 1);
    tool_send_len = 0;
    serve(pctool::request(6, 1), &result);
    EXPECT_EQ(result, TOOL_RESULT_RESTART);
    EXPECT_EQ(tool_send_len, 0u);
}

TEST_F(DispatcherTest, StatusCommand26OnlyWithEthernet) {
    // Unknown commands and the update-status check reaching the dispatcher
    // answer 64 like the commands not built yet.
    EXPECT_EQ(code_of(pctool::request(0x81, 1)), TOOL_RES_UNKNOWN);
    EXPECT_EQ(code_of(pctool::request(200, 1)), TOOL_RES_UNKNOWN);
    EXPECT_EQ(find_tool_command(26) != nullptr, PANEL_HAS_ETHERNET != 0);
    EXPECT_NE(find_tool_command(18), nullptr);
}
// A restart after an answer that never went out whole does not wait for
// ever (forked: the restart ends the process).
TEST_F(DispatcherTest, RestartAfterAFailedSendGoesOn) {
    // Forked without re-running the program (which an emulated build cannot).
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            sndendflg1 = 0;
            toolcom_reset(0);
        },
        ::testing::ExitedWithCode(0), "");
}
}  // namespace
