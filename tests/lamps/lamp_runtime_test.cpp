// The run time of lamps, messages, reversal chains and attribute-change
// parts: variant choice, blink states, the lamp's watcher and drawing task,
// the touch beep and the in-place redraw request.
#include <algorithm>
#include <cstring>


#include "compiler/custom_parts.h"
#include "compiler/scantable_build.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/screen_links.h"
#include "lamp_fixture.h"
#include "scan/reverse_blink.h"
#include "scan/scan_common.h"
#include "scan/scan_custom_parts.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_reverse_blink.h"
#include "store/machine_config.h"

namespace {

constexpr uint8_t M = TEST_BIT_TYPE;
constexpr uint8_t D = TEST_WORD_TYPE;

// Each test starts from the fixture's empty scan table and then drives the handlers directly on
// hand-built entries, so no screen file is compiled here.
class RuntimeTest : public LampTest {
protected:
    void SetUp() override {
        LampTest::SetUp();
        init_custom_parts_module();
        // These globals outlive a single test: the variant tests raise screen_changing, and the
        // momentary-cancel tests raise switch_touch and is_cancel_moment. Without the reset, the
        // outcome would depend on the order the tests run in.
        machine_info.screen_changing = FALSE;
        switch_touch = FALSE;
        is_cancel_moment = FALSE;
    }
};

// ---- draw states and variants -------------------------------------------------------------

// Stored data before the data image (the system-menu buffer lies where the
// heap put it) is linked and found again like data inside it.
TEST(ImageLink, StoredDataBeforeAndInsideTheImageComesBack) {
    std::vector<BYTE> area(64);
    BYTE* const saved = malloc_area1;
    // The image base is put in the middle of the buffer, so offset 4 lies 28 bytes before it and
    // offset 40 lies 8 bytes after it. A link must therefore survive a negative distance as well
    // as a positive one.
    malloc_area1 = area.data() + 32;
    EXPECT_EQ(image_link_address(image_link(area.data() + 4)), area.data() + 4);
    EXPECT_EQ(image_link_address(image_link(area.data() + 40)), area.data() + 40);
    // The base must go back before `area` is destroyed, or later tests would resolve links against
    // freed memory. The checks above are EXPECTs, which do not return early, so this line is
    // reached even when they fail.
    malloc_area1 = saved;
}

TEST(BlinkDrawStatus, ByCodeAndPhase) {
    struct Case {
        uint8_t code, phase, state;
    };
    // Codes 2, 3 and 4 alternate with the phase: 0 and 2, 1 and 2, 0 and 1. Only phase 1 selects
    // the first of each pair, as code 2 with phase 2 gives 2. Code 0 stays 0 whatever the phase,
    // and the other codes tried (1, 5, 9) give 1.
    for (const Case c : {Case{2, 1, 0}, Case{2, 0, 2}, Case{3, 1, 1}, Case{3, 0, 2}, Case{4, 1, 0}, Case{4, 0, 1},
                         Case{9, 0, 1}, Case{0, 7, 0}, Case{1, 0, 1}, Case{0, 1, 0}, Case{1, 1, 1}, Case{5, 1, 1},
                         Case{2, 2, 2}})
        EXPECT_EQ(get_blink_draw_status(c.code, c.phase), c.state) << int(c.code) << "/" << int(c.phase);
}

TEST_F(RuntimeTest, VariantByMethod) {
    const PLC_DEVICE d = make_test_device(D, 40);
    struct Case {
        uint8_t mode;
        uint16_t num;
        uint8_t digit;
        uint32_t value;
        uint8_t variant;
    };
    // Method 0x05 picks one hex digit, counted from 0 at the low end: 0x0352 gives 3 for digit 2
    // and 5 for digit 1. Under method 0x03, 0x0102 gives 2 although the whole word is far above
    // the 4 variants.
    for (const Case c : {Case{0x03, 4, 0, 0x0102, 2}, Case{0x05, 16, 2, 0x0352, 3}, Case{0x05, 16, 1, 0x0352, 5},
                         Case{0x01, 2, 0, 0x0101, 1}, Case{0x01, 2, 0, 0x0003, 0}, Case{0x07, 2, 0, 1, 0}}) {
        scan_fakes.cache.set(d, c.value);
        EXPECT_EQ(get_replace_num_(c.mode, c.num, &d, 2, c.digit, 0, 0, 0), c.variant) << int(c.mode);
    }
    // A bit device is passed with a byte count of 0, and its state is the variant number.
    const PLC_DEVICE bit = make_test_device(M, 100);
    scan_fakes.cache.set(bit, 1);
    EXPECT_EQ(get_replace_num_(0x01, 2, &bit, 0, 0, 0, 0, 0), 1);
}

TEST_F(RuntimeTest, AnOutOfRangeValueKeepsTheLastPictureExceptDuringAScreenChange) {
    const PLC_DEVICE d = make_test_device(D, 40);
    scan_fakes.cache.set(d, 3);
    // The last three arguments are the compiler-call flag, the number of the memory slot for the
    // last variant, and the peek flag. This call stores 3 in slot 5. With 4 variants the valid
    // values are 0 to 3, so the 7 that follows is out of range and falls back to that 3.
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 5, 0), 3);
    scan_fakes.cache.set(d, 7);
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 5, 0), 3);
    EXPECT_EQ(get_previous_replace_num(5), 3);
    // A peek leaves the memory alone.
    scan_fakes.cache.set(d, 1);
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 5, 1), 1);
    EXPECT_EQ(get_previous_replace_num(5), 3);
    scan_fakes.cache.set(d, 7);
    machine_info.screen_changing = TRUE;
    // Slot 5 still holds 3 here, so the 0 shows that a screen change ignores the remembered
    // variant.
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 5, 0), 0);
    // An in-place redraw keeps the picture too.
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 6, 0), 0);
    scan_fakes.cache.set(d, 2);
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 6, 0), 2);
    scan_fakes.cache.set(d, 7);
    // screen_changing is still TRUE, so the redraw flag has to outweigh it: 7 is out of range
    // again, but slot 6 returns its remembered 2 instead of 0.
    is_chgscr_redrawing = TRUE;
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 0, 6, 0), 2);
}

