// Panel-internal devices on the host board: the real memory map and
// backup memory under a fresh root. A written value lands in the cache and
// in the same bytes of the backup memory, and comes back after a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board_devices.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "store/mram.h"
#include "support/test_root.h"

namespace {

// Offsets of the internal kinds in the value area and in the backup memory:
// 256 relay words, 2048 register words, 82 and 702 system-menu words.
constexpr int OFF_A2 = 0, OFF_A6 = 2 * 256, OFF_AE = OFF_A6 + 2 * 2048, OFF_AF = OFF_AE + 2 * 82,
              INTERNAL_END = OFF_AF + 2 * 702;

PLC_DEVICE internal(uint8_t type, uint32_t addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type, addr, 0, 0);
#else
    return make_plc_device(0, type, addr);
#endif
}

class BoardCache : public RootTest {
protected:
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
    }
    void TearDown() override {
        exit_mmap();
        init_device_work();
        init_read_device();
        init_read_denbun();
    }
    // What the start-up does for the internal devices.
    void start() {
        ASSERT_EQ(init_mmap(), OK);
        init_device_work();
        init_read_device();
        init_read_denbun();
        machine_info.run_mode = RUNMODE_INITIAL;
        init_hmx_device();
        machine_info.run_mode = RUNMODE_REGULAR;
    }
    std::vector<uint8_t> chip() const { return root.read_file("/dev/mtd0"); }
    const uint8_t* values() const { return static_cast<const uint8_t*>(get_mmap_address(MMAP_ID_DEVICE_VALUE)); }
};

}  // namespace

TEST_F(BoardCache, InternalWritesReachTheChipAndComeBackAfterARestart) {
    start();
    PLC_DEVICE w10 = internal(0xA6, 10);
    const uint16_t v = 0x1234;
    EXPECT_TRUE(set_device_value(&w10, &v, 2, 0));
    PLC_DEVICE relay = internal(0x82, 3 * 16 + 15);
    const uint8_t on = 1;
    EXPECT_TRUE(set_device_value(&relay, &on, 0, 0));
    PLC_DEVICE af = internal(0xAF, 701);
    const uint8_t text[2] = {'Q', 'V'};
    EXPECT_TRUE(set_device_value(&af, text, 2, 0x40));
    PLC_DEVICE ae = internal(0xAE, 81);
    const uint16_t last = 0xBEEF;
    EXPECT_TRUE(set_device_value(&ae, &last, 2, 0));

    std::vector<uint8_t> c = chip();
    ASSERT_GE(c.size(), static_cast<size_t>(INTERNAL_END));
    EXPECT_EQ(c[OFF_A6 + 20], 0x34);
    EXPECT_EQ(c[OFF_A6 + 21], 0x12);
    EXPECT_EQ(c[OFF_A2 + 6], 0x00);
    EXPECT_EQ(c[OFF_A2 + 7], 0x80);
    EXPECT_EQ(c[OFF_AF + 1402], 'Q');
    EXPECT_EQ(c[OFF_AF + 1403], 'V');
    EXPECT_EQ(c[OFF_AE + 162], 0xEF);
    EXPECT_EQ(c[OFF_AE + 163], 0xBE);
    EXPECT_EQ(0, std::memcmp(c.data(), values(), INTERNAL_END));

    // The next start loads the held values back into the cache.
    ASSERT_EQ(write_first_startup(FIRST_STARTUP_DONE), OK);
    exit_mmap();
    start();
    uint16_t back = 0;
    EXPECT_EQ(get_device_value(&w10, &back, 2, 1, 0), OK);
    EXPECT_EQ(back, 0x1234);
    uint8_t bit = 0;
    EXPECT_EQ(get_device_value(&relay, &bit, 0, 1, 0), OK);
    EXPECT_EQ(bit, 1);
    uint8_t t[2] = {};
    EXPECT_EQ(get_device_value(&af, t, 1, 2, 0x40), OK);
    EXPECT_EQ(t[0], 'Q');
    EXPECT_EQ(t[1], 'V');
}

TEST_F(BoardCache, ClearingAKindTouchesNeitherTheChipNorItsNeighbours) {
    start();
    PLC_DEVICE w = internal(0xAE, 0);
    const uint16_t v = 0x0102;
    EXPECT_TRUE(set_device_value(&w, &v, 2, 0));
    PLC_DEVICE af0 = internal(0xAF, 0);
    EXPECT_TRUE(set_device_value(&af0, &v, 2, 0));
    PLC_DEVICE half = internal(0xAE, 41);
    EXPECT_EQ(clear_hmx_device(&half), OK);
    uint16_t got = 1;
    EXPECT_EQ(get_device_value(&w, &got, 2, 1, 0), OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(get_device_value(&af0, &got, 2, 1, 0), OK);
    EXPECT_EQ(got, 0x0102);
    std::vector<uint8_t> c = chip();
    EXPECT_EQ(c[OFF_AE], 0x02);  // the cache only
}

// Every internal word area holds its words from 0 to its last one and
// nothing beyond: relays 0-255 and registers 0-2047 (the panel-memory
// protocol's areas), system-menu words 0-81 and 0-701.
TEST_F(BoardCache, EachInternalAreaHoldsItsWordsUpToItsLastOne) {
    start();
    struct Edge {
        uint8_t type;
        uint32_t word;
        bool held;
    };
    const Edge edges[] = {
        {0xA2, 255, true}, {0xA2, 256, false}, {0xA6, 2047, true}, {0xA6, 2048, false},
        {0xAE, 40, true},  {0xAE, 41, true},   {0xAE, 81, true},   {0xAE, 82, false},
        {0xAF, 350, true}, {0xAF, 351, true},  {0xAF, 701, true},  {0xAF, 702, false},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(e.type) << std::dec << " word " << e.word);
        PLC_DEVICE d = internal(e.type, e.word);
        const uint16_t v = uint16_t(0x5A00 + (e.word & 0xFF));
        EXPECT_EQ(set_device_value(&d, &v, 2, 0), e.held ? TRUE : FALSE);
        uint16_t back = 0;
        EXPECT_EQ(get_device_value(&d, &back, 2, 1, 0), e.held ? OK : NG);
        EXPECT_EQ(back, e.held ? v : 0);
    }
}
