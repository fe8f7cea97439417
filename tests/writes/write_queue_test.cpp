// The write queue: limits and refusals, value order and the record, bit
// writes, internal writes applied at once, and the written-device list.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "graphics/screen_message.h"
#include "kernel/startup_screen.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/link_ctrl.h"
#include "plccom/read_denbun.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "sysscreens/plc_monitor.h"

using namespace wtest;

namespace {

constexpr WORD TABLE_ERROR_BIT = 0x4000;  // class 1

STATUS write_word(uint8_t type, uint32_t addr, uint16_t v, BOOL gen = FALSE, BOOL check = FALSE) {
    PLC_DEVICE d = device(type, addr);
    return set_write_device_(&d, 2, 0, &v, gen, check);
}

}  // namespace

TEST_F(WriteTest, QueueLimitsRefuseWithTheTableErrorAndForcedWritesPassTheSoftLimit) {
    machine_config.network_config.is_show_waiting = 1;
    for (int i = 0; i < 131; ++i) ASSERT_EQ(write_word(0x20, 100 + i, 1), OK) << i;
    EXPECT_EQ(get_write_device_count(), 131);
    EXPECT_EQ(alarming_error, 0);

    // 131 queued, the panel not holding the link: refused with the pop-up.
    is_sw_disable_show = 0;
    EXPECT_EQ(write_word(0x20, 1, 1), NG);
    EXPECT_EQ(err_code_table[1], 0xE000);
    EXPECT_EQ(alarming_error & TABLE_ERROR_BIT, TABLE_ERROR_BIT);
    EXPECT_EQ(is_sw_disable_show, 1);
    EXPECT_EQ(get_write_device_count(), 131);

    // Forced: becomes the 132nd, and the flag is used up.
    dev_write_force = TRUE;
    EXPECT_EQ(write_word(0x20, 2, 1), OK);
    EXPECT_EQ(get_write_device_count(), 132);
    EXPECT_EQ(dev_write_force, FALSE);

    // 132 queued: refused forced, or with the link held, without the pop-up.
    is_sw_disable_show = 0;
    clear_sw_disable();
    dev_write_force = TRUE;
    EXPECT_EQ(write_word(0x20, 3, 1), NG);
    EXPECT_EQ(dev_write_force, FALSE);
    link_occupied = 1;
    EXPECT_EQ(write_word(0x20, 4, 1), NG);
    EXPECT_EQ(is_sw_disable_show, 0);
    EXPECT_EQ(get_write_device_count(), 132);

    // Internal writes need room too; type 0xAE is applied, never queued.
    link_occupied = -1;
    EXPECT_EQ(write_word(0xAE, 5, 0x5555), NG);
    const auto v = values();
    EXPECT_EQ(v[OFF_AE + 10], 0);

    // Taking a write frees a slot; the oldest comes first.
    WRITE_DEVICE_REC w{};
    ASSERT_EQ(get_write_device(&w), OK);
    EXPECT_EQ(w.dev.bgn_addr, 100u);
    link_occupied = 1;
    EXPECT_EQ(write_word(0xAE, 5, 0x5555), OK);
    EXPECT_EQ(get_write_device_count(), 131);
    EXPECT_EQ(v[OFF_AE + 10], 0x55);
    EXPECT_EQ(v[OFF_AE + 11], 0x55);
}

TEST_F(WriteTest, PlcErrorAndEmptySlotRefuseSilently) {
    machine_info.plc_error = TRUE;
    EXPECT_EQ(write_word(0x20, 10, 1), NG);
    EXPECT_EQ(write_word(0x20, 10, 1, TRUE), OK);   // general output passes
    EXPECT_EQ(write_word(0xA6, 10, 0x0102), OK);    // internal devices pass
    machine_info.plc_error = FALSE;
    machine_info.err_retry_cnt = 2;
    EXPECT_EQ(write_word(0x20, 11, 1), NG);
    machine_info.err_retry_cnt = 0;
    EXPECT_EQ(get_write_device_count(), 1);
    EXPECT_EQ(values()[OFF_A6 + 20], 0x02);
    EXPECT_EQ(alarming_error, 0);

    plc_driver_info[0] = nullptr;
    EXPECT_EQ(write_word(0x20, 12, 1), NG);
#ifndef PLC_IFACE_OLD
    // A slot other than the active one without a driver.
    load_fake_driver(0);
    PLC_DEVICE d = device(0x20, 12, 2, 1);
    uint16_t x = 1;
    EXPECT_EQ(set_write_device_(&d, 2, 0, &x, FALSE, FALSE), NG);
#endif
    EXPECT_EQ(get_write_device_count(), 1);
}

