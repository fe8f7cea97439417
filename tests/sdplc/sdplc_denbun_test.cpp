// The request texts of the SD-PLC builders, worked out by hand from the
// message format (header, unit, command, data, block check, '&', CR), and
// the reply check.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "sdcard/sd_plc_denbun.h"
#include "store/machine_config.h"
#include "support/fake_drivers.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

namespace {

// A compile-time constant, because the tests use it in "if constexpr" as well as in the expected
// texts.
constexpr bool kDenbunQV350 = PANEL_MODEL == MODEL_QV350;

// XOR of the characters, as two upper-case digits.
std::string denbun_bcc(const std::string& s) {
    unsigned x = 0;
    // Taken as unsigned char so that no sign bits get into the XOR. For "%EE#RMR" the two E and
    // the two R cancel out, leaving 0x25 ^ 0x23 ^ 0x4D = 0x4B, so the digits are "4B".
    for (unsigned char c : s) x ^= c;
    char d[3];
    std::snprintf(d, sizeof d, "%02X", x);
    return d;
}
// The whole message: body + block check (+ '&') + CR.
std::string denbun_msg(const std::string& body, bool more = false) {
    // The check covers the body only; '&' and CR come after it. An empty continuation is therefore
    // "%EE", "25", '&', CR.
    return body + denbun_bcc(body) + (more ? "&" : "") + "\r";
}

// Goes by the length the builder returned, not by a terminator, so a refused message of length 0
// becomes an empty string. The builder call may stand as the second argument: buf is passed as a
// pointer and read only in this body, after the builder has filled it.
std::string denbun_text(const uint8_t* buf, uint16_t n) { return std::string(reinterpret_cast<const char*>(buf), n); }

// Writes nothing and reports length 0. These tests use the fake drivers for their capabilities and
// device codes, not for any text they write.
int denbun_no_text(int, const fakedrv::Given&, uint8_t*) { return 0; }
constexpr fakedrv::Writers kDenbunNoWriters{denbun_no_text, nullptr, false};

// The builders take much of their input from globals: the status record, the selected PLC, the
// link type, the password state and flags, and the forced-device list. SetUp puts these into a
// known state before each test. curr_screen is not among them, so a test whose text depends on the
// screen number must set it itself.
class Denbun : public ::testing::Test {
protected:
    uint8_t buf[SD_PLC_MSG_MAX];
    fakedrv::DriverTable drivers;