TEST_F(RuntimeTest, ACompilerCallOutsideAScreenChangeReadsNothing) {
    const PLC_DEVICE d = make_test_device(D, 40);
    scan_fakes.cache.set(d, 2);
    // The device holds 2, so a result of 0 together with an empty read list shows that the cache
    // was not consulted at all.
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 1, 0, 0), 0);
    EXPECT_TRUE(scan_fakes.cache.reads.empty());
    machine_info.screen_changing = TRUE;
    EXPECT_EQ(get_replace_num_(0x03, 4, &d, 2, 0, 1, 0, 0), 2);
}

// ---- reversal chains -------------------------------------------------------------------------

// A compare entry of the reversal family governing a plain entry 27 bytes on.
uchar* append_reverse_compare(uint16_t func, uint8_t code, uint32_t target, uint32_t v1, uint8_t write,
                              uint8_t next_onoff) {
    EntryImage c(SCAN_CHANGE_DEVICE, 0, func);
    // The 6-byte header and these 21 bytes make 27, so the link is the entry's own length and
    // reaches whatever is appended next. Callers must append the target straight afterwards.
    // `write` is the byte offset in the target that receives the result: 7 when the compare holds,
    // 3 when it does not.
    c.u8(code).u32(target).u32(v1).u32(0xFFFFFFFF).link(27).u8(write).u8(7).u8(3).u8(next_onoff);
    return c.append();
}

