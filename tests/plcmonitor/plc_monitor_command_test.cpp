// The monitor's command slot: RUN/PROG from the PLC's status word, the
// error clear, the telegrams handed to the pass-through and the class-8
// error of a PLC that does not answer.
#include "settings/settings_fixture.h"

#include <string>

#include "kernel/buzzer.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_denbun.h"
#include "sysscreens/plc_monitor.h"

namespace {

// Works the PLC monitor's command slot without a port. A test presses a key or calls a send
// routine, looks at the waiting command number and its telegram, then feeds an answer or a
// time-out and checks the follow-up command, the error code and the words the screens show. The
// slot holds one command at a time, so answers must come in the order in which the commands arise.
// The fixtures build on one another, each running its parent's SetUp first: cleared slot, forced
// list, forcing with answers, password check and password opening.
class PlcMonitorCommand : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        init_plc_monitor_com_mng();
        set_sd_error_code(0);
    }
    // Gives the text of the waiting command, or "" when there is nothing to send. Fetching does
    // not end the command: it still waits for its answer or time-out, and tests may also feed an
    // answer without fetching first.
    static std::string telegram() {
        uint8_t buf[600] = {};
        int len = 0;
        if (get_through_monitor_denbun(buf, &len) != 0) return "";
        return std::string(reinterpret_cast<char*>(buf), size_t(len));
    }
};

constexpr WORD RUN = 0x0001;
constexpr WORD REMOTE = 0x0080;

TEST(PlcMonitorMode, RunAndProgFollowTheStatusWord) {
    struct Case {
        WORD word;
        BOOL run_key;
        int command;  // 10 RUN, 9 PROG, 0 nothing, -1 refused (0x1027)
    };
    // A change is allowed only with the REMOTE bit set. 0xFF7F has every bit but that one and is
    // refused; 0xFFFE has it and lacks only RUN, so the RUN key gives 10. A key for the mode the
    // PLC is already in gives 0.
    const Case cases[] = {
        {REMOTE, TRUE, 10}, {REMOTE | RUN, TRUE, 0}, {REMOTE | RUN, FALSE, 9},
        {REMOTE, FALSE, 0}, {RUN, FALSE, -1},        {0, TRUE, -1},
        {0xFF7F, TRUE, -1}, {0xFFFE, TRUE, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(get_mode_command(c.word, c.run_key), c.command);
    }
}

TEST_F(PlcMonitorCommand, RefusedModeChangeRaises1027AndSendsNothing) {
    // No status read yet: the word is 0, mode changes are not allowed.
    EXPECT_EQ(push_set_run(nullptr), NG);
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(get_sd_error_code(), 0x1027);
}

TEST_F(PlcMonitorCommand, TelegramsOfModeAndErrorClear) {
    // Unlike push_set_run, this does not look at the status word, so it works here though no
    // status was read.
    send_set_run();
    EXPECT_NE(telegram().find("#RMR"), std::string::npos);
    send_set_prog();
    EXPECT_NE(telegram().find("#RMP"), std::string::npos);
    push_error_moni_clear_err(nullptr);
    EXPECT_EQ(get_moni_denbun_command(), 14);
    const std::string t = telegram();
    EXPECT_NE(t.find("#1D5"), std::string::npos);
    EXPECT_EQ(t.back(), '\r');
    // Nothing waits after the answer's time-out: nothing to send.
    timeout_through_monitor();
    EXPECT_EQ(telegram(), "");
}

TEST_F(PlcMonitorCommand, ASilentPlcGivesError00FFInClass8) {
    // One forced device is set up so that the test can tell a failed mode change from a successful
    // one, which would forget its status.
    forced_bits.forced_num = 1;
    forced_bits.forced_device[0].stat = FORCED_ON;
    send_set_run();
    timeout_through_monitor();
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
    // Each error class has one bit in alarming_error, picked by the mask table.
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    // A failed mode change leaves the forced statuses alone.
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_ON);
}

TEST_F(PlcMonitorCommand, ErrorDisplayOfAnswerCodes) {
    sd_plc_errorcode = 0x41;
    // The error code is not cleared between the calls, so the two arguments that must raise
    // nothing, 0x43 and 0, come first.
    check_moni_com_error_show(0x43);
    EXPECT_EQ(get_sd_error_code(), 0);
    check_moni_com_error_show(0);
    EXPECT_EQ(get_sd_error_code(), 0);
    check_moni_com_error_show(0x41);
    EXPECT_EQ(get_sd_error_code(), 0x41);
    check_moni_com_error_show(255);
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
}

