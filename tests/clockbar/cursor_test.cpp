// The input cursor entry: every blink-timer walk wakes the input drawing it
// links to.
#include "clockbar_fixture.h"
#include "scan/scan_cursor.h"

namespace {
using CursorEntry = ClockBarTest;

TEST_F(CursorEntry, WakesTheLinkedInputDrawing) {
    // A REVERSE_CONTROL of draw type 1 (13 bytes) and the drawing entry
    // right behind it.
    uchar* cursor = EntryImage(SCAN_ACTIVE | SCAN_TIMER, 0, 0x7E).u8(0).u8(0).link(13).u8(0).append();
    ASSERT_NE(cursor, nullptr);
    uchar* input = append_plain_entry(SCAN_DRAWTASK, 0, 0x8D, 20);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(operate_cursor(cursor), OK);
    EXPECT_EQ(input[2], SCAN_ACTIVE | SCAN_DRAWTASK);
    // Again at the next walk, once the task table has run it.
    clear_scan_active(input);
    operate_cursor(cursor);
    EXPECT_EQ(input[2], SCAN_ACTIVE | SCAN_DRAWTASK);
}
}  // namespace
