// Power cuts in the middle of a history change: the backup memory's writes
// stop after the k-th one (for every k the change makes), the panel starts
// again from what MRAM holds, and the ring it finds keeps every record the
// change did not replace, names as newest a record that really was the
// newest, and holds nothing but real records.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <set>
#include <unistd.h>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/scantable_build.h"
#include "history/hist_fixture.h"
#include "kernel/mmap.h"
#include "parts/line_hist.h"
#include "store/mram.h"

using namespace hist;

namespace {

// -1: every write reaches the chip; n: n more writes do, then none.
std::atomic<int> writes_left{-1};
std::atomic<int> writes_made{0};

ssize_t cut_pwrite(int fd, const void* buf, size_t count, off_t offset) {
    ++writes_made;
    if (writes_left == 0) {
        errno = EIO;
        return -1;
    }
    if (writes_left > 0) --writes_left;
    return ::pwrite(fd, buf, count, offset);
}

class PowerCut : public HistTest {
protected:
    // A panel that has run: the configuration's blocks and what `prepare`
    // recorded, on a chip that was just cleared.
    void fresh(const std::function<void()>& prepare) {
        NexttableAddress = nullptr;
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        boot();
        started();
        prepare();
    }
    // Runs `change` with the chip failing after `allowed` writes (-1 none)
    // and answers how many writes it made.
    int cut(int allowed, const std::function<void()>& change) {
        writes_left = allowed;
        writes_made = 0;
        set_mram_io(nullptr, cut_pwrite);
        change();
        set_mram_io(nullptr, nullptr);
        writes_left = -1;
        return writes_made;
    }
    // For every cut point of `change`: what the next start finds passes
    // `check` (given the records before the change).
    template <typename State>
    void every_cut(const std::function<void()>& prepare, const std::function<void()>& change,
                   const std::function<State()>& state, const std::function<void(const State&, const State&)>& check) {
        fresh(prepare);
        const int writes = cut(-1, change);
        ASSERT_GT(writes, 0);
        for (int k = 0; k <= writes; ++k) {
            SCOPED_TRACE("power cut after write " + std::to_string(k) + " of " + std::to_string(writes));
            fresh(prepare);
            const State before = state();
            cut(k, change);
            restart();
            check(before, state());
            if (HasFatalFailure()) return;
        }
    }
};

// A ring as a start finds it: records oldest first, the newest, and whether
// the block was kept.
struct AlarmRing {
    std::vector<int> bits;
    std::vector<int> statuses;
    int newest = -1;
    bool intact = false;
};

constexpr int SLOTS = 120;  // 1,200 bytes of records: writes of several pieces

}  // namespace

class AlarmCut : public PowerCut {
protected:
    void SetUp() override {
        PowerCut::SetUp();
        alarm_group(0, SLOTS, 1, 0x03, 16);
    }
    AlarmRing ring() {
        AlarmRing r;
        const ALARM_HIST_HEADER h = header(0);
        r.intact = h.total_rec == SLOTS;
        for (const Rec& x : records(0)) {
            r.bits.push_back(x.bit);
            r.statuses.push_back(x.status);
        }
        if (h.curr_idx >= 0) r.newest = get_alarm_hist_record(0)[h.curr_idx].dev_bit;
        return r;
    }
    static void add(int from, int to) {
        for (int b = from; b < to; ++b) ASSERT_EQ(add_alarm_hist(0, b, 1), 0);
    }
    // Every record a real one (triggered, of a bit recorded before or the
    // new one), none lost but `lost`, the newest one of `newest`.
    static void expect_ring(const AlarmRing& before, const AlarmRing& after, std::set<int> lost, std::set<int> added,
                            std::set<int> newest) {
        ASSERT_TRUE(after.intact);
        std::set<int> known(before.bits.begin(), before.bits.end());
        known.insert(added.begin(), added.end());
        for (size_t i = 0; i < after.bits.size(); ++i) {
            EXPECT_EQ(after.statuses[i], 1) << "record " << i;
            EXPECT_TRUE(known.count(after.bits[i])) << "record " << i << " bit " << after.bits[i];
        }
        std::set<int> kept(after.bits.begin(), after.bits.end());
        for (int b : before.bits)
            if (!lost.count(b)) {
                EXPECT_TRUE(kept.count(b)) << "bit " << b << " lost";
            }
        EXPECT_TRUE(newest.count(after.newest)) << "newest " << after.newest;
    }
};

TEST_F(AlarmCut, AddingToARingWithFreeSlots) {
    every_cut<AlarmRing>([] { add(0, 50); }, [] { add(50, 51); }, [this] { return ring(); },
                         [](const AlarmRing& before, const AlarmRing& after) {
                             expect_ring(before, after, {}, {50}, {49, 50});
                             EXPECT_TRUE(after.bits.size() == 50 || after.bits.size() == 51);
                         });
}

