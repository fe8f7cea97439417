// The scan table's area, its three segments, the end mark, the clears and
// the append routine.
#include <cstring>

#include "kernel/endian.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scan_suite.h"

namespace {

// Checks how the scan table's fixed area is divided into the watch, second global and screen
// segments, which lie behind one another and share one end mark. Entries are appended at the
// cursor NexttableAddress, and a placing operation then writes the end mark and moves the tops of
// the segments behind it. An append or end mark that does not fit sets a full flag, which makes
// later appends, placings and walks refuse until a clear. The tests follow these rules through
// normal filling, the clears and the last bytes of the area.
constexpr size_t AREA_BYTES = 400000;

// Reads the first two bytes at a place, which hold either an entry's length or the end mark
// 0xFFFF.
uint16_t u16_at(const uchar* p) { return get_le16(p); }

class SegmentTest : public ScanSuite {
protected:
    uchar* top() { return get_watch_scantable(); }
    uchar* end() { return get_scantable_end(); }
    // One plain entry per segment: watch (code 0x01), second global (0x04),
    // screen (0x08), each ended by its own placing operation.
    void fill_three_segments() {
        // The order matters: each segment begins where the one before it ended, so the watch
        // segment has to be closed first.
        append_plain_entry(0x88, 0, 0x01, 10);
        ASSERT_EQ(set_watch_scantable_eot(NexttableAddress), OK);
        // Closing the watch segment has moved the screen top to 10, which is where the second
        // global segment starts while it is still empty.
        NexttableAddress = get_screen_scantable();
        append_plain_entry(0x88, 0, 0x04, 12);
        ASSERT_EQ(set_global2_scantable_eot(NexttableAddress), OK);
        NexttableAddress = get_screen_scantable();
        append_plain_entry(0x88, 0, 0x08, 14);
        ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);
    }
};

TEST_F(SegmentTest, AnEmptyTableHoldsOnlyTheEndMarkAndWalksWithoutRunningAnything) {
    EXPECT_EQ(get_scantable_end() - top(), static_cast<long>(AREA_BYTES));
    EXPECT_EQ(get_screen_scantable(), top());
    EXPECT_EQ(NexttableAddress, top());
    EXPECT_EQ(u16_at(top()), 0xFFFF);
    EXPECT_EQ(get_scan_last_screen(), 0xFFFF);
    EXPECT_FALSE(is_full_scantable());
    EXPECT_TRUE(read_scan_table().empty());

    // An empty table is a valid one, so the walk returns 0 and not -1.
    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_TRUE(scan_fakes.tasks.empty());
    EXPECT_TRUE(scan_fakes.messages.empty());
}

TEST_F(SegmentTest, EachPlacingOperationMovesOnlyTheTopsBehindItsSegment) {
    fill_three_segments();
    // watch 10 bytes at 0, second global 12 at 10, screen 14 at 22.
    EXPECT_EQ(read_scan_table(), (std::vector<ScanEntry>{{0, 10, 0x88, 0, 0x01},
                                                         {10, 12, 0x88, 0, 0x04},
                                                         {22, 14, 0x88, 0, 0x08}}));
    EXPECT_EQ(scan_offset(get_screen_scantable()), 22u);
    // The end mark follows the last entry: 22 + 14 = 36.
    EXPECT_EQ(u16_at(scan_at(36)), 0xFFFF);
}

TEST_F(SegmentTest, ClearingTheSecondGlobalSegmentKeepsTheWatchSegment) {
    fill_three_segments();
    EXPECT_EQ(clear_global2_scantable(), OK);
    EXPECT_EQ(read_scan_table(), (std::vector<ScanEntry>{{0, 10, 0x88, 0, 0x01}}));
    // The screen segment lies behind the cleared one, so its entry goes too and its top falls back
    // from 22 to 10.
    EXPECT_EQ(scan_offset(get_screen_scantable()), 10u);
    EXPECT_EQ(scanning(0x08, 0), 0);
}

TEST_F(SegmentTest, ClearingTheScreenSegmentKeepsTheSecondGlobalSegment) {
    fill_three_segments();
    EXPECT_EQ(clear_screen_scantable(), OK);
    EXPECT_EQ(scan_func_codes(read_scan_table()), (std::vector<uint16_t>{0x01, 0x04}));
    EXPECT_EQ(scan_offset(get_screen_scantable()), 22u);
    // The end mark now stands where the screen entry's length was, which is enough to hide that
    // entry from the reader.
    EXPECT_EQ(u16_at(scan_at(22)), 0xFFFF);
}

TEST_F(SegmentTest, ClearingTheWholeTableZeroesItAndKeepsTheLastUserScreen) {
    static uchar screen[1];
    scan_fakes.screens[7] = screen;
    ASSERT_EQ(load_scantable(7), 0);
    fill_three_segments();
    EXPECT_EQ(clear_all_scantable(), OK);
    EXPECT_TRUE(read_scan_table().empty());
    EXPECT_EQ(u16_at(top()), 0xFFFF);
    // These bytes held the first entry's attribute 0x88, so a zero here shows that the old
    // contents were wiped and not merely cut off by an end mark.
    EXPECT_EQ(u16_at(top() + 2), 0);
    EXPECT_EQ(get_screen_scantable(), top());
    EXPECT_EQ(get_scan_last_screen(), 7);
}

TEST_F(SegmentTest, AnEndMarkEndingExactlyAtTheAreasEndIsPlaced) {
    // The mark takes two bytes, so this is the last place where it fits.
    EXPECT_EQ(set_screen_scantable_eot(end() - 2), OK);
    EXPECT_EQ(u16_at(end() - 2), 0xFFFF);
    EXPECT_FALSE(is_full_scantable());
}

