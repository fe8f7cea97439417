// The switch handlers on compiled switches and hand-built entries: touch
// areas, security, the values written (worked out from the action codes'
// arithmetic), screen changes, drawing and the special switches.
#include <climits>
#include <cstring>

#include "graphics/canvas.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/link_ctrl.h"
#include "plccom/write_device.h"
#include "scan/scan_switch.h"
#include "switch_fixture.h"

namespace {

// Calls the switch handlers one at a time, with no scan task running in between. A test either
// compiles a switch record into scan entries or fills an entry by hand, passes its bytes to a
// handler and reads the effect from the fakes' recordings or the entry's own bytes. The touch
// handlers only mark action entries active, so the test then runs the action handler itself. Touch
// position, security level, running event and held-switch state are globals shared by handlers and
// tests, so they are set before each call and reset between cases.
constexpr uint8_t kRunBit = TEST_BIT_TYPE;
constexpr uint8_t kRunWord = TEST_WORD_TYPE;
// Length of a drawing entry with one picture: 32 fixed bytes, then one picture block of 22 +
// kSwShort bytes. A second picture adds another block of the same size.
constexpr long kRunDraw = 32 + 22 + kSwShort;

bool is_run_active(const uchar* e) { return (e[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0; }

class SwitchRuntimeTest : public SwitchTest {
protected:
    // The base fixture comes first, then the globals the handlers consult. A first_showing or
    // screen_changing left set would suppress the switch writes that most write tests look for.
    void SetUp() override {
        SwitchTest::SetUp();
        init_switch_data();
        first_switch_status = 0;
        machine_config.security_config = SECURITY_CONFIG{};
        machine_info.security_level = 0;
        machine_info.screen_changing = FALSE;
        machine_info.event_id = EVENT_CHANGE_DEVICE;
        part_runtime.first_showing = false;
    }
    // The sample momentary switch on M100 compiled; its entries.
    void compile_momentary(uint8_t security = 0, uint8_t denial = 0, uint8_t sound = 0) {
        SwitchRecord r;
        r.actions = bit_action(0x02, sw_dev(kRunBit, 100));
        r.security = security;
        r.denial = denial;
        r.sound = sound;
        ASSERT_EQ(compile_parts({switch_record(r)}), OK);
        e = screen_entries();
        // The indexes used below rest on this order: 0 redraw, 1 drawing, 2 touch on, 3 touch off,
        // 4 release action, 5 press action. An extra entry, such as one for a beep, would shift
        // them.
        ASSERT_EQ(e.size(), 6u);
    }
    // Turns a stored offset into an address at each call. After another compile, e has to be
    // refilled before this is used again.
    uchar* at(int i) const { return scan_at(e[size_t(i)].offset); }
    void press(short x, short y) {
        // The touch-on handler gets only the entry, so the position has to be in the global before
        // the call.
        curr_touch_pos = POINT{x, y};
        check_switch_touch_on(at(2));
    }
    void release() { check_switch_touch_off(at(3)); }
    // Runs an action entry once (the task table does, after a touch
    // entry switched it on) and ends it.
    void run(uchar* entry, STATUS (*handler)(uchar*)) {
        handler(entry);
        // Without this the entry would stay active, and a later is_run_active check could not tell
        // a new activation from the old one.
        clear_scan_active(entry);
    }
    std::vector<uint32_t> written_values() const {
        std::vector<uint32_t> out;
        for (const DeviceWrite& w : scan_fakes.writes) {
            // Starts at zero so that a value shorter than four bytes comes out zero-extended; the
            // copy puts the first byte lowest, as on a little-endian machine.
            uint32_t v = 0;
            std::memcpy(&v, w.value.data(), std::min<size_t>(w.value.size(), 4));
            // For a write with a byte count of 0 only the lowest byte is compared; whatever else
            // its buffer holds is masked off.
            out.push_back(w.bytes == 0 ? (v & 0xFF) : v);
        }
        return out;
    }

    std::vector<ScanEntry> e;
};

TEST_F(SwitchRuntimeTest, APressCountsUpToTheAreasEdgeAndNotOnePixelBeyond) {
    compile_momentary();
    struct Case {
        short x, y;
        bool counts;
    };
    // The area runs from 108 to 166 across and 28 to 56 down, both ends included. Each refused
    // point misses by one pixel on a single side, so a failure tells which edge moved.
    for (const Case& c : std::vector<Case>{{108, 28, true}, {166, 56, true}, {167, 56, false}, {166, 57, false},
                                           {107, 40, false}, {130, 27, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // A press that counted leaves entry 5 active, and a refused one does not clear it, so the
        // next case would inherit the result.
        clear_scan_active(at(5));
        press(c.x, c.y);
        EXPECT_EQ(is_run_active(at(5)), c.counts);
        EXPECT_EQ(switch_touch == TRUE, c.counts);
        init_switch_data();
    }
}

TEST_F(SwitchRuntimeTest, OnTheTouchCheckScreenEveryTouchEntryFires) {
    compile_momentary();
    curr_screen.screen_no = SCREEN_TOUCH_EVERYWHERE;
    // This point is far outside the switch's area of 108 to 166 by 28 to 56, so only the screen
    // number can make the entries fire.
    press(600, 200);
    EXPECT_TRUE(is_run_active(at(5)));
    release();
    EXPECT_TRUE(is_run_active(at(4)));
}

TEST_F(SwitchRuntimeTest, MomentaryWritesOneThenZero) {
    compile_momentary();
    press(130, 40);
    EXPECT_EQ(is_momentary_touch, 1);
    ASSERT_TRUE(is_run_active(at(5)));
    run(at(5), write_switched_value);
    // The press write leaves a flag under number 0, and after the release write the flag list is
    // empty again. The press therefore has to be run before the release.
    EXPECT_TRUE(search_switch_com_on_flag(0));
    release();
    ASSERT_TRUE(is_run_active(at(4)));
    EXPECT_EQ(is_momentary_touch, 0);
    run(at(4), write_switched_value);
    ASSERT_EQ(scan_fakes.writes.size(), 2u);
    EXPECT_TRUE(same_device(scan_fakes.writes[0].dev, make_test_device(kRunBit, 100)));
    EXPECT_EQ(written_values(), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(com_on_flag_list_num, 0);
    EXPECT_EQ(switch_touch, FALSE);
}

TEST_F(SwitchRuntimeTest, AReleaseWhosePressWasRefusedWritesNothing) {
    machine_config.security_config.setting = 1;
    compile_momentary(0x30);  // operate level 3, denial 0: refused silently
    press(130, 40);
    EXPECT_FALSE(is_run_active(at(5)));
    release();
    // The touch-off handler switches the release entry on even after a refused press. It is the
    // write handler, run next, that drops the write.
    ASSERT_TRUE(is_run_active(at(4)));
    run(at(4), write_switched_value);
    EXPECT_TRUE(scan_fakes.writes.empty());
}

TEST_F(SwitchRuntimeTest, TwoMomentaryActionsWriteBothBits) {
    SwitchRecord r;
    // The list starts with 0xCC and the number of actions; the bytes of each action follow in
    // order.
    sf::Bytes acts{0xCC, 2};
    for (uint32_t a : {100u, 101u}) {
        const sf::Bytes b = bit_action(0x02, sw_dev(kRunBit, a));
        acts.insert(acts.end(), b.begin(), b.end());
    }
    r.actions = acts;
    ASSERT_EQ(compile_parts({switch_record(r)}), OK);
    e = screen_entries();
    // redraw, drawing, main on, off, release, press, off, release, press
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x86, 0x02, 0x03, 0x89, 0x88, 0x03, 0x89, 0x88}));
    curr_touch_pos = POINT{130, 40};
    // Both actions share the touch-on entry 2, but each has its own touch-off entry, 3 and 6, so a
    // release takes two calls.
    check_switch_touch_on(at(2));
    run(at(5), write_switched_value);
    run(at(8), write_switched_value);
    check_switch_touch_off(at(3));
    check_switch_touch_off(at(6));
    run(at(4), write_switched_value);
    run(at(7), write_switched_value);
    EXPECT_EQ(written_values(), (std::vector<uint32_t>{1, 1, 0, 0}));
    EXPECT_TRUE(same_device(scan_fakes.writes[1].dev, make_test_device(kRunBit, 101)));
    EXPECT_TRUE(same_device(scan_fakes.writes[3].dev, make_test_device(kRunBit, 101)));
    EXPECT_EQ(com_on_flag_list_num, 0);
}

TEST_F(SwitchRuntimeTest, AlternateReadsTheBitAfreshBeforeEachPress) {
    SwitchRecord r;
    r.actions = bit_action(0x03, sw_dev(kRunBit, 7));
    ASSERT_EQ(compile_parts({switch_record(r)}), OK);
    e = screen_entries();
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x86, 0x02, 0x02, 0x3E, 0x88}));
    for (uint32_t bit : {1u, 0u, 1u}) {
        scan_fakes.cache.set(make_test_device(kRunBit, 7), bit);
        // Three steps per press: ask for the bit, let the fake answer from its cache, then write
        // the opposite. Bits 1, 0, 1 give writes 0, 1, 0; if the first reading were kept, all
        // three writes would be 0.
        run(at(4), get_switching_value);
        answer_refer_reads();
        run(at(5), write_switched_value);
    }
    EXPECT_EQ(written_values(), (std::vector<uint32_t>{0, 1, 0}));
}

