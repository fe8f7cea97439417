// The basic-communication word and bit areas: reading the PLC's requests,
// the control word's queries, and the panel's status writes (unforced).
#include <vector>

#include "kernel/change_screen.h"
#include "scan/scanning.h"
#include "store/basic_com.h"
#include "watch/watch_fixture.h"

namespace {

// Both areas are split by direction. In the word area the PLC's screen number is word 0 and the
// panel's is word 2; in the bit area the control word is word 0 and the status bits are in word 2.
class BasicCom : public WatchTest {
protected:
    void SetUp() override {
        WatchTest::SetUp();
        machine_config.basic_config.basic_com.word_area = make_dev(0, 0, 1, 0x26, 100);
        machine_config.basic_config.basic_com.bit_area = make_dev(0, 0, 1, 0x22, 200);
        init_basic_com_word();
        init_basic_com_bit();
        // While this flag is set the screen number is not written, so it has to be clear for the
        // write tests.
        is_chgscr_redrawing = 0;
    }
    const PLC_DEVICE& word_dev() const { return machine_config.basic_config.basic_com.word_area; }
    const PLC_DEVICE& bit_dev() const { return machine_config.basic_config.basic_com.bit_area; }
    // Hands the control word to the code the way a scan would: into the cache first, then read
    // from there. A failed ASSERT leaves only this helper, and the test itself goes on.
    void control(uint16_t w) {
        cache_words(bit_dev(), {w, 0, 0});
        ASSERT_EQ(get_basic_com_bit_device(), OK);
    }
    // The status bits written, as {bit, flag}; every one on word 2 of the
    // bit area and unforced.
    std::vector<std::pair<int, int>> status_writes() const {
        std::vector<std::pair<int, int>> v;
        // The recorded writes are left in place, so the result covers everything since the fakes
        // were last reset and not just the latest step.
        for (const auto& w : wf.bit_writes) {
            EXPECT_TRUE(same_device(w.dev, bit_dev()));
            EXPECT_EQ(w.word_idx, 2);
            EXPECT_FALSE(w.gen_output);
            v.push_back({w.bit_idx, w.flag});
        }
        return v;
    }
};

TEST_F(BasicCom, ScreenNumbersComeFromTheWordArea) {
    // The 0x5555 in word 1 belongs to neither number and would show up if a getter used the wrong
    // offset.
    cache_words(word_dev(), {12, 0x5555, 7});
    EXPECT_EQ(get_plc_screen_number(), 12);
    EXPECT_EQ(get_hmx_screen_number(), 7);
}

TEST_F(BasicCom, ShownScreenIsWrittenUnforcedToWordTwo) {
    EXPECT_EQ(set_hmx_screen_number(0x0123), 0);
    ASSERT_EQ(wf.writes.size(), 1u);
    const WordWrite& w = wf.writes[0];
    EXPECT_TRUE(same_device(w.dev, dev_plus(word_dev(), 2)));
    EXPECT_EQ(w.ref_bytes, 2);
    EXPECT_EQ(w.data_type, 0);
    EXPECT_EQ(w.value, (std::vector<uint8_t>{0x23, 0x01}));
    EXPECT_FALSE(w.gen_output);
    // Not during an in-place redraw.
    is_chgscr_redrawing = 1;
    // The count stays at 1 because a redraw shows the same screen again and must not report a new
    // number.
    set_hmx_screen_number(5);
    EXPECT_EQ(wf.writes.size(), 1u);
    is_chgscr_redrawing = 0;
}

// Each query depends on its own bits, so most rows set a single field and expect the others to
// stay at zero.
TEST_F(BasicCom, ControlWordQueries) {
    struct Case {
        uint16_t word;
        bool buzzer, backlight, beep_off, reverse;
        int blink, colour, brightness;
    };
    const bool multi = !PANEL_RGB565;  // the single-colour panel has no colour or reverse bits
    // Colour is bits 10 and 11, so 0x0800 gives 2, and brightness is bits 4 to 7, taken as they
    // stand. In 0xBF3F those are 3 and 3; bit 14 is clear, and the low four bits affect none of
    // these queries.
    const Case cases[] = {
        {0x0000, false, false, false, false, 0, 0, 0},
        {0x8000, true, false, false, false, 0, 0, 0},
        {0x2000, false, true, false, false, 0, 0, 0},
        {0x1000, false, false, false, false, 1, 0, 0},
        {0x0C00, false, false, false, false, 0, multi ? 3 : 0, 0},
        {0x0400, false, false, false, false, 0, multi ? 1 : 0, 0},
        {0x0800, false, false, false, false, 0, multi ? 2 : 0, 0},
        {0x0200, false, false, true, false, 0, 0, 0},
        {0x0100, false, false, false, multi, 0, 0, 0},
        {0x00F0, false, false, false, false, 0, 0, 15},  // level 14
        {0x0010, false, false, false, false, 0, 0, 1},   // level 0
        {0xBF3F, true, true, true, multi, 1, multi ? 3 : 0, 3},
    };
    for (const Case& c : cases) {
        control(c.word);
        EXPECT_EQ(is_buzzer_on_basic_com() != 0, c.buzzer) << std::hex << c.word;
        EXPECT_EQ(is_enabled_backlight_basic_com() != 0, c.backlight) << std::hex << c.word;
        EXPECT_EQ(is_invalid_beep_touch_basic_com() != 0, c.beep_off) << std::hex << c.word;
        EXPECT_EQ(is_invalid_display_reverse_basic_com() != 0, c.reverse) << std::hex << c.word;
        EXPECT_EQ(get_backlight_mode(), c.blink) << std::hex << c.word;
        EXPECT_EQ(get_base_backlightcolor(), c.colour) << std::hex << c.word;
        EXPECT_EQ(get_base_brightness(), c.brightness) << std::hex << c.word;
    }
}

// A request arises only when bit 14 goes from 0 to 1, which happens in the first and the last
// step. The showing_forced flag follows the bit itself and so stays set through the steps that
// request nothing.
TEST_F(BasicCom, ForcedScreenIsRequestedOnceWhileTheBitStaysOn) {
    const uint16_t on = 0x4000;
    const struct {
        uint16_t word;
        bool request;
    } steps[] = {{on, true}, {on, false}, {on, false}, {0, false}, {on, true}};
    for (const auto& s : steps) {
        control(s.word);
        EXPECT_EQ(is_change_screen_basic_com() != 0, s.request);
        EXPECT_EQ(machine_info.showing_forced != 0, s.word != 0);
    }
}

// A cleared flag is written as well, as {4, 0} shows. The low-battery setter also keeps its last
// value in is_low_bat_flag_on.
TEST_F(BasicCom, StatusBitsAreWrittenSingly) {
    set_inputting_flag(1);
    set_battery_flag(1);
    set_batlow_flag(1);
    set_login_flag(1);
    set_change_pass_flag(0);
    set_insert_sd_card_flag(1);
    EXPECT_EQ(status_writes(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}}));
    EXPECT_TRUE(is_low_bat_flag_on);
    set_batlow_flag(0);
    EXPECT_FALSE(is_low_bat_flag_on);
}