TEST_F(PlcMonitorCommand, ALaterCommandReplacesAWaitingOne) {
    send_set_run();
    push_error_moni_clear_err(nullptr);
    // Command 10 was still unanswered; the slot keeps no queue, so it is dropped for 14.
    EXPECT_EQ(get_moni_denbun_command(), 14);
}

}  // namespace

namespace {

TEST(PlcMonitorForced, OpeningAsksWhenPlcAndPanelDisagree) {
    EXPECT_EQ(get_forced_open_screen(TRUE, TRUE), 0xE50B);
    EXPECT_EQ(get_forced_open_screen(FALSE, FALSE), 0xE50B);
    // The two mixed cases lead to different screens, so the order of the arguments matters.
    EXPECT_EQ(get_forced_open_screen(TRUE, FALSE), 0xE511);
    EXPECT_EQ(get_forced_open_screen(FALSE, TRUE), 0xE512);
}

class PlcMonitorForcedList : public PlcMonitorCommand {
protected:
    void SetUp() override {
        PlcMonitorCommand::SetUp();
        init_moni_dev_forcebit_list_firsttime();
        // The scroll position is a global, so it could otherwise come over from an earlier test.
        forced_list_index = 0;
    }
    // Sixteen listed R devices R0000, R0001, ... with known statuses.
    static void full_list() {
        // Device addresses equal the entry index, and odd entries are on, even ones off, so a
        // row's address and status both tell which entry it shows.
        forced_bits.forced_num = 16;
        for (int i = 0; i < 16; ++i)
            forced_bits.forced_device[i] = {make_moni_device(2, DWORD(i)), i % 2 ? FORCED_ON : FORCED_OFF};
    }
    // A row takes four words from 266 on: its address as a double word, then word 268, and its
    // status in 269. Row 1 so begins at 270, with its status in 273.
    static DWORD row_addr(int row) {
        DWORD v = 0;
        get_dev_sysmenu(0xAF, DWORD(266 + 4 * row), 4, 129, &v);
        return v;
    }
};

TEST_F(PlcMonitorForcedList, SixteenEntriesScrollToTheLastFullPageAndBack) {
    full_list();
    // Twenty presses are more than the list has steps, so the index must stop at the last full
    // page: with three rows at 13, showing entries 13 to 15.
    for (int i = 0; i < 20; ++i) push_forced_moni_listdown(nullptr);
    EXPECT_EQ(forced_list_index, 16 - MONI_ROWS);
    EXPECT_EQ(row_addr(0), DWORD(16 - MONI_ROWS));
    EXPECT_EQ(word(269), FORCED_ON);  // entry 13 (or 15) is odd: on
    push_forced_moni_listup(nullptr);
    EXPECT_EQ(forced_list_index, 15 - MONI_ROWS);
    EXPECT_EQ(row_addr(0), DWORD(15 - MONI_ROWS));
}

TEST_F(PlcMonitorForcedList, ForgettingThePanelsStatusesShowsTheTop) {
    full_list();
    // Starts scrolled down, so that the jump back to the top can be seen.
    forced_list_index = 5;
    push_forced_monitor_ok(nullptr);
    EXPECT_EQ(forced_list_index, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(forced_bits.forced_device[i].stat, FORCED_NONE);
    EXPECT_EQ(word(269), FORCED_NONE);
    EXPECT_EQ(row_addr(0), 0u);
    EXPECT_FALSE(get_forced_status_qv());
}

TEST_F(PlcMonitorForcedList, ReleasingThePlcsForcingSendsCommand11) {
    full_list();
    // Only sends the release request; the panel's own list may change when the PLC has agreed, not
    // before.
    push_forced_monitor_yes(nullptr);
    EXPECT_EQ(get_moni_denbun_command(), 11);
    EXPECT_NE(telegram().find("#19"), std::string::npos);
    // No answer: the failure shows and the list stays as it was.
    timeout_through_monitor();
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
    EXPECT_EQ(forced_bits.forced_device[1].stat, FORCED_ON);
}

}  // namespace

#include <cstdio>

#include "plcutil/plcutil.h"
#include "sdcard/sd_plc_com.h"

namespace {

// The forcing sequence against answers of the ZB form: "%EE$" (good) or
// "%EE!" and a two-digit code (refused), block check, CR.
class PlcMonitorForcing : public PlcMonitorForcedList {
protected:
    // The parent's SetUp must run first, since it initialises the list that is filled here.
    void SetUp() override {
        PlcMonitorForcedList::SetUp();
        ASSERT_EQ(init_sd_plc_mem_mng(), OK);
        ASSERT_EQ(init_sd_plc_com_mng(), OK);
        // Three Y devices, statuses shown in the rows.
        forced_bits.forced_num = 3;
        // Only entry 0 has a known state. The other two begin at FORCED_NONE, so a test can see
        // when a sequence turns them into FORCED_FREE.
        forced_bits.forced_device[0] = {make_moni_device(1, 0x0010), FORCED_OFF};
        forced_bits.forced_device[1] = {make_moni_device(1, 0x0011), FORCED_NONE};
        forced_bits.forced_device[2] = {make_moni_device(1, 0x0012), FORCED_NONE};
        // Brings the row words in line with the devices just entered.
        init_moni_dev_forcebit_dev_firsttime();
    }
    // Completes a body to a whole frame and hands it to the monitor as received: "%EE$19" has 6
    // characters and becomes 9 with two check digits and the CR. The shared receive buffer and its
    // length are set as well as the arguments.
    static void answer(const std::string& body) {
        char bcc[3];
        std::snprintf(bcc, sizeof bcc, "%02X",
                      unsigned(calc_bcc(reinterpret_cast<const uint8_t*>(body.data()), int(body.size()))));
        const std::string a = body + bcc + "\r";
        std::memcpy(plc_recv_buff, a.data(), a.size());
        plc_recv_len = uint16_t(a.size());
        recv_through_monitor_response(plc_recv_buff, int(a.size()));
    }
    // The switch of a row's status word.
    static std::vector<uchar> row_switch(int row) { return entry(0x119D, 0xAF, DWORD(269 + 4 * row)); }
};

TEST_F(PlcMonitorForcing, ReleaseListExecuteInTurn) {
    auto sw = row_switch(0);
    // One key press runs three commands: 11 releases the PLC's forcing, 12 sends the list of
    // devices, 13 executes their states. Each good answer raises the next one, and the row shows
    // the new status only after the last.
    ASSERT_EQ(push_forced_set_on(sw.data()), OK);
    EXPECT_EQ(get_moni_denbun_command(), 11);
    EXPECT_EQ(word(269), FORCED_OFF);  // the row keeps the old status meanwhile
    answer("%EE$19");
    EXPECT_TRUE(is_req_moni_continue());
    EXPECT_EQ(get_moni_denbun_command(), 12);
    EXPECT_NE(telegram().find("#17Y0010Y0011Y0012"), std::string::npos);
    answer("%EE$17");
    EXPECT_EQ(get_moni_denbun_command(), 13);
    // Entry 0 on; the unknown and empty entries go as free (2).
    EXPECT_NE(telegram().find("#181" + std::string(15, '2')), std::string::npos);
    answer("%EE$18");
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(word(269), FORCED_ON);
    // Listed devices without a known state are free now.
    EXPECT_EQ(forced_bits.forced_device[1].stat, FORCED_FREE);
    EXPECT_EQ(forced_bits.forced_device[2].stat, FORCED_FREE);
    // Words 273 and 277 belong to rows 1 and 2, which exist only on a panel with three rows.
    if constexpr (MONI_ROWS == 3) {
        EXPECT_EQ(word(273), FORCED_FREE);
        EXPECT_EQ(word(277), FORCED_FREE);
    }
    EXPECT_EQ(get_sd_error_code(), 0);
}

TEST_F(PlcMonitorForcing, AFailedListRestoresTheRowsOldStatus) {
    auto sw = row_switch(0);
    ASSERT_EQ(push_forced_set_free(sw.data()), OK);
    // The entry takes the new status at once, while the commands are still under way, so the old
    // one has to be kept for a failure.
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_FREE);
    answer("%EE$19");
    // Answers command 12, after the release has already succeeded. The digits after '!' are
    // hexadecimal and become the error code 0x41.
    answer("%EE!41");
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_OFF);
    EXPECT_EQ(word(269), FORCED_OFF);
    EXPECT_EQ(get_sd_error_code(), 0x41);
}

