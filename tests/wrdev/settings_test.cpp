// The PLC-driven panel settings: the basic-communication word and bit
// areas, the language device, the backlight and the sound selection.
#include <cstring>

#include "compiler/scantable_build.h"
#include "kernel/endian.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "recipe/plc_file.h"
#include "scan/scan_backlight.h"
#include "scan/scan_basic_com.h"
#include "scan/scan_lang.h"
#include "scan/scan_sound_play.h"
#include "scansupport/scan_entries.h"
#include "store/basic_com.h"
#include "store/watch_segment.h"
#include "support/test_root.h"
#include "wrdev_fixture.h"

namespace {

// Calls the settings handlers directly on entries held as fixture members. A test puts the panel's
// state in settings_services, the device values in scan_fakes.cache and the screen in curr_screen,
// runs one handler, then reads the recorded requests and the globals back. The recorded lists grow
// over a test, so a check is either on the whole list, on its last element or on an unchanged
// size. The tests of the sound and backlight builders place their entries in the scan table
// instead.
class Settings : public WrdevTest {
protected:
    void SetUp() override {
        WrdevTest::SetUp();
        word = make_area(FUNC_MAINSET_WORD, word_dev);
        bit = make_area(FUNC_MAINSET_BIT, bit_dev);
        // Leaves the language entry's header zero as well; the language test fills it in before it
        // calls the handler.
        std::memset(&lang, 0, sizeof lang);
        lang.Reference_Device = REFERENCE_DEVICE{lang_dev, 4};
        // The shown screen matters to the word area: a request for screen 5 itself must force
        // nothing.
        curr_screen.screen_no = 5;
        // The frame-buffer device the handlers open; its requests go to the
        // settings fakes.
        root.write_file("/dev/fb0", {});
    }
    // Zeroes the whole entry first, so fields not named here are 0, and puts the entry's own size
    // in the header, as a built entry would carry it.
    static MAINSET_WORD_REFDEVICE make_area(uint16_t func, const PLC_DEVICE& dev) {
        MAINSET_WORD_REFDEVICE e;
        std::memset(&e, 0, sizeof e);
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), 0x88, 0, func};
        e.Reference_Device = REFERENCE_DEVICE{dev, 6};
        return e;
    }
    // A change of the bit area's control word.
    void bit_area(uint16_t w0) {
        // The control word goes to both the services fake and the cache, and the two must agree.
        // The change marks are cleared after the handler has run, so that the next call starts
        // from its own change and not from a leftover one.
        settings_services.bit_area[0] = w0;
        scan_fakes.cache.set(bit_dev, w0);
        check_basic_com_bit_value(reinterpret_cast<uchar*>(&bit));
        scan_fakes.cache.clear_changes();
    }
    uchar* as_entry(MAINSET_WORD_REFDEVICE& e) { return reinterpret_cast<uchar*>(&e); }

    // Ten words apart, so that a value set for one area does not fall on another. They are member
    // initialisers and therefore ready when SetUp builds the entries.
    const PLC_DEVICE word_dev = wd_plc(TEST_WORD_TYPE, 0), bit_dev = wd_plc(TEST_WORD_TYPE, 10),
                     lang_dev = wd_plc(TEST_WORD_TYPE, 20);
    MAINSET_WORD_REFDEVICE word{}, bit{};
    MAINSET_LANGCHANGE_REFDEVICE lang{};
    TestRoot root;
};

// A change is forced when the value is marked changed, the panel allows it and the number differs
// from the shown screen. A number past the user screens is not dropped: 2000 ends up as screen
// 0xE103.
TEST_F(Settings, TheWordAreaChangesTheScreenWhenThePanelAllowsIt) {
    struct Case {
        const char* what;
        uint16_t plc;
        bool allowed, changed;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {"another user screen", 12, true, true, {12}},
        {"a number past the user screens", 2000, true, true, {0xE103}},
        {"the screen shown", 5, true, true, {}},
        {"not allowed (system screen)", 12, false, true, {}},
        {"unchanged", 12, true, false, {}},
    };
    for (const Case& c : cases) {
        // The fake adds to this list, so without the clearing a case would also see the screens
        // forced by the cases before it.
        settings_services.forced_screens.clear();
        settings_services.plc_screen = c.plc;
        settings_services.change_screen_basic_enabled = c.allowed;
        scan_fakes.cache.set(word_dev, c.plc, c.changed);
        check_basic_com_word_value(as_entry(word));
        EXPECT_EQ(settings_services.forced_screens, c.want) << c.what;
    }
}