TEST_F(RuntimeTest, AReversalCompareWritesItsResultByteAndWakesTheTarget) {
    uchar* cmp = append_reverse_compare(0x63, 0x03, 5, 5, 6, 0);  // tested == 5
    uchar* target = append_plain_entry(SCAN_TIMER, 0, 0x7C, 13);
    set_scan_active(cmp);
    reverse_compare_03(cmp);
    // The compare drops its own active flag once it has run.
    EXPECT_EQ(cmp[2] & SCAN_ACTIVE, 0);
    EXPECT_EQ(target[6], 7);
    EXPECT_NE(target[2] & SCAN_ACTIVE, 0);
    // The negated family writes the other byte.
    reverse_compare_not03(cmp);
    EXPECT_EQ(target[6], 3);
}

TEST_F(RuntimeTest, WithIsNextOnoffTheTargetIsWrittenButNotWoken) {
    // The last argument sets next_onoff. The operands are equal (1 and 1), so 7 still lands in
    // byte 16, and only the wake-up is held back.
    uchar* cmp = append_reverse_compare(0x60, 0x00, 1, 1, 16, 1);
    uchar* target = append_plain_entry(SCAN_DRAWTASK, 0, 0xA3, 23);
    reverse_compare_00(cmp);
    EXPECT_EQ(target[16], 7);
    EXPECT_EQ(target[2] & SCAN_ACTIVE, 0);
}

TEST_F(RuntimeTest, KindTwoOnlyReports) {
    // The operands are equal, so a working compare would write 7 to byte 6. The byte staying 0
    // comes from the kind of compare, not from the values.
    uchar* cmp = append_reverse_compare(0x62, 0x02, 1, 1, 6, 0);
    uchar* target = append_plain_entry(SCAN_TIMER, 0, 0x7C, 13);
    reverse_compare_02(cmp);
    EXPECT_EQ(target[6], 0);
    EXPECT_EQ(scan_fakes.count_messages("Illegal compare code"), 1);
}

TEST_F(RuntimeTest, TheReverseControlWritesTheStateOfThePhase) {
    EntryImage rc(SCAN_ACTIVE | SCAN_TIMER, 0, 0x7C);
    // The fields are blink code 2, a zero byte, a link of 13 (this entry's own length, so the
    // drawing must follow directly) and the drawing's byte to write, 17. Code 2 gives state 0 in
    // phase 1 and state 2 in phase 0, as in the ByCodeAndPhase cases.
    rc.u8(2).u8(0).link(13).u8(17);
    uchar* control = rc.append();
    uchar* drawing = append_plain_entry(SCAN_DRAWTASK, 0, 0xA3, 23);
    curr_screen.blink_on = 1;
    operate_reverse_blink(control);
    EXPECT_EQ(drawing[17], 0);
    EXPECT_NE(drawing[2] & SCAN_ACTIVE, 0);
    curr_screen.blink_on = 0;
    operate_reverse_blink(control);
    EXPECT_EQ(drawing[17], 2);
    EXPECT_NE(control[2] & SCAN_ACTIVE, 0);  // runs on every timer walk
}

// ---- the lamp's watcher and drawing ----------------------------------------------------------

// A reference-device entry on `dev` (direct method, 4 variants) and its
// drawing entry with variants whose bitmaps lie at the given image links.
struct LampEntries {
    uchar* watcher;
    uchar* drawing;
};

LampEntries append_lamp(const PLC_DEVICE& dev, const std::vector<uint32_t>& bitmaps, uint8_t mode = 0x03) {
    EntryImage w(SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, 0x10);
    // The link equals the watcher's own length, 18 bytes plus the device reference, so the drawing
    // has to be the next entry appended. The final 18 is the byte of the drawing that receives the
    // chosen variant.
    w.device(dev).u8(2).u8(mode).u16(uint16_t(bitmaps.size())).u8(0).u16(3).link(long(18 + sizeof(PLC_DEVICE))).u8(18);
    LampEntries l{};
    l.watcher = w.append();
    EntryImage d(SCAN_DRAWTASK, 0, 0xA3);
    d.u16(20).u16(60).u16(59).u16(41);  // rect: left-bottom (20, 60), right-top (59, 41)
    // After the 6-byte header and the 8-byte rect, these fields put the shown flag at byte 16, the
    // reverse state at 17 and the variant at 18, the offsets the tests below poke. The area is 40
    // by 20 dots, matching the inclusive rect 20..59 by 41..60.
    d.u16(0).u8(1).u8(0).u8(0).u32(40 * 20);
    for (uint32_t b : bitmaps) {
        // One record per variant, with the bitmap link as its fourth field. A link of 0 stands for
        // a variant without a bitmap.
        d.u8(0).u8(0).u8(0).u32(b).u32(0).u8(0).u32(0).u32(0).u8(0);
        d.zeros(sizeof(FBMEM));
    }
    l.drawing = d.append();
    return l;
}