TEST_F(PlcMonitorForcing, ProgModeRefusesXTAndCWith102D) {
    // No RUN bit read: the PLC counts as in PROG mode.
    forced_bits.forced_device[2] = {make_moni_device(0, 0x0005), FORCED_NONE};
    auto sw = row_switch(0);
    // Row 0 is switched, but entry 2 is what forbids it: the whole list is checked before anything
    // is sent or changed.
    EXPECT_EQ(push_forced_set_on(sw.data()), NG);
    EXPECT_EQ(get_sd_error_code(), 0x102D);
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_OFF);
    // Kind 4 is refused like kind 0 above, while kind 3 may stay in the list.
    forced_bits.forced_device[2] = {make_moni_device(4, 5), FORCED_NONE};
    EXPECT_FALSE(is_forced_list_prog_ok());
    forced_bits.forced_device[2] = {make_moni_device(3, 5), FORCED_NONE};
    EXPECT_TRUE(is_forced_list_prog_ok());
}

TEST_F(PlcMonitorForcing, ReleasingEverythingEmptiesTheList) {
    forced_list_index = 0;
    push_forced_monitor_release(nullptr);
    // Here the release alone is enough: no list or execute command follows, and row 0 turns into
    // the row that offers adding a device.
    answer("%EE$19");
    EXPECT_EQ(forced_bits.forced_num, 0);
    EXPECT_EQ(word(269), FORCED_ADD);
    EXPECT_EQ(word(268), ADD_DEVICE);
}

}  // namespace

