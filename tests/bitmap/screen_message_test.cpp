// Pop-up message screens: drawing over the current screen, the message
// overlay, timers and callbacks, the persistent SD-reading and log-saving
// states, screen changes and the switch-disabled pop-up.
#include "graphics/screen_message.h"

#include "graphics/canvas.h"
#include "graphics/graphics_fakes.h"
#include "graphics/redraw.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "popup_fakes.h"
#include "scan/keyboard_doc.h"
#include "sdcard/sd_buffer.h"
#include "sdcard/sd_drv.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr unsigned short LOG_SAVING = 0xE117, SD_READING = 0xE119, SECURITY = 0xE120,
                         TWO_PARTS = 0xE121, LINK_WAITING = 0xE113;

// The pop-up code takes a plain function pointer, which cannot carry captured state, so the
// callback's counter and answer live at file level and SetUp resets them.
int callback_calls = 0;
STATUS callback_result = OK;
STATUS counting_callback() {
    ++callback_calls;
    return callback_result;
}

// Fixture that starts each test with no pop-up, an empty timer table, idle SD and logging states
// and an LCD that already matches the work canvas. The helpers compare the LCD with the fake
// bitmaps or the work canvas, so a test states only which of the two should be visible.
class Popup : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        std::memset(timer_table, 0, sizeof timer_table);
        // The clock starts at a known value, so due times can be checked exactly: a 1500 ms pop-up
        // is due at 2500.
        app_timer_cnt = 1000;
        reset_popup_fakes();
        is_show_screen_message = 0;
        logging_write_msg_status = MSG_STATUS_IDLE;
        msg_sd_read_status = 0;
        is_terminate_sd_forced = 0;
        moni_draw_stat = STAT_MONI_DRAW_NORMAL;
        machine_config.network_config.is_show_waiting = 0;
        init_screen_message();
        callback_calls = 0;
        callback_result = OK;
        // The two canvases get different patterns, so a pixel copied from the wrong one does not
        // pass for the right one.
        fill_numbered(work, 1);
        fill_numbered(overlay, 2);
        // A user screen is shown; the pop-ups are status screens, drawn in
        // the menu language.
        curr_screen.screen_no = 1;
        machine_info.lang_no = 0;
        machine_info.menu_lang_no = 1;
        popup.add(LOG_SAVING, 100, 50, 30, 20, 1);
        popup.add(SD_READING, 300, 100, 40, 10, 2);
        popup.add(SECURITY, 20, 20, 16, 16, 3);
        popup.add(TWO_PARTS, 10, 10, 20, 10, 4);
        popup.add(TWO_PARTS, 60, 40, 10, 10, 5);
        popup.add(LINK_WAITING, 200, 30, 24, 12, 6);
        // The LCD shows the current screen.
        flush_everything();
    }
    void TearDown() override {
        kill_message_timer();
        is_show_screen_message = 0;
        msg_sd_read_status = 0;
        logging_write_msg_status = MSG_STATUS_IDLE;
        reset_popup_fakes();
        machine_info.menu_lang_no = 0;
        CanvasTest::TearDown();
    }

    // The LCD shows screen `num`'s bitmaps where `shown`, the work canvas
    // elsewhere inside `area` (LCD coordinates).
    void expect_lcd_in(const RECT& area, unsigned short num, bool shown) {
        // Stops after eight mismatches, so a wholly wrong area does not flood the test log.
        int failures = 0;
        for (int y = area.righttop.y; y <= area.leftbottom.y && failures < 8; ++y)
            for (int x = area.leftbottom.x; x <= area.righttop.x && failures < 8; ++x) {
                // LCD coordinates lie 8 pixels inside the canvas on both axes, so LCD (0, 0) is
                // canvas (8, 8). Pixels of the area that no bitmap covers keep this value, which
                // also checks the gaps between the parts of a pop-up.
                FBMEM want = at(work, x + 8, y + 8);
                if (shown)
                    for (const auto& b : popup.screens[num]) {
                        const RECT& r = b.lcd;
                        if (x >= r.leftbottom.x && x <= r.righttop.x && y >= r.righttop.y &&
                            y <= r.leftbottom.y)
                            want = b.picture.at(x - r.leftbottom.x, y - r.righttop.y);
                    }
#if !PANEL_RGB565
                // Here only the low six bits of the expected value count, so a canvas value of
                // 0xC5 is expected on the LCD as 0x05.
                want &= 0x3F;
#endif
                if (lcd_pixel(x, y) != want) {
                    ADD_FAILURE() << "LCD (" << x << "," << y << ") is " << int(lcd_pixel(x, y))
                                  << ", expected " << int(want) << (shown ? " (pop-up)" : " (screen)");
                    ++failures;
                }
            }
    }
    // Canvas rectangle of the bounding box of screen `num`'s bitmaps.
    RECT canvas_box(unsigned short num) {
        RECT box{};
        // The first rectangle is copied, not merged, because growing the zeroed box would stretch
        // the result to the canvas origin. For TWO_PARTS the LCD parts 10..29 x 10..19 and 60..69
        // x 40..49 give canvas 18..77 x 18..57.
        bool first = true;
        for (const auto& b : popup.screens[num]) {
            RECT r;
            revise_rect_outside__(&b.lcd, &r);
            if (first)
                box = r;
            else
                grow_rect(&box, &r);
            first = false;
        }
        return box;
    }
    RECT lcd_box(unsigned short num) {
        RECT c = canvas_box(num), l;
        undo_rect_outside(&c, &l);
        return l;
    }
    int message_overlays() {
        // Counts every matching entry instead of asking for an index, so that a duplicate overlay
        // is noticed.
        int n = 0;
        for (int i = 0; i < top_rects_cnt; ++i) n += top_rects[i].id == AREA_ID_MESSAGE;
        return n;
    }
    // Lets the pop-up's timer run out and polls it.
    void expire(TIMER_COUNT ms) {
        // The clock moves only here or by direct assignment in a test, and the single poll
        // afterwards is what lets a due timer act.
        app_timer_cnt = app_timer_cnt + ms;
        check_screen_msg_timer();
    }
    void flush_everything() {
        add_canvas_(&display_rect, 0);
        flush_canvas();
    }
};

