// The PLC program password and read protection against the ZB PLC
// simulator: the protection check, the 4-, 8- and 32-character unlock, the
// lock, read protection set and release, and their time-outs on the
// injected clock.
#include "sdplc_fixture.h"

#include <cstring>

#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_password.h"

namespace {

constexpr uint32_t kReleaseWaitMs = PANEL_MODEL == MODEL_QV350 ? 30000 : 11000;

bool sd_error_pending() { return (alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0; }

}  // namespace

class SdPlcPass : public SdPlcSim {
protected:
    void SetUp() override {
        SdPlcSim::SetUp();
        g_plc_pass = NOTHING_PLC_PASS;
        set_sd_error_code(0);
        alarming_error = 0;
    }
    void TearDown() override {
        g_plc_pass = NOTHING_PLC_PASS;
        alarming_error = 0;
        SdPlcSim::TearDown();
    }
    // The protection check of a download or an upload: its result, and the
    // protected flag in *prot.
    int check(bool download, bool* prot) {
        BOOL p = TRUE;
        int r = CheckProgProtect(download ? TRUE : FALSE, &p);
        *prot = p != FALSE;
        return r;
    }
    size_t requests_with(const char* text) {
        size_t n = 0;
        for (const std::string& r : sim.requests()) n += r.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(SdPlcPass, LockedPlcRefusesProgramReadAndTheRightPasswordUnlocksIt) {
    struct Case {
        const char* what;
        uint8_t plc_type;
        uint8_t kind;
        std::string password;  // as the PLC holds it
        std::string typed;     // as the password screen hands it over
        PLC_PASSWORD locked_state, unlocked_state;
        const char* unlock_request;  // start of the unlock text ("" for the frame after the key request)
        const char* lock_request;
    } cases[] = {
        // The two spaces go out as '0'.
        {"four digits", 0x47, 4, "1200", "12  ", LOCKED_4DIGIT_PLC_PASS, UNLOCKED_4DIGIT_PLC_PASS, "#1521200", "#153"},
        // Fill bytes 0x01 in front: shifted left, spaces at the end, then
        // the 16 digits of the 8 bytes ("abcdef  ").
        {"eight characters", 0x60, 8, "abcdef  ", "\x01\x01" "abcdef", LOCKED_PLC_PASS, UNLOCKED_PLC_PASS,
         "#15A6162636465662020", "#15B"},
        {"32 characters", 0xB0, 0x32, "The quick brown fox jumps over 1", "The quick brown fox jumps over 1",
         LOCKED_32DIGIT_PLC_PASS_AES, UNLOCKED_32DIGIT_PLC_PASS, "#EX0015009", "#EX0015003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plc_is(c.plc_type);
        sim.set_password(c.kind, c.password, true);
        sim.set_program(0, {1, 2, 3, 4});
        sim.set_program(1, {1, 2, 3, 4});
        // A locked program cannot be read.
        const PROG_AREA area = c.plc_type == 0x60 ? PROG_AREA_1 : PROG_AREA_NORM;
        EXPECT_EQ(check_support_romread(area), SD_PLC_ERR_PROTECTED);
        bool prot = true;
        ASSERT_EQ(check(true, &prot), 0);
        EXPECT_FALSE(prot);
        EXPECT_EQ(g_plc_pass, c.locked_state);

        // A wrong password gives the PLC's code and leaves it locked.
        char wrong[PLC_PASS_32CHAR + 1] = "9999XXXXYYYYZZZZ0000111122223333";
        EXPECT_EQ(unlock_plc_pass(wrong, sizeof wrong), SD_PLC_ERR_PROTECTED);
        EXPECT_EQ(sd_plc_errorcode, SD_PLC_ERR_PROTECTED);
        EXPECT_TRUE(sim.password_locked());

        char typed[PLC_PASS_32CHAR + 1] = {};
        std::memcpy(typed, c.typed.data(), c.typed.size());
        const size_t before = sim.requests().size();
        // Nothing of the password reaches the message line.
        testing::internal::CaptureStdout();
        EXPECT_EQ(unlock_plc_pass(typed, sizeof typed), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find(c.password.substr(0, 4)), std::string::npos) << printed;
        EXPECT_FALSE(sim.password_locked());
        EXPECT_EQ(check_support_romread(area), 0);
        const auto reqs = sim.requests();
        ASSERT_GT(reqs.size(), before + 1);
        EXPECT_NE(reqs[before].find("#EX00RT20"), std::string::npos);
        EXPECT_NE(reqs[before + 1].find(c.unlock_request), std::string::npos) << reqs[before + 1];
        if (c.kind == 0x32) {
            // The password went as 64 digits in the frame after the key
            // request, enciphered: not in clear.
            const std::string& frame = reqs[before + 2];
            EXPECT_EQ(frame.find('#'), std::string::npos);
            EXPECT_EQ(frame.size(), 1 + 2 + 64 + 2 + 1u) << frame;
            EXPECT_EQ(frame.find("54686520"), std::string::npos);  // "The " in hexadecimal
        }
        EXPECT_FALSE(sd_error_pending());

        // The password screen moves the state on; the copy's end locks again.
        g_plc_pass = c.unlocked_state;
        EXPECT_EQ(lock_plc_pass(), 0);
        EXPECT_TRUE(sim.password_locked());
        EXPECT_NE(sim.requests().back().find(c.lock_request), std::string::npos) << sim.requests().back();
        EXPECT_EQ(check_support_romread(area), SD_PLC_ERR_PROTECTED);
        sim.set_password(0, "", false);
    }
}

TEST_F(SdPlcPass, ProtectionStateByKindAndType) {
    struct Case {
        uint8_t plc_type;
        uint8_t kind;
        bool locked;
        bool download;
        bool read_protect;
        bool want_protected;
        PLC_PASSWORD want_state;
    } cases[] = {
        {0x47, 0, false, true, false, false, NOTHING_PLC_PASS},
        {0x47, 4, true, true, false, false, LOCKED_4DIGIT_PLC_PASS},
        {0x47, 4, false, true, false, false, UNLOCKED_PLC_PASS},  // unlocked: state kept
        {0x60, 8, true, false, false, false, LOCKED_PLC_PASS},
        // Kind 8 from a type-'A' PLC: protected.
        {'A', 8, true, true, false, true, UNLOCKED_PLC_PASS},
        // 32 characters on a non-project type: protected.
        {0x47, 0x32, true, true, false, true, UNLOCKED_PLC_PASS},
        {0xB1, 0x32, false, true, false, false, UNLOCKED_PLC_PASS},
        // Download only: an upload is refused before the kind is looked at,
        // a download is not.
        {0x47, 4, true, false, true, true, UNLOCKED_PLC_PASS},
        {0x47, 4, true, true, true, false, LOCKED_4DIGIT_PLC_PASS},
    };
    for (const Case& c : cases) {
        g_plc_pass = UNLOCKED_PLC_PASS;
        plc_is(c.plc_type);
        sim.set_password(c.kind, "1234", c.locked);
        sim.set_read_protect(c.read_protect);
        bool prot = !c.want_protected;
        EXPECT_EQ(check(c.download, &prot), 0);
        EXPECT_EQ(prot, c.want_protected) << int(c.plc_type) << " kind " << int(c.kind);
        EXPECT_EQ(g_plc_pass, c.want_state) << int(c.plc_type) << " kind " << int(c.kind);
    }
}

TEST_F(SdPlcPass, PlcWithoutProtectionRequestIsProbedWithAProgramRead) {
    plc_is(0x47);
    sim.set_password(4, "1234", true);
    zbsim::Fault unknown;
    unknown.error_code = 0x42;
    sim.push_fault(unknown);
    bool prot = true;
    EXPECT_EQ(check(true, &prot), 0);
    EXPECT_FALSE(prot);
    EXPECT_EQ(g_plc_pass, LOCKED_4DIGIT_PLC_PASS);
    EXPECT_EQ(requests_with("#010"), 1u);
    EXPECT_NE(sim.requests().back().find("#RCCR00000002"), std::string::npos);
    // Not locked: the probe reads and nothing changes.
    g_plc_pass = NOTHING_PLC_PASS;
    sim.set_password(0, "", false);
    sim.push_fault(unknown);
    EXPECT_EQ(check(true, &prot), 0);
    EXPECT_EQ(g_plc_pass, NOTHING_PLC_PASS);
    // Another refusal is returned.
    zbsim::Fault other;
    other.error_code = 0x41;
    sim.push_fault(other);
    EXPECT_EQ(check(true, &prot), 0x41);
}

TEST_F(SdPlcPass, ReadProtectionSetAndReleaseRoundTrip) {
    plc_is(0x47);
    sim.set_program(0, {1, 2});
    BOOL only = TRUE;
    EXPECT_EQ(get_plc_read_protect(&only), 0);
    EXPECT_FALSE(only);
    EXPECT_EQ(set_plc_read_protect_set(), 0);
    EXPECT_TRUE(sim.read_protect());
    EXPECT_EQ(get_plc_read_protect(&only), 0);
    EXPECT_TRUE(only);
    EXPECT_EQ(check_support_romread(PROG_AREA_NORM), SD_PLC_ERR_PROTECTED);
    bool prot = false;
    EXPECT_EQ(check(false, &prot), 0);
    EXPECT_TRUE(prot);
    EXPECT_EQ(set_plc_read_protect_release(), 0);
    EXPECT_FALSE(sim.read_protect());
    EXPECT_EQ(get_plc_read_protect(&only), 0);
    EXPECT_FALSE(only);
    EXPECT_EQ(check_support_romread(PROG_AREA_NORM), 0);
    EXPECT_EQ(requests_with("#SS000100"), 1u);
    EXPECT_EQ(requests_with("#SS0001FF"), 1u);
    EXPECT_FALSE(sd_error_pending());
}

TEST_F(SdPlcPass, TimeOutsWaitOnTheInjectedClockAndRaiseTheSdError) {
    // The clock moves 25 ms at every reading and never by itself.
    constexpr int64_t step = 25;
    struct Case {
        const char* what;
        uint8_t (*run)();
        uint32_t wait_ms;
    } cases[] = {
        {"release of read protection", set_plc_read_protect_release, kReleaseWaitMs},
        {"set of read protection", set_plc_read_protect_set, SD_PLC_TIMEOUT_MS},
        {"lock", lock_plc_pass, SD_PLC_TIMEOUT_MS},
    };
    plc_is(0x47);
    for (const Case& c : cases) {
        alarming_error = 0;
        set_sd_error_code(0);
        zbsim::Fault quiet;
        quiet.silence = true;
        sim.push_fault(quiet);
        sdplc_test::clock_step_ms = step;
        const TIMER_COUNT start = read_timer_clock();
        EXPECT_EQ(c.run(), SD_PLC_NO_REPLY) << c.what;
        const TIMER_COUNT took = read_timer_clock() - start;
        sdplc_test::clock_step_ms = 0;
        EXPECT_GE(took, c.wait_ms) << c.what;
        EXPECT_LE(took, c.wait_ms + 4 * step) << c.what;
        EXPECT_EQ(get_sd_error_code(), 0x00FF) << c.what;
        EXPECT_TRUE(sd_error_pending()) << c.what;
    }
}

TEST_F(SdPlcPass, NoUnlockWhenThePlcAllowsNone) {
    plc_is(0x47);
    sim.set_password(4, "1234", true);
    sim.set_protect_open_count(0);
    g_plc_pass = LOCKED_4DIGIT_PLC_PASS;
    char typed[5] = "1234";
    EXPECT_EQ(unlock_plc_pass(typed, sizeof typed), 1);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_PLC_PROTECTED);
    EXPECT_TRUE(sd_error_pending());
    EXPECT_EQ(requests_with("#152"), 0u);
    EXPECT_TRUE(sim.password_locked());
    // A silent PLC: 255 and the time-out code.
    silence_moves_clock(SD_PLC_TIMEOUT_MS);
    zbsim::Fault quiet;
    quiet.silence = true;
    sim.push_fault(quiet);
    EXPECT_EQ(unlock_plc_pass(typed, sizeof typed), SD_PLC_NO_REPLY);
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
}

TEST_F(SdPlcPass, ShortPasswordBufferSendsNothing) {
    plc_is(0xB0);
    sim.set_password(0x32, std::string(32, 'x'), true);
    g_plc_pass = LOCKED_32DIGIT_PLC_PASS_AES;
    char typed[9] = "xxxxxxxx";
    const size_t before = sim.requests().size();
    EXPECT_EQ(unlock_plc_pass(typed, sizeof typed), 1);
    // Only the state request went out.
    EXPECT_EQ(sim.requests().size(), before + 1);
    EXPECT_TRUE(sim.password_locked());
}