TEST_F(SwitchRuntimeTest, WordAndDoubleWordArithmetic) {
    struct Case {
        uint8_t code;
        uint32_t origin, constant, want;
    };
    // When a BCD result leaves 0 to 9999 the origin drops out of it: 9998 + 5 gives 5 - 1 = 4, not
    // 3, and 3 - 5 gives 10000 - 5 = 9995, not 9998. Code 0x69 takes the origin as a signed word,
    // so 0xFFF6 is -10, and -10 / 3 is cut toward zero to -3 and returned in 32 bits. Every
    // division by zero gives 0.
    const std::vector<Case> cases = {
        {0x09, 0x0012, 0x0003, 0x0036},              // 12 x 3 in BCD
        {0x49, 0x0100, 0x0003, 0x0033},              // 100 / 3 in BCD
        {0x49, 0x0100, 0x0000, 0},                   // by zero
        {0x69, uint32_t(-10) & 0xFFFF, 3, uint32_t(-3)},
        {0x69, 10, 0, 0},
        {0x79, uint32_t(-10), 3, uint32_t(-3)},
        {0x79, 10, 0, 0},
        {0x79, uint32_t(INT32_MIN), uint32_t(-1), uint32_t(INT32_MIN)},  // wraps, no trap
        {0x59, 0x100, 0, 0},
        {0x05, 0x9998, 0x0005, 0x0004},              // BCD add past 9999: constant - 1
        {0x05, 0x9999, 0x0001, 0x0000},
        {0x0E, 0x0003, 0x0005, 0x9995},              // BCD subtract below 0: 10000 - constant
        {0x0E, 0x0000, 0x0001, 0x9999},
        {0xA5, 40, 2, 42},
        {0xAE, 40, 2, 38},
        {0x29, 7, 6, 42},
        {0x03, 1, 1, 0},
        {0x03, 0, 1, 1},
        {0x04, 123, 77, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_switched_value(c.code, c.origin, c.constant), c.want)
            << std::hex << int(c.code) << " " << c.origin << " " << c.constant;
    }
}

