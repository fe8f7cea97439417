// History headers written from outside: the history area is the panel's
// word device 0xAA, which the "?" protocol writes (WMW). Each word of a
// block header that bounds its ring (the slot count, the record count, the
// newest slot) is written with 0, 1, the configured count and 0x7FFF;
// alarms and line samples follow, the lists walk the ring, the line graph
// reads it: nothing outside the group's block changes, in backup memory or
// in the area's RAM image, the lists show only records that were added,
// and the next start keeps the other groups.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "history/hist_fixture.h"
#include "kernel/mmap.h"
#include "parts/alarmdata.h"
#include "parts/line_hist.h"
#include "parts/linegraph_table.h"
#include "support/gp_frame.h"
#include "toolcom/memcom.h"

using namespace hist;

namespace {

constexpr uint8_t KEEP_BOTH = 0x03;  // triggered and recovered kept; wraps
constexpr int SLOT_WORD = 5, COUNT_WORD = 6, NEWEST_WORD = 7;

struct Block {
    bool alarm;
    int group;
};
std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << (b.alarm ? "alarm group " : "line group ") << b.group;
}

}  // namespace

class HeaderCheck : public HistTest {
protected:
    void TearDown() override {
        clear_alarmdata();
        HistTest::TearDown();
    }
    // Two alarm groups (level 1: in alarm while on), a timer line group of
    // two 16-bit channels and a trigger line group of one 32-bit channel.
    void boot_groups() {
        alarm_group(0, 4, 1, KEEP_BOTH);
        alarm_group(1, 5, 1, KEEP_BOTH);
        line_timer_group(0, 5, 1);
        line_trigger_group(1, 3, 0, 129, 1);
        boot();
        started();
    }
    uint8_t* block_of(const Block& b) {
        return b.alarm ? get_alarm_hist_address(b.group) : get_line_hist_address(b.group);
    }
    size_t offset_of(const Block& b) { return size_t(block_of(b) - area()); }
    size_t size_of(const Block& b) {
        return size_t(b.alarm ? get_alarm_hist_size(b.group) : get_line_hist_size(b.group));
    }
    int slots_of(const Block& b) {
        return b.alarm ? machine_config.alarm_history.group[b.group].rec_cnt
                       : machine_config.line_history.group[b.group].rec_cnt;
    }
    // One word of a block header, as the "?" protocol writes it; the reply.
    std::string write_header_word(const Block& b, int word, uint16_t value) {
        char data[8];
        std::snprintf(data, sizeof data, "%04X", unsigned(value));
        const std::string req = gp::history_write(uint32_t(offset_of(b) / 2 + size_t(word)), 1, data);
        uint8_t res[64] = {};
        const int n = qvmem_write_process(res, reinterpret_cast<const uint8_t*>(req.data()), int(req.size()));
        return std::string(reinterpret_cast<const char*>(res), size_t(std::max(n, 0)));
    }
    // An alarm of point `bit` comes and goes in group g (two records).
    void alarm_event(int g, int bit) {
        for (bool on : {true, false}) {
            set_alarm_bit(g, bit, on);
            ASSERT_EQ(check_alarm_device(g), 0);
        }
        added[g].push_back({bit, 1});
        added[g].push_back({bit, 2});
    }
    void line_sample(int g, uint16_t v) {
        set_word(LINE_WATCH + 20 * uint32_t(g), v);
        set_word(LINE_WATCH + 20 * uint32_t(g) + 1, v);
        ASSERT_EQ(get_line_sampling_value(g), 0);
    }
    // Every record the list of group g shows, newest first, by time and by
    // frequency, is one that was added to it.
    ::testing::AssertionResult lists_show_added_records(int g) {
        clear_alarmdata();
        set_alarmdata_mode(0);
        set_alarmdata_group(uint8_t(g));
        set_alarmdata_watch_count(16);
        set_alarmdata_events(0x07);
        if (create_alarmdata(g) != 0) return ::testing::AssertionFailure() << "no time list";
        const int tail = get_alarmdata_tailidx();
        if (tail >= slots_of({true, g})) return ::testing::AssertionFailure() << "rows beyond the ring: " << tail;
        for (int pos = 0; pos <= tail; ++pos) {
            const ALARM_HIST_RECORD* r = get_time_alarmdata_record(pos);
            if (r == nullptr) return ::testing::AssertionFailure() << "row " << pos << " has no record";
            const Rec shown{r->dev_bit, r->status};
            if (std::find(added[g].begin(), added[g].end(), shown) == added[g].end())
                return ::testing::AssertionFailure() << "row " << pos << " shows " << shown;
        }
        clear_alarmdata();
        set_alarmdata_mode(1);
        set_alarmdata_group(uint8_t(g));
        set_alarmdata_watch_count(16);
        if (create_alarmdata(g) != 0) return ::testing::AssertionFailure() << "no frequency list";
        int counted = 0;
        for (int pos = 0; pos <= get_alarmdata_tailidx(); ++pos) {
            const auto* row = static_cast<const ALARM_DATA_FREQ*>(get_alarmdata(pos));
            if (row == nullptr) return ::testing::AssertionFailure() << "frequency row " << pos << " missing";
            counted += std::atoi(row->count);
            const Rec point{get_freq_point_number(pos), 1};
            if (std::find(added[g].begin(), added[g].end(), point) == added[g].end())
                return ::testing::AssertionFailure() << "frequency row of point " << point.bit;
        }
        if (counted > slots_of({true, g})) return ::testing::AssertionFailure() << counted << " occurrences counted";
        clear_alarmdata();
        return ::testing::AssertionSuccess();
    }
    // The block's header names its group as configured, with indexes on
    // its slots.
    ::testing::AssertionResult header_sane(const Block& b) {
        HIST_HEADER h;
        std::memcpy(&h, block_of(b), sizeof h);
        const int slots = slots_of(b);
        if (h.group_num != b.group || h.total_rec != slots || h.curr_rec < 0 || h.curr_rec > slots ||
            h.curr_idx < -1 || h.curr_idx >= slots)
            return ::testing::AssertionFailure() << "group " << h.group_num << " slots " << h.total_rec << " held "
                                                 << h.curr_rec << " newest " << h.curr_idx;
        return ::testing::AssertionSuccess();
    }