TEST_F(Popup, ShownOverTheScreenAndKeptOutOfLaterFlushes) {
    show_screen_message(1500, LOG_SAVING, nullptr);
    EXPECT_TRUE(is_show_screen_message);
    EXPECT_EQ(screen_message_num, LOG_SAVING);
    EXPECT_EQ(popup.record_draws, 1);
    EXPECT_FALSE(is_message_drawing);
    EXPECT_EQ(fakes.linegraph_stops, 1);
    EXPECT_EQ(fakes.linegraph_restarts, 1);
    // Drawn by the screen-record decoder into the overlay canvas at canvas
    // coordinates, from the menu language's variants (the language choice saw
    // the pop-up being drawn), and copied to the LCD at once.
    const auto& b = popup.screens[LOG_SAVING][0];
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(at(overlay, 108 + x, 58 + y), b.picture.at(x, y));
    // The area reaches about ten pixels beyond the bitmap, which occupies LCD 100..129 x 50..69,
    // so drawing past its edges is caught too.
    expect_lcd_in(make_rect(90, 80, 140, 40), LOG_SAVING, true);
    // Overlay entry, touch area, timer.
    const int i = get_top_rect_index(AREA_ID_MESSAGE);
    ASSERT_NE(i, TOP_RECT_NONE);
    // Overlay entry and touch area are in canvas coordinates with inclusive edges: left 100 + 8 =
    // 108, right 129 + 8 = 137, top 50 + 8 = 58, bottom 69 + 8 = 77.
    EXPECT_EQ(top_rects[i].rect.leftbottom.x, 108);
    EXPECT_EQ(top_rects[i].rect.righttop.y, 58);
    EXPECT_EQ(top_rects[i].rect.righttop.x, 137);
    EXPECT_EQ(top_rects[i].rect.leftbottom.y, 77);
    EXPECT_EQ(screen_message_area.start.x, 108);
    EXPECT_EQ(screen_message_area.start.y, 58);
    EXPECT_EQ(screen_message_area.end.x, 137);
    EXPECT_EQ(screen_message_area.end.y, 77);
    EXPECT_GT(message_timer_id, 0);
    EXPECT_EQ(timer_table[message_timer_id].timeup_cnt, 2500u);
    // A full flush leaves the pop-up alone.
    flush_everything();
    // The work canvas holds no pop-up pixels, so a flush that ignored the overlay entry would
    // paint the screen over the message.
    expect_lcd_in(real_rect, LOG_SAVING, true);
}