TEST_F(SwitchRuntimeTest, DigitSwitchStepsOneBcdDigit) {
    struct Case {
        uint8_t code;
        uint32_t origin;
        uint8_t pos, vmax, vmin, stopper;
        uint32_t want;
    };
    // Positions count from 0 at the lowest digit, so position 1 of 0x0150 is the 5. Code 0x30
    // steps up and 0x31 down; stopper 1 holds the digit at its limit and 0 sends it to the other
    // limit. The other digits stay as they are, and a position of 4 or more returns the word
    // unchanged.
    const std::vector<Case> cases = {
        {0x30, 0x0150, 1, 5, 2, 1, 0x0150},  // stays at the maximum
        {0x30, 0x0150, 1, 5, 2, 0, 0x0120},  // wraps to the minimum
        {0x30, 0x0130, 1, 5, 2, 1, 0x0140},
        {0x31, 0x0120, 1, 5, 2, 1, 0x0120},
        {0x31, 0x0120, 1, 5, 2, 0, 0x0150},
        {0x30, 0x9000, 3, 9, 0, 0, 0x0000},  // the top digit wraps without a sign
        {0x30, 0x1234, 4, 9, 0, 1, 0x1234},  // no fifth digit in a word
        {0x30, 0x1234, 200, 9, 0, 1, 0x1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_digit_value(c.code, c.origin, c.pos, c.vmax, c.vmin, c.stopper), c.want)
            << std::hex << c.origin << " pos " << std::dec << int(c.pos);
    }
}

