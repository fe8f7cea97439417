// The SD-PLC connect API: the PLC type rules, capacities and frame sizes
// worked out per type from the status record, and the API's requests
// against the ZB PLC simulator.
#include "sdplc_fixture.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "sdcard/sd_plc_api.h"

namespace {

// Clears the whole record before it sets the given fields, so a case never sees the type, program
// count or change_type entries of the case before it. Fields not passed are 0. Tests that need
// change_type must set it after this call.
void api_plc(uint8_t type, uint16_t version = 0, uint16_t total_prog = 0, uint8_t prog_num = 0,
             uint8_t hard_info = 0) {
    PLC_STATUS* st = get_plc_status_info();
    *st = PLC_STATUS{};
    st->plc_type = type;
    st->version = version;
    st->total_prog = total_prog;
    st->prog_num = prog_num;
    st->hard_info = hard_info;
}

using sdplc_test::api_status_text;
using sdplc_test::TickStandIn;

}  // namespace

// A row passes when the asked type equals the record's type and total_prog reaches the floor of
// the extension: 120 for 0x60 with extension 1, 60 and 120 for 0x30 with extensions 1 and 2, 32
// for 'P' with extension 1. The rows on both sides of each floor pin the comparison as "at least".
// 0x62 in the record does not answer for 0x60, even with extension 0.
TEST(SdPlcTypeRules, CheckPlcTypeNeedsEnoughProgramsForItsExtension) {
    struct Case {
        uint8_t plc;
        uint16_t total;
        uint8_t type;
        uint16_t ext;
        bool want;
    } cases[] = {
        {0x60, 119, 0x60, 1, false}, {0x60, 120, 0x60, 1, true},  {0x60, 119, 0x60, 0, true},
        {0x62, 119, 0x62, 1, false}, {0x62, 0, 0x60, 0, false},   {0x30, 119, 0x30, 2, false},
        {0x30, 120, 0x30, 2, true},  {0x30, 59, 0x30, 1, false},  {0x30, 60, 0x30, 1, true},
        {'P', 31, 'P', 1, false},    {'P', 32, 'P', 1, true},     {'P', 0, 'P', 0x100, true},
        {0x41, 0, 0x41, 7, true},    {0x60, 200, 0x60, 0x201, true},
    };
    for (const Case& c : cases) {
        api_plc(c.plc, 0, c.total);
        EXPECT_EQ(CheckPLCType(c.type, c.ext) != FALSE, c.want)
            << std::hex << int(c.plc) << " " << std::dec << c.total << " ext " << c.ext;
    }
}

// Type and count are arguments here, so the status record is not set up. For 0x60 the count falls
// into three ranges: 59 gives 2, 60 to 119 gives 0, and from 120 it gives 1. 0x41 and 0x30 stay at
// 0 even with 200.
TEST(SdPlcTypeRules, ExtensionTypeByProgramCount) {
    struct Case {
        uint8_t type;
        uint16_t total;
        uint16_t want;
    } cases[] = {{0x60, 59, 2}, {0x60, 60, 0}, {0x60, 119, 0}, {0x60, 120, 1}, {0x62, 0, 2},
                 {'P', 31, 0},  {'P', 32, 1},  {0x41, 200, 0}, {0x30, 200, 0}};
    for (const Case& c : cases) EXPECT_EQ(get_extension_plc_type(c.type, c.total), c.want) << int(c.type) << " " << c.total;
}

// For 'P' the answer comes from hard_info: 0x04 says yes, while 0x03, which has both lower bits
// set, says no. The rows with hard_info 0 are decided by the type code alone.
TEST(SdPlcTypeRules, GeneralMemoryByType) {
    struct Case {
        uint8_t type;
        uint8_t hard_info;
        bool want;
    } cases[] = {{'P', 0x04, true}, {'P', 0x03, false}, {0x43, 0, true},  {0x49, 0, true},  {0x45, 0, false},
                 {0x42, 0, false},  {0x7E, 0, true},    {0xA8, 0, true},  {0xA2, 0, false}, {0xB1, 0, true},
                 {0x62, 0, true},   {0x30, 0, false},   {0x77, 0x04, true}};
    for (const Case& c : cases) {
        api_plc(c.type, 0, 0, 0, c.hard_info);
        EXPECT_EQ(IsHaveGeneMem() != FALSE, c.want) << std::hex << int(c.type);
    }
}