    void SetUp() override {
        drivers.install(4, kDenbunNoWriters);
        *get_plc_status_info() = PLC_STATUS{};
        get_plc_status_info()->plc_type = 'P';
        // 0x150 is 336, the highest version for which the tests expect '%' with type 'P'; one more
        // switches to '<'.
        get_plc_status_info()->version = 0x150;  // small frames, '%'
        // 255 selects no driver slot, which gives the plain unit "EE" that most expected texts
        // carry.
        select_plc = SELECT_PLC_INFO{255, 0};
        machine_config.network_config.link_type = 0;
        g_plc_pass = NOTHING_PLC_PASS;
        is_plc_set_pass = is_plc_8digit = is_plc_32digit = FALSE;
        forced_bits = FORCED_BITS{};
        sd_plc_errorcode = 0xABCD;
    }
    void TearDown() override {
        drivers.restore();
        select_plc = SELECT_PLC_INFO{255, 0};
        *get_plc_status_info() = PLC_STATUS{};
        g_plc_pass = NOTHING_PLC_PASS;
        is_plc_set_pass = is_plc_8digit = is_plc_32digit = FALSE;
    }
    // 0x151 is 337, the first version of type 'P' with the '<' header. SetUp has already set the
    // type, so only the version needs to change.
    void large_frame_plc() { get_plc_status_info()->version = 0x151; }  // '<'
    // Selected PLC in slot 0 whose driver asks for three characters.
    void three_char_unit() {
        // With q5 at 1 the unit field is three characters wide, with 0 it is two. 7 is the station
        // number, which shows in the message only when the link type calls for it.
        fakedrv::caps[0].q5 = 1;
        select_plc = SELECT_PLC_INFO{0, 7};
    }
};

// ---- header rule ----

TEST_F(Denbun, HeaderFollowsTypeAndVersion) {
    // Of the types listed, 'P' is the one shown on both sides of a version limit. 'E' keeps '%'
    // even at version 999, and 'F', 0x60 and 0xB0 have '<' at version 0.
    struct Case {
        uint8_t type;
        uint16_t version;
        char head;
    } cases[] = {{'P', 336, '%'}, {'P', 337, '<'}, {'E', 999, '%'}, {'@', 0, '%'},  {'A', 0, '%'},
                 {'B', 0, '%'},   {'r', 0, '%'},   {'F', 0, '<'},   {0x60, 0, '<'}, {0xB0, 0, '<'}};
    for (const Case& c : cases) {
        get_plc_status_info()->plc_type = c.type;
        get_plc_status_info()->version = c.version;
        uint16_t n = make_progread_denbun(buf, PROG_AREA_NORM, PLC_DATA_FIRST);
        EXPECT_EQ(denbun_text(buf, n), denbun_msg(std::string(1, c.head) + "EE#010"))
            << int(c.type) << " " << c.version;
        // Command messages on QV350 always start "%EE".
        n = make_sd_send_denbun(SD_PLC_STATUS, buf);
        EXPECT_EQ(denbun_text(buf, n), denbun_msg(std::string(1, kDenbunQV350 ? '%' : c.head) + "EE#EX00RT00"));
    }
}

// ---- command table ----

TEST_F(Denbun, CommandTableTexts) {
    // Uses the large-frame PLC so that the expected header differs between the panel models: '<'
    // from the PLC's version, or the fixed '%' of QV350.
    large_frame_plc();
    const std::string h = kDenbunQV350 ? "%EE" : "<EE";
    struct Case {
        SD_PLC_COMMAND cmd;
        const char* body;
    } cases[] = {{1, "#EX00RT00"}, {2, "#EX00RT20"}, {3, "#EX00RT21"},     {4, "#EX00RT01"},
                 {7, "#151"},      {9, "#RMP"},      {10, "#RMR"},         {11, "#19"},
                 {14, "#1D5"},     {16, "#1D4"},     {17, "#RCCR00000002"}};
    for (const Case& c : cases) {
        uint16_t n = make_sd_send_denbun(c.cmd, buf);
        EXPECT_EQ(denbun_text(buf, n), denbun_msg(h + c.body)) << c.cmd;
    }
    // Commands 21 and 22 share one text and differ only in the last byte, 00 against FF.
    EXPECT_EQ(denbun_text(buf, make_sd_plc_read_protect_denbun(21, buf)), denbun_msg(h + "#SS000100"));
    EXPECT_EQ(denbun_text(buf, make_sd_plc_read_protect_denbun(22, buf)), denbun_msg(h + "#SS0001FF"));
    EXPECT_EQ(denbun_text(buf, make_sd_change_type_denbun(0x4A, buf)), denbun_msg(h + "#TC4A"));
    // The type code is written as two hex digits, so 0x05 needs its leading zero.
    EXPECT_EQ(denbun_text(buf, make_sd_change_type_denbun(0x05, buf)), denbun_msg(h + "#TC05"));
}

// The flags are switched on one after the other and never cleared, so each step also shows which
// flag outranks those already set: 8-digit over the plain one, 32-digit over both.
TEST_F(Denbun, PasswordDeleteFollowsMonitorFlags) {
    is_plc_set_pass = TRUE;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_del_denbun(7, buf)), denbun_msg("%EE#151"));
    is_plc_8digit = TRUE;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_del_denbun(7, buf)), denbun_msg("%EE#159"));
    is_plc_32digit = TRUE;  // the 32-character flag wins
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_del_denbun(7, buf)), denbun_msg("%EE#EX0015001"));
}

