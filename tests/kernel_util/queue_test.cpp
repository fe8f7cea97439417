/*
 * Drives a record queue, a ring stack and a list of work-memory blocks, which all operate on
 * memory the caller supplies. The tests compare the fields of the control structures as well as
 * the answers, so positions and counts are fixed along with the data. Each structure has to be
 * initialised first, since that call ties it to its memory or entries and sets its shape. Where
 * the memory lies in a GuardedArea, the last check of a test is that nothing around it changed.
 */
#include "kernel/queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Caller memory with guard bytes on both sides, to catch writes outside it.
struct GuardedArea {
    static constexpr size_t guard = 16;
    std::vector<BYTE> bytes;
    // The usable part is filled with 0xA5 too, so a test can also tell a slot that was never
    // written.
    explicit GuardedArea(size_t n) : bytes(n + 2 * guard, 0xA5) {}
    BYTE* data() { return bytes.data() + guard; }
    bool guards_intact() const {
        // One index walks both guards, from the first byte forwards and from the last byte
        // backwards.
        for (size_t i = 0; i < guard; ++i)
            if (bytes[i] != 0xA5 || bytes[bytes.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

}  // namespace

TEST(SimpleQueue, RecordsComeOutInOrderAndPositionsReturnToTheStart) {
    GuardedArea mem(queue_memory_size(2, 4));
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 2, 4, FALSE), OK);
    EXPECT_EQ(q.qlen, 4);
    EXPECT_EQ(q.qnum, 4);
    EXPECT_EQ(q.qcnt, 0);
    // A slot is a 2-byte length and 2 bytes of data, so four slots end 16 bytes in.
    EXPECT_EQ(q.eoqp, mem.data() + 16);

    for (int round = 0; round < 3; ++round) {
        for (WORD v = 1; v <= 4; ++v) {
            // Each round has its own values, 201 to 204 in the last, so a record left from an
            // earlier round would show.
            WORD rec = static_cast<WORD>(v + 100 * round);
            ASSERT_EQ(in_queue(&q, &rec, 2), OK);
        }
        EXPECT_EQ(q.qcnt, 4);
        // Full and empty look alike here, with both positions at the start; only qcnt tells them
        // apart.
        EXPECT_EQ(q.inqp, q.area);
        for (WORD v = 1; v <= 4; ++v) {
            WORD out = 0;
            ASSERT_EQ(de_queue(&q, &out), 2);
            EXPECT_EQ(out, v + 100 * round);
        }
        EXPECT_EQ(q.qcnt, 0);
        EXPECT_EQ(q.inqp, q.area);
        EXPECT_EQ(q.deqp, q.area);
    }
    EXPECT_TRUE(mem.guards_intact());
}

TEST(SimpleQueue, SlotHoldsNativeLengthThenTheRecord) {
    std::array<BYTE, queue_memory_size(4, 2)> mem{};
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 4, 2, FALSE), OK);
    const BYTE rec[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(in_queue(&q, rec, 3), OK);
    int16_t len;
    std::memcpy(&len, mem.data(), 2);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(mem[2], 0x11);
    EXPECT_EQ(mem[4], 0x33);
    EXPECT_EQ(mem[5], 0x00);  // the unused byte of the slot is not written
    // The position moves by a whole slot, 2 + 4 bytes, though only 3 bytes of data were stored.
    EXPECT_EQ(q.inqp, mem.data() + 6);
}

