// The PLC monitor's password flows against the ZB PLC simulator on a
// pseudo-terminal: the command slot is driven as the tool link's
// pass-through step drives it (the telegram onto the line, the answer up to
// its CR into the PLC receive buffer, or the time-out when the line stays
// quiet). Opening and setting in the 4-, 8- and 32-character forms, the key
// exchange of the 32-character form, refusals, and the wiping of every
// copy of a password.
#include "settings/settings_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board_aes.h"
#include "kernel/buzzer.h"
#include "kernel/message.h"
#include "kernel/screen_links.h"
#include "plccom/plc_com.h"
#include "scan/data_input.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sysscreens/plc_monitor.h"
#include "zbsim.h"

namespace {

constexpr WORD PASS_MENU = 0xE505;
constexpr WORD PASS_4 = 0xE50C;
constexpr WORD PASS_8 = 0xE50D;
constexpr WORD PASS_32 = 0xE513;
constexpr WORD SYSTEM_REGISTER = 0xE501;

constexpr uint8_t KEY_CLEAR = 24;
constexpr int INPUT_MODE_CHARACTER = 32;

// A password of 32 characters as the operator types it.
const std::string kPass32 = "Panel opens the PLC with 32 char";

class PlcMonitorPassSim : public SettingsTest {
protected:
    zbsim::Simulator sim{1};
    int fd = -1;

    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_EQ(init_sd_plc_mem_mng(), OK);
        ASSERT_EQ(init_sd_plc_com_mng(), OK);
        init_plc_monitor_com_mng();
        *get_plc_status_info() = PLC_STATUS{};
        set_sd_error_code(0);
        is_plc_set_pass = is_plc_opend = is_plc_8digit = is_plc_32digit = FALSE;
        clear_aes_fix_key();
        std::string path;
        ASSERT_GE(sim.open_pty(&path), 0);
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        machine_config.various_config.flags |= 0x01;  // key beeps on
    }
    void TearDown() override {
        board_aes_fail_calls(0);
        sim.stop();
        if (fd >= 0) close(fd);
        clear_aes_fix_key();
        SettingsTest::TearDown();
    }

    // What the entry of an input screen hands over: the typed characters,
    // filled with spaces to the longest form.
    static std::string entered(const std::string& typed) {
        std::string t = typed;
        t.resize(PLC_PASS_CHARS_MAX, ' ');
        return t;
    }

    // The answer to what was written, up to its CR; "" when the line stays
    // quiet for quiet_ms.
    std::string read_answer(int quiet_ms) {
        std::string got;
        while (got.empty() || got.back() != '\r') {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) return "";
            char buf[512];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return "";
            got.append(buf, size_t(n));
        }
        return got;
    }

    // The pass-through step for every command the slot holds (follow-ups
    // and the commands queued for the next pass alike), at most max of
    // them. The telegrams that went out, in order.
    std::vector<std::string> run_slot(int quiet_ms = 2000, int max = 8) {
        std::vector<std::string> sent;
        while (is_req_moni_den_send() && max-- > 0) {
            uint8_t buf[PLC_SEND_BUFF_SIZE] = {};
            int len = 0;
            if (get_through_monitor_denbun(buf, &len) != 0) break;
            sent.emplace_back(reinterpret_cast<const char*>(buf), size_t(len));
            EXPECT_EQ(write(fd, buf, size_t(len)), len);
            const std::string a = read_answer(quiet_ms);
            if (a.empty()) {
                timeout_through_monitor();
                continue;
            }
            std::memcpy(plc_recv_buff, a.data(), a.size());
            plc_recv_len = uint16_t(a.size());
            recv_through_monitor_response(plc_recv_buff, int(a.size()));
        }
        return sent;
    }

    // The password check of a protected monitor screen up to the input
    // screen the PLC asks for.
    void check_password(const std::string& type, WORD target) {
        sim.set_ext_status("00" + type + std::string(48, '0'));
        plc_moni_next_scr = target;
        send_check_status_password();
        run_slot();
    }

    // The input is cleared (clear key as a character key) with the error
    // beep.
    static void expect_input_cleared_with_error_beep() {
        EXPECT_EQ(input_data_char, KEY_CLEAR);
        EXPECT_EQ(act_mode, INPUT_MODE_CHARACTER);
        EXPECT_EQ(buzzer_on_msec, BEEP_KIND_DOUBLE);
    }
    static void reset_input_and_beep() {
        input_data_char = 0xFF;
        act_mode = 33;
        buzzer_on_msec = 0;
    }
    static std::string hex_of(const std::string& bytes) {
        std::string h;
        char d[3];
        for (unsigned char c : bytes) {
            std::snprintf(d, sizeof d, "%02X", unsigned(c));
            h += d;
        }
        return h;
    }
    static bool any_contains(const std::vector<std::string>& v, const std::string& part) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
};