TEST(SdPlcTypeRules, ProgramCapacityInSteps) {
    struct Case {
        uint8_t type;
        uint16_t ext;
        uint16_t sysreg0;
        int32_t want0, want1;
    } cases[] = {
        {0x40, 0, 0, 2720, -1},   {0x45, 0, 0, 2720, -1},   {0x41, 0, 0, 5000, -1},    {0x42, 0, 0, 10000, -1},
        {0x43, 0, 0, 12000, -1},  {0x44, 0, 0, 32000, -1},  {0x7D, 0, 0, 32000, -1},   {0x46, 0, 0, 16000, -1},
        {0x76, 0, 0, 16000, -1},  {0x72, 0, 0, 2500, -1},   {0x75, 0, 0, 8192, -1},
        // (first register word with bit 0 cleared) x 1024 - 513: 6 x 1024 - 513.
        {0x50, 0, 0x0007, 5631, -1},
        {0x50, 0, 0x0010, 16 * 1024 - 513, -1},
        {0x60, 0, 0, 62001, -1},  {0x62, 1, 0, 62001, 62001}, {0x60, 2, 0, 32768, -1},
        // First register word x 1000.
        {0xA4, 0, 12, 12000, -1}, {0xA0, 0, 3, 3000, -1},
        // No rule: nothing written.
        {0x99, 0, 5, 111, 222},   {0xB0, 0, 5, 111, 222},
    };
    for (const Case& c : cases) {
        // Start values that are neither -1 nor a capacity in the table, so a type without a rule
        // shows as an untouched pair.
        int32_t cap[2] = {111, 222};
        const uint16_t sysreg[3] = {c.sysreg0, 0, 0};
        // The result is OK for a type without a rule too, so a caller can tell that case only by
        // filling the array beforehand and looking whether it changed.
        EXPECT_EQ(GetProgCapaStep(c.type, c.ext, sysreg, cap), OK);
        EXPECT_EQ(cap[0], c.want0) << std::hex << int(c.type) << " ext " << c.ext;
        EXPECT_EQ(cap[1], c.want1) << std::hex << int(c.type) << " ext " << c.ext;
    }
}

// For 'P' the version decides: 336 still has the small first frame of 52, 337 the large one of
// 1017. Two programs make the first ZB frame 7 shorter than one program does, 52 to 45 for 'E' and
// 1017 to 1010 between 0x47 and 0x60; the later frames and the KPX sizes do not change with it.
TEST(SdPlcTypeRules, ReplyFrameSizesByType) {
    struct Case {
        uint8_t type;
        uint16_t version;
        uint8_t prog_num;
        uint16_t zb0, zb1, kpx0, kpx1;
    } cases[] = {
        {0xB0, 0, 1, 1016, 1020, 1019, 1020},  {0xB1, 0, 2, 1016, 1020, 1019, 1020},
        {'E', 0, 1, 52, 55, 54, 55},           {'E', 0, 2, 45, 55, 54, 55},
        {'P', 336, 0, 52, 55, 54, 55},         {'P', 337, 0, 1017, 1020, 1019, 1020},
        {'r', 0, 1, 52, 55, 54, 55},           {0x60, 0, 2, 1010, 1020, 1019, 1020},
        {0x47, 0, 1, 1017, 1020, 1019, 1020},
    };
    for (const Case& c : cases) {
        api_plc(c.type, c.version, 0, c.prog_num);
        uint16_t zb[2] = {}, kpx[2] = {}, zor[2] = {};
        EXPECT_EQ(GetZBRecvOneSize(zb), 0);
        EXPECT_EQ(GetKPXRecvOneSize(kpx), 0);
        EXPECT_EQ(GetZorConfigRecvOneSize(zor), 0);
        const std::string what = std::to_string(c.type) + " v" + std::to_string(c.version);
        EXPECT_EQ(zb[0], c.zb0) << what;
        EXPECT_EQ(zb[1], c.zb1) << what;
        EXPECT_EQ(kpx[0], c.kpx0) << what;
        EXPECT_EQ(kpx[1], c.kpx1) << what;
        EXPECT_EQ(zor[0], 1019) << what;
        EXPECT_EQ(zor[1], 1020) << what;
    }
}

// The questions are answered from change_type[0], not from the PLC's own type: the record says
// 0x41, yet 0x47 is accepted and 0x41 refused. 0x47 is no compatible type, whereas 0x40 to 0x42
// ('@', 'A', 'B') are.
TEST(SdPlcTypeRules, ChangeTypeQuestions) {
    api_plc(0x41);
    get_plc_status_info()->change_type[0] = 0x47;
    EXPECT_TRUE(CheckPLCChangeType(0x47, 99));
    EXPECT_FALSE(CheckPLCChangeType(0x41, 0));
    EXPECT_FALSE(CheckPLCChangeCompatiType());
    for (uint8_t t : {'@', 'A', 'B'}) {
        get_plc_status_info()->change_type[0] = t;
        EXPECT_TRUE(CheckPLCChangeCompatiType()) << t;
    }
}

// ---- against the simulator ----

