// The walk: which active entries an event runs, queues or passes over,
// entries switched on during the walk, and a table whose end mark or entry
// lengths are broken.
#include <ostream>
#include <string>

#include "kernel/endian.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scan_suite.h"

namespace {

using WalkTest = ScanSuite;

struct WalkCase {
    const char* what;
    uint8_t tbl_attr;
    uint8_t ext_attr;
    int attr;
    int ext;
    bool runs;
    bool queued;
    bool active_after;
};

std::ostream& operator<<(std::ostream& os, const WalkCase& c) { return os << c.what; }

class WalkRule : public ScanSuite, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkRule, RunsQueuesOrPassesOver) {
    const WalkCase& c = GetParam();
    uchar* entry = append_plain_entry(c.tbl_attr, c.ext_attr, RECORDED_FUNC);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);

    EXPECT_EQ(scanning(c.attr, c.ext), 0);
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), c.runs ? 1 : 0);
    ASSERT_EQ(scan_fakes.tasks.size(), c.queued ? 1u : 0u);
    if (c.queued) {
        EXPECT_EQ(scan_fakes.tasks[0].func_code, RECORDED_FUNC);
        EXPECT_EQ(scan_fakes.tasks[0].entry, entry);
    }
    EXPECT_EQ((entry[2] & SCAN_ACTIVE) != 0, c.active_after);
    // No other attribute bit is touched.
    EXPECT_EQ(entry[2] & 0x7F, c.tbl_attr & 0x7F);
    EXPECT_EQ(entry[3], c.ext_attr);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WalkRule,
    ::testing::Values(
        WalkCase{"one-shot under another extended event", 0x90, 0x01, 0x10, 0x02, false, false, true},
        WalkCase{"one-shot under a device change", 0x90, 0x01, 0x08, 0, true, false, false},
        WalkCase{"one-shot under the unknown event", 0x90, 0x01, 0, 0, true, false, false},
        WalkCase{"drawing watcher under a device change", 0x89, 0, 0x08, 0, true, false, true},
        WalkCase{"drawing watcher under the timer", 0x89, 0, 0x20, 0, false, true, false},
        WalkCase{"extended drawing entry under another extended event", 0x91, 0x08, 0x10, 0x02, false, false, true},
        WalkCase{"extended drawing entry under its event", 0x91, 0x08, 0x10, 0x08, true, false, true},
        WalkCase{"drawing entry under the unknown event", 0x81, 0, 0, 0, false, true, false},
        WalkCase{"touch entry under a touch press", 0x82, 0, 0x02, 0, true, false, true},
        WalkCase{"touch entry under a device change", 0x82, 0, 0x08, 0, false, false, true},
        WalkCase{"inactive entry under its event", 0x08, 0, 0x08, 0, false, false, false},
        WalkCase{"inactive drawing entry", 0x01, 0, 0x20, 0, false, false, false}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(WalkTest, AnEntrySwitchedOnEarlierInTheWalkIsSeenByTheSameWalk) {
    // A drawing entry before the watcher, the watcher (always on for every
    // device change), a drawing entry behind it. Both drawing entries are
    // linked from always-on entries; the one before is reached only by the
    // next walk.
    uchar* before = append_plain_entry(SCAN_DRAWTASK, 0, RECORDED_FUNC, 8);
    EntryImage(0x88, 0, FUNC_EFFECT_ALWAYS_ON).link(-8).u8(0).append();
    EntryImage(0x88, 0, FUNC_EFFECT_ALWAYS_ON).link(11).u8(0).append();
    uchar* behind = append_plain_entry(SCAN_DRAWTASK, 0, DUMMY_FUNC, 8);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);

    EXPECT_EQ(scanning(0x08, 0), 0);
    ASSERT_EQ(scan_fakes.tasks.size(), 1u);
    EXPECT_EQ(scan_fakes.tasks[0].entry, behind);
    EXPECT_EQ(before[2], SCAN_ACTIVE | SCAN_DRAWTASK);
    EXPECT_EQ(behind[2], SCAN_DRAWTASK);

    EXPECT_EQ(scanning(0x08, 0), 0);
    ASSERT_EQ(scan_fakes.tasks.size(), 3u);
    EXPECT_EQ(scan_fakes.tasks[1].entry, before);
    EXPECT_EQ(scan_fakes.tasks[2].entry, behind);
}