// A write entry built by hand: code, device, origin and constant.
std::vector<uchar> write_entry(uint8_t code, uint32_t origin, uint32_t constant, uint8_t for_switch) {
    // Zero-filled first, so that fields not set here have a known value when the handler reads
    // them.
    SWITCH_COMMUNICATETASK t{};
    t.Scan_Header = SCAN_HEADER{int16_t(sizeof t), SCAN_DRAWTASK, 0, FUNC_SWITCH_WRITE};
    t.mode_movement = code;
    t.Operation_Device = REFERENCE_DEVICE{make_test_device(kRunWord, 50), 2};
    t.Value_OriginDevice = origin;
    t.Value_Add = constant;
    // Tells a switch's write (1) from a row's (0); only the first kind is held back while a screen
    // is first shown.
    t.For_Switch_TrueFalse = for_switch;
    std::vector<uchar> b(sizeof t);
    std::memcpy(b.data(), &t, sizeof t);
    return b;
}

TEST_F(SwitchRuntimeTest, FirstShowingSuppressesSwitchWritesButNotRows) {
    part_runtime.first_showing = true;
    auto sw = write_entry(0x04, 0, 9, 1);
    auto row = write_entry(0x04, 0, 8, 0);
    write_switched_value(sw.data());
    write_switched_value(row.data());
    EXPECT_EQ(written_values(), (std::vector<uint32_t>{8}));
    // And nothing at all while a screen change runs.
    part_runtime.first_showing = false;
    machine_info.screen_changing = TRUE;
    write_switched_value(sw.data());
    // The one write counted is the row's from before, so this call added none.
    EXPECT_EQ(scan_fakes.writes.size(), 1u);
}

TEST_F(SwitchRuntimeTest, SecurityRefusalsByTheDenialSetting) {
    machine_config.various_config.flags = 0x01;  // touch beep on: refusals may sound
    machine_config.security_config.setting = 1;
    struct Case {
        uint8_t denial;
        int error_beeps, touch_beeps;
        std::vector<uint16_t> screens;
    };
    // Denial 0x00 refuses silently, 0x10 sounds the error beep, and 0x22 gives the touch beep and
    // goes to screen 0xE402.
    for (const Case& c : std::vector<Case>{{0x00, 0, 0, {}}, {0x10, 1, 0, {}}, {0x22, 0, 1, {0xE402}}}) {
        SCOPED_TRACE(int(c.denial));
        // Empties the scan table and the fakes before each compile, so that the entries are again
        // numbered 0 to 5 and the counts belong to this case alone.
        init_scanning();
        init_global_scantable();
        reset_switch_service_fakes();
        // This counter is kept in part_runtime, apart from the switch service fakes, so it is
        // cleared separately.
        part_runtime.beeps = 0;
        compile_momentary(0x30, c.denial, 0x02);  // sound flag without the beep bit: no beep entry
        press(130, 40);
        EXPECT_FALSE(is_run_active(at(5)));
        EXPECT_EQ(switch_services.error_beeps, c.error_beeps);
        EXPECT_EQ(part_runtime.beeps, c.touch_beeps);
        EXPECT_EQ(switch_services.screen_changes, c.screens);
        // A refused press still makes exactly one occupy request, whatever the denial setting.
        EXPECT_EQ(switch_services.occupy_requests, (std::vector<BOOL>{TRUE}));
    }
    // A logged-in operator of the level may act.
    machine_info.security_level = 3;
    clear_scan_active(at(5));
    // Uses the switch of the last case, which needs level 3 (the 3 of 0x30). The operator's level
    // is also 3, so an equal level is enough.
    press(130, 40);
    EXPECT_TRUE(is_run_active(at(5)));
}