TEST_F(Denbun, PasswordLockAndUnlockForms) {
    const std::string p64(64, 'A');
    struct Case {
        // A null entry stands for the 64-character text: for pw it is the password handed in, for
        // unlock it is the expected body, since that password goes out without a command in front.
        // An empty unlock means that the state needs none, and the message is then only header,
        // unit, check and CR.
        PLC_PASSWORD pass;
        const char* unlock;  // body of command 5
        const char* lock;    // body of command 6
        const char* pw;
    } cases[] = {
        {LOCKED_4DIGIT_PLC_PASS, "#1521234", "#153", "1234"},
        {UNLOCKED_4DIGIT_PLC_PASS, "", "#153", "1234"},
        {LOCKED_PLC_PASS, "#15A0123456789ABCDEF", "#153", "0123456789ABCDEF"},
        {UNLOCKED_PLC_PASS, "", "#15B", "0123456789ABCDEF"},
        {LOCKED_32DIGIT_PLC_PASS_AES, nullptr, "#153", nullptr},
        {UNLOCKED_32DIGIT_PLC_PASS, "", "#EX0015003", nullptr},
        {NOTHING_PLC_PASS, "", "#153", "1234"},
    };
    for (const Case& c : cases) {
        g_plc_pass = c.pass;
        const char* pw = c.pw != nullptr ? c.pw : p64.c_str();
        std::string unlock = c.unlock != nullptr ? c.unlock : p64;
        EXPECT_EQ(denbun_text(buf, make_sd_plc_lock_denbun(5, buf, pw)), denbun_msg("%EE" + unlock)) << c.pass;
        EXPECT_EQ(denbun_text(buf, make_sd_plc_lock_denbun(6, buf, pw)), denbun_msg("%EE" + std::string(c.lock)))
            << c.pass;
    }
    // The monitor's flags choose the form when the state names none.
    g_plc_pass = NOTHING_PLC_PASS;
    // The state NOTHING_PLC_PASS gave an empty unlock body in the table above; with this flag the
    // same state now yields the 4-digit command.
    is_plc_set_pass = TRUE;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_lock_denbun(5, buf, "9876")), denbun_msg("%EE#1529876"));
    is_plc_8digit = TRUE;
    // The password may be empty here because the lock command carries none.
    EXPECT_EQ(denbun_text(buf, make_sd_plc_lock_denbun(6, buf, "")), denbun_msg("%EE#15B"));
    // The key request of the 32-character unlock continues with '&'.
    EXPECT_EQ(denbun_text(buf, make_sd_plc_lock_denbun(18, buf, "")), denbun_msg("%EE#EX0015009", true));
}

// The screen number, not the length of the text, chooses the form: 0xE50C sends 4 characters after
// "#150", 0xE50D 16 after "#158", and 0xE513 the 64 characters with no command. On another screen
// the password is dropped and only header and unit remain. Command 19 does not depend on the
// screen, as it is built while 0x0001 is still set.
TEST_F(Denbun, PasswordSetByMonitorScreen) {
    const std::string p64(64, 'f');
    curr_screen.screen_no = 0xE50C;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_set_denbun(8, buf, "4321")), denbun_msg("%EE#1504321"));
    curr_screen.screen_no = 0xE50D;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_set_denbun(8, buf, "ABCDEFGH01234567")),
              denbun_msg("%EE#158ABCDEFGH01234567"));
    curr_screen.screen_no = 0xE513;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_set_denbun(8, buf, p64.c_str())), denbun_msg("%EE" + p64));
    curr_screen.screen_no = 0x0001;
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_set_denbun(8, buf, "4321")), denbun_msg("%EE"));
    EXPECT_EQ(denbun_text(buf, make_sd_plc_pass_set_denbun(19, buf, "")), denbun_msg("%EE#EX0015008", true));
}

TEST_F(Denbun, PasswordTextThatBreaksTheFrameOrIsShortIsRefused) {
    curr_screen.screen_no = 0xE50C;
    // CR ends a frame and '&' marks one that continues, so either inside the password would cut
    // the message short. This text and the next have the right length of four, so it is the
    // character that gets them refused; the third is refused for its length.
    EXPECT_EQ(make_sd_plc_pass_set_denbun(8, buf, "12\r4"), 0);
    EXPECT_EQ(make_sd_plc_pass_set_denbun(8, buf, "12&4"), 0);
    EXPECT_EQ(make_sd_plc_pass_set_denbun(8, buf, "123"), 0);
}