TEST_F(RuntimeTest, AnUnchangedVariantIsRedrawnOnlyDuringAScreenChange) {
    const PLC_DEVICE d = make_test_device(D, 40);
    const LampEntries l = append_lamp(d, {0x100, 0x200, 0x300, 0x400});
    scan_fakes.cache.set(d, 2);
    chk_lamp_message_dev(l.watcher);
    EXPECT_EQ(l.drawing[18], 2);
    EXPECT_NE(l.drawing[2] & SCAN_ACTIVE, 0);

    // The flag from the first call has to be cleared, or the check below could not tell whether
    // the second call set it again.
    clear_scan_active(l.drawing);
    scan_fakes.cache.set(d, 2);  // changed, same variant
    chk_lamp_message_dev(l.watcher);
    EXPECT_EQ(l.drawing[2] & SCAN_ACTIVE, 0);

    machine_info.screen_changing = TRUE;
    chk_lamp_message_dev(l.watcher);
    EXPECT_NE(l.drawing[2] & SCAN_ACTIVE, 0);

    // Before the system has started every change draws as well.
    machine_info.screen_changing = FALSE;
    clear_scan_active(l.drawing);
    part_runtime.system_started = false;
    chk_lamp_message_dev(l.watcher);
    EXPECT_NE(l.drawing[2] & SCAN_ACTIVE, 0);
}

size_t count_draws(const std::string& name) {
    return size_t(std::count_if(scan_fakes.draws.begin(), scan_fakes.draws.end(),
                                [&](const DrawCall& c) { return c.name == name; }));
}
// Erasing copies the base canvas back.
size_t erases() { return count_draws("forward_bitmap_mask_core"); }

TEST_F(RuntimeTest, AShownLampDrawsItsVariantAndInvertsWhenReversed) {
    const LampEntries l = append_lamp(make_test_device(D, 40), {0x100, 0x200});
    // The variant is written straight into the drawing, bypassing the watcher. Variant 1 is the
    // second record, hence the bitmap link 0x200 below.
    l.drawing[18] = 1;
    machine_info.event_id = EVENT_CHANGE_DEVICE;
    EXPECT_EQ(draw_lamp_message(l.drawing), OK);
    ASSERT_EQ(part_runtime.bitmaps.size(), 1u);
    EXPECT_EQ(part_runtime.bitmaps[0].name, "draw_bitmap_core");
    EXPECT_EQ(part_runtime.bitmaps[0].bmp, image_link_address(0x200));
    EXPECT_EQ(custom_rep_num, 1);
    EXPECT_EQ(count_draws("turnover_bmp_core"), 0u);
    l.drawing[17] = 1;
    draw_lamp_message(l.drawing);
    EXPECT_EQ(count_draws("turnover_bmp_core"), 1u);
}

TEST_F(RuntimeTest, AHiddenLampIsErasedOnEveryActivationButARedrawPartsEvent) {
    const LampEntries l = append_lamp(make_test_device(D, 40), {0x100});
    // Two ways to be hidden: the shown flag at 0, or the flag at 1 with reverse state 2, the dark
    // phase of a blink. The variant has a bitmap in both rounds, so an empty bitmap list means
    // hiding wins over drawing.
    for (const auto& hide : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 2}}) {
        scan_fakes.draws.clear();
        part_runtime.bitmaps.clear();
        l.drawing[16] = hide.first;
        l.drawing[17] = hide.second;
        for (EVENT_ID ev : {EVENT_CHANGE_DEVICE, EVENT_TIMER, EVENT_TOUCH_ON, EVENT_SHOW_SCREEN}) {
            machine_info.event_id = ev;
            draw_lamp_message(l.drawing);
        }
        EXPECT_EQ(erases(), 4u);
        machine_info.event_id = EVENT_REDRAW_PARTS;
        draw_lamp_message(l.drawing);
        EXPECT_EQ(erases(), 4u);
        EXPECT_TRUE(part_runtime.bitmaps.empty());
    }
}

