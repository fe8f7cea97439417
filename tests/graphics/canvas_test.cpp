// Canvas compositor: the flush of the dirty region into the LCD frame
// memory around overlays, keyboards and the flowing-message strip, and the
// state around it.
#include "graphics/canvas.h"
#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics_fakes.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "store/basic_com.h"
#include "store/machine_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The canvases carry a margin of 8 pixels, so LCD pixel (0, 0) is canvas pixel (8, 8) and the last
// visible row, H - 1, is canvas row H + 7. Rectangles given to the compositor are in canvas
// coordinates; expect_lcd callbacks get LCD coordinates.
constexpr int W = model::lcd_width, H = model::lcd_height;
constexpr int CB = model::lcd_height + 7;  // bottom row of the display, canvas coordinates
constexpr int CR = model::lcd_width + 7;   // right column of the display, canvas coordinates

// LCD pixel (x, y) lies in canvas rectangle r.
bool in(const RECT& r, int x, int y) {
    // Rows grow downwards, so leftbottom.y is the larger value. All four edges belong to the
    // rectangle: make_rect(100, 60, 120, 50) covers canvas x 100..120, y 50..60, which is LCD x
    // 92..112, y 42..52.
    int cx = x + 8, cy = y + 8;
    return cx >= r.leftbottom.x && cx <= r.righttop.x && cy >= r.righttop.y && cy <= r.leftbottom.y;
}

// Fixture that gives each of the three source canvases its own numbered pattern, so a pixel on the
// LCD tells which canvas and which place it came from. Several tests call SetUp again halfway to
// start over from the same state.
class Compositor : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        fill_numbered(work, 1);
        fill_numbered(overlay, 2);
        fill_numbered(flow, 3);
    }
    // The source is looked up in the canvas as it stands when expect_lcd runs, not as it was at
    // the flush. A test that refills a canvas in between has to put the old pattern back, or keep
    // a copy, before it compares.
    Source from_work(int x, int y) { return {&work, x + 8, y + 8}; }
    Source from_overlay(int x, int y) { return {&overlay, x + 8, y + 8}; }
    // A null canvas stands for a pixel that must still hold the value the LCD had before the test
    // drew anything.
    static Source untouched() { return {nullptr, 0, 0}; }
    // The battery icon, black on white, as the table draws it at the
    // battery place.
    bool battery_icon_shown() const {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uchar* e = icon_ptrn_map[ICON_BATTERY];
                // The pattern is 16 x 16 bits, two bytes a row with the leftmost pixel in the top
                // bit, and each bit is shown as 2 x 2 pixels. Pixel (19, 5) is pattern column 9,
                // row 2: byte 2 * 2 + 1 = 5, mask 0x80 >> 1 = 0x40.
                bool fg = e[(y / 2) * 2 + (x / 2) / 8] & (0x80 >> ((x / 2) % 8));
                FBMEM want = fg ? rgb_to_fbmem(&black) : rgb_to_fbmem(&white);
#if !PANEL_RGB565
                // Without RGB565 an LCD pixel holds six bits, so the expected value is cut to them
                // before comparing.
                want &= 0x3F;
#endif
                if (lcd_pixel(default_icon_pos.x + x, default_icon_pos.y + y) != want) return false;
            }
        return true;
    }
};

// The region is used up by the flush: its pixels are copied and the count returns to 0, so the
// next flush has nothing to copy.
TEST_F(Compositor, FlushCopiesOnlyTheDirtyBoxInsideTheDisplay) {
    RECT d = make_rect(100, 60, 120, 50);
    ASSERT_EQ(add_canvas_(&d, 0), OK);
    ASSERT_EQ(flush_canvas(), OK);
    expect_lcd([&](int x, int y) { return in(d, x, y) ? from_work(x, y) : untouched(); });
    EXPECT_EQ(canvas_partcnt, 0);
    // Nothing more reaches the LCD at the next flush.
    fill_numbered(work, 9);
    // The work canvas now differs from what the LCD shows, so a copy made by this flush would be
    // seen below.
    flush_canvas();
    fill_numbered(work, 1);
    expect_lcd([&](int x, int y) { return in(d, x, y) ? from_work(x, y) : untouched(); });
}

// One rectangle is kept for the whole region, not a list, so the pixels between two added parts
// are forwarded too. Here x 20..25 and 40..45, y 20..25 and 30..35 become x 20..45, y 20..35.
// canvas_partcnt still counts the additions.
TEST_F(Compositor, DirtyRegionIsTheBoundingBoxOfEverythingAdded) {
    RECT a = make_rect(20, 25, 25, 20), b = make_rect(40, 35, 45, 30);
    add_canvas_(&a, 0);
    add_canvas_(&b, 0);
    EXPECT_EQ(canvas_partcnt, 2);
    flush_canvas();
    RECT box = make_rect(20, 35, 45, 20);
    expect_lcd([&](int x, int y) { return in(box, x, y) ? from_work(x, y) : untouched(); });
}

TEST_F(Compositor, MarginAndOutsideRectangles) {
    RECT outside = make_rect(-30, -1, -1, -10);
    // A rectangle wholly off the canvas is refused and leaves the region as it was. One that lies
    // in the margin is accepted, although it shows nothing on the LCD.
    EXPECT_EQ(add_canvas_(&outside, 0), NG);
    EXPECT_EQ(canvas_partcnt, 0);
    RECT margin_only = make_rect(0, 5, 5, 0);
    EXPECT_EQ(add_canvas_(&margin_only, 0), OK);
    flush_canvas();
    expect_lcd([&](int, int) { return untouched(); });
    // Canvas x and y 0..20 are cut at the margin, which leaves LCD x and y 0..12.
    RECT partly = make_rect(0, 20, 20, 0);
    add_canvas_(&partly, 0);
    flush_canvas();
    expect_lcd([&](int x, int y) { return in(partly, x, y) ? from_work(x, y) : untouched(); });
    // Reaches past the right and bottom edges of the display; only the last four columns and rows,
    // canvas CR - 3..CR and CB - 3..CB, can show.
    RECT beyond = make_rect(CR - 3, CB + 8, CR + 8, CB - 3);
    add_canvas_(&beyond, 0);
    flush_canvas();
    expect_lcd([&](int x, int y) {
        return in(partly, x, y) || in(beyond, x, y) ? from_work(x, y) : untouched();
    });
}