TEST_F(PlcMonitorPassSim, ThirtyTwoCharactersOpenEncipheredThroughTheKeyExchange) {
    sim.set_password(0x32, kPass32, true);
    check_password("B0", SYSTEM_REGISTER);
    EXPECT_TRUE(is_plc_32digit);
    ASSERT_EQ(curr_screen.screen_no, PASS_32);

    reset_input_and_beep();
    send_check_limit(entered(kPass32).c_str());
    EXPECT_TRUE(is_plc_monitor_secret_kept());
    const std::vector<std::string> sent = run_slot();
    // Open attempts left, the PLC's key, then the enciphered password as
    // the frame that continues the key request.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].find("#EX00RT20"), std::string::npos);
    EXPECT_NE(sent[1].find("#EX0015009"), std::string::npos);
    EXPECT_EQ(sent[1].substr(sent[1].size() - 2), "&\r");
    EXPECT_EQ(sent[2].find('#'), std::string::npos);
    EXPECT_EQ(sent[2].size(), 3u + 64u + 3u);
    EXPECT_FALSE(any_contains(sent, hex_of(kPass32.substr(0, 16))));
    EXPECT_FALSE(any_contains(sent, kPass32.substr(0, 8)));

    EXPECT_FALSE(sim.password_locked());
    EXPECT_TRUE(is_plc_opend);
    EXPECT_EQ(curr_screen.screen_no, SYSTEM_REGISTER);
    EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
    EXPECT_EQ(get_sd_error_code(), 0);
    EXPECT_FALSE(is_plc_monitor_secret_kept());
}

TEST_F(PlcMonitorPassSim, KeysOfTheSettingAreTheOnesUsed) {
    // Both sides hold other fixed keys than the built-in ones.
    root.write_text("/usr/local/sdplc_aes_key.dat",
                    "0102030405060708090A0B0C0D0E0F10\n"
                    "F1E2D3C4B5A69788796A5B4C3D2E1F10\n"
                    "00000000000000000000000000000001\n");
    sim.set_challenge_key({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                           0x0E, 0x0F});
    sim.set_setting_key({0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E,
                         0x0F});
    sim.set_session_key({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD,
                         0xEF});
    ASSERT_EQ(init_aes_fix_key(), OK);
    is_plc_32digit = is_plc_set_pass = TRUE;

    // Set, then open with the same text.
    curr_screen.screen_no = PASS_32;
    plc_moni_next_scr = PASS_MENU;
    send_set_password_1st(entered("Another").c_str());
    run_slot();
    EXPECT_EQ(sim.password_kind(), 0x32);
    EXPECT_EQ(sim.password_text(), entered("Another"));
    EXPECT_TRUE(sim.password_locked());

    curr_screen.screen_no = PASS_32;
    is_plc_32digit = is_plc_set_pass = TRUE;
    send_check_limit(entered("Another").c_str());
    run_slot();
    EXPECT_FALSE(sim.password_locked());
    EXPECT_TRUE(is_plc_opend);
}

