// Power cuts in the middle of a ring change: the backup memory's writes stop
// after the k-th one (for every k the change makes: the record, then the
// ring header), the panel starts again from what MRAM holds, and the ring
// it finds is consistent, holds every record committed before the change
// (less the one a full ring's commit replaces) and points at slots only.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <unistd.h>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/scantable_build.h"
#include "kernel/mmap.h"
#include "logging/log_fixture.h"

using namespace logt;

namespace {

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

constexpr uint32_t SLOTS = 20;

class RingPowerCut : public LogTest {
protected:
    // A panel whose area 0 holds the records `prepare` committed, on a chip
    // that was just cleared.
    void fresh(uint32_t records) {
        NexttableAddress = nullptr;
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        interval_area(0, 4, 8);
        boot_logging();
        for (uint32_t i = 1; i <= records; ++i) commit(0, i);
    }
    int cut(int allowed, const std::function<void()>& change) {
        writes_left = allowed;
        writes_made = 0;
        set_mram_io(nullptr, cut_pwrite);
        change();
        set_mram_io(nullptr, nullptr);
        writes_left = -1;
        return writes_made;
    }
    void expect_consistent() {
        const RING_BUFFER_INFO r = get_ring_buffer_info(0);
        ASSERT_EQ(r.record_size, 8u);
        ASSERT_EQ(r.total_record_num, SLOTS);
        ASSERT_LE(r.registered_record, SLOTS);
        for (uint32_t p : {r.next_record_pos, r.head_record_addr}) {
            ASSERT_GE(p, r.record_head_addr);
            ASSERT_LT(p, r.end_accumu_area);
            ASSERT_EQ((p - r.record_head_addr) % 8, 0u);
        }
        const uint32_t span = (r.next_record_pos + SLOTS * 8 - r.head_record_addr) % (SLOTS * 8) / 8;
        ASSERT_EQ(span, r.registered_record % SLOTS);
    }
    // For every cut point of `change` on a ring holding `records`: the
    // records held after the restart are one of `kept` or, when the change
    // completed, `changed`.
    void every_cut(uint32_t records, const std::function<void()>& change,
                   const std::vector<std::vector<uint32_t>>& kept, const std::vector<uint32_t>& changed) {
        fresh(records);
        const int writes = cut(-1, change);
        ASSERT_GT(writes, 0);
        for (int k = 0; k <= writes; ++k) {
            SCOPED_TRACE("power cut after write " + std::to_string(k) + " of " + std::to_string(writes));
            fresh(records);
            cut(k, change);
            restart_logging();
            expect_consistent();
            const std::vector<uint32_t> now_held = held(0);
            if (k == writes) {
                EXPECT_EQ(now_held, changed);
            } else if (now_held != changed) {
                EXPECT_NE(std::find(kept.begin(), kept.end(), now_held), kept.end()) << ::testing::PrintToString(now_held);
            }
            if (HasFatalFailure()) return;
        }
    }
    static std::vector<uint32_t> range(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
};

TEST_F(RingPowerCut, CommitIntoARingWithRoom) {
    every_cut(5, [this] { commit(0, 6); }, {range(1, 5)}, range(1, 6));
}

TEST_F(RingPowerCut, CommitIntoAFullRing) {
    // The new record replaces record 1 in its slot before the header moves:
    // a cut between the two leaves records 2-20 with the new one in front,
    // which the restart must still see as a consistent full ring.
    std::vector<uint32_t> torn = range(2, SLOTS);
    torn.insert(torn.begin(), 21);
    every_cut(SLOTS, [this] { commit(0, 21); }, {range(1, SLOTS), torn}, range(2, 21));
}

TEST_F(RingPowerCut, DropAcrossTheWrap) {
    every_cut(SLOTS + 3, [] { delete_ring_buffer_record_area(0, 18); }, {range(4, 23)}, range(22, 23));
}

TEST_F(RingPowerCut, DropEverything) {
    every_cut(7, [] { delete_ring_buffer_record_area(0, 9); }, {range(1, 7)}, {});
}

}  // namespace