namespace {

TEST_F(PlcMonitorForcing, AModeChangeForgetsTheForcedStatuses) {
    send_set_run();
    // The same command that left the statuses alone after a time-out clears them after a good
    // answer.
    answer("%EE$RM");
    EXPECT_EQ(get_sd_error_code(), 0);
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_NONE);
    EXPECT_EQ(word(269), FORCED_NONE);
    if constexpr (MONI_ROWS == 3) {
        EXPECT_EQ(word(273), FORCED_NONE);
    }
    // An empty row keeps showing the empty mark.
    forced_bits.forced_num = 0;
    init_moni_dev_forcebit_list_firsttime();
    init_moni_dev_forcebit_dev_firsttime();
    send_set_prog();
    answer("%EE$RM");
    EXPECT_EQ(word(269), FORCED_ADD);
}

}  // namespace

namespace {

// The password check against ZB answers: the password kind at answer
// positions 14-15, the lock state at 16-17.
class PlcMonitorPasswordCheck : public PlcMonitorForcing {
protected:
    void SetUp() override {
        PlcMonitorForcing::SetUp();
        // The screen to open is noted before the check starts, as the check is made on the way to
        // it.
        plc_moni_next_scr = 0xE501;
        send_check_status_password();
    }
    // The fixed part is 14 characters long, so the type lands at positions 14 and 15.
    static void status_answer(const std::string& type) { answer("%EE$EX00RT0000" + type); }
    // Kind and lock state fill positions 14 to 17. The last two digits are the attempts left, here
    // 05.
    static void pass_answer(const std::string& kind, const std::string& lock) {
        answer("%EE$EX00RT2000" + kind + lock + "05");
    }
};

TEST_F(PlcMonitorPasswordCheck, EightDigitsNotLockedGoesStraightOn) {
    EXPECT_EQ(get_moni_denbun_command(), 1);
    // Type 40 switches on bits 560 and 561 and leaves 562 off; the check then goes on with command
    // 2 to ask for the password kind.
    status_answer("40");
    EXPECT_TRUE(is_req_moni_continue());
    EXPECT_EQ(get_moni_denbun_command(), 2);
    EXPECT_TRUE(bit(560));
    EXPECT_TRUE(bit(561));
    EXPECT_FALSE(bit(562));
    pass_answer("08", "00");
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_TRUE(is_plc_set_pass);
    EXPECT_TRUE(is_plc_8digit);
    EXPECT_FALSE(is_plc_opend);
    EXPECT_FALSE(is_plc_32digit);
}

TEST_F(PlcMonitorPasswordCheck, ProjectPlcsOfferOnlyThe32CharacterForm) {
    // Type B0 gives the opposite choice of bits from type 40.
    status_answer("B0");
    EXPECT_FALSE(bit(560));
    EXPECT_FALSE(bit(561));
    EXPECT_TRUE(bit(562));
    pass_answer("32", "01");
    EXPECT_TRUE(is_plc_32digit);
    EXPECT_TRUE(is_plc_set_pass);
}

TEST_F(PlcMonitorPasswordCheck, ARefusedInformationRequestGetsTheFourDigitCheck) {
    status_answer("60");
    // Refusing command 2 is no error: the check starts over with command 1, and the next status
    // answer leads to 15 instead of 2.
    answer("%EE!42");
    EXPECT_FALSE(bit(561));
    EXPECT_EQ(get_moni_denbun_command(), 1);
    EXPECT_TRUE(is_req_moni_continue());
    status_answer("60");
    EXPECT_EQ(get_moni_denbun_command(), 15);
    // A protected program: the PLC has a 4-digit password.
    answer("%EE!65");
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_TRUE(is_plc_set_pass);
    EXPECT_EQ(get_sd_error_code(), 0);
}

TEST_F(PlcMonitorPasswordCheck, AReadableProgramIsAbortedAndCountsAsFourDigits) {
    status_answer("40");
    answer("%EE!42");
    status_answer("40");
    EXPECT_EQ(get_moni_denbun_command(), 15);
    // Code 60 instead of 65 adds a step: command 17 must end the read that was begun before the
    // check is over.
    answer("%EE!60");
    EXPECT_EQ(get_moni_denbun_command(), 17);
    EXPECT_NE(telegram().find("#RCCR00000002"), std::string::npos);
    answer("%EE$RC");
    EXPECT_TRUE(is_plc_set_pass);
    EXPECT_FALSE(is_req_moni_den_send());
}

TEST_F(PlcMonitorPasswordCheck, ASilentPlcStopsTheCheckWithError00FF) {
    status_answer("40");
    // A time-out at command 2 ends the check, where a refusal would have gone on to the four-digit
    // way.
    timeout_through_monitor();
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
    EXPECT_FALSE(is_plc_set_pass);
    EXPECT_FALSE(is_req_moni_den_send());
}

}  // namespace