    std::vector<Rec> added[ALARM_GROUP_MAX];
};

TEST_F(HeaderCheck, HeaderWordsWrittenFromOutsideNeverMoveARingOutOfItsBlock) {
    boot_groups();
    // The memory map lays the device values right behind the history area.
    ASSERT_EQ(static_cast<uint8_t*>(get_mmap_address(MMAP_ID_DEVICE_VALUE)),
              area() + get_mmap_length(MMAP_ID_HISTORY));
    const Block blocks[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    uint16_t v = 1;
    for (const Block& b : blocks) {
        for (int word : {SLOT_WORD, COUNT_WORD, NEWEST_WORD}) {
            for (uint16_t value : {uint16_t(0), uint16_t(1), uint16_t(slots_of(b)), uint16_t(0x7FFF)}) {
                SCOPED_TRACE(::testing::Message() << b << ", word " << word << " := " << value);
                // Every group holds records; then the word is written.
                alarm_event(0, 1);
                alarm_event(1, 1);
                line_sample(0, v++);
                line_sample(1, v++);
                const std::vector<uint8_t> ram = ram_image();
                const std::vector<uint8_t> mram = mram_history();
                ASSERT_EQ(write_header_word(b, word, value).substr(0, 6), "?01WMW");

                // Records of the group, the lists, the PC tool's count and
                // the line graph's reads.
                int16_t count = 0;
                if (b.alarm) {
                    for (int i = 0; i < 3; ++i) alarm_event(b.group, 3);
                    EXPECT_TRUE(lists_show_added_records(b.group));
                    EXPECT_EQ(get_alarm_hist_curr_rec(b.group, &count), 0);
                } else {
                    for (int i = 0; i < 4; ++i) line_sample(b.group, v++);
                    EXPECT_EQ(get_line_hist_curr_rec(b.group, &count), 0);
                    for (int k = 0; k <= get_linedata_tailidx(b.group); ++k) get_linedata_hist(b.group, 0, k, 0);
                }
                EXPECT_GE(count, 0);
                EXPECT_LE(count, slots_of(b));
                EXPECT_TRUE(header_sane(b));

                EXPECT_EQ(changed_outside(ram, ram_image(), offset_of(b), size_of(b)), "");
                EXPECT_EQ(changed_outside(mram, mram_history(), offset_of(b), size_of(b)), "");
                EXPECT_TRUE(mirrored());

                // The next start keeps the other groups as they are.
                const std::vector<uint8_t> before = mram_history();
                restart();
                started();
                EXPECT_EQ(changed_outside(before, mram_history(), offset_of(b), size_of(b)), "");
                for (const Block& other : blocks) {
                    EXPECT_TRUE(header_sane(other)) << other;
                }
                for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
                    if (!(b.alarm && b.group == g)) {
                        EXPECT_TRUE(lists_show_added_records(g)) << g;
                    }
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// A line ring whose slot count is written as 0x7FFF would, unchecked, go
// on past its block, past the data-logging part and past the area's end
// into the device values behind it. (The "?" protocol reaches the first
// 65,535 bytes of the area: the block lies there.)
TEST_F(HeaderCheck, ARingNeverRunsPastTheArea) {
    alarm_group(0, 6000, 1, KEEP_BOTH);  // 16 + 60,000 bytes
    line_timer_group(0, 1000, 1);        // 16 + 1,000 x 4 bytes, ending at 64,032
    boot();
    started();
    const Block line{false, 0};
    ASSERT_EQ(offset_of(line) + size_of(line), 64032u);
    for (int i = 0; i < 1000; ++i) line_sample(0, uint16_t(i));
    ASSERT_EQ(get_line_hist_curridx(0), 999);
    const std::vector<uint8_t> ram = ram_image();
    ASSERT_EQ(write_header_word(line, SLOT_WORD, 0x7FFF).substr(0, 6), "?01WMW");
    // Enough samples to reach 64 bytes past the area's end from slot 1,000.
    const int past_end = (get_mmap_length(MMAP_ID_HISTORY) + 64 - 64032) / 4 + 1;
    for (int i = 0; i < past_end; ++i) line_sample(0, uint16_t(7000 + i));
    EXPECT_TRUE(header_sane(line));
    EXPECT_EQ(changed_outside(ram, ram_image(), offset_of(line), size_of(line)), "");
}