TEST_F(PlcMonitorPassSim, AWrongPasswordIsRefusedAndTheInputCleared) {
    sim.set_password(0x32, kPass32, true);
    check_password("B1", SYSTEM_REGISTER);
    reset_input_and_beep();
    send_check_limit(entered("not the password").c_str());
    run_slot();
    EXPECT_TRUE(sim.password_locked());
    EXPECT_FALSE(is_plc_opend);
    EXPECT_EQ(get_sd_error_code(), 0x65);
    EXPECT_EQ(curr_screen.screen_no, PASS_32);
    expect_input_cleared_with_error_beep();
    EXPECT_FALSE(is_plc_monitor_secret_kept());
}

TEST_F(PlcMonitorPassSim, FourAndEightCharactersOpenWithoutAKey) {
    struct Case {
        uint8_t kind;
        std::string password, typed;
        WORD screen;
        const char* command;
    };
    const Case cases[] = {
        {4, "1204", "12 4", PASS_4, "#1521204"},
        {8, "ABCDEF  ", "\x01\x01" "ABCDEF", PASS_8, "#15A4142434445462020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim.set_password(c.kind, c.password, true);
        check_password("40", SYSTEM_REGISTER);
        ASSERT_EQ(curr_screen.screen_no, c.screen);
        send_check_limit(entered(c.typed).c_str());
        const std::vector<std::string> sent = run_slot();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_NE(sent[1].find(c.command), std::string::npos);
        EXPECT_FALSE(sim.password_locked());
        EXPECT_TRUE(is_plc_opend);
        EXPECT_FALSE(is_plc_monitor_secret_kept());
    }
}

TEST_F(PlcMonitorPassSim, NewPasswordsAreSetThenClosedInEachForm) {
    struct Case {
        WORD screen;
        std::string typed;
        uint8_t kind;
        std::string stored;
        const char* set_command;
        const char* close_command;
    };
    const Case cases[] = {
        {PASS_4, "98 7", 4, "9807", "#1509807", "#153"},
        {PASS_8, "\x01" "pass 8", 8, "pass 8  ", "#1587061737320382020", "#15B"},
        {PASS_32, kPass32, 0x32, kPass32, "#EX0015008", "#EX0015003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set_command);
        sim.set_password(0, "", false);
        // The way to a new password: no password yet, the form chosen.
        check_password(c.screen == PASS_32 ? "B0" : "40", 0xE50E);
        EXPECT_EQ(curr_screen.screen_no, 0xE50E);
        EXPECT_EQ(plc_moni_next_scr, PASS_MENU);
        curr_screen.screen_no = c.screen;
        buzzer_on_msec = 0;
        if (c.screen == PASS_32) {
            send_set_password_1st(entered(c.typed).c_str());
        } else {
            send_set_password(entered(c.typed).c_str());
        }
        EXPECT_TRUE(is_plc_monitor_secret_kept());
        const std::vector<std::string> sent = run_slot();
        ASSERT_EQ(sent.size(), c.screen == PASS_32 ? 3u : 2u);
        EXPECT_NE(sent[0].find(c.set_command), std::string::npos);
        EXPECT_NE(sent.back().find(c.close_command), std::string::npos);
        if (c.screen == PASS_32) {
            // The new password goes enciphered, in the frame after the key.
            EXPECT_EQ(sent[1].find('#'), std::string::npos);
            EXPECT_EQ(sent[1].size(), 3u + 64u + 3u);
            EXPECT_FALSE(any_contains(sent, hex_of(kPass32.substr(0, 16))));
        }
        EXPECT_EQ(sim.password_kind(), c.kind);
        EXPECT_EQ(sim.password_text(), c.stored);
        EXPECT_TRUE(sim.password_locked());
        EXPECT_EQ(curr_screen.screen_no, PASS_MENU);
        EXPECT_EQ(buzzer_on_msec, BEEP_KIND_CLICK);
        EXPECT_EQ(get_sd_error_code(), 0);
        // The close that followed forgot the password state.
        EXPECT_FALSE(is_plc_set_pass);
        EXPECT_FALSE(is_plc_opend);
        EXPECT_FALSE(is_plc_monitor_secret_kept());
    }
}

TEST_F(PlcMonitorPassSim, ASetOverALockedPasswordShows1022) {
    for (WORD screen : {PASS_4, PASS_32}) {
        SCOPED_TRACE(screen);
        sim.set_password(8, "ABCDEFGH", true);
        set_sd_error_code(0);
        curr_screen.screen_no = screen;
        plc_moni_next_scr = PASS_MENU;
        reset_input_and_beep();
        if (screen == PASS_32) {
            send_set_password_1st(entered(kPass32).c_str());
        } else {
            send_set_password(entered("1234").c_str());
        }
        const std::vector<std::string> sent = run_slot();
        EXPECT_EQ(sent.size(), 1u);  // nothing after the refusal
        EXPECT_EQ(get_sd_error_code(), 0x1022);
        expect_input_cleared_with_error_beep();
        EXPECT_EQ(sim.password_text(), "ABCDEFGH");
        EXPECT_EQ(curr_screen.screen_no, screen);
        EXPECT_FALSE(is_plc_monitor_secret_kept());
    }
}

// The messages the panel put out while a test ran.
std::vector<std::string> messages;
void keep_message(const char* text) { messages.emplace_back(text); }

TEST_F(PlcMonitorPassSim, AFailedCipherEndsTheSequenceAndSendsNothingInClear) {
    messages.clear();
    const PUT_MESSAGE_DRAW before = get_put_message_draw();
    set_put_message_draw(keep_message);
    board_aes_fail_calls(-5);
    for (bool set : {false, true}) {
        SCOPED_TRACE(set ? "set" : "open");
        // Locked for the open; open for the set (a locked one refuses it).
        sim.set_password(0x32, kPass32, !set);
        is_plc_32digit = is_plc_set_pass = TRUE;
        set_sd_error_code(0);
        curr_screen.screen_no = PASS_32;
        plc_moni_next_scr = set ? PASS_MENU : SYSTEM_REGISTER;
        reset_input_and_beep();
        set ? send_set_password_1st(entered(kPass32).c_str()) : send_check_limit(entered(kPass32).c_str());
        const std::vector<std::string> sent = run_slot();
        // The key came; nothing followed it.
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().find(set ? "#EX0015008" : "#EX0015009"), std::string::npos);
        EXPECT_FALSE(is_req_moni_den_send());
        EXPECT_EQ(get_sd_error_code(), 0x1022);
        expect_input_cleared_with_error_beep();
        EXPECT_FALSE(any_contains(sent, hex_of(kPass32.substr(0, 16))));
        EXPECT_EQ(sim.password_locked(), !set);
        EXPECT_EQ(sim.password_text(), kPass32);
        EXPECT_FALSE(is_plc_opend);
        EXPECT_FALSE(is_plc_monitor_secret_kept());
    }
    set_put_message_draw(before);
    // The failure is reported by its code; no password goes with it.
    EXPECT_TRUE(any_contains(messages, "Decrypt erro : -5"));
    EXPECT_FALSE(any_contains(messages, kPass32.substr(0, 8)));
    EXPECT_FALSE(any_contains(messages, hex_of(kPass32.substr(0, 8))));
}

TEST_F(PlcMonitorPassSim, ASilentPlcAtTheKeyRequestGives00FF) {
    sim.set_password(0x32, kPass32, true);
    check_password("B0", SYSTEM_REGISTER);
    reset_input_and_beep();
    send_check_limit(entered(kPass32).c_str());
    zbsim::Fault quiet;
    quiet.silence = true;
    run_slot(2000, 1);  // open attempts left
    sim.push_fault(quiet);
    run_slot(300);
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
    expect_input_cleared_with_error_beep();
    EXPECT_FALSE(is_plc_opend);
    EXPECT_FALSE(is_plc_monitor_secret_kept());
}

TEST_F(PlcMonitorPassSim, NoPasswordGoesStraightOn) {
    check_password("40", SYSTEM_REGISTER);
    EXPECT_EQ(curr_screen.screen_no, SYSTEM_REGISTER);
    EXPECT_FALSE(is_plc_set_pass);
    EXPECT_FALSE(is_plc_8digit);
    EXPECT_FALSE(is_plc_32digit);
    EXPECT_EQ(get_sd_error_code(), 0);
}

// A PLC that refuses the password-information request: a program read
// tells whether it is protected (4 digits); a readable program is aborted.
TEST_F(PlcMonitorPassSim, PlcsWithoutThePasswordRequestGetTheFourDigitCheck) {
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "readable");
        sim.set_password(locked ? 4 : 0, locked ? "1234" : "", locked);
        zbsim::Fault refused;
        refused.error_code = 0x42;
        sim.push_fault(zbsim::Fault{});  // the status read
        sim.push_fault(refused);         // the password information
        sim.set_ext_status("0040" + std::string(48, '0'));
        plc_moni_next_scr = SYSTEM_REGISTER;
        send_check_status_password();
        const std::vector<std::string> sent = run_slot();
        ASSERT_GE(sent.size(), 4u);
        EXPECT_NE(sent[2].find("#EX00RT00"), std::string::npos);
        EXPECT_NE(sent[3].find("#010"), std::string::npos);
        EXPECT_TRUE(is_plc_set_pass);
        EXPECT_EQ(get_sd_error_code(), 0);
        if (!locked) {
            ASSERT_EQ(sent.size(), 5u);
            EXPECT_NE(sent[4].find("#RCCR00000002"), std::string::npos);
            EXPECT_EQ(curr_screen.screen_no, SYSTEM_REGISTER);
            continue;
        }
        ASSERT_EQ(sent.size(), 4u);
        ASSERT_EQ(curr_screen.screen_no, PASS_4);
        enter_plc_monitor_password(entered("1234").c_str());
        run_slot();
        EXPECT_FALSE(sim.password_locked());
        EXPECT_TRUE(is_plc_opend);
        EXPECT_EQ(curr_screen.screen_no, SYSTEM_REGISTER);
    }
}