TEST_F(Compositor, OverlaysAreLeftUntouchedWhateverTheirOrder) {
    // The two overlays share x 70..80, y 60..70, and both lie inside the dirty box. The region has
    // to be cut around their union, and the shared corner must come out the same whichever was
    // registered first.
    RECT k = make_rect(50, 90, 80, 60), m = make_rect(70, 70, 100, 40);
    RECT d = make_rect(30, 110, 120, 30);
    for (int order = 0; order < 2; ++order) {
        // Clears the overlay list and the LCD left by the previous round, so the second order is
        // tested from the same start.
        SetUp();
        if (order == 0) {
            set_top_rect(&k, AREA_ID_KEYBOARD);
            set_top_rect(&m, AREA_ID_MESSAGE);
        } else {
            set_top_rect(&m, AREA_ID_MESSAGE);
            set_top_rect(&k, AREA_ID_KEYBOARD);
        }
        add_canvas_(&d, 0);
        flush_canvas();
        expect_lcd([&](int x, int y) {
            return in(d, x, y) && !in(k, x, y) && !in(m, x, y) ? from_work(x, y) : untouched();
        });
    }
}

TEST_F(Compositor, OverlayListHoldsEightAndRefusesTheNinth) {
    EXPECT_EQ(get_top_rect_index(AREA_ID_GUIDE), TOP_RECT_NONE);
    RECT r = make_rect(10, 20, 20, 10);
    // set_top_rect returns the index of the new entry. The same id may be entered more than once;
    // the lookup further down then finds the first one.
    for (int i = 0; i < TOP_RECT_MAX; ++i) EXPECT_EQ(set_top_rect(&r, AREA_ID_MESSAGE), i);
    EXPECT_EQ(set_top_rect(&r, AREA_ID_GUIDE), TOP_RECT_NONE);
    EXPECT_EQ(top_rects_cnt, TOP_RECT_MAX);
    EXPECT_EQ(get_top_rect_index(AREA_ID_GUIDE), TOP_RECT_NONE);
    EXPECT_EQ(get_top_rect_index(AREA_ID_MESSAGE), 0);
    // Deleting closes the gap; a bad index changes nothing.
    top_rects[1].id = AREA_ID_KEYBOARD;
    // Entry 1 was given its own id above, so finding that id at index 0 shows that the later
    // entries moved down by one.
    delete_top_rect(0);
    EXPECT_EQ(get_top_rect_index(AREA_ID_KEYBOARD), 0);
    delete_top_rect(9);
    delete_top_rect(-1);
    EXPECT_EQ(top_rects_cnt, TOP_RECT_MAX - 1);
}

TEST_F(Compositor, KeyboardHoldsFlushesBackUntilForwarded) {
    always_keyboard_num = 0;  // a permanently shown keyboard
    RECT d1 = make_rect(30, 60, 60, 30), d2 = make_rect(150, 100, 170, 90);
    RECT p = make_rect(40, 50, 45, 45);
    add_redraw_rect(&p);
    // Adding the redraw rectangle may itself post an event. The list is emptied so that the check
    // below sees just what the flush posts.
    fakes.posted_events.clear();
    add_canvas_(&d1, 0);
    machine_info.event_id = EVENT_REDRAW_PARTS;
    // With a keyboard expected but not yet drawn, the flush copies nothing and keeps both the
    // region and the redraw list. When the current event is the parts redraw, it also posts that
    // event again so that the redraw comes round once more.
    flush_canvas();
    expect_lcd([&](int, int) { return untouched(); });
    EXPECT_EQ(canvas_partcnt, 1);
    EXPECT_EQ(redraw_area_num, 1);
    EXPECT_EQ(fakes.posted_events, std::vector<int>{EVENT_REDRAW_PARTS});
    // Held again on another event, without a new post; the region grows.
    machine_info.event_id = EVENT_TOUCH_ON;
    add_canvas_(&d2, 0);
    flush_canvas();
    expect_lcd([&](int, int) { return untouched(); });
    EXPECT_EQ(fakes.posted_events.size(), 1u);
    EXPECT_EQ(canvas_partcnt, 2);

    // The keyboard is drawn into the overlay canvas and forwarded with the
    // whole accumulated region, which goes around it.
    RECT k = make_rect(50, 80, 100, 55);
    // Registers the keyboard rectangle as an overlay and sets keyboard_flush, which lets the next
    // flush through. That flush takes the keyboard from the overlay canvas and the rest of the
    // region from the work canvas.
    set_keyboard_area(&k);
    EXPECT_EQ(keyboard_flush, 1);
    flush_canvas();
    // The union of both held rectangles: x 30..60 with 150..170 and y 30..60 with 90..100.
    RECT box = make_rect(30, 100, 170, 30);
    expect_lcd([&](int x, int y) {
        if (in(k, x, y)) return from_overlay(x, y);
        return in(box, x, y) ? from_work(x, y) : untouched();
    });
    EXPECT_EQ(keyboard_flush, 0);
    EXPECT_EQ(keyboard_flushed, 1);
    EXPECT_EQ(is_there_key, 1);
    EXPECT_EQ(fakes.linegraph_restarts, 1);
    EXPECT_EQ(canvas_partcnt, 0);
    EXPECT_EQ(redraw_area_num, 0);
}