TEST(SimpleQueue, DeQueueAnswersTheStoredLengthAlsoWhenShorter) {
    std::array<BYTE, queue_memory_size(4, 3)> mem{};
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 4, 3, FALSE), OK);
    const BYTE a[4] = {1, 2, 3, 4};
    const BYTE b[4] = {9, 9, 9, 9};
    ASSERT_EQ(in_queue(&q, a, 1), OK);
    ASSERT_EQ(in_queue(&q, b, 0), OK);
    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(de_queue(&q, out), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0xEE);
    // A record of length 0 gives the same answer as an empty queue, so a caller who stores such
    // records must look at qcnt.
    EXPECT_EQ(de_queue(&q, out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(q.qcnt, 0);
}

TEST(SimpleQueue, LengthsThatDoNotFitASlotAreRefused) {
    GuardedArea mem(queue_memory_size(4, 2));
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 4, 2, FALSE), OK);
    BYTE big[64] = {};
    EXPECT_EQ(in_queue(&q, big, 5), NG);
    EXPECT_EQ(in_queue(&q, big, -1), NG);
    EXPECT_EQ(q.qcnt, 0);
    // A refused record moves neither the count nor the write position.
    EXPECT_EQ(q.inqp, q.area);
    EXPECT_EQ(in_queue(&q, big, 4), OK);
    EXPECT_TRUE(mem.guards_intact());

    SIMPLE_QUEUE bad;
    EXPECT_EQ(init_queue(&bad, mem.data(), 4, 0, FALSE), NG);
    // With its 2 length bytes this slot would take 0x10000 bytes, one more than 16 bits can hold.
    EXPECT_EQ(init_queue(&bad, mem.data(), 0xFFFE, 1, FALSE), NG);
}

TEST(SimpleQueue, EmptyQueueAnswersZeroAndLeavesEverything) {
    std::array<BYTE, queue_memory_size(2, 4)> mem;
    mem.fill(0x7F);  // memory that never held a record
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 2, 4, FALSE), OK);
    BYTE out[2] = {0xEE, 0xEE};
    // The fill would read as a length of 0x7F7F, so the count has to decide before the slot is
    // looked at.
    EXPECT_EQ(de_queue(&q, out), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(q.deqp, q.area);
    EXPECT_EQ(q.qcnt, 0);
}

TEST(SimpleQueue, ClearEmptiesAndRewinds) {
    std::array<BYTE, queue_memory_size(2, 4)> mem{};
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 2, 4, FALSE), OK);
    WORD v = 5;
    in_queue(&q, &v, 2);
    in_queue(&q, &v, 2);
    de_queue(&q, &v);
    // At this point one record is left, with the write position 8 bytes in and the read position
    // 4, so all three have something to reset.
    ASSERT_EQ(clear_queue(&q), OK);
    EXPECT_EQ(q.qcnt, 0);
    EXPECT_EQ(q.inqp, q.area);
    EXPECT_EQ(q.deqp, q.area);
}

TEST(SimpleQueue, KeepQueueCyclesThroughItsRecordsWithoutRemovingThem) {
    GuardedArea mem(queue_memory_size(2, 4));
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 2, 4, TRUE), OK);
    for (WORD v : {10, 20, 30}) ASSERT_EQ(in_queue(&q, &v, 2), OK);
    // In a keep queue eoqp follows the last record written, 3 slots of 4 bytes, which is where
    // reading turns back to the start.
    EXPECT_EQ(q.eoqp, q.area + 12);
    for (WORD expected : {10, 20, 30, 10, 20, 30, 10}) {
        WORD out = 0;
        ASSERT_EQ(de_queue(&q, &out), 2);
        EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(q.qcnt, 3);

    // It never wraps on writing: the fifth record has no slot.
    WORD v = 40;
    EXPECT_EQ(in_queue(&q, &v, 2), OK);
    EXPECT_EQ(in_queue(&q, &v, 2), NG);
    EXPECT_EQ(q.qcnt, 4);
    EXPECT_TRUE(mem.guards_intact());
}

TEST(SimpleQueue, EventQueueSizedRingStaysInsideItsMemory) {
    // 64 records of 4 bytes, filled and drained unevenly many times.
    GuardedArea mem(queue_memory_size(4, 64));
    SIMPLE_QUEUE q;
    ASSERT_EQ(init_queue(&q, mem.data(), 4, 64, FALSE), OK);
    int32_t next_in = 0, next_out = 0;
    for (int step = 0; step < 50; ++step) {
        // Adds run from 1 to 13 and takes from 1 to 11. Step 1 adds 8 and takes 6, so the
        // positions pass the end of the ring at changing fill levels.
        int adds = (step * 7) % 13 + 1;
        for (int i = 0; i < adds && q.qcnt < q.qnum; ++i) {
            ASSERT_EQ(in_queue(&q, &next_in, 4), OK);
            ++next_in;
        }
        int takes = (step * 5) % 11 + 1;
        for (int i = 0; i < takes && q.qcnt != 0; ++i) {
            int32_t out = -1;
            ASSERT_EQ(de_queue(&q, &out), 4);
            // The records are consecutive numbers, so a lost, doubled or misplaced one breaks the
            // sequence at once.
            ASSERT_EQ(out, next_out++);
        }
    }
    EXPECT_EQ(q.qcnt, next_in - next_out);
    EXPECT_TRUE(mem.guards_intact());
}

