// The LAN unit screens against the fake LAN client: paging of the found
// units, a DHCP unit's row, the checks of an edited setting per model, the
// user and password screen, the waiting threads on a steered timer clock
// and a client that answers late, and the saved words of the PLC menu.
// The test's thread is the main loop: it holds the main loop's turn while
// it acts and gives it up while it waits, when the threads take their
// steps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kernel/clock.h"
#include "kernel/machine_info.h"
#include "kernel/main_turn.h"
#include "kernel/timer_mng.h"
#include "lanunit/fake_netset_client.h"
#include "settings/settings_fixture.h"
#include "support/main_loop_passes.h"
#include "support/wait.h"
#include "sysscreens/lan_unit.h"

namespace {

constexpr uint16_t SEARCH = 0xE034;
// Model rows of the screens' option table used here (sysscreens/lan_unit.cpp).
constexpr uint8_t UNIT = 0;        // screen 0xE036, address check 1, mask check 1, no port check
constexpr uint8_t PANEL = 32;      // screen 0xE035, address check 3, mask check 2, port check
constexpr uint8_t DEVICE = 34;     // screen 0xE037, address check 2
constexpr uint8_t UNKNOWN = 37;    // screen 0xE037, no address check

std::atomic<long> clock_ms{100000};
int read_fake_clock(timespec* ts) {
    const long ms = clock_ms.load();
    ts->tv_sec = ms / 1000;
    ts->tv_nsec = (ms % 1000) * 1000000;
    return 0;
}

NETSET_UNIT_NODE make_unit(int n, uint8_t model = UNIT, bool dhcp = false) {
    NETSET_UNIT_NODE u{};
    u.model_id = model;
    u.ipv4_dhcp = dhcp ? 1 : 0;
    const uint16_t ip[4] = {192, 168, 1, uint16_t(10 + n)};
    const uint16_t mask[4] = {255, 255, 255, 0};
    const uint16_t gw[4] = {192, 168, 1, 1};
    for (int i = 0; i < 4; ++i) {
        u.ipv4_addr[i] = ip[i];
        u.ipv4_mask[i] = mask[i];
        u.ipv4_gw[i] = gw[i];
    }
    const uint8_t mac[6] = {0x00, 0x80, 0x4A, 0x10, 0x20, uint8_t(n)};
    std::copy(mac, mac + 6, u.mac_addr);
    u.port_no = 5000;
    u.test_port_no = 0;
    return u;
}

class LanUnitTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        fake_netset.reset();
        init_lan_unit();
        command_send_flag = false;
        clock_ms = 100000;
        set_timer_clock(read_fake_clock);
        curr_screen.screen_no = 0xE032;
        take_main_turn_for_pass();
    }
    void TearDown() override {
        // Leaving the screens ends every waiting thread.
        curr_screen.screen_no = 0xE000;
        EXPECT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
        give_main_turn();
        set_timer_clock(nullptr);
        SettingsTest::TearDown();
    }
    // The main loop between passes until `done` holds (looked at as a pass
    // would); false when it did not within 10 s.
    static bool idle_until(const std::function<bool()>& done) { return main_passes_until(done, 10000); }
    // The main loop between passes for `ms`: the threads poll meanwhile.
    static void idle_for(int ms) {
        give_main_turn();
        sleep_ms(ms);
        take_main_turn_for_pass();
    }
    void find_units(const std::vector<NETSET_UNIT_NODE>& units) {
        fake_netset.units = units;
        ASSERT_EQ(push_plc_menu_search(nullptr), OK);
        EXPECT_EQ(curr_screen.screen_no, SEARCH);
        ASSERT_EQ(wakeup_search_plc(nullptr), OK);
        EXPECT_EQ(word(228), 1);
        fake_netset.answer();
        ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
        EXPECT_EQ(word(228), 0);
    }
    // The unit numbers on the page's rows (0: empty).
    std::vector<WORD> row_numbers() {
        std::vector<WORD> out;
        for (DWORD r = 0; r < DWORD(UNET_PAGE_ROWS); ++r) out.push_back(word(240 + 11 * r));
        return out;
    }
    // Opens the IP-setting screen of found unit `index` (on page 1).
    void open_unit(int index) {
        std::vector<uchar> button = entry(0x11B6, 0xAF, 350 + DWORD(index));
        ASSERT_EQ(push_search_plc_select(button.data()), OK);
        ASSERT_EQ(wakeup_unet_plc(nullptr), OK);
    }
    void edit_ip(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        put_word(236, a);
        put_word(237, b);
        put_word(238, c);
        put_word(239, d);
    }
    std::vector<WORD> ip_words() { return {word(236), word(237), word(238), word(239)}; }
    // The IP-set thread has waited for the answer and the response screen.
    void answer_and_wait(int code) {
        fake_netset.answer(code);
        ASSERT_TRUE(idle_until([] { return curr_screen.screen_no != 0xE036 && curr_screen.screen_no != 0xE035 &&
                                           curr_screen.screen_no != 0xE037 && curr_screen.screen_no != 0xE039; }));
    }
};