TEST_F(Compositor, CancelledKeyboardReleasesTheFlush) {
    // A pending input holds the flush back just as a permanently shown keyboard does. Cancelling
    // it has to release the region that has built up, or the screen would stop changing.
    inputting = 1;
    RECT d = make_rect(30, 60, 60, 30);
    add_canvas_(&d, 0);
    flush_canvas();
    expect_lcd([&](int, int) { return untouched(); });
    cancel_start_keyboard();
    flush_canvas();
    expect_lcd([&](int x, int y) { return in(d, x, y) ? from_work(x, y) : untouched(); });
    EXPECT_EQ(is_there_key, 0);
}

TEST_F(Compositor, PopupStaysOverTheKeyboardAndTheKeyboardCoversTheGuide) {
    RECT g = make_rect(20, 120, 90, 70);   // guide
    RECT m = make_rect(60, 80, 130, 40);   // pop-up message
    RECT k = make_rect(40, 140, 110, 60);  // keyboard
    set_top_rect(&g, AREA_ID_GUIDE);
    set_top_rect(&m, AREA_ID_MESSAGE);
    set_keyboard_area(&k);
    RECT far = make_rect(200, 30, 210, 20);
    add_canvas_(&far, 0);
    flush_canvas();
    // The flush forwards the keyboard except where the pop-up lies. The guide was only registered,
    // not forwarded, so its area still shows the initial LCD contents.
    expect_lcd([&](int x, int y) {
        if (in(far, x, y)) return from_work(x, y);
        if (in(k, x, y) && !in(m, x, y)) return from_overlay(x, y);
        return untouched();
    });
    // The guide shows only outside the keyboard and the pop-up.
    const std::vector<FBMEM> keyboard_overlay = overlay;
    // The keyboard already on the LCD came from the old overlay pattern. With a new pattern in the
    // canvas, pixels forwarded with the guide can be told from those left alone, and the copy
    // above supplies the expected keyboard.
    fill_numbered(overlay, 7);
    // Forwarding a guide that is already registered keeps its entry at index 0. It is cut around
    // both the keyboard and the pop-up, so neither is painted over.
    forward_alarm_guide(&g);
    EXPECT_EQ(get_top_rect_index(AREA_ID_GUIDE), 0);
    expect_lcd([&](int x, int y) {
        if (in(far, x, y)) return from_work(x, y);
        if (in(g, x, y) && !in(k, x, y) && !in(m, x, y)) return from_overlay(x, y);
        if (in(k, x, y) && !in(m, x, y)) return Source{&keyboard_overlay, x + 8, y + 8};
        return untouched();
    });
}

TEST_F(Compositor, GuideForwardingRegistersItsClampedRectangle) {
    RECT g = make_rect(-20, 60, 40, 30);
    // No set_top_rect call is needed beforehand: forwarding enters the guide in the overlay list
    // itself, so later flushes go around it. The left edge -20 is stored as 8, the first visible
    // column.
    forward_alarm_guide(&g);
    int i = get_top_rect_index(AREA_ID_GUIDE);
    ASSERT_NE(i, TOP_RECT_NONE);
    EXPECT_EQ(top_rects[i].rect.leftbottom.x, 8);
    RECT shown = make_rect(8, 60, 40, 30);
    expect_lcd([&](int x, int y) { return in(shown, x, y) ? from_overlay(x, y) : untouched(); });
}

// ---------------------------------------------------------------- flowing strip

// The strip pixel shown at LCD (x, y) of a landscape band whose first LCD
// row is `first`: the strip keeps that row at its row 8 and LCD column 0 at
// its column 8.
CanvasTest::Source strip_at(const std::vector<FBMEM>& flow, int x, int y, int first) {
    // For a band of 20 rows, first is H - 20: LCD row H - 20 reads strip row 8 and LCD row H - 1
    // reads strip row 27.
    return {&flow, x + 8, y - first + 8};
}

TEST_F(Compositor, LandscapeStripIsForwardedToTheBottomBand) {
    RECT band = make_rect(8, 27, CR, 8);  // 20 rows of the strip
    // The band is given in strip coordinates, rows 8..27. add_canvas_flow places its 20 rows at
    // the bottom of the display, so the frame area becomes canvas rows CB - 19..CB.
    add_canvas_flow(&band);
    EXPECT_EQ(flow_frame_area.leftbottom.y, CB);
    EXPECT_EQ(flow_frame_area.righttop.y, CB - 19);
    EXPECT_EQ(flow_frame_area.righttop.x, CR);
    // One dirty rectangle wholly in the band, one crossing into it.
    RECT inside = make_rect(100, CB, 120, CB - 10);
    RECT crossing = make_rect(200, CB - 5, 230, CB - 40);
    add_canvas_(&inside, 0);
    add_canvas_(&crossing, 0);
    flush_canvas();
    const int first = H - 20;
    RECT box = make_rect(100, CB - 20, 230, CB - 40);  // bounding box, cut above the band
    expect_lcd([&](int x, int y) {
        if (y >= first) return strip_at(flow, x, y, first);
        return in(box, x, y) ? from_work(x, y) : untouched();
    });
    EXPECT_EQ(is_flow_drawing, 0);
    // A region wholly in the band forwards nothing from the work canvas.
    fill_numbered(work, 8);
    // The strip is forwarded again, but no work canvas pixel may arrive. The canvas holds another
    // pattern during the flush so that one would be noticed, and gets the old one back for the
    // comparison.
    add_canvas_(&inside, 0);
    flush_canvas();
    fill_numbered(work, 1);
    expect_lcd([&](int x, int y) {
        if (y >= first) return strip_at(flow, x, y, first);
        return in(box, x, y) ? from_work(x, y) : untouched();
    });
}