// The number format follows the device kind: X, Y and L are written as four hex digits (0x1A gives
// "001A"), T and C as four decimal digits (25 gives "0025"). An entry without a letter is left out
// and the list stays valid without it.
TEST_F(Denbun, ForcedListAndExecute) {
    forced_bits.forced_num = 4;
    forced_bits.forced_device[0].dev = fakedrv::device(0, 0x1A);
    forced_bits.forced_device[1].dev = fakedrv::device(3, 0x0100);
    forced_bits.forced_device[2].dev = fakedrv::device(4, 25);
    forced_bits.forced_device[3].dev = fakedrv::device(9, 1);  // no letter: nothing
    EXPECT_EQ(denbun_text(buf, make_forced_set_list_denbun(buf)), denbun_msg("%EE#17X001AL0100T0025"));
    forced_bits.forced_num = 2;
    forced_bits.forced_device[0].dev = fakedrv::device(5, 1234);
    forced_bits.forced_device[1].dev = fakedrv::device(1, 0xABC);
    EXPECT_EQ(denbun_text(buf, make_forced_set_list_denbun(buf)), denbun_msg("%EE#17C1234Y0ABC"));

    // One digit goes out per entry: 0 for off, 1 for on, and 2 for free, none and add alike. All
    // 16 digits are sent although forced_num is still 2 from the list above, so the execute
    // message does not go by that count.
    const FORCED_STATUS st[16] = {FORCED_OFF, FORCED_ON,  FORCED_FREE, FORCED_NONE, FORCED_ADD, FORCED_ON,
                                  FORCED_OFF, FORCED_OFF, FORCED_ON,   FORCED_ON,   FORCED_ON,  FORCED_ON,
                                  FORCED_ON,  FORCED_ON,  FORCED_ON,   FORCED_NONE};
    for (int i = 0; i < 16; ++i) forced_bits.forced_device[i].stat = st[i];
    EXPECT_EQ(denbun_text(buf, make_forced_exe_denbun(buf)), denbun_msg("%EE#180122210011111112"));
}

// ---- data builders by condition ----

TEST_F(Denbun, ReadRequestsFirstAndContinuation) {
    // A first or single request names its range; a middle one has no command and no data, just the
    // unit, the check and '&', which asks for the next part. The requests are kept as functions
    // because they share buf: each must be built right before its text is compared. Addresses are
    // eight hex digits, so 511 becomes "000001FF".
    struct Case {
        std::function<uint16_t()> build;
        std::string want;
    } cases[] = {
        {[&] { return make_progread_denbun(buf, PROG_AREA_NORM, PLC_DATA_FIRST); }, denbun_msg("%EE#010")},
        {[&] { return make_progread_denbun(buf, PROG_AREA_1, PLC_DATA_FIRST); }, denbun_msg("%EE#EX0001010")},
        {[&] { return make_progread_denbun(buf, PROG_AREA_2, PLC_DATA_FIRST); }, denbun_msg("%EE#EX0001020")},
        {[&] { return make_progread_denbun(buf, PROG_AREA_2, PLC_DATA_MIDDLE); }, denbun_msg("%EE", true)},
        {[&] { return make_progreadEX2_denbun(buf, PLC_DATA_FIRST); }, denbun_msg("%EE#EX0001000")},
        {[&] { return make_progreadEX2_denbun(buf, PLC_DATA_MIDDLE); }, denbun_msg("%EE", true)},
        {[&] { return make_zor_config_read_denbun(buf, 0x10, 0x2FF, PLC_DATA_FIRST); },
         denbun_msg("%EE#2200000010000002FF")},
        {[&] { return make_zor_config_read_denbun(buf, 0x10, 0x2FF, PLC_DATA_MIDDLE); }, denbun_msg("%EE", true)},
        {[&] { return make_genememread_denbun(buf, 0, 511, PLC_DATA_SINGLE); }, denbun_msg("%EE#3A00000000000001FF")},
        {[&] { return make_genememread_denbun(buf, 0x200, 0x1234, PLC_DATA_FIRST); },
         denbun_msg("%EE#3A0000020000001234")},
        {[&] { return make_genememread_denbun(buf, 0, 511, PLC_DATA_MIDDLE); }, denbun_msg("%EE", true)},
    };
    int i = 0;
    for (const Case& c : cases) {
        uint16_t n = c.build();
        EXPECT_EQ(denbun_text(buf, n), c.want) << "case " << i++;
    }
}

