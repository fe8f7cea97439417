// Registration into the device work list: folding, refusals, the
// permanent prefix and the six sort orders.
#include "fixture.h"

#include "store/machine_config.h"

using namespace devtest;

namespace {

class DeviceWork : public DevTableTest {
protected:
    std::vector<DEVICE_WORK> list(int order = DEVWORK_SORT_TABLE) {
        DEVICE_WORK* w = get_device_work_address(order);
        if (w == nullptr) return {};
        return std::vector<DEVICE_WORK>(w, w + get_device_work_count());
    }
};

constexpr uint8_t R = 0x04;   // a PLC bit kind (word form 0x24)

}  // namespace

TEST_F(DeviceWork, FoldsRepeatsAndExtendsDoubleWordLengths) {
    EXPECT_EQ(reg(device(D, 0), {.bytes = 2}), OK);
    EXPECT_EQ(reg(device(D, 0), {.bytes = 2}), NG);  // already covered
    ASSERT_EQ(get_device_work_count(), 1);

    EXPECT_EQ(reg(device(D, 10), {.bytes = 4}), OK);
    EXPECT_EQ(reg(device(D, 10), {.bytes = 8}), OK);  // same start, longer multiple of 4
    auto l = list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].dev_addr, 10u);
    EXPECT_EQ(l[1].end_addr, 13u);
    EXPECT_EQ(l[1].ref_bytes, 8);
    EXPECT_EQ(l[1].ref_2word, 1);

    // 10..12 lies inside the extended 10..13: nothing is added.
    EXPECT_EQ(reg(device(D, 10), {.bytes = 6}), NG);
    EXPECT_EQ(get_device_work_count(), 2);
}

TEST_F(DeviceWork, SixBytesAfterFourMakeASecondEntry) {
    EXPECT_EQ(reg(device(D, 10), {.bytes = 4}), OK);
    EXPECT_EQ(reg(device(D, 10), {.bytes = 6}), OK);
    auto l = list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].end_addr, 11u);
    EXPECT_EQ(l[0].ref_2word, 1);
    EXPECT_EQ(l[1].end_addr, 12u);
    EXPECT_EQ(l[1].ref_2word, 0);
}

TEST_F(DeviceWork, PartialOverlapGetsItsOwnEntry) {
    EXPECT_EQ(reg(device(D, 10), {.bytes = 4}), OK);
    EXPECT_EQ(reg(device(D, 11), {.bytes = 4}), OK);
    EXPECT_EQ(get_device_work_count(), 2);
}

TEST_F(DeviceWork, ExtensionNeedsTheSameKeepState) {
    EXPECT_EQ(reg(device(D, 10), {.bytes = 4}), OK);
    EXPECT_EQ(reg(device(D, 10), {.bytes = 8, .watching = true}), OK);
    EXPECT_EQ(get_device_work_count(), 2);
}

TEST_F(DeviceWork, BitsOfOneWordShareTheWordEntry) {
    EXPECT_EQ(reg(device(R, 0x125), {.bytes = 2}), OK);
    EXPECT_EQ(reg(device(R, 0x12A), {.bytes = 1}), NG);
    auto l = list();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].dev_type, 0x24);
    EXPECT_EQ(l[0].dev_size, 2);
    EXPECT_EQ(l[0].dev_addr, 0x12u);
    EXPECT_EQ(l[0].end_addr, 0x12u);
}

TEST_F(DeviceWork, PlcIndexDevicesNeverShareInternalOnesDo) {
    EXPECT_EQ(reg(device(D, 5), {.index = true, .rddbn = 0}), OK);
    EXPECT_EQ(reg(device(D, 5), {.index = true, .rddbn = 1}), OK);
    EXPECT_EQ(reg(device(D, 5), {}), OK);
    EXPECT_EQ(get_device_work_count(), 3);

    EXPECT_EQ(reg(device(0xA6, 0), {.bytes = 20, .watching = true}), OK);
    EXPECT_EQ(reg(device(0xA6, 3), {.bytes = 2, .index = true, .rddbn = 2}), NG);
    EXPECT_EQ(get_device_work_count(), 4);
}

