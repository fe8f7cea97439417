#include "board/board_devices.h"
#include "kernel/mmap.h"
#include "kernel/mmap_records.h"
#include "kernel/model.h"
#include "store/mram.h"
#include "support/test_root.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct AREA {
    int id;
    int32_t size;
};

// Area ids in layout order with their sizes, worked out from the model's
// screen and from the records each area holds: on a 32-bit build the
// fixed sizes; on a 64-bit host the pointer-holding areas grow with their
// records (read request 304 bytes instead of 260, write record 128 instead
// of 100, one-shot read 24 instead of 16, logging telegram 48 instead of
// 28, range record 64 instead of 40; QV350 296/256, 120/96, 24/16, 40/24,
// 56/36). The write request slot is a 148-byte text record (a 146-byte
// text, the longest write request a driver builds, and its length) and
// the write record, aligned to the record, plus 2.
std::vector<AREA> expected_areas() {
    const bool wide = sizeof(void*) == 8;
#if PANEL_MODEL == MODEL_QV350
    const int32_t lcd = 768000, canvas = 809472, strip = 114240, devwork = 14336;
    const int32_t rd = wide ? 473600 : 409600, logd = wide ? 10240 : 6144, wrd = wide ? 274 : 246;
    const int32_t wq = wide ? 16104 : 12936, rq = wide ? 10816 : 7488, gw = wide ? 89600 : 57600;
#else
#if PANEL_MODEL == MODEL_QV320
    const int32_t lcd = 153600, canvas = 167936, strip = 45920, devwork = 16384;
#else
    const int32_t lcd = 153600, canvas = 103168, strip = 34720, devwork = 16384;
#endif
    const int32_t rd = wide ? 486400 : 416000, logd = wide ? 12288 : 7168, wrd = wide ? 282 : 250;
    const int32_t wq = wide ? 17160 : 13464, rq = wide ? 10816 : 7488, gw = wide ? 102400 : 64000;
#endif
    return {{1, lcd},    {17, 93696}, {15, 8592},  {16, 4296},  {3, canvas}, {9, devwork}, {7, rd},
            {13, logd},  {14, 1024},  {8, wrd},    {11, wq},    {12, rq},    {2, canvas},  {5, canvas},
            {4, strip},  {6, 20480},  {19, gw},    {18, 400000}, {20, lcd}, {21, 0}};
}

// Areas follow each other on 4-byte boundaries, on pointer boundaries on a
// 64-bit host (records with pointers live in them).
constexpr uint32_t area_align = sizeof(void*) > 4 ? sizeof(void*) : 4;
uint32_t round4(int32_t v) { return (static_cast<uint32_t>(v) + area_align - 1) & ~(area_align - 1); }

class MmapTest : public RootTest {
protected:
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(this_model, true));
    }
    void TearDown() override { exit_mmap(); }
};

}  // namespace

TEST_F(MmapTest, LookupsFailBeforeTheMapIsLaidOut) {
    for (int id : {1, 2, 7, 15, 17, 18, 19, 20, 21}) {
        EXPECT_EQ(get_mmap_address(id), nullptr) << id;
        EXPECT_EQ(get_mmap_length(id), -1) << id;
        EXPECT_EQ(is_valid_mmap_address(id, nullptr), 0) << id;
        EXPECT_EQ(set_mmap_value(id, 0), NG) << id;
    }
    EXPECT_EQ(get_mmap_area_length(12, 4), -1);
    EXPECT_EQ(malloc_sram, nullptr);
}