TEST_F(Compositor, StripGoesAroundAKeyboardReachingIntoIt) {
    // Canvas rows CB - 60..CB - 5 overlap the band, which starts at CB - 19. In the rows they
    // share, the strip is left out across the keyboard's columns.
    RECT k = make_rect(100, CB - 5, 200, CB - 60);
    set_top_rect(&k, AREA_ID_KEYBOARD);
    is_there_key = 1;
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    EXPECT_EQ(is_flow_over_key, 1);
    flush_canvas();  // nothing dirty: only the strip
    const int first = H - 20;
    expect_lcd([&](int x, int y) {
        if (y >= first && !in(k, x, y)) return strip_at(flow, x, y, first);
        return untouched();
    });
    // A keyboard ending above the band does not cut it.
    top_rects[0].rect = make_rect(100, CB - 20, 200, CB - 60);
    // The overlap is worked out afresh when the strip is added. The keyboard's bottom row CB - 20
    // is the row just above the band, so the flag goes back to 0.
    add_canvas_flow(&band);
    EXPECT_EQ(is_flow_over_key, 0);
}

TEST_F(Compositor, PortraitStripIsTheLeftBand) {
    fakes.vertical = true;
    // In portrait the strip is 80 pixels wide and as high as the canvas. Its rows therefore follow
    // each other 80 pixels apart, which is the stride strip_px uses below.
    flow_draw_rect = make_rect(0, model::canvas_height - 1, 79, 0);
    RECT band = make_rect(8, CB, 27, 8);
    add_canvas_flow(&band);
    EXPECT_EQ(flow_frame_area.righttop.x, 27);
    EXPECT_EQ(flow_frame_area.righttop.y, 8);
    EXPECT_EQ(flow_frame_area.leftbottom.y, CB);
    // A rectangle reaching into the band starts right of it; one lying in
    // the band becomes the single column right of it.
    RECT d = make_rect(10, 120, 50, 100);
    // The band takes canvas columns 8..27, LCD 0..19, so the rectangle's left edge moves from 10
    // to 28.
    add_canvas_(&d, 0);
    flush_canvas();
    RECT cut = make_rect(28, 120, 50, 100);
    auto strip_px = [&](int x, int y) { return flow[size_t(y + 8) * 80 + size_t(x + 8)]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 60; ++x) {
            FBMEM want = lcd_initial;
            if (x < 20) want = strip_px(x, y);
            else if (in(cut, x, y)) want = numbered(x + 8, y + 8, 1);
#if !PANEL_RGB565
            want &= 0x3F;
#endif
            ASSERT_EQ(lcd_pixel(x, y), want) << x << "," << y;
        }
    fill_numbered(work, 4);
    RECT in_band = make_rect(10, 160, 20, 150);
    add_canvas_(&in_band, 0);
    flush_canvas();
    for (int y = 0; y < H; ++y) {
        FBMEM col20 = lcd_initial, col21 = lcd_initial;
        // Rows 142..152 come from the second flush, canvas rows 150..160. Rows 92..112 must still
        // show the first pattern, since the second region does not reach them.
        if (y >= 142 && y <= 152) col20 = numbered(28, y + 8, 4);
        else if (y >= 92 && y <= 112) col20 = numbered(28, y + 8, 1);
        // Column 21 keeps just what the first flush left, which shows that a rectangle lying in
        // the band is narrowed to a single column and not moved as a whole.
        if (y >= 92 && y <= 112) col21 = numbered(29, y + 8, 1);
#if !PANEL_RGB565
        col20 &= 0x3F;
        col21 &= 0x3F;
#endif
        ASSERT_EQ(lcd_pixel(20, y), col20) << y;
        ASSERT_EQ(lcd_pixel(21, y), col21) << y;
    }
}

TEST_F(Compositor, RemovingTheStripRedrawsAGuideItCovered) {
    RECT g = make_rect(100, CB - 2, 200, CB - 50);
    set_top_rect(&g, AREA_ID_GUIDE);
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    EXPECT_EQ(is_flow_over_guide, 1);
    // Taking the strip away uncovers part of the guide. The removal does not draw it but sets
    // is_draw_guide, which the next flush serves.
    remove_canvas_flow();
    EXPECT_EQ(is_there_flow, 0);
    EXPECT_EQ(is_flow_over_guide, 0);
    EXPECT_EQ(is_draw_guide, 1);
}

TEST_F(Compositor, LineGraphChangesWaitBesideAFlowingMessage) {
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    flush_canvas();
    RECT a = make_rect(50, 60, 60, 50), b = make_rect(70, 80, 75, 70);
    // With a strip on the LCD, line-graph changes are gathered in a rectangle of their own, marked
    // by is_set_line_rect, and do not count as dirty parts until a flush takes them over.
    add_canvas_linegraph(&a);
    add_canvas_linegraph(&b);
    EXPECT_EQ(canvas_partcnt, 0);
    EXPECT_EQ(is_set_line_rect, 1);
    fill_numbered(work, 5);
    flush_canvas();
    EXPECT_EQ(is_set_line_rect, 0);
    const int first = H - 20;
    // The two changes are joined like ordinary dirty parts: x 50..60 with 70..75 and y 50..60 with
    // 70..80. The pixels are those the work canvas holds at the flush, not at the time of the
    // report.
    RECT box = make_rect(50, 80, 75, 50);
    expect_lcd([&](int x, int y) {
        if (y >= first) return strip_at(flow, x, y, first);
        return in(box, x, y) ? from_work(x, y) : untouched();
    });
    // While a keyboard is on the LCD they go straight to the region.
    is_there_key = 1;
    add_canvas_linegraph(&a);
    EXPECT_EQ(canvas_partcnt, 1);
    EXPECT_EQ(is_set_line_rect, 0);
}