// Values in the driver's order and the record's head.
struct OrderCase {
    uint8_t byte_order, word_order;
    int data_type;
    std::vector<uint8_t> in;   // caller's bytes (one more for an odd text)
    int ref_bytes;
    std::vector<uint8_t> val;  // expected start of val
    int len;                   // expected record length
};

TEST_F(WriteTest, ValuesGoIntoTheDriversOrderWithFillAndOddTextsGrow) {
    const OrderCase cases[] = {
        // 6 bytes, word order: filled to 8 with 0, halves exchanged.
        {0, 1, 0, {1, 2, 3, 4, 5, 6}, 6, {3, 4, 1, 2, 0, 0, 5, 6}, 6},
        {1, 0, 0, {1, 2, 3, 4}, 4, {2, 1, 4, 3}, 4},
        {1, 1, 0, {1, 2, 3, 4}, 4, {4, 3, 2, 1}, 4},
        {0, 0, 0, {1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6, 0, 0}, 6},
        // Two bytes are never filled; a word keeps its halves.
        {0, 1, 0, {1, 2}, 2, {1, 2, 0, 0}, 2},
        // Texts: an odd length grows by one, word order never applies, the
        // fill is a space.
        {0, 0, 5, {'A', 'B', 'C', 'D'}, 3, {'A', 'B', 'C', 'D'}, 4},
        {0, 1, 5, {'A', 'B', 'C', 'D', 'E', 'F'}, 6, {'A', 'B', 'C', 'D', 'E', 'F', ' ', ' '}, 6},
        {1, 1, 0x40, {'A', 'B', 'C', 'D', 'E', 'F'}, 6, {'B', 'A', 'D', 'C', 'F', 'E', ' ', ' '}, 6},
        {1, 0, 7, {'A', 'B', 'C', 'D'}, 3, {'B', 'A', 'D', 'C'}, 4},
    };
    for (const OrderCase& c : cases) {
        caps[0].byte_order = c.byte_order;
        caps[0].word_order = c.word_order;
        load_fake_driver(0);
        PLC_DEVICE d = device(0x20, 300, 0, 7);
        ASSERT_EQ(set_write_device_(&d, c.ref_bytes, c.data_type, c.in.data(), FALSE, FALSE), OK);
        auto w = drain();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(val_bytes(w[0], static_cast<int>(c.val.size())), c.val)
            << int(c.byte_order) << int(c.word_order) << " type " << c.data_type;
        EXPECT_EQ(w[0].len, c.len);
        EXPECT_EQ(w[0].dev.dev_len, c.len);
        EXPECT_EQ(w[0].dev.total_len, c.len);
        EXPECT_EQ(w[0].data_type, c.data_type);
        EXPECT_EQ(w[0].dev.bgn_addr, 300u);
        EXPECT_EQ(w[0].dev.end_addr, 300u + (c.len + 1) / 2 - 1);
        EXPECT_EQ(w[0].dev.dev_type, 0x20);
        EXPECT_EQ(w[0].dev.dev_size, 2);
        EXPECT_EQ(w[0].dev.dst_unit, 7);
    }
}

TEST_F(WriteTest, InternalDevicesAreWrittenInTheirOwnOrder) {
    caps[0].byte_order = 1;
    caps[0].word_order = 1;
    load_fake_driver(0);
    const uint8_t v[4] = {1, 2, 3, 4};
    PLC_DEVICE d = device(0xA6, 40);
    ASSERT_EQ(set_write_device_(&d, 4, 0, v, FALSE, FALSE), OK);
    EXPECT_EQ(get_write_device_count(), 0);
    const uint8_t* cache = values() + OFF_A6 + 80;
    EXPECT_EQ(std::vector<uint8_t>(cache, cache + 4), std::vector<uint8_t>({1, 2, 3, 4}));
    // The same bytes in backup memory.
    const auto mram = chip();
    EXPECT_EQ(std::vector<uint8_t>(mram.begin() + OFF_A6 + 80, mram.begin() + OFF_A6 + 84),
              std::vector<uint8_t>({1, 2, 3, 4}));
}