TEST_F(MmapTest, AreasAreLaidOutInOrderWithTheirSizes) {
    ASSERT_EQ(init_mmap(), OK);
    std::vector<AREA> want = expected_areas();
    ASSERT_EQ(mmap_num, 20);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(mem_map[i].id, want[i].id) << "row " << i;
        EXPECT_EQ(get_mmap_length(want[i].id), want[i].size) << "id " << want[i].id;
    }
    // Row 1 starts the block, each later row follows the previous one
    // rounded up to 4 bytes (8 on a 64-bit host), and the end marker closes
    // the block.
    EXPECT_EQ(get_mmap_address(17), malloc_sram);
    for (size_t i = 2; i < want.size(); ++i) {
        auto prev = static_cast<BYTE*>(get_mmap_address(want[i - 1].id));
        EXPECT_EQ(get_mmap_address(want[i].id), prev + round4(want[i - 1].size)) << "id " << want[i].id;
    }
    // Areas of records with pointers start where those records may live.
    for (int id : {7, 8, 11, 12, 13, 19})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(get_mmap_address(id)) % alignof(void*), 0u) << "id " << id;
    uint32_t block = 0;
    for (size_t i = 0; i <= 17; ++i) block += round4(want[i].size);
    EXPECT_EQ(get_mmap_block_size(), block);
    EXPECT_EQ(sram_end_addr, malloc_sram + block);
    EXPECT_EQ(get_mmap_address(21), sram_end_addr);
#if PANEL_MODEL == MODEL_QV320
    if (sizeof(void*) == 4) {
        EXPECT_EQ(block, 1756172u);  // the write request slot holds 146 text bytes
    }
#endif
    // The file transfer's staging run below the block end stays inside it.
    EXPECT_GE(sram_end_addr - 0x5000F, malloc_sram);
}

TEST_F(MmapTest, PointerAreasHoldTheirRecordCountOnEveryBuild) {
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_EQ(get_mmap_length(7), static_cast<int32_t>(1600 * sizeof(mmap_rec::READ_DENBUN)));
    EXPECT_EQ(get_mmap_length(11), static_cast<int32_t>(132 * (2 + sizeof(mmap_rec::WRITE_DEVICE))));
    EXPECT_EQ(get_mmap_length(12), static_cast<int32_t>(416 * (2 + sizeof(mmap_rec::REFER_DEVICE))));
    EXPECT_EQ(get_mmap_length(13), static_cast<int32_t>(256 * sizeof(mmap_rec::DATA_LOG_READ_DEVICE)));
    EXPECT_EQ(get_mmap_length(19), static_cast<int32_t>(1600 * sizeof(mmap_rec::READ_DEVICE)));
    EXPECT_GE(get_mmap_length(8), static_cast<int32_t>(sizeof(mmap_rec::WRITE_DENBUN)));
}

TEST_F(MmapTest, CompilerWorkRunIsOneContiguousSpan) {
    ASSERT_EQ(init_mmap(), OK);
    int32_t run = get_mmap_area_length(12, 4);
    EXPECT_EQ(run, get_mmap_length(12) + get_mmap_length(2) + get_mmap_length(5) + get_mmap_length(4));
    if (sizeof(void*) == 4) {
#if PANEL_MODEL == MODEL_QV320
        EXPECT_EQ(run, 389280);
#elif PANEL_MODEL == MODEL_QV310
        EXPECT_EQ(run, 248544);
#else
        EXPECT_EQ(run, 1740672);
#endif
    }
    auto top = static_cast<BYTE*>(get_mmap_address(12));
    EXPECT_EQ(static_cast<BYTE*>(get_mmap_address(4)) + get_mmap_length(4), top + run);
    EXPECT_EQ(get_mmap_area_length(4, 4), 0);
    EXPECT_EQ(get_mmap_area_length(4, 12), 0);
    EXPECT_EQ(get_mmap_area_length(12, 99), -1);
}

TEST_F(MmapTest, SecondInitChangesNothing) {
    ASSERT_EQ(init_mmap(), OK);
    std::array<void*, 21> before{};
    for (int id = 1; id <= 21; ++id) before[id - 1] = get_mmap_address(id);
    BYTE* block = malloc_sram;
    auto* scan = static_cast<BYTE*>(get_mmap_address(18));
    scan[0] = 0x5A;
    EXPECT_EQ(init_mmap(), OK);
    EXPECT_EQ(malloc_sram, block);
    for (int id = 1; id <= 21; ++id) EXPECT_EQ(get_mmap_address(id), before[id - 1]) << id;
    EXPECT_EQ(scan[0], 0x5A);
}