TEST_F(DeviceWork, EntriesDifferingInLoggingAreaStayApart) {
    EXPECT_EQ(reg(device(D, 0), {.bytes = 10, .logging = true, .area = 1}), OK);
    EXPECT_EQ(reg(device(D, 0), {.bytes = 10, .logging = true, .area = 2}), OK);
    EXPECT_EQ(reg(device(D, 0), {.bytes = 10}), OK);
    EXPECT_EQ(reg(device(D, 2), {.bytes = 2, .logging = true, .area = 2}), NG);
    EXPECT_EQ(get_device_work_count(), 3);
}

TEST_F(DeviceWork, FullListRefusesUntilRestart) {
    for (int i = 0; i < 512; ++i) ASSERT_EQ(reg(device(D, 10 * i)), OK) << i;
    EXPECT_FALSE(is_device_work_full());
    EXPECT_EQ(reg(device(D, 10 * 512)), NG);
    EXPECT_TRUE(is_device_work_full());
    EXPECT_EQ(get_device_work_count(), 512);

    clear_device_work();
    EXPECT_EQ(get_device_work_count(), 0);
    EXPECT_TRUE(is_device_work_full());
    EXPECT_EQ(reg(device(D, 1)), NG);
    EXPECT_EQ(get_device_work_count(), 0);

    init_device_work();
    EXPECT_FALSE(is_device_work_full());
    EXPECT_EQ(reg(device(D, 1)), OK);
}

TEST_F(DeviceWork, ClearKeepsTheWatchedPrefixInternalFirst) {
    EXPECT_EQ(reg(device(D, 300)), OK);                              // screen
    EXPECT_EQ(reg(device(D, 200), {.watching = true}), OK);          // watch segment
    EXPECT_EQ(reg(device(0xA6, 0), {.bytes = 8, .watching = true}), OK);
    EXPECT_EQ(reg(device(D, 100)), OK);                              // screen
    EXPECT_EQ(get_device_work_address(DEVWORK_SORT_LOCAL)->dev_addr, 100u);  // any order before the cut

    clear_device_work();
    ASSERT_EQ(get_device_work_count(), 2);
    DEVICE_WORK* w = get_device_work_address(DEVWORK_SORT_TABLE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0].dev_type, 0xA6);
    EXPECT_EQ(w[0].inn_dev, 1);
    EXPECT_EQ(w[1].dev_addr, 200u);
}

TEST_F(DeviceWork, EmptyListAndEmptySlot) {
    EXPECT_EQ(get_device_work_address(DEVWORK_SORT_TABLE), nullptr);
    plc_driver_info[0] = nullptr;
    EXPECT_EQ(reg(device(D, 1)), NG);
    EXPECT_EQ(reg(device(0xA6, 1)), OK);  // internal devices need no driver
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(reg(device(D, 1, 3)), NG);  // slot 3 holds no driver
    load_fake_driver(3);
    EXPECT_EQ(reg(device(D, 1, 3)), OK);
#endif
}

TEST_F(DeviceWork, InternalStationByteIsCleared) {
    PLC_DEVICE d = device(0xA6, 4, 0, 7);
    ASSERT_EQ(get_dev_unit_no(&d), 7);
    EXPECT_EQ(set_plc_device_(&d, 2, 0, FALSE, FALSE, 255, FALSE, -1), OK);
    EXPECT_EQ(get_dev_unit_no(&d), 0);
    EXPECT_EQ(list()[0].dst_unit, 0);
}