TEST_F(PlcMonitorPassSim, OpenedPasswordsAreDeletedInTheirForm) {
    struct Case {
        uint8_t kind;
        std::string password;
        BOOL eight, thirty_two;
        const char* command;
    };
    const Case cases[] = {
        {4, "1234", FALSE, FALSE, "#151"},
        {8, "ABCDEFGH", TRUE, FALSE, "#159"},
        {0x32, kPass32, FALSE, TRUE, "#EX0015001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim.set_password(c.kind, c.password, false);
        is_plc_set_pass = is_plc_opend = TRUE;
        is_plc_8digit = c.eight;
        is_plc_32digit = c.thirty_two;
        push_pass_delete_ok(nullptr);
        const std::vector<std::string> sent = run_slot();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find(c.command), std::string::npos);
        EXPECT_EQ(sim.password_kind(), 0);
        EXPECT_EQ(curr_screen.screen_no, PASS_MENU);
    }
}

}  // namespace

namespace {

class PlcMonitorSecrets : public PlcMonitorPassSim {};

// Leaving the monitor forgets a password whose sequence is still under way,
// and the password words of the system menu.
TEST_F(PlcMonitorSecrets, LeavingTheMonitorWipesEveryCopy) {
    put_text(301, "ABCDEFGH");
    EXPECT_TRUE(is_plc_monitor_secret_kept());
    curr_screen.screen_no = PASS_8;
    send_check_limit(entered("ABCDEFGH").c_str());
    // The first answer is in: command 5 with the password waits.
    run_slot(2000, 1);
    ASSERT_TRUE(is_req_moni_den_send());
    EXPECT_TRUE(is_plc_monitor_secret_kept());
    wipe_plc_monitor_secrets();
    EXPECT_FALSE(is_plc_monitor_secret_kept());
    char words[8] = {1};
    get_dev_sysmenu(0xAF, 301, 8, 5, words);
    EXPECT_EQ(std::string(words, 8), std::string(8, '\0'));
}

}  // namespace