TEST_F(MmapTest, AddressValidityCoversStartUpToButNotTheEnd) {
    ASSERT_EQ(init_mmap(), OK);
    for (int id : {2, 8, 17, 20}) {
        auto top = static_cast<BYTE*>(get_mmap_address(id));
        int32_t len = get_mmap_length(id);
        EXPECT_TRUE(is_valid_mmap_address(id, top)) << id;
        EXPECT_TRUE(is_valid_mmap_address(id, top + len - 1)) << id;
        EXPECT_FALSE(is_valid_mmap_address(id, top + len)) << id;
        EXPECT_FALSE(is_valid_mmap_address(id, top - 1)) << id;
    }
    EXPECT_FALSE(is_valid_mmap_address(10, get_mmap_address(2)));
}

TEST_F(MmapTest, FillAndClearFollowTheStartUpRule) {
    ASSERT_EQ(init_mmap(), OK);
    for (int id = 1; id <= 20; ++id) {
        if (id == 10) continue;
        auto p = static_cast<BYTE*>(get_mmap_address(id));
        int32_t len = get_mmap_length(id);
        for (int32_t i = 0; i < len; ++i) ASSERT_EQ(p[i], 0) << "id " << id << " byte " << i;
    }
    EXPECT_EQ(set_mmap_value(1, 0x55), OK);
    EXPECT_EQ(set_mmap_value(2, 0xAA), OK);
    EXPECT_EQ(set_mmap_value(15, 0x11), OK);
    EXPECT_EQ(set_mmap_value(10, 0x11), NG);
    auto work = static_cast<BYTE*>(get_mmap_address(2));
    EXPECT_EQ(work[get_mmap_length(2) - 1], 0xAA);

    first_startup = FIRST_STARTUP_DONE;
    EXPECT_EQ(clear_mmap(), OK);
    EXPECT_EQ(work[0], 0);
    EXPECT_EQ(work[get_mmap_length(2) - 1], 0);
    EXPECT_EQ(static_cast<BYTE*>(get_mmap_address(1))[0], 0x55);   // the LCD is never cleared
    EXPECT_EQ(static_cast<BYTE*>(get_mmap_address(15))[0], 0x11);  // held data kept

    first_startup = FIRST_STARTUP_CLEAR;
    EXPECT_EQ(clear_mmap(), OK);
    EXPECT_EQ(static_cast<BYTE*>(get_mmap_address(15))[8591], 0);
    EXPECT_EQ(static_cast<BYTE*>(get_mmap_address(1))[0], 0x55);
}

TEST_F(MmapTest, LcdAreaIsTheBoardFrameMemory) {
    ASSERT_EQ(init_mmap(), OK);
    auto lcd = static_cast<BYTE*>(get_mmap_address(1));
    ASSERT_NE(lcd, nullptr);
    lcd[0] = 0x3F;
    lcd[get_mmap_length(1) - 1] = 0x0F;
    std::vector<uint8_t> file = root.read_file("/dev/fb0");
    ASSERT_EQ(file.size(), board_fb_bytes(this_model));
    EXPECT_EQ(file.front(), 0x3F);
    EXPECT_EQ(file.back(), 0x0F);
}

TEST_F(MmapTest, MissingFrameMemoryLeavesOnlyTheLcdAreaEmpty) {
    ASSERT_EQ(::unlink(root.path("/dev/fb0").c_str()), 0);
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_EQ(get_mmap_address(1), nullptr);
    EXPECT_EQ(set_mmap_value(1, 0xFF), NG);
    EXPECT_EQ(get_mmap_address(17), malloc_sram);
    EXPECT_EQ(get_mmap_length(20), get_mmap_length(1));
}