TEST_F(AlarmCut, AddingToAFullRingOverwritesOnlyTheOldest) {
    // Records 30-149 in slots 30-119, 0-29: the newest in slot 29.
    every_cut<AlarmRing>([] { add(0, 150); }, [] { add(150, 151); }, [this] { return ring(); },
                         [](const AlarmRing& before, const AlarmRing& after) {
                             expect_ring(before, after, {30}, {150}, {149, 150});
                             EXPECT_EQ(after.bits.size(), size_t(SLOTS));
                         });
}

TEST_F(AlarmCut, DeletingFromTheOlderPartOfAWrappedRing) {
    // Slot 60 holds record 60: the records behind it up to the block's end
    // and round to the newest move down.
    every_cut<AlarmRing>([] { add(0, 150); }, [] { ASSERT_EQ(delete_alarm_hist(0, 60), 0); },
                         [this] { return ring(); },
                         [](const AlarmRing& before, const AlarmRing& after) {
                             expect_ring(before, after, {60}, {}, {149});
                             EXPECT_TRUE(after.bits.size() == SLOTS || after.bits.size() == SLOTS - 1);
                         });
}

TEST_F(AlarmCut, DeletingTheNewestRecord) {
    every_cut<AlarmRing>([] { add(0, 150); }, [] { ASSERT_EQ(delete_alarm_hist(0, 29), 0); },
                         [this] { return ring(); },
                         [](const AlarmRing& before, const AlarmRing& after) {
                             expect_ring(before, after, {149}, {}, {148, 149});
                         });
}

TEST_F(AlarmCut, ClearingLeavesTheWholeRingOrNone) {
    every_cut<AlarmRing>([] { add(0, 150); }, [] { clear_alarm_hist(0); }, [this] { return ring(); },
                         [](const AlarmRing& before, const AlarmRing& after) {
                             ASSERT_TRUE(after.intact);
                             if (!after.bits.empty()) {
                                 EXPECT_EQ(after.bits, before.bits);
                             }
                         });
}

namespace {

// The samples of a line ring, oldest first, each by its first channel.
struct LineRing {
    std::vector<int> values;
    int newest = -1;
    bool intact = false;
};

}  // namespace

class LineCut : public PowerCut {
protected:
    void SetUp() override {
        PowerCut::SetUp();
        line_trigger_group(0, SLOTS, 0x01, 1, 4);  // 8-byte samples, 960 bytes
    }
    LineRing ring() {
        LineRing r;
        const LINE_HIST_HEADER* h = get_line_hist_header(0);
        const uint8_t* rec = get_line_hist_record(0);
        const int len = get_line_record_length(0);
        r.intact = h->total_rec == SLOTS;
        int slot = ((h->curr_idx - h->curr_rec + 1) % SLOTS + SLOTS) % SLOTS;
        for (int i = 0; i < h->curr_rec; ++i) {
            r.values.push_back(rec[slot * len] | rec[slot * len + 1] << 8);
            slot = (slot + 1) % SLOTS;
        }
        if (h->curr_idx >= 0) r.newest = rec[h->curr_idx * len] | rec[h->curr_idx * len + 1] << 8;
        return r;
    }
    void sample(int from, int to) {
        for (int v = from; v < to; ++v) {
            set_word(LINE_WATCH, static_cast<uint16_t>(v));
            ASSERT_EQ(get_line_sampling_value(0), 0);
        }
    }
};

TEST_F(LineCut, AddingASampleToAFullRing) {
    // Samples 1-150: 31-150 held, the newest in slot 29.
    every_cut<LineRing>([this] { sample(1, 151); }, [this] { sample(151, 152); }, [this] { return ring(); },
                        [](const LineRing& before, const LineRing& after) {
                            ASSERT_TRUE(after.intact);
                            EXPECT_EQ(after.values.size(), size_t(SLOTS));
                            std::set<int> kept(after.values.begin(), after.values.end());
                            for (int v : before.values)
                                if (v != 31) {
                                    EXPECT_TRUE(kept.count(v)) << v;
                                }
                            for (int v : after.values) EXPECT_TRUE(v >= 31 && v <= 151) << v;
                            EXPECT_TRUE(after.newest == 150 || after.newest == 151) << after.newest;
                        });
}

TEST_F(LineCut, ClearingLeavesTheWholeRingOrNone) {
    every_cut<LineRing>([this] { sample(1, 60); }, [] { clear_line_hist(0); }, [this] { return ring(); },
                        [](const LineRing& before, const LineRing& after) {
                            ASSERT_TRUE(after.intact);
                            if (!after.values.empty()) {
                                EXPECT_EQ(after.values, before.values);
                            }
                        });
}