TEST_F(WriteTest, LongerValuesThanTheRecordHoldsAreRefused) {
    uint8_t big[60] = {};
    PLC_DEVICE d = device(0x20, 0);
    EXPECT_EQ(set_write_device_(&d, 52, 0, big, FALSE, FALSE), OK);
    EXPECT_EQ(set_write_device_(&d, 53, 0, big, FALSE, FALSE), NG);
    EXPECT_EQ(set_write_device_(&d, -1, 0, big, FALSE, FALSE), NG);
    EXPECT_EQ(get_write_device_count(), 1);
}

TEST_F(WriteTest, BitWritesAddressTheBitOfTheWordInTheDriversByteOrder) {
    PLC_DEVICE org = device(0x20, 100, 0, 3);
    // Byte order 0: bit address 100 x 16 + 2 x 16 + 3.
    EXPECT_EQ(set_write_bit_device_(&org, 2, 3, 1, FALSE), OK);
    caps[0].byte_order = 1;
    load_fake_driver(0);
    // Byte order 1: bit 3 moves to bit 11 of its word, bit 12 to bit 4.
    EXPECT_EQ(set_write_bit_device_(&org, 2, 3, 0, FALSE), OK);
    EXPECT_EQ(set_write_bit_device_(&org, 0, 12, 1, FALSE), OK);
    auto w = drain();
    ASSERT_EQ(w.size(), 3u);
    const uint32_t want[] = {1635, 1643, 1604};
    const uint8_t flag[] = {1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i].dev.dev_type, 0x00);
        EXPECT_EQ(w[i].dev.bgn_addr, want[i]);
        EXPECT_EQ(w[i].dev.end_addr, want[i]);
        EXPECT_EQ(w[i].len, 0);
        EXPECT_EQ(w[i].val.byte, flag[i]);
        EXPECT_EQ(w[i].dev.dst_unit, 3);
        EXPECT_FALSE(w[i].check_written);
    }
}

TEST_F(WriteTest, InternalWritesAreAppliedAtOnceAndFlagTheScreens) {
    PLC_DEVICE word = device(0xA6, 10);
    const uint16_t v[2] = {0x1234, 0xBEEF};
    ASSERT_EQ(set_write_device_(&word, 4, 0, v, FALSE, FALSE), OK);
    EXPECT_EQ(hmx_updated, 2);
    EXPECT_EQ(get_write_device_count(), 0);
    uint16_t back[2] = {};
    ASSERT_EQ(get_device_value(&word, back, 2, 2, 0), OK);
    EXPECT_EQ(back[0], 0x1234);
    EXPECT_EQ(back[1], 0xBEEF);
    PLC_DEVICE w11 = device(0xA6, 11);
    EXPECT_TRUE(is_changed_device_value_(&w11, 2, FALSE, FALSE));

    // The same value again changes nothing: only "written".
    hmx_updated = 0;
    ASSERT_EQ(set_write_device_(&word, 4, 0, v, FALSE, FALSE), OK);
    EXPECT_EQ(hmx_updated, 1);

    // A changed value under the PLC monitor's suppression.
    hmx_updated = 0;
    is_moni_no_update = TRUE;
    const uint16_t other = 7;
    ASSERT_EQ(set_write_device_(&word, 2, 0, &other, FALSE, FALSE), OK);
    EXPECT_EQ(hmx_updated, 1);
    is_moni_no_update = FALSE;
    EXPECT_EQ(set_hmx_updated(), OK);
    EXPECT_EQ(hmx_updated, 2);

    // One bit of an internal word: bit 2 of word 11 (bit address 178).
    EXPECT_EQ(set_write_bit_device_(&word, 1, 2, 1, FALSE), OK);
    uint16_t w11v = 0;
    ASSERT_EQ(get_device_value(&w11, &w11v, 2, 1, 0), OK);
    EXPECT_EQ(w11v, 0xBEEF | 0x0004);
    EXPECT_EQ(get_write_device_count(), 0);
}