// While a PLC-file screen is shown, the PLC's request for the screen it
// goes back to is not taken (the screen itself returns there); a request
// for another screen is, where the panel allows it.
TEST_F(Settings, APlcFileScreenIgnoresTheRequestForItsReturnScreen) {
    settings_services.change_screen_basic_enabled = true;
    // Screen 7 becomes the return screen. This is a global and not a fixture member, so the test
    // has to put it back itself.
    prev_screen_plc_file = 7;
    for (uint16_t shown : {uint16_t(0xE210), uint16_t(0xE211), uint16_t(0xE212)}) {
        curr_screen.screen_no = shown;
        settings_services.forced_screens.clear();
        settings_services.plc_screen = 7;
        scan_fakes.cache.set(word_dev, 7, true);
        check_basic_com_word_value(as_entry(word));
        EXPECT_TRUE(settings_services.forced_screens.empty()) << std::hex << shown;
        // The list was empty after the first request, so a list of exactly {12} also proves that 7
        // was not taken late.
        settings_services.plc_screen = 12;
        scan_fakes.cache.set(word_dev, 12, true);
        check_basic_com_word_value(as_entry(word));
        EXPECT_EQ(settings_services.forced_screens, std::vector<uint16_t>{12}) << std::hex << shown;
    }
    // On any other screen the same request is taken.
    curr_screen.screen_no = 5;
    settings_services.forced_screens.clear();
    settings_services.plc_screen = 7;
    scan_fakes.cache.set(word_dev, 7, true);
    check_basic_com_word_value(as_entry(word));
    EXPECT_EQ(settings_services.forced_screens, std::vector<uint16_t>{7});
    // Back to the value that stands for no return screen here. The EXPECT checks above do not
    // leave the test, so this line is reached even when one of them fails.
    prev_screen_plc_file = 0xFFFF;
}

// Bit 0x8000 drives the buzzer on its edges: rising starts it, falling stops it. In the last step
// 0x0010 changes while 0x8000 was already clear, so the count of stops must stay at 1.
TEST_F(Settings, TheBitAreaSoundsAndStopsTheBuzzerLeavingATouchBeepAlone) {
    bit_area(0x8000);
    EXPECT_EQ(settings_services.beep_ons, 1);
    bit_area(0x0000);
    EXPECT_EQ(settings_services.beep_offs, 1);
    // A touch beep (not continuous) is not cut by another bit's change.
    bit_area(0x0010);
    EXPECT_EQ(settings_services.beep_offs, 1);
}

TEST_F(Settings, TheBitAreaSetsTheDisplayPolarityThroughTheFrameBuffer) {
    // Starts from normal polarity, so that bit 0x0100 is a real change and must lead to a request.
    reverse_bit = 0;
    bit_area(0x0100);
    if constexpr (kWdQV350) {
        EXPECT_TRUE(settings_services.fb_requests.empty());
        return;
    }
    EXPECT_EQ(settings_services.fb_requests, std::vector<unsigned long>{0x4619});
    EXPECT_EQ(settings_services.fb_values, std::vector<uintptr_t>{1});
    EXPECT_EQ(reverse_bit, 1);
    bit_area(0x0110);  // polarity unchanged: no request
    EXPECT_EQ(settings_services.fb_requests.size(), 1u);
    // A failed request keeps the polarity and is tried at the next change.
    settings_services.fb_result = -1;
    // Asks for polarity 0 while the request fails. reverse_bit must stay 1, because it records
    // what the display really shows and is what the next change is compared with.
    bit_area(0x0000);
    EXPECT_EQ(reverse_bit, 1);
    settings_services.fb_result = 0;
    // Bit 0x0100 was clear before this call too. The request is still repeated, since the wanted
    // polarity 0 differs from reverse_bit, not from the previous control word.
    bit_area(0x0010);
    EXPECT_EQ(reverse_bit, 0);
    EXPECT_EQ(settings_services.fb_values.back(), 0u);
}

