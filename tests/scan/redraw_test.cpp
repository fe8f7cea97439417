// The redraw entry: its layout, and the walk of EVENT_REDRAW_PARTS that
// wakes the drawing entries of the parts the redraw region meets.
#include "kernel/endian.h"
#include "scan/scan_table.h"
#include "scan_suite.h"

namespace {

// Checks how a part's drawing is woken through its redraw entry. The helper part() puts two
// entries into the table, the redraw entry and then the drawing entry it links to. The tests close
// the table with an end mark, walk it with scanning() under the extended redraw event, and look at
// the queued tasks and at the drawing entry's attribute byte.
class RedrawTest : public ScanSuite {
protected:
    // A part: its redraw entry and, behind it, its inactive drawing entry.
    uchar* part(short left, short bottom, short right, short top) {
        // Corners go in as left-bottom, then right-top, and y grows downward, so bottom is the
        // larger number.
        const RECT rect{{left, bottom}, {right, top}};
        uchar* redraw = Make_Scantable_Redraw(&rect);
        uchar* drawing = append_plain_entry(SCAN_DRAWTASK, 0, DUMMY_FUNC, 8);
        // The link can only be filled in now, because the drawing entry's address is unknown until
        // it has been appended.
        put_le32(redraw + 14, static_cast<uint32_t>(scantable_link(drawing)));
        return drawing;
    }
};

TEST_F(RedrawTest, TheEntryCarriesThePartsRectangleAndAZeroLink) {
    const RECT rect{{10, 200}, {-3, 0x1234}};
    uchar* e = Make_Scantable_Redraw(&rect);
    ASSERT_EQ(e, get_watch_scantable());
    EXPECT_EQ(NexttableAddress, e + 19);
    // Numbers are stored low byte first: length 19, attributes 0x90 and 0x08, code 0x0042, four
    // coordinates, then the link. The -3 becomes 0xFD 0xFF.
    const uchar expected[19] = {19,   0,    0x90, 0x08, 0x42, 0x00, 10, 0, 200, 0, 0xFD, 0xFF, 0x34, 0x12,
                                0,    0,    0,    0,    0};
    EXPECT_EQ(std::vector<uchar>(e, e + 19), std::vector<uchar>(expected, expected + 19));
}

TEST_F(RedrawTest, TheRedrawWalkQueuesTheDrawingOfPartsTheRegionMeets) {
    uchar* inside = part(20, 60, 80, 20);
    uchar* touching = part(100, 40, 120, 30);
    uchar* apart = part(200, 300, 260, 250);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);

    scan_fakes.redraw_pending = true;
    // The region spans x 50 to 100 and y 10 to 40. The first part overlaps it, the second only
    // shares the edge x = 100 and still counts, and the third starts at x = 200.
    scan_fakes.redraw_rect = RECT{{50, 40}, {100, 10}};
    EXPECT_EQ(scanning(0x10, EXT_REDRAW_PARTS), 0);
    ASSERT_EQ(scan_fakes.tasks.size(), 2u);
    EXPECT_EQ(scan_fakes.tasks[0].entry, inside);
    EXPECT_EQ(scan_fakes.tasks[1].entry, touching);
    EXPECT_EQ(apart[2], SCAN_DRAWTASK);

    // Other extended events pass the redraw entries over.
    scan_fakes.tasks.clear();
    EXPECT_EQ(scanning(0x10, EXT_FLOW_TIMER), 0);
    EXPECT_TRUE(scan_fakes.tasks.empty());
}

TEST_F(RedrawTest, WithoutARegionNothingIsWoken) {
    uchar* drawing = part(20, 60, 80, 20);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);
    EXPECT_EQ(scanning(0x10, EXT_REDRAW_PARTS), 0);
    EXPECT_EQ(drawing[2], SCAN_DRAWTASK);
    EXPECT_TRUE(scan_fakes.tasks.empty());
}

TEST_F(RedrawTest, ARedrawEntryThatDoesNotFitIsNotAppended) {
    // One byte short of the 19 the entry needs.
    NexttableAddress = get_scantable_end() - 18;
    const RECT rect{{0, 0}, {0, 0}};
    EXPECT_EQ(Make_Scantable_Redraw(&rect), nullptr);
    EXPECT_TRUE(is_full_scantable());
}

}  // namespace
