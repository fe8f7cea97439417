// Ring operations on a ring of 20 slots of 8 bytes (4 records configured
// plus the margin of 16): the header after each operation is worked out by
// hand, and every change is in MRAM too.
#include <vector>

#include "logging/log_fixture.h"

using namespace logt;

namespace {

// Not passed to the configuration: it has to stay equal to the 4 records set in SetUp plus the
// margin, or the wrap points and the end address expected below no longer fit.
constexpr uint32_t SLOTS = 20;
constexpr uint32_t SIZE = 8;

// Each test commits numbered records and compares the header with positions counted from the first
// slot. A record's number is read back from its byte 4 on.
class Ring : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        interval_area(0, 4, SIZE);
        boot_logging();
        // Can only be read once boot_logging has laid out the ring; every expected position builds
        // on it.
        first = pos(get_ring_buffer_record_header_addr(0));
    }
    // Does not wrap: k has to be below SLOTS, as slot(20) is the end address and not slot 0.
    uint32_t slot(uint32_t k) { return first + k * SIZE; }
    // From an empty ring starting at slot 0, record v lands in slot (v - 1) % 20, so record 21 is
    // back in slot 0.
    void fill(uint32_t n, uint32_t from = 1) {
        for (uint32_t i = 0; i < n; ++i) commit(0, from + i);
    }
    // Both ends are included, oldest first like held(): range(2, 21) has 20 values.
    std::vector<uint32_t> range(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
    // The header's moving fields, and MRAM holds the same ring.
    void expect_ring(uint32_t next, uint32_t head, uint32_t held) {
        const RING_BUFFER_INFO r = get_ring_buffer_info(0);
        EXPECT_EQ(r.next_record_pos, next);
        EXPECT_EQ(r.head_record_addr, head);
        EXPECT_EQ(r.registered_record, held);
        // The bounds stay fixed while the three fields above move.
        EXPECT_EQ(r.record_head_addr, first);
        EXPECT_EQ(r.end_accumu_area, first + SLOTS * SIZE);
        EXPECT_TRUE(mirrored());
    }
    uint32_t first = 0;
};

TEST_F(Ring, CommitIntoAFullRingOverwritesTheOldestAndMovesTheIterator) {
    fill(SLOTS);
    // Next and head coincide in a full ring just as in an empty one; only the held count, 20 or 0,
    // tells them apart.
    expect_ring(slot(0), slot(0), SLOTS);
    create_iterator(0);
    EXPECT_TRUE(is_used_iterator(0));
    EXPECT_EQ(iterator_prev_data(0), nullptr);
    commit(0, 21);  // replaces record 1 in slot 0
    expect_ring(slot(1), slot(1), SLOTS);
    EXPECT_EQ(held(0), range(2, 21));
    EXPECT_EQ(get_over_write_record(0), 1u);
    uint8_t* r = nullptr;
    EXPECT_EQ(iterator_has_next(0, &r), 1u);  // the reader learns of the loss
    EXPECT_EQ(pos(r), slot(1));
    EXPECT_EQ(get_le32(r + 4), 2u);
    EXPECT_EQ(pos(iterator_prev_data(0)), slot(1));
    clear_over_write_record(0);
    EXPECT_EQ(get_over_write_record(0), 0u);
    reset_iterator(0);
    EXPECT_EQ(iterator_prev_data(0), nullptr);
    EXPECT_EQ(pos(iterator_has_head(0)), slot(1));
    // An iterator that already read past the oldest record stays put.
    iterator_has_next(0, &r);
    iterator_has_next(0, &r);
    // Record 22 replaces record 2 in slot 1. Records 2 and 3 have been read by then, so the next
    // one read is still 4.
    commit(0, 22);
    EXPECT_EQ(iterator_has_next(0, &r), 1u);
    EXPECT_EQ(get_le32(r + 4), 4u);
    delete_iterator(0);
    EXPECT_FALSE(is_used_iterator(0));
}

TEST_F(Ring, DropMoreThanHeldEmptiesTheRing) {
    fill(5);
    // The return value is the number of records left. The head stops at the next position, slot 5,
    // instead of going 9 slots on.
    EXPECT_EQ(delete_ring_buffer_record_area(0, 9), 0u);
    expect_ring(slot(5), slot(5), 0);
    EXPECT_TRUE(held(0).empty());
    EXPECT_EQ(ring_buffer_prev_data(0), nullptr);
}