// Two separate questions shape the frame. Single and first frames carry the command, middle and
// tail frames only data; first and middle frames end with '&', single and tail frames do not. The
// area shows only in the command, so it makes no difference to a middle or tail frame.
TEST_F(Denbun, ProgramWriteByConditionAndArea) {
    const uint8_t d[] = {0x00, 0x7F, 0xA5, 0xFF};
    struct Case {
        PROG_AREA area;
        CONDITION cond;
        std::string want;
    } cases[] = {
        {PROG_AREA_NORM, PLC_DATA_SINGLE, denbun_msg("%EE#020007FA5FF")},
        {PROG_AREA_NORM, PLC_DATA_FIRST, denbun_msg("%EE#020007FA5FF", true)},
        {PROG_AREA_1, PLC_DATA_FIRST, denbun_msg("%EE#EX0002010007FA5FF", true)},
        {PROG_AREA_2, PLC_DATA_SINGLE, denbun_msg("%EE#EX0002020007FA5FF")},
        {PROG_AREA_1, PLC_DATA_MIDDLE, denbun_msg("%EE007FA5FF", true)},
        {PROG_AREA_NORM, PLC_DATA_TAIL, denbun_msg("%EE007FA5FF")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(denbun_text(buf, make_progwrite_denbun(buf, c.area, c.cond, d, 4)), c.want)
            << int(c.area) << "/" << int(c.cond);
    }
}

TEST_F(Denbun, ProjectGeneralMemoryAndPositioningWrites) {
    const uint8_t d[] = {0x12, 0x34, 0xAB, 0xCD};
    // The project image goes as little-endian words, most significant first.
    EXPECT_EQ(denbun_text(buf, make_progwriteEX2_denbun(buf, PLC_DATA_SINGLE, d, 4)),
              denbun_msg("%EE#EX00020003412CDAB"));
    // The byte swap within each word applies to continuation frames as well: 12 34 goes out as
    // "3412".
    EXPECT_EQ(denbun_text(buf, make_progwriteEX2_denbun(buf, PLC_DATA_MIDDLE, d, 4)), denbun_msg("%EE3412CDAB", true));
    // Three bytes leave half a word that cannot be swapped, so the whole message is refused rather
    // than the last byte dropped.
    EXPECT_EQ(make_progwriteEX2_denbun(buf, PLC_DATA_SINGLE, d, 3), 0);  // odd count
    // A three-frame general-memory write.
    EXPECT_EQ(denbun_text(buf, make_genememwrite_denbun(buf, 0x200, 0x203, PLC_DATA_FIRST, d, 2)),
              denbun_msg("%EE#3B00000200000002031234", true));
    // The caller passes the full range with each frame, but only the first frame writes it; here d
    // + 2 is the third byte, 0xAB.
    EXPECT_EQ(denbun_text(buf, make_genememwrite_denbun(buf, 0x200, 0x203, PLC_DATA_MIDDLE, d + 2, 1)),
              denbun_msg("%EEAB", true));
    EXPECT_EQ(denbun_text(buf, make_genememwrite_denbun(buf, 0x200, 0x203, PLC_DATA_TAIL, d + 3, 1)),
              denbun_msg("%EECD"));
    // These are word values, not bytes: each is written with its highest digit first, 0x0102 as
    // "0102", and the count of 2 means two words.
    const uint16_t w[] = {0x0102, 0xFEDC};
    EXPECT_EQ(denbun_text(buf, make_zor_config_write_denbun(buf, 1, 2, PLC_DATA_SINGLE, w, 2)),
              denbun_msg("%EE#2300000001000000020102FEDC"));
    EXPECT_EQ(denbun_text(buf, make_zor_config_write_denbun(buf, 1, 2, PLC_DATA_TAIL, w, 2)),
              denbun_msg("%EE0102FEDC"));
}

// The range runs from phase_now_cnt to phase_end_cnt; phase_work_cnt is set to 16 so that its use
// in place of either would show. Phases 4 and 5 write numbers of five digits, the others of four.
// Phase 0 has a read command but no write command, so its write message is data alone.
TEST_F(Denbun, RegisterReadAndWriteByPhase) {
    PLC_REGISTER_CTRL_INFO info{};
    info.phase_signage[0] = 'X';
    info.phase_now_cnt = 12;
    info.phase_work_cnt = 16;
    info.phase_end_cnt = 27;
    struct Case {
        int phase;
        char sig;
        const char* read;
        const char* write;
    } cases[] = {
        {0, 'X', "#RCCX00120027", nullptr},           {1, 'Y', "#RCCY00120027", "#WCCY00120027"},
        {4, 'D', "#RDD0001200027", "#WDD0001200027"}, {5, 'F', "#RDF0001200027", "#WDF0001200027"},
        {6, 'S', "#RS00120027", "#WS00120027"},       {7, 'K', "#RK00120027", "#WK00120027"},
    };
    for (const Case& c : cases) {
        info.phase = c.phase;
        info.phase_signage[0] = c.sig;
        info.multiple_frame = FALSE;
        EXPECT_EQ(denbun_text(buf, make_registerread_denbun(buf, &info)), denbun_msg(std::string("%EE") + c.read))
            << c.phase;
        const std::string data = "0001ABCD";
        std::string w = c.write != nullptr ? c.write : "";
        EXPECT_EQ(denbun_text(buf, make_registerwrite_denbun(buf, data.data(), 8, &info)), denbun_msg("%EE" + w + data))
            << c.phase;
        // For a read, this flag alone turns the request into an empty continuation. For a write it
        // only adds '&': the command stays, because phase_condition decides whether it is dropped.
        info.multiple_frame = TRUE;
        EXPECT_EQ(denbun_text(buf, make_registerread_denbun(buf, &info)), denbun_msg("%EE", true)) << c.phase;
        EXPECT_EQ(denbun_text(buf, make_registerwrite_denbun(buf, data.data(), 8, &info)),
                  denbun_msg("%EE" + w + data, true));
    }
    // A phase outside the table sends no command text.
    info.phase = 9;
    info.multiple_frame = FALSE;
    EXPECT_EQ(denbun_text(buf, make_registerread_denbun(buf, &info)), denbun_msg("%EE"));
}

TEST_F(Denbun, ContinuedRegisterWriteFramesCarryDataOnly) {
    // A register line continued over two lines of the file: the first
    // frame names the range, the second is data alone, as every
    // continuation frame of a multi-frame request.
    PLC_REGISTER_CTRL_INFO info{};
    // Phase 4 numbers have five digits, so the range 0 to 1 reads "0000000001" and the data "0102"
    // follows directly.
    info.phase = 4;
    info.phase_signage[0] = 'D';
    info.phase_now_cnt = 0;
    info.phase_end_cnt = 1;
    info.phase_condition = PLC_DATA_FIRST;
    info.multiple_frame = TRUE;
    EXPECT_EQ(denbun_text(buf, make_registerwrite_denbun(buf, "0102", 4, &info)),
              denbun_msg("%EE#WDD00000000010102", true));
    info.phase_condition = PLC_DATA_MIDDLE;
    // Written out in full as a check on the helper: the zeros and the two E cancel, and 0x25 ^
    // 0x31 ^ 0x32 = 0x26. In the last frame 0x25 ^ 0x33 ^ 0x34 = 0x22, and it has no '&'.
    EXPECT_EQ(denbun_text(buf, make_registerwrite_denbun(buf, "0102", 4, &info)), "%EE010226&\r");
    info.multiple_frame = FALSE;
    EXPECT_EQ(denbun_text(buf, make_registerwrite_denbun(buf, "0304", 4, &info)), "%EE030422\r");
}

// ---- deviations: refused messages ----

TEST_F(Denbun, RegisterTextThatBreaksTheFramingIsRefused) {
    PLC_REGISTER_CTRL_INFO info{};
    info.phase = 4;
    info.phase_signage[0] = 'D';
    // Both texts are exactly the four characters announced, so only the CR or the '&' can be the
    // reason for the refusal.
    for (const char* bad : {"00\r1", "00&1"}) {
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(make_registerwrite_denbun(buf, bad, 4, &info), 0) << bad;
    }
}

TEST_F(Denbun, DataBeyondTheFrameOrTheBufferIsRefusedNotCopied) {
    large_frame_plc();
    std::vector<uint8_t> d(2000, 0x11);
    // The frame sizes: 1019 bytes in a first program frame, 1021 later;
    // a full frame fills the 2048 characters exactly ("<EE#020", 2038
    // digits, check, CR), so with '&' one byte less fits.
    EXPECT_EQ(make_progwrite_denbun(buf, PROG_AREA_NORM, PLC_DATA_SINGLE, d.data(), 1019), SD_PLC_MSG_MAX);
    EXPECT_EQ(make_progwrite_denbun(buf, PROG_AREA_NORM, PLC_DATA_SINGLE, d.data(), 1020), 0);
    EXPECT_EQ(make_progwrite_denbun(buf, PROG_AREA_NORM, PLC_DATA_FIRST, d.data(), 1019), 0);
    EXPECT_EQ(make_progwrite_denbun(buf, PROG_AREA_NORM, PLC_DATA_FIRST, d.data(), 1018), SD_PLC_MSG_MAX - 1);
    // A tail frame has no "#020", which frees four characters, or two more bytes: 3 + 2042 + 3 =
    // 2048.
    EXPECT_EQ(make_progwrite_denbun(buf, PROG_AREA_NORM, PLC_DATA_TAIL, d.data(), 1021), SD_PLC_MSG_MAX);
    EXPECT_EQ(make_progwrite_denbun(buf, PROG_AREA_NORM, PLC_DATA_TAIL, d.data(), 1022), 0);
    // The general-memory command takes 19 characters, so 1012 bytes would need 3 + 19 + 2024 + 4 =
    // 2050, two more than the buffer holds.
    EXPECT_EQ(make_genememwrite_denbun(buf, 0, 1, PLC_DATA_FIRST, d.data(), 1012), 0);
    // This one would fit the buffer, with 3 + 2004 + 4 = 2011 characters, and its count is even.
    // It is refused by the frame limit of the project image, which is lower than the buffer's.
    EXPECT_EQ(make_progwriteEX2_denbun(buf, PLC_DATA_MIDDLE, d.data(), 1002), 0);
    // A register line that would not fit the 2048-character buffer: the
    // bytes after the buffer stay untouched.
    std::vector<uint8_t> guarded(SD_PLC_MSG_MAX + 16, 0x5A);
    PLC_REGISTER_CTRL_INFO info{};
    info.phase = 4;
    info.phase_signage[0] = 'D';
    // With header, unit, command, check and CR this line would come to 2060 characters, 12 past
    // the buffer, so an overrun would land in the 16 guard bytes.
    std::string line(2040, '0');
    EXPECT_EQ(make_registerwrite_denbun(guarded.data(), line.data(), static_cast<uint16_t>(line.size()), &info), 0);
    for (size_t i = SD_PLC_MSG_MAX; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0x5A) << i;
    // The longest line that fits: header, unit, command (14), data, check, CR.
    std::string fits(SD_PLC_MSG_MAX - 3 - 14 - 3, '0');
    EXPECT_EQ(make_registerwrite_denbun(guarded.data(), fits.data(), static_cast<uint16_t>(fits.size()), &info),
              SD_PLC_MSG_MAX);
}

// ---- unit numbers of two and three characters ----

TEST_F(Denbun, UnitOfThreeCharactersAndStationNumbers) {
    if constexpr (kDenbunQV350) GTEST_SKIP() << "QV350 has no PLC selection: always EE";
    three_char_unit();
    EXPECT_EQ(denbun_text(buf, make_sd_send_denbun(SD_PLC_STATUS, buf)), denbun_msg("%EEE#EX00RT00"));
    // Continuation frames use the wide unit too, not only those with a command.
    EXPECT_EQ(denbun_text(buf, make_progread_denbun(buf, PROG_AREA_NORM, PLC_DATA_MIDDLE)), denbun_msg("%EEE", true));
    // Slot 0 on the 1:N network: the station number in decimal.
    machine_config.network_config.link_type = 0x02;
    // The same station 7 is padded to the width of the unit field: "007" with three characters,
    // "07" once q5 is 0.
    EXPECT_EQ(denbun_text(buf, make_sd_send_denbun(SD_PLC_RUN_MODE, buf)), denbun_msg("%007#RMR"));
    fakedrv::caps[0].q5 = 0;
    EXPECT_EQ(denbun_text(buf, make_sd_send_denbun(SD_PLC_RUN_MODE, buf)), denbun_msg("%07#RMR"));
    // Another slot is addressed as "EE".
    fakedrv::load_fake_driver(1, kDenbunNoWriters);
    // The station number is still 7 and the link type unchanged, so only the slot can account for
    // the return to "EE".
    select_plc = SELECT_PLC_INFO{1, 7};
    EXPECT_EQ(denbun_text(buf, make_sd_send_denbun(SD_PLC_RUN_MODE, buf)), denbun_msg("%EE#RMR"));
}

// ---- reply check ----

TEST_F(Denbun, ReplyCheckResults) {
    // A reply with '!' returns its two hex digits and stores them in sd_plc_errorcode as well. A
    // wrong check gives 128 and stores 0: the check of "%01$RC1" is 20, so the "00" in the table
    // fails. A good reply leaves the stored code as it was.
    struct Case {
        std::string reply;
        uint8_t result;
        uint16_t errorcode;  // 0xABCD: untouched
    } cases[] = {
        {denbun_msg("%01$RC1"), 0, 0xABCD},
        {denbun_msg("%01$RC1", true), 0, 0xABCD},
        {"%01$RC1" + std::string("00\r"), 128, 0},
        {"%01$RC1" + std::string("00&\r"), 128, 0},
        {denbun_msg("%01!42"), 0x42, 0x42},
        {denbun_msg("%01!6a"), 0x6A, 0x6A},
        {"%01!65ZZ\r", 0x65, 0x65},  // an error reply is taken without its check
        {denbun_msg("<EE$RD0123"), 0, 0xABCD},
    };
    for (const Case& c : cases) {
        // Set again for each row; otherwise the code stored by the row before would hide whether
        // this one wrote anything.
        sd_plc_errorcode = 0xABCD;
        auto* r = reinterpret_cast<const uint8_t*>(c.reply.data());
        EXPECT_EQ(CheckPLCResponse(r, static_cast<uint16_t>(c.reply.size())), c.result) << c.reply;
        EXPECT_EQ(sd_plc_errorcode, c.errorcode) << c.reply;
    }
    // Lower-case check digits are read too.
    std::string lower = "%01$RC1";
    std::string b = denbun_bcc(lower);
    for (char& ch : b) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    lower += b + "\r";
    EXPECT_EQ(CheckPLCResponse(reinterpret_cast<const uint8_t*>(lower.data()), static_cast<uint16_t>(lower.size())), 0);
}

TEST_F(Denbun, ReplyReadAtFixedPositionsWithThreeCharacterUnit) {
    // The marker is looked for at position 3 whatever the unit sent.
    if constexpr (!kDenbunQV350) three_char_unit();
    // With a two-character unit the '!' is at index 3 and the code digits follow at 4 and 5, so
    // the reply is read correctly although the selected PLC is set to three characters.
    std::string r = denbun_msg("%EE!42");
    EXPECT_EQ(CheckPLCResponse(reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())), 0x42);
    // A reply with a three-character unit has '$' at 4: not an error reply,
    // its check is all that is tested.
    r = denbun_msg("%EEE$RC1");
    EXPECT_EQ(CheckPLCResponse(reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())), 0);
}

}  // namespace