TEST_F(Compositor, LineGraphAreaWaitsWhileAKeyboardIsPending) {
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    RECT a = make_rect(50, 60, 60, 50);
    add_canvas_linegraph(&a);
    // A keyboard waiting to be forwarded holds back the gathered line-graph area but not the
    // strip. The area stays marked for a later flush and is not dropped.
    keyboard_flush = 1;
    flush_canvas();
    EXPECT_EQ(is_set_line_rect, 1);
    expect_lcd([&](int x, int y) {
        return y >= H - 20 ? strip_at(flow, x, y, H - 20) : untouched();
    });
}

// ---------------------------------------------------------------- key table

TEST_F(Compositor, KeyTableRedrawsFiveSwitchesAndForwardsTheirOverlay) {
    uchar sw[6][4];
    for (auto& s : sw) set_key_table(s);
    // The sixth switch does not push out the fifth. The flush then draws the five held switches in
    // the order they were entered and empties the table.
    EXPECT_EQ(key_table[4], sw[4]);
    RECT r = make_rect(200, 110, 210, 100);
    fakes.switch_rect_to_leave = &r;
    flush_canvas();  // nothing dirty: the key table is still served
    ASSERT_EQ(fakes.drawn_switches.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fakes.drawn_switches[size_t(i)], sw[i]);
    for (uchar* slot : key_table) EXPECT_EQ(slot, nullptr);
    // The line graph is stopped and restarted once for each switch that leaves a rectangle to
    // forward, so the two counts have to match.
    EXPECT_EQ(fakes.linegraph_stops, 5);
    EXPECT_EQ(fakes.linegraph_restarts, 5);
    EXPECT_EQ(key_switch_rect, nullptr);
    expect_lcd([&](int x, int y) { return in(r, x, y) ? from_overlay(x, y) : untouched(); });
}

TEST_F(Compositor, SwitchesDrawnStraightIntoTheLcdForwardNothing) {
    uchar sw[4];
    set_key_table(sw);
    flush_canvas();
    EXPECT_EQ(fakes.drawn_switches.size(), 1u);
    // No switch rectangle was left behind, so there is nothing to forward from the overlay canvas
    // and the line graph need not be stopped.
    EXPECT_EQ(fakes.linegraph_stops, 0);
    expect_lcd([&](int, int) { return untouched(); });
}

// ---------------------------------------------------------------- reverse area

TEST_F(Compositor, ReverseAreaIsInvertedAtTheFlushAndOverlapsAgainLater) {
    RECT r = make_rect(100, 80, 140, 60);
    // A new reverse area is only pending. The first flush inverts it in the work canvas and makes
    // it active; from then on add_canvas_ inverts the overlap of each part added with reverse.
    set_reverse_area(&r, 7);
    EXPECT_EQ(is_reverse_first, 1);
    EXPECT_EQ(reverse_part_num, 7);
    reverse_status = 1;
    RECT d = make_rect(90, 70, 120, 50);
    add_canvas_(&d, 1);  // not yet active: nothing inverted here
    EXPECT_EQ(at(work, 100, 60), numbered(100, 60, 1));
    flush_canvas();
    EXPECT_EQ(is_reverse_first, 0);
    EXPECT_EQ(is_reverse_rect, 1);
    auto inverted = [&](int x, int y) {
        bool inv = x >= 100 && x <= 140 && y >= 60 && y <= 80;
        return at(work, x, y) == (inv ? FBMEM(~numbered(x, y, 1)) : numbered(x, y, 1));
    };
    for (int y = 40; y <= 90; ++y)
        for (int x = 80; x <= 150; ++x) ASSERT_TRUE(inverted(x, y)) << x << "," << y;
    // The whole reverse area is inverted in the canvas, but only the dirty box reaches the LCD.
    // The inversion has to come before the copy, since the LCD shows the inverted pixels.
    expect_lcd([&](int x, int y) { return in(d, x, y) ? from_work(x, y) : untouched(); });

    // A part redrawn across it: only the overlap is inverted again.
    RECT e = make_rect(130, 100, 160, 75);
    // The overlap is x 130..140, y 75..80. Pixel (135, 78) is inverted a second time and is back
    // to its first value, while (110, 70) stays inverted once.
    add_canvas_(&e, 1);
    for (int y = 40; y <= 110; ++y)
        for (int x = 80; x <= 170; ++x) {
            bool once = x >= 100 && x <= 140 && y >= 60 && y <= 80;
            bool twice = once && x >= 130 && y >= 75;
            FBMEM want = once && !twice ? FBMEM(~numbered(x, y, 1)) : numbered(x, y, 1);
            ASSERT_EQ(at(work, x, y), want) << x << "," << y;
        }
    std::vector<FBMEM> before = work;
    // Inversion needs both the second argument and reverse_status. With either one at 0 the canvas
    // must stay as it is, or a part would flip at every redraw.
    add_canvas_(&e, 0);  // restoring without reverse
    reverse_status = 0;
    add_canvas_(&e, 1);  // shown normally
    EXPECT_EQ(work, before);
    // A second switch cannot take over an active reverse area.
    RECT other = make_rect(10, 20, 20, 10);
    set_reverse_area(&other, 9);
    EXPECT_EQ(reverse_part_num, 7);
}

// ---------------------------------------------------------------- error box, battery mark