TEST_F(Popup, RequestsWhileOneIsUp) {
    show_screen_message(1500, LOG_SAVING, counting_callback);
    const TIMER_ID first = message_timer_id;
    app_timer_cnt = 2000;
    // The same pop-up: only its timer restarts.
    show_screen_message(700, LOG_SAVING, nullptr);
    EXPECT_EQ(popup.record_draws, 1);
    EXPECT_GT(message_timer_id, 0);
    // The new time counts from the moment of the repeated request: 2000 + 700 = 2700, not from the
    // first due time of 2500.
    EXPECT_EQ(timer_table[message_timer_id].timeup_cnt, 2700u);
    // The restart may reuse the timer slot or take another one. If it takes another, the old slot
    // must have been released, or it would leak.
    EXPECT_FALSE(first != message_timer_id && timer_table[first].is_use);
    // The repeated request passed no callback, and that must not erase the one registered first.
    EXPECT_EQ(msg_callback, counting_callback);
    // Another pop-up: ignored.
    show_screen_message(700, SECURITY, nullptr);
    EXPECT_EQ(popup.record_draws, 1);
    EXPECT_EQ(screen_message_num, LOG_SAVING);
    expect_lcd_in(lcd_box(SECURITY), SECURITY, false);
}

TEST_F(Popup, PersistentSdReadingLetsANewPopupReplaceItAndComesBack) {
    // The non-zero status marks SD reading as ongoing. That is what lets a different pop-up
    // replace this one, where otherwise the request would be ignored.
    msg_sd_read_status = 0x0001;
    // The hook stands in for the real redraw, so hiding the notice shows the SD-reading pop-up
    // again within the same call.
    popup.on_sd_reading = [] { show_screen_message(100, SD_READING, nullptr); };
    show_screen_message(100, SD_READING, nullptr);
    expect_lcd_in(lcd_box(SD_READING), SD_READING, true);
    // A security notice replaces it: the SD pop-up's area comes back from
    // the work canvas at once.
    show_screen_message(1500, SECURITY, counting_callback);
    EXPECT_EQ(screen_message_num, SECURITY);
    // The replaced pop-up must take its overlay entry with it, otherwise its area would stay shut
    // out of later flushes.
    EXPECT_EQ(message_overlays(), 1);
    expect_lcd_in(lcd_box(SD_READING), SD_READING, false);
    expect_lcd_in(lcd_box(SECURITY), SECURITY, true);
    // Hiding the notice shows the SD-reading message again.
    EXPECT_EQ(hide_screen_message(), OK);
    EXPECT_EQ(popup.sd_reading_redraws, 1);
    EXPECT_EQ(screen_message_num, SD_READING);
    expect_lcd_in(lcd_box(SECURITY), SECURITY, false);
    expect_lcd_in(lcd_box(SD_READING), SD_READING, true);
}

TEST_F(Popup, LogSavingComesBackUnlessWritingIsEndedByForce) {
    logging_write_msg_status = MSG_STATUS_DISPLAY;
    show_screen_message(1500, SECURITY, nullptr);
    // NG is the answer while log saving is active, although the fake redraw itself returns OK. No
    // hook is set, so nothing is shown again and the next request finds the screen free.
    EXPECT_EQ(hide_screen_message(), NG);
    EXPECT_EQ(popup.log_saving_redraws, 1);
    is_terminate_sd_forced = 1;
    show_screen_message(1500, SECURITY, nullptr);
    EXPECT_EQ(hide_screen_message(), OK);
    EXPECT_EQ(popup.log_saving_redraws, 1);
    EXPECT_EQ(popup.sd_reading_redraws, 0);
}