TEST_F(Settings, TheBrightnessBitsSetTheLevel) {
    if constexpr (kWdQV350) {
        user_area_brightness = 40;
        struct Case {
            uint16_t bits;
            int level;
        };
        // The level comes from the four bits 0x00F0 as 4 * n + 3: 0x0010 gives 7, 0x0050 gives 23
        // and 0x00F0 gives 63. Zero does not mean dark but hands the level back to the user's 40.
        for (const Case& c : {Case{0x00F0, 63}, Case{0x0010, 7}, Case{0x0050, 23}, Case{0x0000, 40}}) {
            settings_services.brightness.clear();
            bit_area(c.bits);
            EXPECT_EQ(settings_services.brightness, std::vector<int>{c.level}) << std::hex << c.bits;
        }
        return;
    }
#if !PANEL_RGB565
    for (int row = 0; row < BACKLIGHT_COLORS; ++row)
        for (int i = 0; i < BRIGHTNESS_LEVELS; ++i) {
            // Each row and level gets its own value, so that a wrong index shows. From the third
            // row on the white value wraps in the uchar (300 becomes 44); the checks below read
            // the second row.
            machine_info_backlight_led_brightness[row].led_white[i] = uchar(100 * (row + 1) + i);
            machine_info_backlight_led_brightness[row].led_red[i] = uchar(50 + 10 * row + i);
        }
    // Colours count from 1 and table rows from 0, so colour 2 reads row 1.
    machine_info_backlightcolor = 2;
    user_area_brightness = 9;
    bit_area(0x0050);  // level 5, colour 2
    // Level 5 is kept as index 4, giving white 100 * 2 + 4 = 204 and red 50 + 10 + 4 = 64. The
    // user's level 9 is used as the index without a step down, hence 209 further on.
    EXPECT_EQ(machine_info_brightness, 4);
    EXPECT_EQ(settings_services.white_levels.back(), 204);
    EXPECT_EQ(settings_services.red_levels.back(), 64);
    bit_area(0x0000);  // the user's level
    EXPECT_EQ(machine_info_brightness, 9);
    EXPECT_EQ(settings_services.white_levels.back(), 209);
    machine_info_backlightcolor = 0;  // both strings off
    bit_area(0x0050);
    EXPECT_EQ(settings_services.white_levels.back(), 0);
    EXPECT_EQ(settings_services.red_levels.back(), 0);
#endif
}

TEST_F(Settings, TheForcedScreenBitShowsTheWordAreasScreenWithoutTheUserLimit) {
    // The same number makes the word area show 0xE103. Here it must come through as 2000.
    settings_services.plc_screen = 2000;
    settings_services.forced_bit_rises = true;
    bit_area(0x4000);
    EXPECT_EQ(settings_services.forced_screens, std::vector<uint16_t>{2000});
    // Bit 0x4000 stays set while 0x0010 changes. With no rising edge reported, the screen must not
    // be forced a second time.
    settings_services.forced_bit_rises = false;
    bit_area(0x4010);
    EXPECT_EQ(settings_services.forced_screens.size(), 1u);
}

TEST_F(Settings, PlcControlOfTheBacklightAndItsReturnToTheScreen) {
    BACKLIGHT_EXEC e{};
    e.Scan_Header = SCAN_HEADER{7, 0xA0, 0, FUNC_BACKLIGHT_EXEC};
    uchar* entry = reinterpret_cast<uchar*>(&e);
    // Steady on under PLC control, even with the idle timer's backlight off.
    settings_services.backlight_auto_off = true;
    // Written straight into the stored control word, so check_backlight is tested without the bit
    // area's handler. 0x2000 is PLC control.
    basic_bit_value[0] = 0x2000;
    check_backlight(entry);
    check_backlight(entry);
    // prev_blink remembers that the PLC had control. The first pass after control ends finds it
    // set, lights the backlight and clears it, which keeps later passes from lighting it again.
    EXPECT_EQ(e.prev_blink, 1);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight 1"), 2);
    // Each switching is done with the power-detect interrupt held off.
    EXPECT_EQ(settings_services.fb_requests, (std::vector<unsigned long>(4, 0x461C)));
    // Two passes with two requests each: 1 before the switching and 0 after it. A missing 0 would
    // leave the interrupt held off.
    EXPECT_EQ(settings_services.fb_values, (std::vector<uintptr_t>{1, 0, 1, 0}));
    // Control ends: lit once more and the idle timer restarted.
    basic_bit_value[0] = 0x0000;
    check_backlight(entry);
    EXPECT_EQ(e.prev_blink, 0);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 1);
    // Then the idle timer's off state holds.
    check_backlight(entry);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 1);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight 1"), 2);
    // Without supply nothing is done.
    power_on = 0;
    // PLC control is asked for again, so that the missing supply alone explains why nothing is
    // switched.
    basic_bit_value[0] = 0x2000;
    EXPECT_EQ(check_backlight(entry), NG);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight 1"), 2);
}