std::vector<uchar> screen_entry(uint8_t code, uint16_t n) {
    SWITCH_CHANGE_SCREEN s{};
    s.Scan_Header = SCAN_HEADER{int16_t(sizeof s), SCAN_DRAWTASK, 0, FUNC_SWITCH_CHANGE_SCREEN};
    s.mode_movement = code;
    // The number is stored high byte first: 0xE010 becomes 0xE0, 0x10.
    s.no_screen[0] = uint8_t(n >> 8);
    s.no_screen[1] = uint8_t(n);
    std::vector<uchar> b(sizeof s);
    std::memcpy(b.data(), &s, sizeof s);
    return b;
}

TEST_F(SwitchRuntimeTest, ScreenChanges) {
    curr_screen.screen_no = 3;
    auto to3 = screen_entry(0x07, 3);
    // The target is the screen already shown, so no change is requested.
    change_scr_switch(to3.data());
    EXPECT_TRUE(switch_services.screen_changes.empty());
    curr_screen.screen_no = 0xE505;
    // The same entry now leads to 0xE503: seen from 0xE505, the target 3 is taken within the
    // 0xE500 range.
    change_scr_switch(to3.data());
    EXPECT_EQ(switch_services.screen_changes, (std::vector<uint16_t>{0xE503}));
    auto menu = screen_entry(0x32, 0xE0FF);
    // Code 0x32 opens a menu, and the number picks the run mode: 0xE0FF the system menu, 0xE010
    // the environment settings. The number is passed along with the mode.
    change_scr_switch(menu.data());
    auto env = screen_entry(0x32, 0xE010);
    change_scr_switch(env.data());
    EXPECT_EQ(switch_services.menus,
              (std::vector<std::pair<int, uint16_t>>{{RUNMODE_SYSMENU, 0xE0FF}, {RUNMODE_SET_ENV, 0xE010}}));
}

TEST_F(SwitchRuntimeTest, SystemMenuWhileFtpIsBusyShowsError1150) {
    switch_services.ftp_busy = true;
    // Cleared beforehand so that the check below shows the handler does not leave it raised after
    // reporting the error.
    alarming_error = 0;
    auto menu = screen_entry(0x32, 0xE0FF);
    change_scr_switch(menu.data());
    if constexpr (kSwQV350) {
        // No FTP server on this model: the menu opens.
        EXPECT_EQ(switch_services.menus.size(), 1u);
    } else {
        EXPECT_TRUE(switch_services.menus.empty());
        EXPECT_EQ(err_code_table[14], 0x1150);
        EXPECT_EQ(scan_fakes.count_calls("put_various_error"), 1);
        EXPECT_EQ(alarming_error, 0);
        // The same entry is used again once FTP is idle: now the menu opens, and one prohibit call
        // has been made over both presses.
        switch_services.ftp_busy = false;
        change_scr_switch(menu.data());
        EXPECT_EQ(switch_services.ftp_prohibits, 1);
        EXPECT_EQ(switch_services.menus.size(), 1u);
    }
}