TEST_F(Popup, WithoutCallbackThePopupOutlivesItsTimer) {
    show_screen_message(100, SECURITY, nullptr);
    // Due at 1100: the poll at 1099 must leave the timer running and the one at 1100 must end it.
    // An id of -1 means no timer.
    expire(99);
    EXPECT_GT(message_timer_id, 0);
    expire(1);
    EXPECT_EQ(message_timer_id, -1);
    EXPECT_TRUE(is_show_screen_message);
    expire(5000);
    expect_lcd_in(lcd_box(SECURITY), SECURITY, true);
}

TEST_F(Popup, CallbacksStayRegisteredOnlyWhenTheyAskOrAStateIsActive) {
    // An NG answer asks to stay registered. The timer is used up all the same, so the callback
    // runs again only after a new timer has been started.
    callback_result = NG;
    show_screen_message(100, SECURITY, counting_callback);
    expire(100);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(msg_callback, counting_callback);
    expire(100);  // no timer runs: nothing
    EXPECT_EQ(callback_calls, 1);
    start_message_timer(50);  // a later request's timer
    callback_result = OK;
    expire(50);
    EXPECT_EQ(callback_calls, 2);
    EXPECT_EQ(msg_callback, nullptr);
    // With a persistent state active a callback that answers 0 is kept.
    logging_write_msg_status = MSG_STATUS_DISPLAY;
    // SECURITY is still up, since counting_callback never hides it, yet with log saving active
    // this request registers its callback. The answer is still OK from the step before, so it is
    // the active state that keeps the callback afterwards.
    show_screen_message(100, SECURITY, counting_callback);
    expire(100);
    EXPECT_EQ(callback_calls, 3);
    EXPECT_EQ(msg_callback, counting_callback);
}

TEST_F(Popup, CallbackThatShowsAnotherPopupKeepsTheNewCallback) {
    // Both pointers are static so that the captureless lambda first can name second and still
    // convert to a plain function pointer.
    static STATUS (*second)() = [] { return OK; };
    static STATUS (*first)() = [] {
        // The hide has to come first, because a request for a different pop-up is ignored while
        // this one is up.
        hide_screen_message();
        show_screen_message(100, LOG_SAVING, second);
        return OK;
    };
    show_screen_message(100, SECURITY, first);
    expire(100);
    EXPECT_EQ(screen_message_num, LOG_SAVING);
    // first answers OK, which normally unregisters the callback. The poll must not clear
    // msg_callback when the callback has put a new one there in the meantime.
    EXPECT_EQ(msg_callback, second);
}

TEST_F(Popup, HidingRestoresAtOnceOrAtTheNextFlush) {
    show_screen_message(1500, TWO_PARTS, nullptr);
    // The pop-up covers the bounding box of both bitmaps.
    const RECT box = canvas_box(TWO_PARTS);
    const int i = get_top_rect_index(AREA_ID_MESSAGE);
    ASSERT_NE(i, TOP_RECT_NONE);
    EXPECT_EQ(std::memcmp(&top_rects[i].rect, &box, sizeof box), 0);
    EXPECT_EQ(screen_message_rect_cnt, 2);
    // A redraw region is pending: no flush now.
    RECT pending = make_rect(400, 200, 410, 190);
    // With a redraw already pending, hiding clears the pop-up's state but leaves its pixels on the
    // LCD until flush_canvas runs, which is why the next LCD check still expects the pop-up.
    redraw_rect = pending;
    redraw_area_num = 1;
    hide_screen_message();
    EXPECT_FALSE(is_show_screen_message);
    EXPECT_EQ(screen_message_rect_cnt, 0);
    EXPECT_EQ(get_top_rect_index(AREA_ID_MESSAGE), TOP_RECT_NONE);
    expect_lcd_in(lcd_box(TWO_PARTS), TWO_PARTS, true);
    flush_canvas();
    expect_lcd_in(lcd_box(TWO_PARTS), TWO_PARTS, false);
    // Without one the whole box is restored at once.
    show_screen_message(1500, TWO_PARTS, nullptr);
    expect_lcd_in(lcd_box(TWO_PARTS), TWO_PARTS, true);
    hide_screen_message();
    expect_lcd_in(lcd_box(TWO_PARTS), TWO_PARTS, false);
}