namespace {

struct HOLD_CASE {
    int32_t limit;            // -1: no limit
    std::vector<int32_t> sizes;
    std::vector<long> offsets; // expected offset of each grant from the top, -1 refused
    uint32_t used;
};

}  // namespace

TEST(MemMng, HoldMemoryGrantsUpToTheLimitAndRefusesForeverAfter) {
    const std::vector<HOLD_CASE> cases = {
        {-1, {16, 0, 1000000, 4}, {0, 16, 16, 1000016}, 1000020},
        {10, {4, 6, 0}, {0, 4, 10}, 10},         // a request ending exactly at the limit is granted
        {10, {4, 6, 1, 0, 0}, {0, 4, -1, -1, -1}, 11},  // after one refusal even 0 bytes are refused
        {10, {11, 1}, {-1, -1}, 12},
        {10, {4, -2, 2}, {0, -1, 4}, 6},         // a negative size is refused without moving on
    };
    alignas(8) static BYTE area[64];
    for (size_t c = 0; c < cases.size(); ++c) {
        const HOLD_CASE& hc = cases[c];
        MEM_MNG m{};
        EXPECT_EQ(assign_memory(&m, area), OK);
        if (hc.limit >= 0) {
            EXPECT_EQ(set_memory_max_length(&m, static_cast<uint32_t>(hc.limit)), OK);
        }
        for (size_t i = 0; i < hc.sizes.size(); ++i) {
            void* p = hold_memory(&m, hc.sizes[i]);
            if (hc.offsets[i] < 0)
                EXPECT_EQ(p, nullptr) << "case " << c << " request " << i;
            else
                EXPECT_EQ(p, area + hc.offsets[i]) << "case " << c << " request " << i;
        }
        EXPECT_EQ(get_hold_memory_count(&m), static_cast<int>(hc.sizes.size())) << "case " << c;
        EXPECT_EQ(get_hold_memory_length(&m), hc.used) << "case " << c;
        EXPECT_EQ(get_top_memory(&m), area);
    }
}

TEST(MemMng, ResetsKeepOrDropTheLimit) {
    alignas(8) static BYTE area[64];
    MEM_MNG m{};
    assign_memory(&m, area);
    set_memory_max_address(&m, area + 32);
    EXPECT_EQ(get_remainder_hold_memory_length(&m), 32u);
    EXPECT_EQ(hold_memory(&m, 24), area);
    EXPECT_EQ(get_next_memory(&m), area + 24);
    EXPECT_EQ(get_remainder_hold_memory_length(&m), 8u);
    EXPECT_EQ(hold_memory(&m, 9), nullptr);

    EXPECT_EQ(restart_memory(&m), OK);  // the limit stays
    EXPECT_EQ(get_hold_memory_count(&m), 0);
    EXPECT_EQ(get_next_memory(&m), area);
    EXPECT_EQ(hold_memory(&m, 32), area);
    EXPECT_EQ(hold_memory(&m, 1), nullptr);

    EXPECT_EQ(assign_memory(&m, area + 8), OK);  // no limit any more
    EXPECT_EQ(hold_memory(&m, 1000), area + 8);
    EXPECT_EQ(get_hold_memory_count(&m), 1);
}

TEST(MemMng, AddressesAreFullPointers) {
    // A start above 4 GiB on a 64-bit host must survive unchanged.
    MEM_MNG m{};
    auto far = reinterpret_cast<void*>(static_cast<uintptr_t>(-1) - 0xFFFF);
    assign_memory(&m, far);
    set_memory_max_length(&m, 0x100);
    EXPECT_EQ(hold_memory(&m, 0x10), far);
    EXPECT_EQ(get_next_memory(&m), static_cast<BYTE*>(far) + 0x10);
    EXPECT_EQ(get_remainder_hold_memory_length(&m), 0xF0u);
    static_assert(sizeof(MEM_MNG::top_addr) == sizeof(void*) && sizeof(MEM_MAP::top_addr) == sizeof(void*));
}