TEST_F(Ring, DropAcrossTheWrapLandsOnTheRightSlot) {
    fill(SLOTS + 3);  // oldest record 4 in slot 3
    expect_ring(slot(3), slot(3), SLOTS);
    create_iterator(0);
    // 3 + 18 = 21 slots on: past the end by one slot, so slot 1
    EXPECT_EQ(delete_ring_buffer_record_area(0, 18), 2u);
    // Dropping moves the head alone; the next position stays at slot 3.
    expect_ring(slot(3), slot(1), 2);
    EXPECT_EQ(held(0), range(22, 23));
    EXPECT_EQ(pos(iterator_has_head(0)), slot(1));
    EXPECT_EQ(delete_ring_buffer_record_area(0, 1), 1u);
    expect_ring(slot(3), slot(2), 1);
}

TEST_F(Ring, PreviousRecordOfAFullAndAnEmptyRing) {
    EXPECT_EQ(ring_buffer_prev_data(0), nullptr);
    fill(SLOTS);  // next position wrapped to slot 0: the newest is in the last slot
    EXPECT_EQ(pos(ring_buffer_prev_data(0)), slot(SLOTS - 1));
    EXPECT_EQ(get_le32(ring_buffer_prev_data(0) + 4), SLOTS);
    // Goes to slot 0 and moves the next position to slot 1, so the newest record is found without
    // stepping back over the wrap.
    commit(0, 99);
    EXPECT_EQ(pos(ring_buffer_prev_data(0)), slot(0));
}

TEST_F(Ring, ClearingEmptiesAConfiguredRingOnly) {
    fill(7);
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 7u);
    EXPECT_EQ(clear_ring_buffer_record_area(0), OK);
    // Clearing takes both positions back to slot 0, unlike a drop of all records, which leaves
    // them where the next commit goes.
    expect_ring(slot(0), slot(0), 0);
    EXPECT_EQ(clear_ring_buffer_record_area(1), OK);  // not configured: nothing
    EXPECT_EQ(get_ring_buffer_now_record_num(1), 0u);
}

TEST_F(Ring, RecordsSurviveARestart) {
    fill(SLOTS + 2);
    restart_logging(false);
    // Read again so that the header is compared with the addresses of the restarted ring.
    first = pos(get_ring_buffer_record_header_addr(0));
    expect_ring(slot(2), slot(2), SLOTS);
    EXPECT_EQ(held(0), range(3, 22));
}

TEST_F(Ring, AChangedConfigurationClearsTheStaleRing) {
    fill(6);
    // The sampling state and the count of 40 give the restart something to reset; otherwise the
    // zeros expected below could be there from the start.
    set_data_logging_start(0);
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(0);
    info.rec_num = 40;
    write_data_log_sram_info(0, info);
    const std::vector<uint8_t> before = mram_history();
    // The area's block begins 40 bytes ahead of the ring header.
    const uint32_t block = get_ring_buffer_info(0).header_head_addr - 40;

    struct Change {
        const char* name;
        uint32_t total, size;
    } changes[] = {{"other record size", 4, 12}, {"other record count", 10, SIZE}};
    // The turns build on each other: the second starts from the 12-byte ring of the first, while
    // the bytes outside the block are compared with the state before both.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        interval_area(0, c.total, c.size);
        restart_logging();
        const RING_BUFFER_INFO r = get_ring_buffer_info(0);
        EXPECT_EQ(r.registered_record, 0u);
        EXPECT_EQ(r.next_record_pos, r.record_head_addr);
        EXPECT_EQ(r.head_record_addr, r.record_head_addr);
        EXPECT_EQ(r.record_size, c.size);
        const DATA_LOG_SRAM_INFO h = read_data_log_sram_info(0);
        EXPECT_EQ(h.id, DATA_LOG_SRAM_ID);
        EXPECT_EQ(h.write_status, WRITE_STATUS_IDLE);
        EXPECT_EQ(h.rec_num, 0u);
        EXPECT_EQ(h.is_sampling, 0);
        EXPECT_TRUE(card_files().empty());
        EXPECT_TRUE(drain_requests().empty());
        // Only the area's own block changed.
        const std::vector<uint8_t> after = mram_history();
        const uint32_t end = block + static_cast<uint32_t>(get_data_logging_hist_size(0));
        for (size_t i = 0; i < after.size(); ++i)
            if (i < block || i >= end) {
                // Fatal, so a stray write reports its first byte and not one failure for each
                // byte.
                ASSERT_EQ(after[i], before[i]) << "byte " << i;
            }
        EXPECT_TRUE(mirrored());
    }
}

}  // namespace