TEST_F(SwitchRuntimeTest, PreviousScreen) {
    SWITCH_PRE_SCREEN p{};
    auto* entry = reinterpret_cast<uchar*>(&p);
    switch_services.last_screen_exists = false;
    EXPECT_EQ(return_previous_switch(entry), NG);
    switch_services.last_screen_exists = true;
    EXPECT_EQ(return_previous_switch(entry), OK);
    // The count covers both calls, so the one that returned NG requested no screen change.
    EXPECT_EQ(switch_services.prev_screen_changes, 1);
}

// ---- drawing ------------------------------------------------------------------------------

class SwitchDrawTest : public SwitchRuntimeTest {
protected:
    void SetUp() override {
        SwitchRuntimeTest::SetUp();
        compile_momentary();
        // A direct pointer into the scan table, good only until the table is built anew. A test
        // that compiles another switch has to take its own.
        drawing = at(1);
        scan_fakes.draws.clear();  // the compile's own drawing of the base screen
    }
    int count(const char* name) const {
        int n = 0;
        for (const DrawCall& d : scan_fakes.draws) n += d.name == name ? 1 : 0;
        return n;
    }
    // Pictures are recorded in part_runtime and not among the draw calls, so a test that starts a
    // new case clears both lists.
    int bitmaps() const { return int(part_runtime.bitmaps.size()); }
    uchar* drawing = nullptr;
};

TEST_F(SwitchDrawTest, PictureAndInversionByReversalAndTouch) {
    struct Case {
        uint8_t reversal, touch, reverse_on_touch;
        int inverted;
    };
    // The picture is inverted when exactly one of two things holds: the reversal state is 1, or
    // the switch is touched and reverses on touch. With both, as in {1, 1, 1}, they cancel out and
    // it is drawn plain.
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 1, 0}, {0, 1, 1, 1}, {0, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.reversal) << int(c.touch) << int(c.reverse_on_touch));
        scan_fakes.draws.clear();
        part_runtime.bitmaps.clear();
        // Bytes of the drawing entry set by hand: 23 is the reversal state, 24 reverse-on-touch
        // and 25 the touch state.
        drawing[23] = c.reversal;
        drawing[25] = c.touch;
        drawing[24] = c.reverse_on_touch;
        draw_switch(drawing);
        EXPECT_EQ(bitmaps(), 1);
        EXPECT_EQ(count("turnover_bmp_core"), c.inverted);
    }
}

TEST_F(SwitchDrawTest, BlinkOffWipesToTheBase) {
    // Reversal state 2 is the dark phase of a blink. No picture is drawn and the base is put back,
    // even though the switch is marked touched.
    drawing[23] = 2;
    drawing[25] = 1;
    draw_switch(drawing);
    EXPECT_EQ(bitmaps(), 0);
    EXPECT_EQ(count("forward_bitmap_mask_core"), 1);
}

TEST_F(SwitchDrawTest, AHiddenSwitchIsWipedOnlyOnItsEvents) {
    // A 0 in byte 31 hides the switch.
    drawing[31] = 0;
    for (EVENT_ID ev : {EVENT_SHOW_SCREEN, EVENT_CHANGE_DEVICE, EVENT_TIMER, EVENT_FLOW_TIMER, EVENT_TOUCH_ON,
                        EVENT_REDRAW_PARTS}) {
        scan_fakes.draws.clear();
        machine_info.event_id = ev;
        draw_switch(drawing);
        const bool wipes = ev == EVENT_SHOW_SCREEN || ev == EVENT_CHANGE_DEVICE || ev == EVENT_TIMER ||
                           ev == EVENT_FLOW_TIMER;
        EXPECT_EQ(count("forward_bitmap_mask_core"), wipes ? 1 : 0) << ev;
    }
    EXPECT_EQ(bitmaps(), 0);
    // No switch is held here, so hiding it has no release to force.
    EXPECT_TRUE(scan_fakes.posted.empty());
}