// ---- ring stack ---------------------------------------------------------------

TEST(SimpleStack, SeventeenPushesOnSixteenPopNewestFirst) {
    GuardedArea mem(16 * 2);
    SIMPLE_STACK s;
    ASSERT_EQ(init_stack(&s, mem.data(), 2, 16), OK);
    EXPECT_EQ(s.size, 32);
    // When empty, out stands one past the end, while last and bottom stand on the final slot, 30
    // bytes in. Slots hold no length, so 16 entries take just 32 bytes.
    EXPECT_EQ(s.out, mem.data() + 32);
    EXPECT_EQ(s.last, mem.data() + 30);
    EXPECT_EQ(s.bottom, mem.data() + 30);
    // The seventeenth push goes over the oldest entry, 1, and is still answered OK; the count
    // stays at 16 and the pops end at 2.
    for (WORD v = 1; v <= 17; ++v) ASSERT_EQ(push_stack(&s, &v, 2), OK);
    EXPECT_EQ(s.cnt, 16);
    for (WORD expected = 17; expected >= 2; --expected) {
        WORD out = 0;
        ASSERT_EQ(pop_stack(&s, &out), 2);
        EXPECT_EQ(out, expected);
    }
    WORD untouched = 0xBEEF;
    EXPECT_EQ(pop_stack(&s, &untouched), 0);
    EXPECT_EQ(untouched, 0xBEEF);
    EXPECT_TRUE(mem.guards_intact());
}

TEST(SimpleStack, PushCopiesAtMostTheEntryLength) {
    GuardedArea mem(3 * 2);
    SIMPLE_STACK s;
    ASSERT_EQ(init_stack(&s, mem.data(), 2, 3), OK);
    const BYTE wide[4] = {1, 2, 3, 4};
    ASSERT_EQ(push_stack(&s, wide, 4), OK);
    EXPECT_EQ(mem.data()[0], 1);
    EXPECT_EQ(mem.data()[1], 2);
    EXPECT_EQ(mem.data()[2], 0xA5);  // next slot not touched

    // A shorter entry leaves the rest of its slot as it was.
    const BYTE narrow[1] = {9};
    mem.data()[3] = 0x77;
    ASSERT_EQ(push_stack(&s, narrow, 1), OK);
    BYTE out[2] = {};
    // The stack keeps no length for an entry, so a pop answers the full 2 bytes even after a push
    // of 1.
    ASSERT_EQ(pop_stack(&s, out), 2);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 0x77);
    EXPECT_TRUE(mem.guards_intact());
}

TEST(SimpleStack, InterleavedPushAndPopAcrossTheRingEnd) {
    GuardedArea mem(4 * 2);
    SIMPLE_STACK s;
    ASSERT_EQ(init_stack(&s, mem.data(), 2, 4), OK);
    // A failed ASSERT in here leaves only the lambda, not the test.
    auto push = [&](WORD v) { ASSERT_EQ(push_stack(&s, &v, 2), OK); };
    auto pop = [&]() {
        WORD v = 0;
        // A WORD is never negative, so -1 can stand for an empty stack.
        return pop_stack(&s, &v) == 2 ? int(v) : -1;
    };
    push(1), push(2), push(3);
    EXPECT_EQ(pop(), 3);
    push(4);
    EXPECT_EQ(pop(), 4);
    EXPECT_EQ(pop(), 2);
    EXPECT_EQ(pop(), 1);
    EXPECT_EQ(pop(), -1);
    // Pops from an empty stack moved nothing: pushes go on where they were.
    for (WORD v = 10; v < 30; ++v) push(v);
    EXPECT_EQ(s.cnt, 4);
    EXPECT_EQ(pop(), 29);
    push(50);
    EXPECT_EQ(pop(), 50);
    EXPECT_EQ(pop(), 28);
    EXPECT_EQ(pop(), 27);
    EXPECT_EQ(pop(), 26);
    EXPECT_EQ(pop(), -1);
    EXPECT_TRUE(mem.guards_intact());
}