TEST_F(Popup, BusyPlcMonitorHoldsTheFlushBack) {
    curr_screen.screen_no = 0xE505;
    // In this state hiding only queues the area. The pop-up's pixels stay on the LCD and
    // canvas_partcnt shows that the restore is still waiting for a flush.
    moni_draw_stat = STAT_MONI_DENBUN_WAIT;
    show_screen_message(1500, SECURITY, nullptr);
    hide_screen_message();
    expect_lcd_in(lcd_box(SECURITY), SECURITY, true);
    EXPECT_GT(canvas_partcnt, 0);
}

TEST_F(Popup, HidingRedrawsKeyboardAndGuideItCovered) {
    always_keyboard_num = 1;  // a keyboard is up
    // Keyboard and guide rectangles both overlap the pop-up, which covers canvas 108..137 x
    // 58..77. Without the overlap, hiding would have no reason to redraw them.
    RECT kb = make_rect(20, 100, 200, 40);
    set_keyboard_area(&kb);
    cancel_start_keyboard();
    alarmlist_guide_state = 1;
    RECT guide = make_rect(100, 90, 160, 60);
    set_top_rect(&guide, AREA_ID_GUIDE);
    show_screen_message(1500, LOG_SAVING, nullptr);
    hide_screen_message();
    EXPECT_NE(std::find(fakes.posted_events.begin(), fakes.posted_events.end(), EVENT_CHANGE_GROUP),
              fakes.posted_events.end());
    EXPECT_EQ(fakes.guide_draws, 1);  // the flush drew it again
}