TEST_F(SwitchDrawTest, HidingAHeldSwitchForcesItsRelease) {
    switch_touch = TRUE;
    curr_touch_pos = POINT{130, 40};
    drawing[31] = 0;
    // The release is posted because two things hold: a switch is held, and the touch lies within
    // this switch's area. The second half moves only the finger, to 300, 200, and nothing is
    // posted.
    draw_switch(drawing);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_TOUCH_OFF}));
    EXPECT_FALSE(is_cancel_moment);
    // A finger elsewhere is not released.
    scan_fakes.posted.clear();
    curr_touch_pos = POINT{300, 200};
    draw_switch(drawing);
    EXPECT_TRUE(scan_fakes.posted.empty());
}

TEST_F(SwitchDrawTest, WithoutAPictureTheSwitchIsInvertedInPlaceOnce) {
    // No bitmap in this state.
    std::memset(drawing + 32, 0, size_t(kRunDraw - 32));
    drawing[23] = 1;
    EXPECT_EQ(draw_switch_trans(drawing), 1);
    EXPECT_EQ(count("turnover_bmp_core"), 1);
    // Inverting twice restores the original pixels, so a redraw in an unchanged state must do
    // nothing; it returns 0, where a change of state returns 1.
    EXPECT_EQ(draw_switch_trans(drawing), 0);
    EXPECT_EQ(count("turnover_bmp_core"), 1);
    // Back to normal: inverted back once.
    drawing[23] = 0;
    EXPECT_EQ(draw_switch_trans(drawing), 1);
    EXPECT_EQ(draw_switch_trans(drawing), 0);
    EXPECT_EQ(count("turnover_bmp_core"), 2);
    // Pressed with reverse-on-touch: the area is registered with the flush.
    drawing[24] = 1;
    drawing[25] = 1;
    EXPECT_EQ(draw_switch_trans(drawing), 1);
    ASSERT_EQ(switch_services.reverse_areas.size(), 1u);
    EXPECT_EQ(reverse_status, 1);
}

TEST_F(SwitchDrawTest, TouchEntriesDriveThePressedPicture) {
    // A switch with a touch picture (on/off by its touch state).
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(kRunBit, 1));
    r.replace_mode = 0x19;
    // The fixture has already compiled a switch, so the table is emptied to let the new entries be
    // numbered from 0.
    init_scanning();
    init_global_scantable();
    ASSERT_EQ(compile_parts({switch_record(r)}), OK);
    e = screen_entries();
    // With a touch picture the drawing has its own touch-off and touch-on entries, 0 and 1, ahead
    // of the redraw and drawing entries at 2 and 3.
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x03, 0x02, 0x42, 0x86, 0x02, 0x88}));
    uchar* d = at(3);
    EXPECT_EQ(d[8], 0);  // the picture follows the touch state
    // Two picture blocks follow the fixed bytes, one more than in the plain switch.
    EXPECT_EQ(e[3].tbl_bytes, 32 + 2 * (22 + kSwShort));
    curr_touch_pos = POINT{130, 40};
    check_switch_touch_on(at(1));
    // The touch handler marks the switch pressed in byte 25, asks for a redraw in byte 26 and
    // activates the drawing entry. The drawing then clears byte 26, but byte 25 stays set until
    // the release.
    EXPECT_EQ(d[25], 1);
    EXPECT_EQ(d[26], 1);
    EXPECT_TRUE(is_run_active(d));
    draw_switch(d);
    EXPECT_EQ(d[26], 0);
    check_switch_touch_off(at(0));
    EXPECT_EQ(d[25], 0);
    // A second release finds the press no longer shown.
    d[26] = 0;
    check_switch_touch_off(at(0));
    // Byte 25 was already 0, so this release changes nothing and requests no redraw.
    EXPECT_EQ(d[26], 0);
}

// ---- special switches ---------------------------------------------------------------------