TEST_F(LanUnitTest, SixUnitsArePagedByTheRowsOfAPage) {
    std::vector<NETSET_UNIT_NODE> units;
    for (int i = 0; i < 6; ++i) units.push_back(make_unit(i));
    find_units(units);
    EXPECT_EQ(fake_netset.sent_commands(), std::vector<uint8_t>{64});
    EXPECT_EQ(word(226), 6);
    if constexpr (PANEL_MODEL == MODEL_QV310) {
        // Three a page: units 1-3, then 4-6.
        EXPECT_EQ(word(227), 3);
        EXPECT_EQ(row_numbers(), (std::vector<WORD>{1, 2, 3}));
        ASSERT_EQ(push_search_plc_down(nullptr), OK);
        EXPECT_EQ(word(227), 3);
        EXPECT_EQ(row_numbers(), (std::vector<WORD>{4, 5, 6}));
    } else {
        EXPECT_EQ(word(227), 4);
        EXPECT_EQ(row_numbers(), (std::vector<WORD>{1, 2, 3, 4}));
        ASSERT_EQ(push_search_plc_down(nullptr), OK);
        EXPECT_EQ(word(227), 2);
        EXPECT_EQ(row_numbers(), (std::vector<WORD>{5, 6, 0, 0}));
    }
    // Down again stays on the last page; up goes back to the first.
    const std::vector<WORD> last = row_numbers();
    ASSERT_EQ(push_search_plc_down(nullptr), OK);
    EXPECT_EQ(row_numbers(), last);
    ASSERT_EQ(push_search_plc_up(nullptr), OK);
    EXPECT_EQ(row_numbers().front(), 1);
    EXPECT_EQ(curr_screen.screen_no, SEARCH);
    // A row button beyond the units does nothing; the second row's opens
    // unit 2's model screen.
    ASSERT_EQ(push_search_plc_down(nullptr), OK);
    std::vector<uchar> empty_row = entry(0x11B6, 0xAF, 350 + 3);
    ASSERT_EQ(push_search_plc_select(empty_row.data()), OK);
    EXPECT_EQ(curr_screen.screen_no, SEARCH);
}

TEST_F(LanUnitTest, ADhcpUnitShowsItsMacAddressAndNoIpOctets) {
    find_units({make_unit(0), make_unit(1, UNIT, true)});
    EXPECT_EQ(word(230), 0);
    EXPECT_EQ(word(231), 1);
    // Row 1: number 2, MAC 00-80-4A-10-20-01, octets left empty.
    EXPECT_EQ(word(251), 2);
    EXPECT_EQ((std::vector<WORD>{word(252), word(253), word(254), word(255), word(256), word(257)}),
              (std::vector<WORD>{0x00, 0x80, 0x4A, 0x10, 0x20, 0x01}));
    EXPECT_EQ((std::vector<WORD>{word(258), word(259), word(260), word(261)}), (std::vector<WORD>{0, 0, 0, 0}));
    // Row 0 shows its address.
    EXPECT_EQ((std::vector<WORD>{word(247), word(248), word(249), word(250)}), (std::vector<WORD>{192, 168, 1, 10}));
}

struct CheckCase {
    const char* what;
    uint8_t model;
    bool dhcp;
    std::vector<uint16_t> ip, mask, gw;
    uint16_t port;
    errcd_t error;
};