TEST_F(Settings, ABlinkingBacklightFollowsTheBlinkPhase) {
    BACKLIGHT_EXEC e{};
    uchar* entry = reinterpret_cast<uchar*>(&e);
    // The screen asks for blinking and blink_on gives the phase. Each pass switches to the present
    // phase, so one pass per phase gives one call for on and one for off.
    curr_screen.backlightblink = 1;
    curr_screen.blink_on = 1;
    check_backlight(entry);
    curr_screen.blink_on = 0;
    check_backlight(entry);
    if constexpr (kWdQV350) {
        EXPECT_EQ(scan_fakes.count_calls("set_backlight 1"), 1);
        EXPECT_EQ(scan_fakes.count_calls("set_backlight 0"), 1);
    } else {
        EXPECT_EQ(scan_fakes.count_calls("set_backlight_only 1"), 1);
        EXPECT_EQ(scan_fakes.count_calls("set_backlight_only 0"), 1);
    }
    // With the idle timer's backlight off and no PLC control nothing lights.
    settings_services.backlight_auto_off = true;
    curr_screen.blink_on = 1;
    check_backlight(entry);
    // The sum covers both panel variants. It stays at the one call from the first phase, so this
    // pass lit nothing.
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_only 1") + scan_fakes.count_calls("set_backlight 1"), 1);
}

#if !PANEL_RGB565
TEST_F(Settings, ThePlcColourReplacesTheScreensColour) {
    BACKLIGHT_EXEC e{};
    uchar* entry = reinterpret_cast<uchar*>(&e);
    // Colour 3 reads row 2, and brightness 0 picks the first level of that row. In 0x2C00 the
    // colour is the 0x0C00 part, shifted down by 10.
    machine_info_backlight_led_brightness[2].led_white[0] = 77;
    machine_info_backlight_led_brightness[2].led_red[0] = 33;
    machine_info_brightness = 0;
    machine_info.backlight_on = 1;
    basic_bit_value[0] = 0x2C00;  // PLC control, colour 3, steady
    check_backlight(entry);
    EXPECT_EQ(machine_info_backlightcolor, 3);
    // Compares the whole list, so the level must have been sent exactly once.
    EXPECT_EQ(settings_services.white_levels, std::vector<int>{77});
    EXPECT_EQ(settings_services.red_levels, std::vector<int>{33});
    // Back to the screen's colour 0: both strings dark.
    basic_bit_value[0] = 0;
    curr_screen.backlightcolor = 0;
    check_backlight(entry);
    EXPECT_EQ(machine_info_backlightcolor, 0);
    EXPECT_EQ(settings_services.white_levels.back(), 0);
}
#endif

TEST_F(Settings, TheLanguageDeviceChangesTheLanguage) {
    lang.Scan_Header = SCAN_HEADER{int16_t(sizeof lang), 0x88, 0, FUNC_MAINSET_LANGCHANGE};
    uchar* entry = reinterpret_cast<uchar*>(&lang);
    // The handler takes the number from here: later steps change plc_lang alone, while the cache
    // still holds 3, and language 4 is nevertheless stored.
    settings_services.plc_lang = 3;
    scan_fakes.cache.set(lang_dev, 3);
    check_lang_value(entry);
    EXPECT_EQ(switch_services.languages, std::vector<int>{3});
    // The same language again: nothing.
    machine_info.lang_no = 3;
    check_lang_value(entry);
    EXPECT_EQ(switch_services.languages.size(), 1u);
    // On a system-menu screen without linked languages only the number is kept.
    curr_screen.screen_no = 0xE000;
    settings_services.plc_lang = 4;
    check_lang_value(entry);
    EXPECT_EQ(switch_services.languages.size(), 1u);
    EXPECT_EQ(machine_info.lang_no, 4);
    // Not while screen changes are not allowed.
    curr_screen.screen_no = 5;
    settings_services.plc_lang = 6;
    // Language 6 differs from the stored 4, so the refusal can come only from this flag.
    settings_services.change_screen_enabled = false;
    check_lang_value(entry);
    EXPECT_EQ(switch_services.languages.size(), 1u);
}

// Bits are numbered through the words, 16 to a word: bit 4 of the second word is 16 + 4 = 20. A
// count of 20 covers sounds 0 to 19, so the same bit no longer counts and the result is
// SOUND_NONE.
TEST_F(Settings, TheSoundNumberIsTheLowestSetBitAmongTheSoundsCounted) {
    const uint16_t words[2] = {0x0000, 0x0010};
    EXPECT_EQ(get_sound_number(words, 32), 20);
    EXPECT_EQ(get_sound_number(words, 20), SOUND_NONE);
    const uint16_t three[1] = {0b0100};
    EXPECT_EQ(get_sound_number(three, 3), 2);
}