TEST_F(Compositor, ErrorBoxIsRepaintedWhenTheFlushReachesIt) {
    RECT away = make_rect(20, 30, 30, 20);
    add_canvas_(&away, 0);
    flush_canvas();
    EXPECT_EQ(fakes.error_box_redraws, 0);
    // Right edge at the box's left column, top at its bottom row.
    RECT touching = make_rect(verr_rect.leftbottom.x - 20, verr_rect.leftbottom.y + 20,
                              verr_rect.leftbottom.x, verr_rect.leftbottom.y);
    add_canvas_(&touching, 0);
    flush_canvas();
    EXPECT_EQ(fakes.error_box_redraws, 1);
    RECT below = make_rect(verr_rect.leftbottom.x, verr_rect.leftbottom.y + 20, CR,
                           verr_rect.leftbottom.y + 1);
    add_canvas_(&below, 0);
    flush_canvas();
    EXPECT_EQ(fakes.error_box_redraws, 1);
}

TEST_F(Compositor, GuideRedrawnNearTheErrorBoxRepaintsIt) {
    // The same dirty rectangle caused no repaint in the test above. The repaint here can therefore
    // only come from the guide, which the flush draws and whose left edge lies on the box's left
    // column.
    RECT g = make_rect(verr_rect.leftbottom.x, 60, CR, 30);
    fakes.on_draw_guide = [&] { forward_alarm_guide(&g); };
    is_draw_guide = 1;
    RECT away = make_rect(20, 30, 30, 20);
    add_canvas_(&away, 0);
    flush_canvas();
    EXPECT_EQ(fakes.guide_draws, 1);
    EXPECT_EQ(is_draw_guide, 0);
    EXPECT_EQ(fakes.error_box_redraws, 1);
}

TEST_F(Compositor, BatteryMarkIsRedrawnWhenTheFlushTouchesItsCorner) {
    is_battery_show = 1;
    const int ix = default_icon_pos.x, iy = default_icon_pos.y;
    // Touching only the corner pixel (icon's left column, top row).
    RECT corner = make_rect(ix - 20 + 8, iy + 8, ix + 8, iy - 20 + 8);
    add_canvas_(&corner, 0);
    flush_canvas();
    EXPECT_TRUE(battery_icon_shown());
    SetUp();
    is_battery_show = 1;
    RECT above = make_rect(ix + 8, iy - 1 + 8, ix + 20 + 8, iy - 20 + 8);
    add_canvas_(&above, 0);
    flush_canvas();
    EXPECT_FALSE(battery_icon_shown());
    RECT left = make_rect(ix - 20 + 8, iy + 10 + 8, ix - 1 + 8, iy + 8);
    add_canvas_(&left, 0);
    flush_canvas();
    EXPECT_FALSE(battery_icon_shown());
    // Forwarding the strip always repaints it.
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    flush_canvas();
    EXPECT_TRUE(battery_icon_shown());
}

TEST_F(Compositor, BatteryMarkStateAcrossScreens) {
    // Start-up: the flag only; the icon comes with the first screen.
    set_low_battery_(1);
    EXPECT_EQ(is_battery_show, 1);
    EXPECT_FALSE(battery_icon_shown());
    check_draw_battery_mark();
    EXPECT_TRUE(battery_icon_shown());
    // A screen change to a screen where the battery is fine removes it.
    machine_info.is_batflag_on = 0;
    // Clearing the flag alone would leave the icon on the LCD. Its frame is also added to the
    // dirty region, so the next flush paints the work canvas over it.
    set_recover_battery();
    EXPECT_EQ(is_battery_show, 0);
    EXPECT_EQ(canvas_partcnt, 1);
    EXPECT_EQ(canvas_partarea.leftbottom.x, default_icon_frame.leftbottom.x);
    EXPECT_EQ(canvas_partarea.righttop.y, default_icon_frame.righttop.y);
    // Not on the battery setting screen.
    SetUp();
    curr_screen.screen_no = 0xE005;
    set_low_battery_(0);
    EXPECT_EQ(is_battery_show, 0);
    curr_screen.screen_no = 1;
    set_low_battery_(0);
    EXPECT_TRUE(battery_icon_shown());
    // The configuration decides whether a low battery shows the mark.
    is_battery_show = 0;
    machine_info.is_batflag_on = 1;
    check_battery_mark();
    EXPECT_EQ(is_battery_show, 0);
    // With the battery flag set, the mark appears only once bit 0x02 of the configuration flags is
    // on.
    machine_config.various_config.flags = 0x02;
    check_battery_mark();
    EXPECT_EQ(is_battery_show, 1);
    is_battery_show = 0;
    machine_info.is_batflag_on = 0;
    // The second flag is enough to show the mark even though is_batflag_on is clear. The
    // configuration bit is still set at this point.
    is_low_bat_flag_on = 1;
    check_battery_mark();
    EXPECT_EQ(is_battery_show, 1);
}

// ---------------------------------------------------------------- empty flush, keyboard removal

TEST_F(Compositor, EmptyFlushStillServesItsDutiesAndResetsTheCounts) {
    // The dirty region is empty, yet the flush still has to reset the redraw count.
    redraw_area_num = 3;
    flush_canvas();
    EXPECT_EQ(redraw_area_num, 0);
    EXPECT_EQ(fakes.error_box_redraws, 0);
    expect_lcd([&](int, int) { return untouched(); });
}