TEST_F(RuntimeTest, AVariantWithoutBitmapErasesOnlyOnDeviceBlinkAndFlowingEvents) {
    const LampEntries l = append_lamp(make_test_device(D, 40), {0});
    for (EVENT_ID ev : {EVENT_TOUCH_ON, EVENT_REDRAW_PARTS, EVENT_SHOW_SCREEN, EVENT_CHANGE_SCREEN}) {
        machine_info.event_id = ev;
        draw_lamp_message(l.drawing);
    }
    // The count is not cleared between the two loops, so the 3 below comes entirely from the
    // second group of events.
    EXPECT_EQ(erases(), 0u);
    for (EVENT_ID ev : {EVENT_CHANGE_DEVICE, EVENT_TIMER, EVENT_FLOW_TIMER}) {
        machine_info.event_id = ev;
        draw_lamp_message(l.drawing);
    }
    EXPECT_EQ(erases(), 3u);
    // The same event erased a moment ago, so the unchanged count is due to the screen number
    // alone.
    curr_screen.screen_no = 0xE007;
    machine_info.event_id = EVENT_CHANGE_DEVICE;
    draw_lamp_message(l.drawing);
    EXPECT_EQ(erases(), 3u);
    // Shown and reversed: the erased area is inverted.
    curr_screen.screen_no = 1;
    l.drawing[17] = 1;
    scan_fakes.draws.clear();
    draw_lamp_message(l.drawing);
    EXPECT_EQ(erases(), 1u);
    EXPECT_EQ(count_draws("turnover_bmp_core"), 1u);
}

TEST_F(RuntimeTest, ARefusedRedrawRegionDrawsNothing) {
    const LampEntries l = append_lamp(make_test_device(D, 40), {0});
    // A device change on a variant without a bitmap would normally erase. The refused region stops
    // that, and the refusal is passed on as the return value.
    scan_fakes.redraw_result = NG;
    machine_info.event_id = EVENT_CHANGE_DEVICE;
    EXPECT_EQ(draw_lamp_message(l.drawing), NG);
    EXPECT_EQ(erases(), 0u);
}

TEST_F(RuntimeTest, TheTouchBeepIsSilentInTheFirstShowingAndWhileHidden) {
    EntryImage s(SCAN_DRAWTASK, 0, 0x97);
    s.u8(1);
    uchar* sound = s.append();
    part_runtime.first_showing = true;
    sound_touch(sound);
    EXPECT_EQ(part_runtime.beeps, 0);
    part_runtime.first_showing = false;
    sound_touch(sound);
    EXPECT_EQ(part_runtime.beeps, 1);
    // Byte 6 is the first field after the header, the entry's shown flag. first_showing is already
    // false, so only this flag can silence the beep.
    sound[6] = 0;
    sound_touch(sound);
    EXPECT_EQ(part_runtime.beeps, 1);
}

TEST_F(RuntimeTest, TheSwitchSelectorWritesTheVariantAndTheChangeFlag) {
    const PLC_DEVICE d = make_test_device(D, 41);
    EntryImage w(SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, 0x0E);
    // The count comes before the method here, the reverse of the lamp's watcher. The link is again
    // the entry's own length, 19 bytes plus the device reference. The variant goes to byte 28 of
    // the drawing, and the change flag to the byte after it.
    w.device(d).u8(2).u16(4).u8(0).u8(0x03).u16(3).u8(0).link(long(19 + sizeof(PLC_DEVICE))).u8(28);
    uchar* watcher = w.append();
    uchar* drawing = append_plain_entry(SCAN_DRAWTASK, 0, 0x86, 40);
    scan_fakes.cache.set(d, 2);
    check_switch_device(watcher);
    EXPECT_EQ(drawing[28], 2);
    EXPECT_EQ(drawing[29], 1);
    EXPECT_NE(drawing[2] & SCAN_ACTIVE, 0);
    clear_scan_active(drawing);
    check_switch_device(watcher);  // same variant
    EXPECT_EQ(drawing[2] & SCAN_ACTIVE, 0);
}