TEST_F(BasicCom, InputFlagIsNotWrittenInTheSystemMenus) {
    for (RUN_MODE m : {RUNMODE_SYSMENU, RUNMODE_SD_MENU, RUNMODE_SET_ENV, RUNMODE_SET_SHUKKA}) {
        machine_info.run_mode = m;
        set_inputting_flag(1);
    }
    // The list is not cleared between the modes, so an empty one covers all four.
    EXPECT_TRUE(wf.bit_writes.empty());
    machine_info.run_mode = RUNMODE_CLEAR_MEMORY;
    set_inputting_flag(1);
    EXPECT_EQ(status_writes(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

// Start-up writes bits 0, 1, 2 and 5 and leaves the login and password bits alone. The battery
// state goes to bit 1, while bit 2 starts at 0 even when the battery is low.
TEST_F(BasicCom, StartUpValues) {
    // Low battery at start-up with the warning configured.
    machine_info.is_batflag_on = 1;
    machine_config.various_config.flags = 0x02;
    wf.sd_card = true;
    set_basic_com_bitdev();
    EXPECT_EQ(status_writes(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {5, 1}}));
    EXPECT_EQ(wf.low_battery_calls, std::vector<int>{1});

    // Battery good, no card.
    reset_watch_fakes();
    // Resetting the fakes does not touch the area's own state, such as the remembered card
    // presence, so the second start has to initialise it again.
    init_basic_com_bit();
    machine_info.is_batflag_on = 0;
    set_basic_com_bitdev();
    EXPECT_EQ(status_writes(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {5, 0}}));
    EXPECT_TRUE(wf.low_battery_calls.empty());
}

// An argument of 1 writes the state unconditionally, while 0 writes only if it differs from the
// last one. Of the seven calls just three write: the first, the insertion and the removal.
TEST_F(BasicCom, CardPresenceIsWrittenOnceAndThenOnChanges) {
    wf.sd_card = false;
    check_insert_sd_card_flag(1);
    check_insert_sd_card_flag(0);
    check_insert_sd_card_flag(0);
    wf.sd_card = true;
    check_insert_sd_card_flag(0);
    check_insert_sd_card_flag(0);
    wf.sd_card = false;
    check_insert_sd_card_flag(0);
    EXPECT_EQ(status_writes(), (std::vector<std::pair<int, int>>{{5, 0}, {5, 1}, {5, 0}}));
}

// Everything is set to a non-zero state first, since a check against freshly cleared values would
// pass even if the init did nothing.
TEST_F(BasicCom, InitClearsTheAreaState) {
    control(0xFFFF);
    set_batlow_flag(1);
    wf.sd_card = true;
    check_insert_sd_card_flag(0);
    reverse_bit = 1;
    init_basic_com_bit();
    EXPECT_EQ(basic_bit_value[0], 0);
    EXPECT_FALSE(is_low_bat_flag_on);
    EXPECT_FALSE(sd_existed_check);
    EXPECT_EQ(reverse_bit, PANEL_RGB565 ? 1 : 0);  // the single-colour panel has no reverse state
}

}  // namespace