TEST_F(SdPlcSim, OnlineFillsTheRecordAndModeQuestions) {
    sim.set_ext_status(api_status_text(0x60, 0x81, 0, 150));
    EXPECT_EQ(ZBOnline(), 0);
    EXPECT_EQ(GetPLCType(), 0x60);
    EXPECT_EQ(GetPLCTotalProg(), 150);
    EXPECT_EQ(GetPLCProgNum(), 1);
    EXPECT_FALSE(IsPLCProgMode());
    BOOL remote = FALSE;
    EXPECT_EQ(IsRemoteChangeMode(&remote), 0);
    EXPECT_TRUE(remote);
    sim.set_ext_status(api_status_text(0x60, 0x00));
    // No second ZBOnline comes between the new status text and this call, so the changed answer
    // shows that the question is put to the PLC again and not answered from the earlier record.
    EXPECT_EQ(IsRemoteChangeMode(&remote), 0);
    EXPECT_FALSE(remote);
    EXPECT_TRUE(IsPLCProgMode());
    // Made before the start count is read and kept to the end of the test, because the pause below
    // is measured on app_timer_cnt.
    TickStandIn tick;
    // The pause after the mode request, on the count the panel's timers
    // run on (the tick's, which may lag the clock itself by a tick or two).
    const TIMER_COUNT start = app_timer_cnt.load();
    EXPECT_EQ(SetPLCProgMode(), 0);
    EXPECT_GE(app_timer_cnt.load() - start, 100u);
    EXPECT_FALSE(sim.run_mode());
    EXPECT_EQ(SetPLCRunMode(), 0);
    EXPECT_TRUE(sim.run_mode());
}

TEST_F(SdPlcSim, OnlineWithASilentPlcIsMinusOne) {
    sim.set_line_speed(B1200);
    silence_moves_clock(SD_PLC_CONNECT_TIMEOUT_MS);
    EXPECT_EQ(ZBOnline(), -1);
}

// The program number is looked at first: 2 and 3 both ask for the second area with "#EX0001020",
// whatever the type. For program 1 the type decides between the short "#010" ('E', 0x47) and
// "#EX0001010" (0x60, 0x62, 0x30).
TEST_F(SdPlcSim, ProgramReadAreaByProgramNumberAndType) {
    struct Case {
        uint8_t type;
        int prog;
        const char* request;
    } cases[] = {{'E', 1, "#010"},       {0x47, 1, "#010"},       {0x60, 1, "#EX0001010"},
                 {0x62, 1, "#EX0001010"}, {0x30, 1, "#EX0001010"}, {'E', 2, "#EX0001020"},
                 {0x60, 2, "#EX0001020"}, {0x47, 3, "#EX0001020"}};
    sim.set_program(0, {1, 2});
    sim.set_program(1, {3, 4});
    sim.set_program(2, {5, 6});
    for (const Case& c : cases) {
        plc_is(c.type);
        uint8_t buf[SD_PLC_BLOCK_MAX];
        uint16_t n = 0;
        EXPECT_EQ(GetZBFilePortion(PLC_DATA_FIRST, c.prog, buf, &n), 0) << int(c.type) << " " << c.prog;
        // Searched for within the message, since the header and unit stand before the command and
        // the block check after it.
        EXPECT_NE(sim.requests().back().find(c.request), std::string::npos) << sim.requests().back();
        // Ends the upload that the first portion began, so the next row starts with none under
        // way.
        EXPECT_EQ(CancelPLCUpload(), 0);
    }
}

// Error replies 0x42 and 0x60 are turned into success with nothing fitted, while 0x41 is handed on
// as the result. In an answered request the byte 0xFF also means not fitted.
TEST_F(SdPlcSim, MasterMemoryRefusedAsUnknownCountsAsNone) {
    struct Case {
        int error;          // -1: answered
        uint8_t byte;       // the answer's master-memory byte
        int want;           // result
        bool fitted;
    } cases[] = {{-1, 0x01, 0, true}, {-1, 0xFF, 0, false}, {0x42, 0, 0, false}, {0x60, 0, 0, false},
                 {0x41, 0, 0x41, false}};
    plc_is(0x47);
    for (const Case& c : cases) {
        sim.set_master_memory(c.byte);
        if (c.error >= 0) {
            zbsim::Fault f;
            f.error_code = c.error;
            sim.push_fault(f);
        }
        // Starts as TRUE so that the rows expecting FALSE prove the flag was written, also in the
        // row where the call itself fails with 0x41.
        BOOL fitted = TRUE;
        EXPECT_EQ(CheckEquipMasterMemory(&fitted), c.want) << c.error;
        EXPECT_EQ(fitted != FALSE, c.fitted) << c.error;
    }
    // A reply with a wrong block check is a failure, not "no master memory".
    zbsim::Fault bad;
    bad.bad_check = true;
    sim.push_fault(bad);
    BOOL fitted = FALSE;
    EXPECT_EQ(CheckEquipMasterMemory(&fitted), SD_PLC_BCC_ERROR);
}