TEST_F(Settings, TheSoundDeviceSelectsAndThePlayerStartsAndStops) {
    machine_config.sound_config.sound_cnt = 3;
    machine_config.sound_config.sound_device = wd_plc(TEST_WORD_TYPE, 40);
    // The builders append at NexttableAddress and take working memory from Analysis_data_work, so
    // both must be set up before the first Make call. The device entry is built first and the
    // player's entry directly behind it.
    NexttableAddress = scan_table_top();
    assign_memory(&Analysis_data_work, get_mmap_address(MMAP_ID_REFER_QUEUE));
    set_memory_max_length(&Analysis_data_work, 1000);
    ASSERT_EQ(Make_Scantable_Soundplay_Refdev(), 0);
    ASSERT_EQ(Make_Scantable_Soundplay_Exec(), 0);
    const auto entries = read_scan_table();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (ScanEntry{0, int16_t(22 - kWdShort), 0x88, 0, 0x2F}));
    // The second entry starts where the first one ends, so its offset equals the first entry's
    // size.
    EXPECT_EQ(entries[1], (ScanEntry{size_t(22 - kWdShort), 11, 0x01, 0, 0xA4}));
    uchar* exec = scan_at(entries[1].offset);
    EXPECT_EQ(entry_u16(exec, offsetof(SOUNDPLAY_EXEC, No_Sound)), SOUND_NONE);

    const PLC_DEVICE dev = wd_plc(TEST_WORD_TYPE, 40);
    scan_fakes.cache.set(dev, 0b0100);
    walk();
    // Bit 2 is set, so the device entry has written sound 2 into the player's entry, and the
    // player has started it in the same walk.
    EXPECT_EQ(entry_u16(exec, offsetof(SOUNDPLAY_EXEC, No_Sound)), 2);
    EXPECT_EQ(settings_services.sounds, std::vector<uint16_t>{2});
    scan_fakes.cache.set(dev, 0);
    walk();
    EXPECT_EQ(entry_u16(exec, offsetof(SOUNDPLAY_EXEC, No_Sound)), SOUND_NONE);
    // The remembered sound is cleared along with the selected one, and the stop adds nothing to
    // the list of started sounds.
    EXPECT_EQ(entry_u16(exec, offsetof(SOUNDPLAY_EXEC, PrePlay_No_Sound)), SOUND_NONE);
    EXPECT_EQ(settings_services.sounds.size(), 1u);
}

TEST_F(Settings, MoreThan128SoundsReadOnly16Bytes) {
    SOUNDPLAY_REFERENCE_DEVICE ref{};
    SOUNDPLAY_EXEC exec{};
    (void)exec;
    ref.Scan_Header = SCAN_HEADER{int16_t(sizeof ref), 0x88, 0, 0x2F};
    // A bit-form device: the fake cache answers it with one byte whatever
    // the count, so only the count asked is looked at.
    const PLC_DEVICE dev = wd_plc(TEST_BIT_TYPE, 40);
    ref.Reference_Device = REFERENCE_DEVICE{dev, 2};
    // 300 sounds would fill 38 bytes. The read is held at 16 bytes, which is 128 bits.
    ref.Number_Sound = 300;
    // Links count from the table; place the pair there.
    NexttableAddress = scan_table_top();
    uchar* r = append_scantable_entry(&ref, sizeof ref);
    uchar* x = append_scantable_entry(&exec, sizeof exec);
    ASSERT_NE(x, nullptr);
    // The link can be written only now, as the address of the second entry is known after its
    // append. It goes into the placed entry at r; changing ref would no longer reach the table.
    put_le32(r + offsetof(SOUNDPLAY_REFERENCE_DEVICE, Address_Table), uint32_t(scantable_link(x)));
    scan_fakes.cache.set(dev, 0);
    check_sound_device(r);
    ASSERT_FALSE(scan_fakes.cache.reads.empty());
    EXPECT_EQ(scan_fakes.cache.reads.back().num, 16);
    EXPECT_EQ(entry_u16(x, offsetof(SOUNDPLAY_EXEC, No_Sound)), SOUND_NONE);
}

TEST_F(Settings, TheBacklightEntryEndsTheWatchSegment) {
    NexttableAddress = scan_table_top();
    ASSERT_EQ(Make_Scantable_Backlight(), 0);
    // Size 7 and attribute 0xA0 are the values the hand-made entry of the PLC control test uses
    // too, so the two must be changed together.
    EXPECT_EQ(read_scan_table(), (std::vector<ScanEntry>{{0, 7, 0xA0, 0, 0x7B}}));
    EXPECT_EQ(scan_at(0)[offsetof(BACKLIGHT_EXEC, prev_blink)], 0);
}

}  // namespace