TEST_F(Compositor, DeletingAKeyboardRestoresItsAreaAndRedrawsTheGuide) {
    RECT g = make_rect(20, 120, 90, 70), k = make_rect(40, 140, 110, 60);
    set_top_rect(&g, AREA_ID_GUIDE);
    set_keyboard_area(&k);
    uchar sw[4];
    set_key_table(sw);
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    // Removes the overlay entry, adds the keyboard's rectangle to the dirty region, empties the
    // key table and drops the pending keyboard flush. The strip and the guide are asked to redraw,
    // because the keyboard may have covered them.
    delete_keyboard();
    EXPECT_EQ(get_top_rect_index(AREA_ID_KEYBOARD), TOP_RECT_NONE);
    EXPECT_EQ(get_top_rect_index(AREA_ID_GUIDE), 0);
    EXPECT_EQ(canvas_partcnt, 1);
    EXPECT_EQ(canvas_partarea.leftbottom.x, 40);
    EXPECT_EQ(canvas_partarea.leftbottom.y, 140);
    EXPECT_EQ(keyboard_flush, 0);
    EXPECT_EQ(key_table[0], nullptr);
    EXPECT_EQ(fakes.keyboard_clears, 1);
    ASSERT_EQ(fakes.flow_redraws.size(), 1u);
    EXPECT_EQ(fakes.flow_redraws[0], std::make_pair(0, 0));
    EXPECT_EQ(is_draw_guide, 1);
    // Without a keyboard nothing happens.
    delete_keyboard();
    EXPECT_EQ(fakes.keyboard_clears, 1);
}

TEST_F(Compositor, ChangesUnderAnOpenKeyboardAskForItAgain) {
    RECT k = make_rect(40, 140, 110, 60);
    set_keyboard_area(&k);
    RECT hit = make_rect(100, 70, 130, 50), miss = make_rect(200, 70, 230, 50);
    // A rectangle on the overlay list is not enough: the event is posted only when a keyboard is
    // up and the changed rectangle meets it. The hit shares x 100..110, y 60..70 with the
    // keyboard; the miss lies to its right.
    redraw_keyboard(&hit);
    EXPECT_TRUE(fakes.posted_events.empty());  // no keyboard up
    always_keyboard_num = 3;
    redraw_keyboard(&miss);
    EXPECT_TRUE(fakes.posted_events.empty());
    redraw_keyboard(&hit);
    EXPECT_EQ(fakes.posted_events, std::vector<int>{EVENT_CHANGE_GROUP});
}

TEST_F(Compositor, KeyboardOverTheStripIsNotedWhenTheStripIsBeingDrawn) {
    RECT band = make_rect(8, 27, CR, 8);
    add_canvas_flow(&band);
    RECT k = make_rect(40, CB - 19, 110, 60);  // bottom edge on the band's top row
    // The flag can also be set from this side, when the keyboard arrives after the strip. One
    // shared row, CB - 19, already counts as an overlap.
    set_keyboard_area(&k);
    EXPECT_EQ(is_flow_over_key, 1);
}

// ---------------------------------------------------------------- screen change

TEST_F(Compositor, ScreenChangeEmptiesTheCompositorState) {
    RECT r = make_rect(10, 20, 20, 10);
    add_canvas_(&r, 0);
    set_top_rect(&r, AREA_ID_MESSAGE);
    set_keyboard_area(&r);
    is_draw_guide = is_draw_screen_msg = 1;
    is_cnvs_redraw_scrchg = 1;
    set_reverse_area(&r, 1);
    reverse_status = 1;
    // Drops the dirty region, the overlays, the pending keyboard and the reverse area, so nothing
    // of the old screen is forwarded onto the new one.
    init_canvas_use();
    EXPECT_EQ(canvas_partcnt, 0);
    EXPECT_EQ(top_rects_cnt, 0);
    EXPECT_EQ(keyboard_flush, 0);
    EXPECT_EQ(is_draw_guide, 0);
    EXPECT_EQ(is_draw_screen_msg, 0);
    EXPECT_EQ(is_cnvs_redraw_scrchg, 0);
    EXPECT_EQ(is_reverse_first, 0);
    EXPECT_EQ(reverse_status, 0);
    // An in-place redraw keeps the reverse area, pending again.
    set_reverse_area(&r, 1);
    // Puts the area in the state a flush leaves it in, active and already inverted. After the
    // in-place redraw it must be pending again, so that the next flush inverts the freshly drawn
    // canvas.
    is_reverse_first = 0;
    is_reverse_rect = 1;
    is_chgscr_redrawing = 1;
    init_canvas_use();
    EXPECT_EQ(is_reverse_first, 1);
    EXPECT_EQ(is_reverse_rect, 0);
}

TEST_F(Compositor, NewScreenCopiesTheBaseCanvas) {
    fill_numbered(base, 6);
    init_canvas_area();
    EXPECT_EQ(work, base);
    EXPECT_EQ(canvas_partcnt, 0);
    EXPECT_EQ(lcdwork_draw_1st, 1);
    // In the menu run modes the whole display is marked, except on the PLC
    // monitor screens.
    machine_info.run_mode = RUNMODE_SYSMENU;
    curr_screen.screen_no = 0xE0FF;
    init_canvas_area();
    EXPECT_EQ(canvas_partcnt, 1);
    EXPECT_EQ(canvas_partarea.righttop.x, display_rect.righttop.x);
    delete_canvas_area();
    // The previous call marked the whole display, so the count has to come back to 0: this screen
    // number marks nothing even in the menu run mode.
    curr_screen.screen_no = 0xE500;
    init_canvas_area();
    EXPECT_EQ(canvas_partcnt, 0);
    machine_info.run_mode = RUNMODE_REGULAR;
    // Outside the menu run modes an in-place redraw is by itself enough to mark the display.
    is_chgscr_redrawing = 1;
    init_canvas_area();
    EXPECT_EQ(canvas_partcnt, 1);
}

TEST_F(Compositor, BackgroundDrawingIsSkippedDuringAnInPlaceRedraw) {
    // The flag lasts from here until init_canvas_area clears it. While it is set, background and
    // base bitmap drawing is skipped and the base canvas keeps its contents.
    set_canvas_redraw();
    EXPECT_EQ(is_cnvs_redraw_scrchg, 1);
    init_canvas_area();
    EXPECT_EQ(is_cnvs_redraw_scrchg, 0);
}