TEST(SimpleStack, RefusesAnEmptyShape) {
    BYTE mem[4];
    SIMPLE_STACK s;
    EXPECT_EQ(init_stack(&s, mem, 0, 2), NG);
    EXPECT_EQ(init_stack(&s, mem, 2, 0), NG);
}

// ---- work-memory list ---------------------------------------------------------

class WorkMemList : public ::testing::Test {
protected:
    // The smaller block is added first, so that first fit and largest block give different
    // answers.
    std::vector<BYTE> area6 = std::vector<BYTE>(20480);
    std::vector<BYTE> general = std::vector<BYTE>(65536);
    WORK_MEM_LIST entries[2];
    WORK_MEM_LIST_MNG mng;
    void SetUp() override {
        ASSERT_EQ(new_work_mem_list(&mng, entries, 2), OK);
        ASSERT_EQ(addlist_work_mem(&mng, area6.data(), 20480), OK);
        ASSERT_EQ(addlist_work_mem(&mng, general.data(), 65536), OK);
    }
};

TEST_F(WorkMemList, FirstFitInArrayOrder) {
    // 30000 bytes do not fit the first block of 20480, so the second serves them; the small
    // requests after it still start at the first.
    EXPECT_EQ(work_mem_alloc(&mng, 30000), general.data());
    EXPECT_EQ(work_mem_alloc(&mng, 100), area6.data());
    EXPECT_EQ(work_mem_alloc(&mng, 100), area6.data() + 100);
    // mem_size is what remains of a block, not its original size.
    EXPECT_EQ(entries[0].mem_size, 20480u - 200);
    EXPECT_EQ(entries[1].mem_size, 65536u - 30000);
    // The rest of the first block, exactly, is still granted; then it is used up.
    EXPECT_EQ(work_mem_alloc(&mng, 20280), area6.data() + 200);
    EXPECT_EQ(work_mem_alloc(&mng, 1), general.data() + 30000);
    // The second block has 65536 - 30000 - 1 = 35535 bytes left, and a request is not split over
    // blocks.
    EXPECT_EQ(work_mem_alloc(&mng, 40000), nullptr);
}

TEST_F(WorkMemList, SpecialTakesTheWholeLargestBlock) {
    // Starts as 1 so that the 0 reported for a used-up list must come from the call.
    DWORD size = 1;
    EXPECT_EQ(work_mem_alloc_special(&mng, &size), general.data());
    EXPECT_EQ(size, 65536u);
    // The block is handed out whole, so nothing of it remains for a later request.
    EXPECT_EQ(entries[1].mem_size, 0u);
    EXPECT_EQ(work_mem_alloc_special(&mng, &size), area6.data());
    EXPECT_EQ(size, 20480u);
    EXPECT_EQ(work_mem_alloc_special(&mng, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(work_mem_alloc(&mng, 1), nullptr);
}

TEST(WorkMemListEdges, EqualBlocksGoFirstInArrayOrderAndAFullListRefuses) {
    BYTE a[64], b[64], c[8];
    WORK_MEM_LIST entries[2];
    WORK_MEM_LIST_MNG mng;
    ASSERT_EQ(new_work_mem_list(&mng, entries, 2), OK);
    EXPECT_EQ(entries[0].mem_head, nullptr);
    DWORD size = 1;
    EXPECT_EQ(work_mem_alloc_special(&mng, &size), nullptr);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(addlist_work_mem(&mng, a, 64), OK);
    ASSERT_EQ(addlist_work_mem(&mng, b, 64), OK);
    // Both entries are taken, so a third block is refused whatever its size.
    EXPECT_EQ(addlist_work_mem(&mng, c, 8), NG);
    // Both blocks have 64 bytes; on a tie the earlier entry wins.
    EXPECT_EQ(work_mem_alloc_special(&mng, &size), a);
    EXPECT_EQ(size, 64u);
    // Starting over makes every entry free for new blocks.
    ASSERT_EQ(new_work_mem_list(&mng, entries, 2), OK);
    EXPECT_EQ(addlist_work_mem(&mng, c, 8), OK);
    EXPECT_EQ(work_mem_alloc(&mng, 8), c);
}