#ifdef PLC_IFACE_OLD
TEST_F(DeviceWork, WithoutTheNetworkThePortStationReplacesTheDevices) {
    machine_config.network_config.link_type = 0;
    machine_config.com_config.com_port.dst_unit = 9;
    PLC_DEVICE d = device(D, 4, 0, 3);
    EXPECT_EQ(set_plc_device_(&d, 2, 0, FALSE, FALSE, 255, FALSE, -1), OK);
    EXPECT_EQ(get_dev_unit_no(&d), 9);
    EXPECT_EQ(list()[0].dst_unit, 9);

    machine_config.network_config.link_type = 0x02;
    PLC_DEVICE e = device(D, 40, 0, 3);
    EXPECT_EQ(set_plc_device_(&e, 2, 0, FALSE, FALSE, 255, FALSE, -1), OK);
    EXPECT_EQ(get_dev_unit_no(&e), 3);
}
#endif

TEST_F(DeviceWork, BasicMarkCoversOneRegistration) {
    start_basic_device();
    plc_driver_info[0] = nullptr;
    EXPECT_EQ(reg(device(D, 1)), NG);  // refused: the mark stays
    load_fake_driver(0);
    EXPECT_EQ(reg(device(D, 1)), OK);
    EXPECT_EQ(reg(device(D, 50)), OK);
    auto l = list(DEVWORK_SORT_BASIC);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].dev_addr, 1u);
    EXPECT_EQ(l[0].basic, 1);
    EXPECT_EQ(l[1].basic, 0);

    start_basic_device();
    EXPECT_EQ(reg(device(D, 50)), NG);  // contained: clears the mark
    EXPECT_EQ(reg(device(D, 80)), OK);
    EXPECT_EQ(list(DEVWORK_SORT_BASIC)[2].basic, 0);
}

TEST_F(DeviceWork, SortOrders) {
    // Rows named by their address; each differs from the others in the
    // flags the orders look at.
    struct Row {
        uint32_t addr;
        uint8_t type;
        Reg r;
        bool basic = false;
    };
    const Row rows[] = {
        {1, D, {.watching = true}},                                   // kept PLC
        {2, D, {}},                                                   // screen PLC
        {3, 0xA6, {.watching = true}},                                // internal
        {4, D, {.watching = true}, true},                             // basic area
        {5, D, {.index = true, .rddbn = 1}},                          // index 1
        {6, D, {.index = true, .rddbn = 0}},                          // index 0
        {7, D, {.logging = true, .area = 3}},                         // logging area 3
        {8, D, {.logging = true, .area = 1}},                         // logging area 1
        {9, D, {.bytes = 4}},                                         // screen, 2 words
        {10, 0x27, {}},                                               // screen, other kind
    };
    for (const Row& r : rows) {
        if (r.basic) start_basic_device();
        ASSERT_EQ(reg(device(r.type, r.addr), r.r), OK) << r.addr;
    }
    auto order = [&](int sort) {
        std::vector<uint32_t> v;
        for (const DEVICE_WORK& w : list(sort)) v.push_back(w.dev_addr);
        return v;
    };
    using V = std::vector<uint32_t>;
    // 0: internal first, kept next; then by index number (-1 first), index flag, unit, type, address.
    EXPECT_EQ(order(0), (V{3, 1, 4, 2, 7, 8, 9, 10, 6, 5}));
    // 1: logging first by area; then index, internal, unit, 2-word, type, address.
    EXPECT_EQ(order(1), (V{8, 7, 1, 2, 4, 10, 9, 3, 5, 6}));
    // 2 (and unknown orders): kept first, PLC before internal, logging, index, ...
    EXPECT_EQ(order(2), (V{1, 4, 3, 2, 10, 9, 5, 6, 7, 8}));
    EXPECT_EQ(order(9), order(2));
    // 3: basic first, then kept, internal, logging, index, ...
    EXPECT_EQ(order(3), (V{4, 1, 3, 2, 10, 9, 5, 6, 7, 8}));
    // 4: PLC before internal, unkept before kept, logging, index, basic first, ...
    EXPECT_EQ(order(4), (V{2, 10, 9, 5, 6, 7, 8, 4, 1, 3}));
    // 5: index first by number, then internal, unit, 2-word, type, address.
    EXPECT_EQ(order(5), (V{6, 5, 1, 2, 4, 7, 8, 10, 9, 3}));
}