TEST_F(SegmentTest, AnEndMarkOneByteFurtherFillsTheTableUntilAClear) {
    append_plain_entry(0x88, 0, RECORDED_FUNC);
    ASSERT_EQ(set_watch_scantable_eot(NexttableAddress), OK);
    uchar* const watch_end = NexttableAddress;

    EXPECT_EQ(set_screen_scantable_eot(end() - 1), NG);
    EXPECT_TRUE(is_full_scantable());
    EXPECT_EQ(end()[-1], 0);  // nothing written

    // Every later placing and walk refuses, even at a valid place.
    EXPECT_EQ(set_watch_scantable_eot(watch_end), NG);
    EXPECT_EQ(set_global2_scantable_eot(watch_end), NG);
    EXPECT_EQ(set_screen_scantable_eot(watch_end), NG);
    // A full table makes the walk return -1 without running an entry or reporting a message.
    EXPECT_EQ(scanning(0x08, 0), -1);
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 0);
    EXPECT_TRUE(scan_fakes.messages.empty());

    EXPECT_EQ(clear_screen_scantable(), OK);
    EXPECT_FALSE(is_full_scantable());
    // The walk works again because the end mark placed behind the watch entry is still there; the
    // refused placings did not overwrite it.
    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 1);
}

// A screen that overflows the table, a clear, and the next compile.
TEST_F(SegmentTest, AfterAnOverflowAClearResetsOnlyTheFlagAndTheNextCompilePlacesTheEndMark) {
    static uchar screen[1];
    scan_fakes.screens[3] = screen;
    append_plain_entry(0x88, 0, RECORDED_FUNC);
    ASSERT_EQ(set_watch_scantable_eot(NexttableAddress), OK);
    uchar* const screen_top = get_screen_scantable();

    // load_scantable() runs this in place of a real screen compile. It appends 1000-byte entries
    // until one is refused, which sets the full flag.
    compiler_fakes.build_screen = [] {
        while (append_plain_entry(0x08, 0, 0x01, 1000) != nullptr) {
        }
    };
    // Loading returns 0 even though the screen overflowed, so only the full flag tells the caller.
    EXPECT_EQ(load_scantable(3), 0);
    EXPECT_TRUE(is_full_scantable());
    EXPECT_EQ(scanning(0x08, 0), -1);

    EXPECT_EQ(clear_screen_scantable(), OK);
    EXPECT_FALSE(is_full_scantable());
    EXPECT_EQ(get_screen_scantable(), screen_top);
    // The clear could not place its end mark: the old entries still follow.
    EXPECT_EQ(u16_at(screen_top), 1000);

    compiler_fakes.build_screen = [] { append_plain_entry(0x88, 0, DUMMY_FUNC, 8); };
    EXPECT_EQ(load_scantable(3), 0);
    EXPECT_FALSE(is_full_scantable());
    // The new 8-byte entry overwrites the start of the first old one, and the end mark right
    // behind it cuts off the rest of the overflowed screen.
    EXPECT_EQ(u16_at(screen_top + 8), 0xFFFF);
    EXPECT_EQ(scan_func_codes(read_scan_table()), (std::vector<uint16_t>{RECORDED_FUNC, DUMMY_FUNC}));
    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 1);
    EXPECT_EQ(scan_fakes.count_messages("Dummy function called.FunCode = 4"), 1);
}

TEST_F(SegmentTest, AnEntryThatDoesNotFitIsNotWrittenAndFillsTheTable) {
    // The fill pattern would reveal a partial write: the 12-byte entry is two bytes too long for
    // the 10 bytes left.
    std::memset(end() - 16, 0xA5, 16);
    NexttableAddress = end() - 10;
    const uchar entry[12] = {12, 0, 0x88, 0, 0x35, 0};

    EXPECT_EQ(append_scantable_entry(entry, sizeof entry), nullptr);
    EXPECT_TRUE(is_full_scantable());
    EXPECT_EQ(NexttableAddress, end() - 10);
    for (const uchar* p = end() - 16; p < end(); ++p) EXPECT_EQ(*p, 0xA5);

    // Once full, nothing more is appended, even what would fit.
    EXPECT_EQ(append_scantable_entry(entry, 6), nullptr);
    EXPECT_EQ(NexttableAddress, end() - 10);
}

TEST_F(SegmentTest, AnEntryEndingExactlyAtTheAreasEndIsAppendedButLeavesNoRoomForTheEndMark) {
    NexttableAddress = end() - 12;
    const uchar entry[12] = {12, 0, 0x88, 0, 0x35, 0};
    // The append checks only the entry's own size and keeps no two bytes free for the end mark, so
    // a successful append does not promise that the table can still be closed.
    EXPECT_EQ(append_scantable_entry(entry, sizeof entry), end() - 12);
    EXPECT_EQ(NexttableAddress, end());
    EXPECT_FALSE(is_full_scantable());
    EXPECT_EQ(std::memcmp(end() - 12, entry, sizeof entry), 0);

    EXPECT_EQ(set_screen_scantable_eot(NexttableAddress), NG);
    EXPECT_TRUE(is_full_scantable());
}

TEST_F(SegmentTest, AppendingCopiesTheEntryAtTheCursorAndAdvancesIt) {
    const uchar entry[7] = {7, 0, 0x81, 0x00, 0x86, 0x00, 0x5A};
    uchar* at = append_scantable_entry(entry, sizeof entry);
    EXPECT_EQ(at, top());
    EXPECT_EQ(NexttableAddress, top() + 7);
    EXPECT_EQ(std::memcmp(at, entry, sizeof entry), 0);
    // Starting the global segments again puts the cursor back at the top of the area, so the next
    // append would land on this entry.
    EXPECT_EQ(init_global_scantable(), OK);
    EXPECT_EQ(NexttableAddress, top());
}

}  // namespace