// ---- attribute change ----------------------------------------------------------------------

uchar* append_attrchange(const PLC_DEVICE& dev, uint16_t compiled) {
    EntryImage e(SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, 0x2D);
    // This entry has no link, since it wakes no other entry: it compares the device's variant with
    // the one the screen was compiled with and requests a redraw when they differ. The last two
    // fields are that compiled variant and the number of variants, 4.
    e.u8(0x83).u16(3).device(dev).u8(2).u8(0).u16(compiled).u16(4);
    return e.append();
}

TEST_F(RuntimeTest, AnotherVariantAsksForTheInPlaceRecompile) {
    const PLC_DEVICE d = make_test_device(D, 50);
    uchar* e = append_attrchange(d, 1);
    scan_fakes.cache.set(d, 1);
    check_customparts_device(e);
    EXPECT_EQ(part_runtime.redraw_requests, 0);
    scan_fakes.cache.set(d, 2);
    check_customparts_device(e);
    EXPECT_EQ(part_runtime.redraw_requests, 1);
    EXPECT_EQ(custom_rep_num, 2);
    // A redraw already running keeps its state for the next one.
    is_chgscr_redrawing = TRUE;
    check_customparts_device(e);
    EXPECT_TRUE(is_reserve_chgscr_redraw);
}

TEST_F(RuntimeTest, TheMomentaryCancelGoesJustBeforeAQueuedScreenChange) {
    scan_fakes.posted = {EVENT_TIMER, EVENT_CHANGE_SCREEN, EVENT_CHANGE_DEVICE};
    // With a touch still held, a touch-off is queued ahead of the cancel. Both have to stand
    // before the screen change, and the events around them keep their order.
    switch_touch = TRUE;
    EXPECT_TRUE(post_cancel_momentary());
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_TIMER, EVENT_TOUCH_OFF, EVENT_CANCEL_MOMENT,
                                                   EVENT_CHANGE_SCREEN, EVENT_CHANGE_DEVICE}));
    EXPECT_TRUE(is_cancel_moment);
    // Without a queued screen change it goes to the end.
    scan_fakes.posted = {EVENT_TIMER};
    switch_touch = FALSE;
    EXPECT_TRUE(post_cancel_momentary());
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_TIMER, EVENT_CANCEL_MOMENT}));
}

TEST_F(RuntimeTest, ANearlyFullQueueKeepsEveryEventAndPostsNoCancel) {
    // One place is free, but a held touch needs two, for the touch-off and the cancel. The call
    // must refuse as a whole, without queueing one of them or pushing out an event.
    scan_fakes.posted.assign(EVENT_QUEUE_NUM - 1, EVENT_TIMER);
    scan_fakes.posted[10] = EVENT_CHANGE_SCREEN;
    const std::vector<int> before = scan_fakes.posted;
    switch_touch = TRUE;
    EXPECT_FALSE(post_cancel_momentary());
    EXPECT_EQ(scan_fakes.posted, before);
    // Room for both: inserted, nothing lost.
    scan_fakes.posted.resize(EVENT_QUEUE_NUM - 2);
    EXPECT_TRUE(post_cancel_momentary());
    EXPECT_EQ(int(scan_fakes.posted.size()), EVENT_QUEUE_NUM);
    EXPECT_EQ(scan_fakes.posted[10], EVENT_TOUCH_OFF);
    EXPECT_EQ(scan_fakes.posted[12], EVENT_CHANGE_SCREEN);
}

}  // namespace