namespace {

TEST_F(PlcMonitorCommand, ProtectedScreensOpenAfterThePasswordCheck) {
    const std::pair<STATUS (*)(uchar*), WORD> keys[] = {
        {push_system_register, 0xE501},
        {push_password_menu_new_password, 0xE50E},
        {push_password_menu_cancel_password, 0xE50F},
    };
    for (auto [key, target] : keys) {
        // Empties the slot, so that command 1 comes from this key and not from the one before.
        init_plc_monitor_com_mng();
        EXPECT_EQ(key(nullptr), OK);
        EXPECT_EQ(plc_moni_next_scr, target);
        EXPECT_EQ(get_moni_denbun_command(), 1);
    }
}

}  // namespace

namespace {

class PlcMonitorOpen : public PlcMonitorForcing {
protected:
    void SetUp() override {
        PlcMonitorForcing::SetUp();
        // These flags are globals that the password tests set, so each test begins without a
        // password.
        is_plc_set_pass = is_plc_opend = is_plc_8digit = is_plc_32digit = FALSE;
    }
    // Gives the input as the screens hand it over, filled up with spaces to PLC_PASS_CHARS_MAX.
    static std::string entered(const std::string& typed) {
        std::string t = typed;
        t.resize(PLC_PASS_CHARS_MAX, ' ');
        return t;
    }
};

TEST_F(PlcMonitorOpen, FourDigitsWithSpacesAsZeros) {
    curr_screen.screen_no = 0xE50C;
    plc_moni_next_scr = 0xE501;
    is_plc_set_pass = TRUE;  // as the password check found
    send_check_limit(entered("12 4").c_str());
    // Opening first asks for the password information with command 2, and the password itself goes
    // out only with command 5, once that answer shows attempts left.
    EXPECT_EQ(get_moni_denbun_command(), 2);
    answer("%EE$EX00RT2000040105");
    EXPECT_EQ(get_moni_denbun_command(), 5);
    // The typed "12 4" goes out as 1204 behind "152".
    EXPECT_NE(telegram().find("#1521204"), std::string::npos);
    answer("%EE$EX");
    EXPECT_TRUE(is_plc_opend);
    EXPECT_FALSE(is_req_moni_den_send());
}

TEST_F(PlcMonitorOpen, EightCharactersMovedLeftAsHexadecimal) {
    curr_screen.screen_no = 0xE50D;
    std::string typed = entered("");
    // The literal is split because a hexadecimal escape takes in all hexadecimal digits that
    // follow, so ABCDEF would become part of "\x01". The two fill bytes are dropped, the letters
    // move left, and two spaces (20) fill the end.
    typed.replace(0, 8, "\x01\x01" "ABCDEF");
    char text[MONI_PASSWORD_STRING_BYTES] = {};
    create_pass_string(typed.c_str(), nullptr, text);
    EXPECT_STREQ(text, "4142434445462020");
}

TEST_F(PlcMonitorOpen, NoAttemptsLeftRaises1022AndSendsNothing) {
    curr_screen.screen_no = 0xE50C;
    // Both values differ from the 24 and 32 expected later, so the clearing cannot pass unnoticed.
    input_data_char = 0xFF;
    act_mode = 33;
    machine_config.various_config.flags |= 0x01;  // key beeps on
    send_check_limit(entered("1234").c_str());
    // The answer ends in 00 attempts, so the open stops here and command 5 never goes out.
    answer("%EE$EX00RT2000040100");
    EXPECT_EQ(get_sd_error_code(), 0x1022);
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_FALSE(is_plc_opend);
    // The input is cleared (the clear key as a character key), with the
    // error beep.
    EXPECT_EQ(input_data_char, 24);
    EXPECT_EQ(act_mode, 32);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    EXPECT_FALSE(is_plc_monitor_secret_kept());
}

// 32 characters are enciphered block by block with the key before they are
// written as 64 digits: with the key and blocks of the AES standard's
// appendix C.1 each block gives its known cipher text.
TEST_F(PlcMonitorOpen, ThirtyTwoCharactersEncipheredBlockByBlock) {
    curr_screen.screen_no = 0xE513;
    const uint8_t key[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    std::string typed;
    // The characters run 00, 11, 22 up to FF, twice. They include a zero byte, so the password has
    // to be taken by its fixed length and not as a C string.
    for (int i = 0; i < 32; ++i) typed += char(0x11 * (i % 16));
    char text[MONI_PASSWORD_STRING_BYTES] = {};
    ASSERT_EQ(create_pass_string(typed.data(), key, text), 0);
    EXPECT_STREQ(text, "69C4E0D86A7B0430D8CDB78070B4C55A69C4E0D86A7B0430D8CDB78070B4C55A");
    // Leading fill bytes go first, then the rest is enciphered.
    std::string filled = "\x01\x01" + typed.substr(0, 16) + std::string(14, ' ');
    char moved[MONI_PASSWORD_STRING_BYTES] = {};
    ASSERT_EQ(create_pass_string(filled.data(), key, moved), 0);
    EXPECT_EQ(std::string(moved, 32), "69C4E0D86A7B0430D8CDB78070B4C55A");
}

TEST_F(PlcMonitorOpen, AKeyAnswerWithoutAWholeKeyEndsTheOpen) {
    curr_screen.screen_no = 0xE513;
    is_plc_set_pass = is_plc_32digit = TRUE;
    send_check_limit(entered("x").c_str());
    // Kind 32 leads to command 18, which asks the PLC for a key, where the four-digit form went on
    // with 5.
    answer("%EE$EX00RT2000320105");
    EXPECT_EQ(get_moni_denbun_command(), 18);
    EXPECT_NE(telegram().find("#EX0015009"), std::string::npos);
    answer("%EE0123456789ABCDEF");  // 16 digits of 32
    // A short key must not be used: the open ends with the same code as having no attempts left,
    // and the typed password is wiped.
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(get_sd_error_code(), 0x1022);
    EXPECT_FALSE(is_plc_opend);
    EXPECT_FALSE(is_plc_monitor_secret_kept());
}

TEST_F(PlcMonitorOpen, RefusedKeyRequestsShowTheirError) {
    struct Case {
        bool set;
        const char* answer;  // "" no answer in time
        uint16_t error;
    };
    // An answer code is shown as it is, except 62 when setting, which becomes 0x1022. No answer
    // gives 0x00FF on both ways.
    const Case cases[] = {
        {false, "%EE!41", 0x41}, {false, "", 0x00FF}, {true, "%EE!41", 0x41},
        {true, "%EE!62", 0x1022}, {true, "", 0x00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set ? "set " : "open ") + c.answer);
        // The cases share one test, so what the case before left behind is cleared here and in the
        // two lines below.
        set_sd_error_code(0);
        curr_screen.screen_no = 0xE513;
        input_data_char = 0xFF;
        if (c.set) {
            send_set_password_1st(entered("new one").c_str());
            EXPECT_EQ(get_moni_denbun_command(), 19);
            EXPECT_NE(telegram().find("#EX0015008"), std::string::npos);
        } else {
            send_check_limit(entered("old one").c_str());
            // Opening has command 2 before the key request, while setting asks for the key at once
            // with 19.
            answer("%EE$EX00RT2000320105");
            EXPECT_EQ(get_moni_denbun_command(), 18);
        }
        if (*c.answer != '\0') {
            answer(c.answer);
        } else {
            timeout_through_monitor();
        }
        EXPECT_FALSE(is_req_moni_den_send());
        EXPECT_EQ(get_sd_error_code(), c.error);
        EXPECT_EQ(input_data_char, 24);
        EXPECT_FALSE(is_plc_monitor_secret_kept());
    }
}

TEST_F(PlcMonitorOpen, ARefusedOpenShowsThePlcsCode) {
    curr_screen.screen_no = 0xE50C;
    send_check_limit(entered("1234").c_str());
    answer("%EE$EX00RT2000040105");
    answer("%EE!43");
    EXPECT_FALSE(is_plc_opend);
    // The refusal with 43 has already ended the command, so this late answer finds nothing
    // waiting. The 0 below also shows that 43 itself raised no error code.
    answer("%EE!61");
    EXPECT_EQ(get_sd_error_code(), 0);  // nothing waited for that answer
}

}  // namespace