TEST_F(Compositor, BackgroundAndBaseBitmapsGoToTheBaseCanvas) {
    RGB pat_color{1, 2, 3}, back_color{4, 5, 6};
    draw_background_pattern(&pat_color, &back_color, 12);
    ASSERT_EQ(fakes.backgrounds.size(), 1u);
    EXPECT_EQ(fakes.backgrounds[0].ptrn_code, 12);
    EXPECT_EQ(fakes.backgrounds[0].ptrn_clr.blue, 3);
    EXPECT_EQ(fakes.backgrounds[0].grph_clr.red, 4);

    uchar data[4];
    RECT lcd_rect = make_rect(10, 40, 30, 20);
    // The third argument and the colour table choose the drawing routine: 0 gives 'p', 1 gives
    // 'z', and 1 with a colour table gives 'c'.
    draw_base_bmp(&lcd_rect, data, 0, 441, 0, 0, nullptr);
    draw_base_bmp(&lcd_rect, data, 1, 441, 0, 0, nullptr);
    draw_base_bmp(&lcd_rect, data, 1, 441, 0, 0, reinterpret_cast<COLORTBL*>(data));
    ASSERT_EQ(fakes.bitmaps.size(), 3u);
    EXPECT_EQ(fakes.bitmaps[0].kind, 'p');
    EXPECT_EQ(fakes.bitmaps[1].kind, 'z');
    EXPECT_EQ(fakes.bitmaps[2].kind, 'c');
    for (const auto& call : fakes.bitmaps) {
        EXPECT_EQ(call.rect.leftbottom.x, 18);  // moved into canvas coordinates
        EXPECT_EQ(call.rect.leftbottom.y, 48);
        EXPECT_EQ(call.rect.righttop.x, 38);
        EXPECT_EQ(call.rect.righttop.y, 28);
        EXPECT_EQ(call.clip.righttop.x, vdisplay_rect.righttop.x);
        EXPECT_EQ(call.target, area(base));
        EXPECT_EQ(call.data, data);
        EXPECT_EQ(call.byte_size, 441u);
    }
    // Skipped while a screen change runs or an in-place redraw keeps the
    // base canvas.
    machine_info.screen_changing = 1;
    draw_background_pattern(&pat_color, &back_color, 12);
    draw_base_bmp(&lcd_rect, data, 0, 441, 0, 0, nullptr);
    machine_info.screen_changing = 0;
    set_canvas_redraw();
    draw_background_pattern(&pat_color, &back_color, 12);
    draw_base_bmp(&lcd_rect, data, 0, 441, 0, 0, nullptr);
    EXPECT_EQ(fakes.backgrounds.size(), 1u);
    EXPECT_EQ(fakes.bitmaps.size(), 3u);
}

TEST_F(Compositor, DirectCopiesToTheLcd) {
    RECT r = make_rect(0, 30, 40, 20);
    // The caller's rectangle is changed: left edge 0 becomes 8. The comparison below uses the
    // clamped rectangle.
    set_canvas_core(&r);
    EXPECT_EQ(r.leftbottom.x, 8);  // clamped in place
    expect_lcd([&](int x, int y) { return in(r, x, y) ? from_work(x, y) : untouched(); });
    is_battery_show = 1;
    RECT s = make_rect(50, 60, 60, 50);
    set_canvas_put(&s);
    EXPECT_TRUE(battery_icon_shown());
    RECT frame, w = make_rect(-5, CB + 9, CR + 3, 2);
    // Clamps to the display and then takes off the margin: left -5 becomes 8 and then 0, bottom CB
    // + 9 becomes CB and then H - 1. The input is in canvas coordinates and the result in LCD
    // coordinates.
    change_frame_rect(&w, &frame);
    EXPECT_EQ(frame.leftbottom.x, 0);
    EXPECT_EQ(frame.leftbottom.y, H - 1);
    EXPECT_EQ(frame.righttop.x, W - 1);
    EXPECT_EQ(frame.righttop.y, 0);
}

// ---------------------------------------------------------------- the line-graph thread

TEST_F(Compositor, RectanglesReportedFromAnotherThreadAreNeverLost) {
    // The line-graph thread draws pixels and reports them while the main
    // thread keeps flushing; after the last flush every one is on the LCD.
    std::fill(work.begin(), work.end(), FBMEM(0));
    constexpr int count = 2000;
    std::atomic<bool> done{false};
    std::thread painter([&] {
        for (int i = 0; i < count; ++i) {
            int x = 8 + (i * 7) % model::lcd_width, y = 8 + (i * 13) % (model::lcd_height - 30);
            // The pixel is written before its rectangle is reported. In the other order a flush
            // could use up the rectangle while the canvas still held the old value. The values
            // 1..50 differ from the cleared canvas and fit in six bits.
            at(work, x, y) = FBMEM(1 + i % 50);
            RECT r = make_rect(x, y, x, y);
            add_canvas_linegraph(&r);
        }
        done = true;
    });
    while (!done) flush_canvas();
    // A flush may already have been running when the last rectangle was reported. Once the thread
    // has ended, one more flush picks up whatever is left.
    painter.join();
    flush_canvas();
    for (int i = 0; i < count; ++i) {
        int x = 8 + (i * 7) % model::lcd_width, y = 8 + (i * 13) % (model::lcd_height - 30);
        // Compared with the canvas and not with the value from step i, because a later step may
        // have drawn on the same pixel.
        ASSERT_EQ(lcd_pixel(x - 8, y - 8), at(work, x, y)) << i;
    }
}

}  // namespace