TEST_F(Popup, ScreenChangeKeepsPersistentPopupsAndDropsOthers) {
    // One screen change: the flags in force while it happens, and whether the pop-up must survive
    // it.
    struct Case {
        const char* name;
        BOOL redrawing;
        SD_MSG_STATUS log;
        uint16_t sd;
        bool kept;
    };
    const Case cases[] = {
        {"plain notice", 0, MSG_STATUS_IDLE, 0, false},
        {"in-place redraw", 1, MSG_STATUS_IDLE, 0, true},
        {"log saving", 0, MSG_STATUS_DISPLAY, 0, true},
        {"SD reader", 0, MSG_STATUS_IDLE, 0x0002, true},
        {"only the line-graph reader", 0, MSG_STATUS_IDLE, 0x8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The states of the previous case are cleared before init_screen_message_use, because it
        // keeps a pop-up while one of them is set.
        is_chgscr_redrawing = 0;
        logging_write_msg_status = MSG_STATUS_IDLE;
        msg_sd_read_status = 0;
        init_screen_message_use();
        show_screen_message(1500, SECURITY, nullptr);
        // The screen changes: canvases and overlays start afresh.
        is_chgscr_redrawing = c.redrawing;
        logging_write_msg_status = c.log;
        msg_sd_read_status = c.sd;
        init_canvas_use();
        init_screen_message_use();
        // Bit 0x8000 is cleared by the screen change and does not keep a pop-up by itself, whereas
        // 0x0002 does.
        EXPECT_EQ(msg_sd_read_status & 0x8000, 0);
        EXPECT_EQ(bool(is_show_screen_message), c.kept);
        EXPECT_EQ(bool(is_draw_screen_msg), c.kept);
        if (c.kept) {
            EXPECT_GT(message_timer_id, 0);
            // The count is taken after the init calls, so the increase by one proves that the
            // repaint happens in the flush, triggered by is_draw_screen_msg.
            const int draws = popup.record_draws;
            flush_everything();
            EXPECT_EQ(popup.record_draws, draws + 1);  // painted again
            EXPECT_EQ(message_overlays(), 1);
            expect_lcd_in(lcd_box(SECURITY), SECURITY, true);
        } else {
            EXPECT_EQ(message_timer_id, -1);
            EXPECT_EQ(screen_message_rect_cnt, 0);
        }
        is_chgscr_redrawing = 0;
        hide_screen_message_core();
    }
}

TEST_F(Popup, LinkWaitingFlashLeavesNoState) {
    // This paints straight to the LCD without registering an overlay, so an ordinary flush of the
    // area is enough to remove it once delete_screen_message has queued it.
    only_paint_screen_message(LINK_WAITING);
    EXPECT_FALSE(is_show_screen_message);
    EXPECT_EQ(message_timer_id, -1);
    EXPECT_EQ(get_top_rect_index(AREA_ID_MESSAGE), TOP_RECT_NONE);
    expect_lcd_in(lcd_box(LINK_WAITING), LINK_WAITING, true);
    delete_screen_message();
    flush_canvas();
    expect_lcd_in(lcd_box(LINK_WAITING), LINK_WAITING, false);
    // The next pop-up covers its own bitmaps only.
    show_screen_message(1500, SECURITY, nullptr);
    const RECT box = canvas_box(SECURITY);
    // A rectangle left over from the flash, LCD 200..223 x 30..41, would be merged into this one
    // and make the box far too wide.
    EXPECT_EQ(std::memcmp(&screen_message_rect, &box, sizeof box), 0);
}

TEST_F(Popup, PaintedAgainOverItselfKeepsOneOverlay) {
    show_screen_message(1500, SECURITY, nullptr);
    // The second call paints the pop-up that is already up. If it added another overlay entry,
    // hiding would leave one behind and the area would never be restored.
    show_screen_message_sd(100, SECURITY, nullptr);
    EXPECT_EQ(message_overlays(), 1);
    hide_screen_message();
    EXPECT_EQ(message_overlays(), 0);
    expect_lcd_in(lcd_box(SECURITY), SECURITY, false);
}

TEST_F(Popup, SwitchDisabledPopupWhileAnotherPanelHoldsTheLink) {
    draw_sw_disable();  // not configured
    EXPECT_FALSE(is_show_screen_message);
    machine_config.network_config.is_show_waiting = 1;
    draw_sw_disable();
    EXPECT_TRUE(is_sw_disable_show);
    EXPECT_EQ(screen_message_num, LINK_WAITING);
    // The pop-up runs on a 300 ms timer: 1000 + 300 = 1300.
    EXPECT_EQ(timer_table[message_timer_id].timeup_cnt, 1300u);
    draw_sw_disable();  // already wanted
    EXPECT_EQ(popup.record_draws, 1);
    // At 1300 check_draw_sw_disable finds the pop-up still wanted, starts the timer again and
    // stays registered.
    expire(300);  // still wanted: re-armed
    EXPECT_TRUE(is_show_screen_message);
    EXPECT_GT(message_timer_id, 0);
    EXPECT_EQ(msg_callback, check_draw_sw_disable);
    // This only withdraws the wish. The pop-up goes at the next expiry, when the clock reaches
    // 1600 and the callback hides it.
    clear_sw_disable();
    expire(300);
    EXPECT_FALSE(is_show_screen_message);
    EXPECT_EQ(msg_callback, nullptr);
    expect_lcd_in(lcd_box(LINK_WAITING), LINK_WAITING, false);
}

TEST_F(Popup, MainLoopAndLineGraphThreadShareThePopup) {
    // The line-graph thread shows and hides the SD-reading pop-up while the
    // main thread flushes and reports changes; neither may deadlock or
    // leave the pop-up half drawn.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        for (int i = 0; i < 300; ++i) {
            show_screen_message(100, SD_READING, nullptr);
            hide_screen_message();
        }
        stop = true;
    });
    // The area overlaps the SD-reading pop-up, canvas 308..347 x 108..117, so the flushes compete
    // with the other thread for the same pixels.
    RECT part = make_rect(300, 120, 360, 100);
    while (!stop) {
        add_canvas_(&part, 1);
        flush_canvas();
        check_screen_msg_timer();
    }
    // The shared pop-up state is checked only after the join, when no other thread can change it.
    // A deadlock would show as a hang, not as a failed expectation.
    reader.join();
    EXPECT_FALSE(is_show_screen_message);
    EXPECT_EQ(message_overlays(), 0);
    // A forgotten overlay entry would keep its area out of this full flush, so stale pop-up pixels
    // would remain and fail the last check.
    flush_everything();
    expect_lcd_in(lcd_box(SD_READING), SD_READING, false);
}

}  // namespace