namespace {

TEST_F(PlcMonitorOpen, DeleteAndCloseOnlyAnOpenedPassword) {
    // With all flags off both keys do nothing, so no command waits.
    push_pass_delete_ok(nullptr);
    push_pass_delete_cancel(nullptr);
    EXPECT_FALSE(is_req_moni_den_send());
    is_plc_set_pass = is_plc_opend = is_plc_8digit = TRUE;
    push_pass_delete_ok(nullptr);
    EXPECT_EQ(get_moni_denbun_command(), 7);
    answer("%EE!41");
    EXPECT_EQ(get_sd_error_code(), 0x41);
    // The refused delete left the password open, which is why closing it still works.
    push_pass_delete_cancel(nullptr);
    EXPECT_EQ(get_moni_denbun_command(), 6);
    EXPECT_NE(telegram().find("#15B"), std::string::npos);
    // Only this good answer clears the flags.
    answer("%EE$15");
    EXPECT_FALSE(is_plc_opend);
    EXPECT_FALSE(is_plc_set_pass);
    EXPECT_FALSE(is_plc_8digit);
}

}  // namespace

namespace {

TEST_F(PlcMonitorOpen, TheInputScreensOpenOrSetByTheWayThere) {
    struct Case {
        WORD screen, next;
        int command;  // 0 nothing
    };
    // On the three input screens, next screen 0xE505 means setting a password: 8 for the shorter
    // forms, 19 for the 32-character one. Another next screen means opening and starts with 2. On
    // other screens nothing is sent.
    const Case cases[] = {
        {0xE50C, 0xE501, 2}, {0xE50D, 0xE50F, 2}, {0xE513, 0xE501, 2},
        {0xE50C, 0xE505, 8}, {0xE50D, 0xE505, 8}, {0xE513, 0xE505, 19},
        {0xE505, 0xE505, 0}, {0xE501, 0xE501, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        init_plc_monitor_com_mng();
        curr_screen.screen_no = c.screen;
        plc_moni_next_scr = c.next;
        enter_plc_monitor_password(entered("1234").c_str());
        EXPECT_EQ(get_moni_denbun_command(), c.command);
    }
    // The cases end with commands unanswered, so a typed password may still be kept.
    wipe_plc_monitor_secrets();
    // Escape goes back to where the way to the input screen began.
    curr_screen.screen_no = 0xE50C;
    plc_moni_back_scr = 0xE50E;
    escape_plc_moni_pass_input();
    EXPECT_EQ(curr_screen.screen_no, 0xE50E);
}

}  // namespace