TEST_F(SwitchRuntimeTest, LanguageSwitchesKeepTheirLimits) {
    auto addsub = [](uint8_t code, uint8_t vmax, uint8_t vmin, uint8_t stopper) {
        SWITCH_ADDSUB a{};
        a.mode_movement = code;
        a.Value_Max = vmax;
        a.Value_Min = vmin;
        a.Stopper = stopper;
        return a;
    };
    machine_info.lang_no = 3;
    auto up_stop = addsub(0x71, 3, 0, 1);
    auto up_wrap = addsub(0x71, 3, 0, 0);
    auto down = addsub(0x72, 3, 1, 1);
    // At language 3 with maximum 3, the stopper holds it at 3 and the call is still recorded;
    // without the stopper it wraps to 0. Counting down from 1 with minimum 1 stays at 1.
    change_lang_incdec(reinterpret_cast<uchar*>(&up_stop));
    change_lang_incdec(reinterpret_cast<uchar*>(&up_wrap));
    machine_info.lang_no = 1;
    change_lang_incdec(reinterpret_cast<uchar*>(&down));
    // A maximum of 40 is out of range, so the call records no language at all.
    auto bad = addsub(0x71, 40, 0, 1);
    change_lang_incdec(reinterpret_cast<uchar*>(&bad));
    SWITCH_SET_LANGNUM set{};
    set.Value_Add = 5;
    change_lang_switch(reinterpret_cast<uchar*>(&set));
    set.Value_Add = 16;  // not a language of the panel
    change_lang_switch(reinterpret_cast<uchar*>(&set));
    EXPECT_EQ(switch_services.languages, (std::vector<int>{3, 0, 1, 5}));
}

TEST_F(SwitchRuntimeTest, LogoutModes) {
    SWITCH_LOGOUT l{};
    auto* entry = reinterpret_cast<uchar*>(&l);
    // Nobody logged in: nothing.
    logout_switch(entry);
    EXPECT_TRUE(scan_fakes.posted.empty());
    machine_info.security_level = 2;
    // Mode 2 goes to the screen named in the entry itself, high byte first: 0x00, 0x05 is screen
    // 5.
    l.logout_screenchange = 2;
    l.no_screen[0] = 0x00;
    l.no_screen[1] = 0x05;
    logout_switch(entry);
    EXPECT_EQ(switch_services.screen_changes, (std::vector<uint16_t>{5}));
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_CANCEL_MOMENT}));
    EXPECT_EQ(machine_info.login_user_num, 0xFFFF);
    // Mode 1: the configured logout screen (second byte low, third high).
    machine_config.security_config.logout_screenchange = 1;
    machine_config.security_config.screen_no[1] = 0x07;
    machine_config.security_config.screen_no[2] = 0x00;
    // The entry still holds screen 5, so landing on 7 shows that mode 1 ignores the entry's
    // number. Here the low byte comes first: 0x07, 0x00 is 7.
    l.logout_screenchange = 1;
    logout_switch(entry);
    EXPECT_EQ(switch_services.screen_changes.back(), 7);
    l.logout_screenchange = 0;
    // With a switch held, the logout posts the touch-off ahead of the cancel event; the first
    // logout, with none held, posted the cancel alone.
    switch_touch = TRUE;
    scan_fakes.posted.clear();
    logout_switch(entry);
    EXPECT_EQ(switch_services.halttask_changes, 1);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_TOUCH_OFF, EVENT_CANCEL_MOMENT}));
}

TEST_F(SwitchRuntimeTest, PlcMonitorSwitchWithoutAMonitorBeeps) {
    SwitchRecord r;
    r.actions = {0x73};
    ASSERT_EQ(compile_parts({switch_record(r)}), OK);
    e = screen_entries();
    ASSERT_EQ(e.size(), 4u);
    curr_touch_pos = POINT{130, 40};
    check_switch_touch_on(at(2));
    EXPECT_EQ(switch_services.error_beeps, 1);
    // The refusal comes at the touch itself: the beep sounds and the action entry is never
    // switched on.
    EXPECT_FALSE(is_run_active(at(3)));
}

}  // namespace