TEST_F(WriteTest, InternalWritesGoOutToTheGeneralProtocolOnlyWhenAskedAndServed) {
    const uint16_t v = 9;
    PLC_DEVICE a6 = device(0xA6, 1);
    PLC_DEVICE ae = device(0xAE, 1);
    set_current_model(25);
    ASSERT_EQ(set_write_device_(&a6, 2, 0, &v, FALSE, FALSE), OK);   // not asked
    ASSERT_EQ(set_write_device_(&ae, 2, 0, &v, TRUE, FALSE), OK);    // system-menu area
    EXPECT_EQ(get_write_device_count(), 0);
    ASSERT_EQ(set_write_device_(&a6, 2, 0, &v, TRUE, TRUE), OK);
    set_current_model(26);
    ASSERT_EQ(set_write_device_(&a6, 2, 0, &v, TRUE, FALSE), OK);
    set_current_model(8);
    ASSERT_EQ(set_write_device_(&a6, 2, 0, &v, TRUE, FALSE), OK);     // not served
    auto w = drain();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_FALSE(w[0].check_written);   // never for internal devices
    EXPECT_TRUE(w[0].gen_output);
    EXPECT_EQ(written_device_cnt, 0);
}

TEST_F(WriteTest, StartUpWritesAreCountedBeforeTheInitialWriteStep) {
    const uint16_t v = 1;
    PLC_DEVICE d = device(0x20, 5);
    machine_info.run_mode = RUNMODE_CHECK_NETWORK;
    ASSERT_EQ(set_write_device_(&d, 2, 0, &v, FALSE, FALSE), OK);
    machine_info.run_mode = RUNMODE_SHOW_STARTUP;
    ASSERT_EQ(set_write_device_(&d, 2, 0, &v, FALSE, FALSE), OK);
    machine_info.run_mode = RUNMODE_WRITE_INIT_DEVICE;
    ASSERT_EQ(set_write_device_(&d, 2, 0, &v, FALSE, FALSE), OK);
    machine_info.run_mode = RUNMODE_REGULAR;
    ASSERT_EQ(set_write_device_(&d, 2, 0, &v, FALSE, FALSE), OK);
    EXPECT_EQ(startup_device_cnt, 2);
}

TEST_F(WriteTest, WrittenDevicesOverlapByTypeStationAndAddress) {
    const uint16_t v[3] = {1, 2, 3};
    PLC_DEVICE d = device(0x20, 100, 0, 1);
    rdden_cnt = 5;
    ASSERT_EQ(set_write_device_(&d, 6, 0, v, FALSE, TRUE), OK);   // words 100-102
    EXPECT_EQ(written_device_cnt, 1);
    EXPECT_EQ(rdden_cnt, -1);
    ASSERT_EQ(set_write_device_(&d, 6, 0, v, FALSE, TRUE), OK);   // the same range
    EXPECT_EQ(written_device_cnt, 1);

    struct Probe {
        uint8_t type;
        uint32_t addr;
        uint16_t station;
        int len;
        bool written;
    };
    const Probe probes[] = {
        {0x20, 102, 1, 2, true},  {0x20, 103, 1, 2, false}, {0x20, 99, 1, 2, false},
        {0x20, 99, 1, 4, true},   {0x20, 100, 2, 2, false}, {0x21, 100, 1, 2, false},
        {0x20, 90, 1, 40, true},
    };
    for (const Probe& p : probes) {
        PLC_DEVICE q = device(p.type, p.addr, 0, p.station);
        EXPECT_EQ(is_written_device(&q, p.len) != 0, p.written) << p.addr << " " << p.len;
    }
}

TEST_F(WriteTest, AFullWrittenListCountsEveryDeviceAsWritten) {
    const uint16_t v = 1;
    for (uint32_t i = 0; i < 17; ++i) {
        PLC_DEVICE d = device(0x20, 1000 + 10 * i);
        ASSERT_EQ(set_write_device_(&d, 2, 0, &v, FALSE, TRUE), OK);
    }
    EXPECT_EQ(written_device_cnt, 16);
    PLC_DEVICE other = device(0x27, 5);
    EXPECT_TRUE(is_written_device(&other, 2));
    // The read side empties it; the 17th range was never recorded.
    written_device_cnt = 15;
    PLC_DEVICE last = device(0x20, 1160);
    EXPECT_FALSE(is_written_device(&last, 2));
    EXPECT_EQ(clear_write_devtable(), OK);
    EXPECT_EQ(written_device_cnt, 0);
    EXPECT_EQ(get_write_device_count(), 0);
}