TEST_F(WalkTest, AnUndefinedCodeIsReportedAndTheWalkGoesOn) {
    uchar* undefined = append_plain_entry(0x88, 0, 0xB2);
    append_plain_entry(0x88, 0, RECORDED_FUNC);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);

    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_EQ(scan_fakes.messages, std::vector<std::string>{"function 0x00B2 not defined."});
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 1);
    EXPECT_EQ(undefined[2], 0x88);
}

TEST_F(WalkTest, AMissingEndMarkStopsTheWalkBeforeAnythingRuns) {
    append_plain_entry(0x88, 0, RECORDED_FUNC);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);
    put_le16(NexttableAddress, 6);

    EXPECT_EQ(scanning(0x08, 0), -1);
    EXPECT_EQ(scan_fakes.messages, std::vector<std::string>{"scan table : EOF not found !!"});
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 0);
}

// A broken entry length behind one good entry: the good entry has run, the
// walk stops at the broken one instead of looping or leaving the area.
class CorruptLength : public ScanSuite, public ::testing::WithParamInterface<int> {};

TEST_P(CorruptLength, StopsTheWalkWithTheEndMarkMessage) {
    append_plain_entry(0x88, 0, RECORDED_FUNC);
    uchar* broken = append_plain_entry(0x88, 0, RECORDED_FUNC);
    append_plain_entry(0x88, 0, RECORDED_FUNC);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);
    put_le16(broken, static_cast<uint16_t>(GetParam()));

    EXPECT_EQ(scanning(0x08, 0), -1);
    EXPECT_EQ(scan_fakes.messages, std::vector<std::string>{"scan table : EOF not found !!"});
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 1);
}

// 0; negative but not the end mark; shorter than the head.
INSTANTIATE_TEST_SUITE_P(Lengths, CorruptLength, ::testing::Values(0, -2, -32768, 5));

TEST_F(WalkTest, AnEntryReachingPastTheAreasEndStopsTheWalk) {
    // Inactive entries of at most 32,767 bytes up to 10 bytes before the
    // area's end, then an entry that claims 20 bytes.
    uchar* const last = get_scantable_end() - 10;
    while (last - NexttableAddress > 32000) append_plain_entry(0x08, 0, RECORDED_FUNC, 32000);
    append_plain_entry(0x08, 0, RECORDED_FUNC, static_cast<size_t>(last - NexttableAddress));
    ASSERT_EQ(NexttableAddress, last);
    ASSERT_EQ(set_screen_scantable_eot(get_scantable_end() - 2), OK);
    put_le16(last, 20);
    last[2] = 0x88;

    EXPECT_EQ(scanning(0x08, 0), -1);
    EXPECT_EQ(scan_fakes.messages, std::vector<std::string>{"scan table : EOF not found !!"});
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 0);
}

TEST_F(WalkTest, WalkingEveryEventClassRunsOnlyItsEntries) {
    struct Entry {
        uint8_t attr;
        uint8_t ext;
        uint16_t func;
    };
    // Dummy codes report themselves: 0x01 touch on, 0x04 touch off, 0x08
    // keyboard, 0x0B timer, 0x0C system time.
    const Entry entries[] = {{0x82, 0, 0x01}, {0x84, 0, 0x04}, {0xC0, 0, 0x08}, {0xA0, 0, 0x0B}, {0x90, 0x80, 0x0C}};
    for (const Entry& e : entries) append_plain_entry(e.attr, e.ext, e.func);
    ASSERT_EQ(set_screen_scantable_eot(NexttableAddress), OK);

    const struct {
        int attr, ext;
        const char* message;
    } walks[] = {{0x02, 0, "Dummy function called.FunCode = 1"},
                 {0x04, 0, "Dummy function called.FunCode = 4"},
                 {0x40, 0, "Dummy function called.FunCode = 8"},
                 {0x20, 0, "Dummy function called.FunCode = b"},
                 {0x10, 0x80, "Dummy function called.FunCode = c"}};
    for (const auto& w : walks) {
        scan_fakes.messages.clear();
        EXPECT_EQ(scanning(w.attr, w.ext), 0);
        EXPECT_EQ(scan_fakes.messages, std::vector<std::string>{w.message}) << w.message;
    }
    scan_fakes.messages.clear();
    EXPECT_EQ(scanning(0x08, 0), 0);
    EXPECT_TRUE(scan_fakes.messages.empty());
}

}  // namespace