TEST_F(LanUnitTest, EditedSettingsAreCheckedByTheirModelsRules) {
    const CheckCase cases[] = {
        {"broadcast host, check 1", UNIT, false, {192, 168, 1, 255}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0x1100},
        {"broadcast host, no check", UNKNOWN, false, {192, 168, 1, 255}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0},
        {"octet above 255", UNKNOWN, false, {192, 256, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0x1100},
        {"all zero, check 1", UNIT, false, {0, 0, 0, 0}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0x1100},
        {"host 0, check 1", UNIT, false, {10, 0, 0, 0}, {255, 0, 0, 0}, {10, 0, 0, 1}, 5000, 0x1100},
        {"first 255, check 1", UNIT, false, {255, 1, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0},
        {"first 255, check 2", DEVICE, false, {255, 1, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0x1100},
        {"first 0, check 2", DEVICE, false, {0, 1, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0},
        {"first 0, check 3", PANEL, false, {0, 1, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5000, 0x1100},
        {"zero mask, check 1", UNIT, false, {192, 168, 1, 5}, {0, 0, 0, 0}, {192, 168, 1, 1}, 5000, 0x1101},
        {"zero mask, no check", DEVICE, false, {192, 168, 1, 5}, {0, 0, 0, 0}, {192, 168, 1, 1}, 5000, 0},
        {"class C with /16, check 2", PANEL, false, {192, 168, 1, 5}, {255, 255, 0, 0}, {192, 168, 1, 1}, 5000, 0x1101},
        {"class B with /16, check 2", PANEL, false, {172, 16, 1, 5}, {255, 255, 0, 0}, {172, 16, 1, 1}, 5000, 0},
        {"class A with /8, check 2", PANEL, false, {10, 1, 1, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 5000, 0},
        {"class B with /8, check 2", PANEL, false, {172, 16, 1, 5}, {255, 0, 0, 0}, {172, 16, 1, 1}, 5000, 0x1101},
        {"gateway zero", UNKNOWN, false, {192, 168, 1, 5}, {255, 255, 255, 0}, {0, 0, 0, 0}, 5000, 0x1102},
        {"gateway broadcast", UNKNOWN, false, {192, 168, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 255}, 5000, 0x1102},
        {"DHCP skips the addresses", UNIT, true, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 5000, 0},
        {"port 1023", PANEL, false, {192, 168, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 1023, 0x1103},
        {"port 9090", PANEL, true, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 9090, 0x1103},
        {"port 0xFFFF", PANEL, false, {192, 168, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 0xFFFF, 0x1103},
        {"port 1024", PANEL, false, {192, 168, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 1024, 0},
        {"port unchecked", UNIT, false, {192, 168, 1, 5}, {255, 255, 255, 0}, {192, 168, 1, 1}, 80, 0},
    };
    for (const CheckCase& c : cases) {
        NETSET_UNIT_NODE u = make_unit(0, c.model, c.dhcp);
        for (int i = 0; i < 4; ++i) {
            u.ipv4_addr[i] = c.ip[size_t(i)];
            u.ipv4_mask[i] = c.mask[size_t(i)];
            u.ipv4_gw[i] = c.gw[size_t(i)];
        }
        u.port_no = c.port;
        errcd_t error = 0xFFFF;
        EXPECT_EQ(check_ipset_data(&u, &error), c.error) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(LanUnitTest, AFailedCheckShowsItsErrorAndTheButtonGoesOnWithoutSending) {
    find_units({make_unit(0), make_unit(1)});
    open_unit(0);
    EXPECT_EQ(curr_screen.screen_no, 0xE036);
    EXPECT_EQ(ip_words(), (std::vector<WORD>{192, 168, 1, 10}));
    edit_ip(192, 168, 1, 255);
    ASSERT_EQ(push_unet_plc_down(nullptr), OK);
    EXPECT_EQ(err_code_table[8], 0x1100);
    EXPECT_NE(alarming_error & word_mask_pattern[8], 0);
    // The edit is dropped: the next unit is shown, nothing went out.
    EXPECT_EQ(ip_words(), (std::vector<WORD>{192, 168, 1, 11}));
    EXPECT_EQ(fake_netset.sent_commands(), std::vector<uint8_t>{64});
}

TEST_F(LanUnitTest, UpWithoutAnEditMovesStraightToThePreviousUnit) {
    find_units({make_unit(0), make_unit(1, DEVICE), make_unit(2)});
    open_unit(0);
    ASSERT_EQ(push_unet_plc_up(nullptr), OK);
    // Unit 0 wraps to the last unit.
    EXPECT_EQ(disp_index.load(), 2);
    EXPECT_EQ(ip_words(), (std::vector<WORD>{192, 168, 1, 12}));
    ASSERT_EQ(push_unet_plc_up(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE037);
    EXPECT_EQ(fake_netset.sent_commands(), std::vector<uint8_t>{64});
}

TEST_F(LanUnitTest, AModelWithoutStoredDefaultsAsksForUserAndPassword) {
    find_units({make_unit(0, kModelUserPass)});
    open_unit(0);
    edit_ip(192, 168, 1, 20);
    ASSERT_EQ(push_unet_plc_esc(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE039);
    for (DWORD a = 250; a <= 265; ++a) EXPECT_EQ(word(a), 0x2020) << a;
    EXPECT_EQ(fake_netset.sent_commands(), std::vector<uint8_t>{64});
    // Typed text: the last word holds the first characters, high byte first.
    put_word(257, uint16_t('a' << 8 | 'd'));
    put_word(256, uint16_t('m' << 8 | ' '));
    put_word(265, uint16_t('p' << 8 | 'w'));
    ASSERT_EQ(push_unet_plc_user_pass_set(nullptr), OK);
    EXPECT_EQ(fake_netset.sent_commands(), (std::vector<uint8_t>{64, 65}));
    EXPECT_STREQ(fake_netset.sent.user, "adm");
    EXPECT_STREQ(fake_netset.sent.password, "pw");
    EXPECT_EQ(fake_netset.sent.unit_data.ipv4_addr[3], 20);
    // Nothing typed stays: not the words, not the request record.
    for (DWORD a = 250; a <= 265; ++a) EXPECT_EQ(word(a), 0) << a;
    EXPECT_STREQ(get_netset_client_send_info()->password, "");
    answer_and_wait(0);
    EXPECT_EQ(curr_screen.screen_no, 0xE11D);
    clock_ms += 3000;
    ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
    EXPECT_EQ(curr_screen.screen_no, SEARCH);
}

TEST_F(LanUnitTest, UserAndPasswordAreClearedWhenTheScreenIsLeft) {
    find_units({make_unit(0, kModelUserPass)});
    open_unit(0);
    edit_ip(192, 168, 1, 20);
    ASSERT_EQ(push_unet_plc_esc(nullptr), OK);
    put_word(257, uint16_t('a' << 8 | 'b'));
    ASSERT_EQ(push_unet_plc_user_pass_esc(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE036);
    for (DWORD a = 250; a <= 265; ++a) EXPECT_EQ(word(a), 0) << a;
    EXPECT_EQ(fake_netset.sent_commands(), std::vector<uint8_t>{64});
}

TEST_F(LanUnitTest, AfterAFailedSettingTheEditedValuesStayOnShow) {
    find_units({make_unit(0)});
    open_unit(0);
    edit_ip(192, 168, 1, 99);
    ASSERT_EQ(push_unet_plc_up(nullptr), OK);
    EXPECT_TRUE(command_send_flag);
    EXPECT_EQ(fake_netset.sent_commands(), (std::vector<uint8_t>{64, 65}));
    EXPECT_EQ(fake_netset.sent.unit_data.ipv4_addr[3], 99);
    answer_and_wait(2);
    EXPECT_EQ(curr_screen.screen_no, 0xE11F);
    EXPECT_EQ(word(229), 2);
    // The response screen stays for 3000 ms of the timer clock.
    idle_for(5 * UNET_POLL_MS);
    EXPECT_EQ(unet_threads_running.load(), 1);
    clock_ms += 2999;
    idle_for(5 * UNET_POLL_MS);
    EXPECT_EQ(unet_threads_running.load(), 1);
    clock_ms += 1;
    ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
    EXPECT_FALSE(command_send_flag);
    // The only unit is shown again with the values as edited.
    EXPECT_EQ(curr_screen.screen_no, 0xE036);
    EXPECT_EQ(ip_words(), (std::vector<WORD>{192, 168, 1, 99}));
    EXPECT_EQ(fake_netset.units[0].ipv4_addr[3], 10);
}

TEST_F(LanUnitTest, ASuccessfulSettingUpdatesTheListAndLeavesForANewSearch) {
    find_units({make_unit(0), make_unit(1)});
    open_unit(1);
    edit_ip(192, 168, 1, 77);
    ASSERT_EQ(push_unet_plc_esc(nullptr), OK);
    answer_and_wait(0);
    EXPECT_EQ(curr_screen.screen_no, 0xE11D);
    clock_ms += 3000;
    ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
    EXPECT_EQ(fake_netset.units[1].ipv4_addr[3], 77);
    EXPECT_EQ(curr_screen.screen_no, SEARCH);
    EXPECT_TRUE(fake_netset.released);
    // The search screen searches again.
    EXPECT_TRUE(enable_search);
}

TEST_F(LanUnitTest, ALateAnswerNeverHoldsTheMainLoopAndALeftScreenEndsTheThread) {
    find_units({make_unit(0), make_unit(1)});
    open_unit(0);
    edit_ip(192, 168, 1, 55);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(push_unet_plc_down(nullptr), OK);
    // While the request is in flight the buttons act at once, without a
    // second request.
    ASSERT_EQ(push_unet_plc_down(nullptr), OK);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(fake_netset.sent_commands(), (std::vector<uint8_t>{64, 65}));
    EXPECT_EQ(unet_threads_running.load(), 1);
    // No answer yet; the operator leaves: the thread ends by itself.
    curr_screen.screen_no = 0xE000;
    ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
    EXPECT_FALSE(command_send_flag);
}

TEST_F(LanUnitTest, NoAnswerInTimeShowsItsScreen) {
    find_units({make_unit(0)});
    open_unit(0);
    edit_ip(192, 168, 1, 56);
    ASSERT_EQ(push_unet_plc_esc(nullptr), OK);
    answer_and_wait(10);
    EXPECT_EQ(curr_screen.screen_no, 0xE124);
    EXPECT_EQ(get_response_screen(3), 0xE120);
    EXPECT_EQ(get_response_screen(6), 0xE123);
    EXPECT_EQ(get_response_screen(7), 0xE038);
    clock_ms += 3000;
    ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
}

TEST_F(LanUnitTest, TheSearchThreadEndsWhenTheScreenChangesBeforeTheAnswer) {
    fake_netset.units = {make_unit(0)};
    ASSERT_EQ(push_plc_menu_search(nullptr), OK);
    ASSERT_EQ(wakeup_search_plc(nullptr), OK);
    EXPECT_EQ(unet_threads_running.load(), 1);
    // A second wake-up of the same visit starts no second search.
    ASSERT_EQ(wakeup_search_plc(nullptr), OK);
    EXPECT_EQ(fake_netset.sent_commands(), std::vector<uint8_t>{64});
    curr_screen.screen_no = 0xE032;
    ASSERT_TRUE(idle_until([] { return unet_threads_running.load() == 0; }));
    EXPECT_EQ(word(228), 1);
}

// The words 225-359 the monitor keeps are saved whole when the search
// screen is entered, the search and a unit's screen write over many of
// them, and leaving the search writes all 135 back; the word after them
// is not part of it.
TEST_F(LanUnitTest, LeavingTheSearchRestoresTheWordsThePlcMenuKeptThere) {
    for (DWORD a = 225; a <= 360; ++a) put_word(a, WORD(a * 3));
    find_units({make_unit(0), make_unit(1)});
    EXPECT_EQ(word(226), 2);
    open_unit(1);
    EXPECT_EQ(ip_words(), (std::vector<WORD>{192, 168, 1, 11}));
    put_word(360, 7);
    ASSERT_EQ(push_unet_plc_esc(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, SEARCH);
    ASSERT_EQ(push_search_plc_esc(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE032);
    EXPECT_TRUE(fake_netset.released);
    std::vector<DWORD> lost;
    for (DWORD a = 225; a <= 359; ++a)
        if (word(a) != WORD(a * 3)) lost.push_back(a);
    EXPECT_EQ(lost, std::vector<DWORD>{});
    EXPECT_EQ(word(360), 7);
}

TEST_F(LanUnitTest, UnetDevToStrTakesWordsLastToFirstAndDropsBlanks) {
    put_word(250, uint16_t('g' << 8 | 'h'));
    put_word(251, uint16_t(' ' << 8 | 'f'));
    put_word(252, uint16_t('d' << 8 | 'e'));
    put_word(253, uint16_t('a' << 8 | ' '));
    char text[9] = {};
    EXPECT_EQ(unet_dev_to_str(250, text, 4), 6);
    EXPECT_STREQ(text, "adefgh");
}

}  // namespace
