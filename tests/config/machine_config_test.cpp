// The machine configuration record: shared layouts, clearing and the
// panel's orientation.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "store/machine_config.h"

// Pins the byte layout of the configuration record and checks how it is cleared and how
// orientation is answered. The size and offset checks compare against fixed numbers chosen by
// PANEL_HAS_ETHERNET, so a padded, added or reordered member fails here. The other tests work on
// the global machine_config, which keeps its contents between them, so they set or clear what they
// read first.
TEST(MachineConfigRecord, SharedLayoutsAreBackToBack) {
    EXPECT_EQ(sizeof(PLC_DEVICE), PANEL_HAS_ETHERNET ? 8u : 7u);
    // The six bytes before basic_com plus two device references: 6 + 2 * 8 = 22, or 6 + 2 * 7 = 20
    // with the short form.
    EXPECT_EQ(sizeof(BASIC_INFO), PANEL_HAS_ETHERNET ? 22u : 20u);
    EXPECT_EQ(offsetof(BASIC_INFO, com_connect), 2u);
    EXPECT_EQ(offsetof(BASIC_INFO, tool_connect), 4u);
    EXPECT_EQ(offsetof(BASIC_INFO, basic_com), 6u);

    EXPECT_EQ(sizeof(PORT_PARAM), 11u);
    EXPECT_EQ(offsetof(PORT_PARAM, dst_unit), 1u);
    EXPECT_EQ(offsetof(PORT_PARAM, speed), 3u);
    EXPECT_EQ(offsetof(PORT_PARAM, wait_msec), 5u);
    EXPECT_EQ(offsetof(PORT_PARAM, on_error), 6u);
    EXPECT_EQ(offsetof(PORT_PARAM, thr_unit), 9u);

    EXPECT_EQ(sizeof(PORT_PARAM_ETHER), 70u);
    EXPECT_EQ(offsetof(PORT_PARAM_ETHER, ipv4_addr), 3u);
    EXPECT_EQ(offsetof(PORT_PARAM_ETHER, ipv4_port), 15u);
    EXPECT_EQ(offsetof(PORT_PARAM_ETHER, ipv6_addr), 18u);
    EXPECT_EQ(offsetof(PORT_PARAM_ETHER, on_error), 53u);
    EXPECT_EQ(offsetof(PORT_PARAM_ETHER, mac_addr), 64u);

    EXPECT_EQ(offsetof(NETCONF_PLC_INFO, name_size), 2u);
    EXPECT_EQ(offsetof(NETCONF_PLC_INFO, name), 3u);

    // The link settings the plug-ins read: 44 bytes, QV350 42.
    EXPECT_EQ(PLC_CONFIG_BYTES, PANEL_HAS_ETHERNET ? 44u : 42u);
    EXPECT_EQ(sizeof(NETWORK_CONFIG), PANEL_HAS_ETHERNET ? 27u : 25u);
    EXPECT_EQ(sizeof(FTP_CONFIG), 140u);
}

TEST(MachineConfigRecord, ClearLeavesNoByteOfBefore) {
    // Filling with a non-zero pattern first means any byte the clear skips, padding included, is
    // counted below.
    std::memset(&machine_config, 0xA5, sizeof(machine_config));
    clear_machine_config();
    const auto* p = reinterpret_cast<const unsigned char*>(&machine_config);
    size_t nonzero = 0;
    for (size_t i = 0; i < sizeof(machine_config); i++) {
        nonzero += p[i] != 0;
    }
    EXPECT_EQ(nonzero, 0u);
}

TEST(MachineConfigRecord, VerticalModelIsTheBuildsPortraitCode) {
    struct Case {
        uint8_t code;
        BOOL vertical;
    };
#if PANEL_MODEL == MODEL_QV320
    // Besides its own portrait code, each model's table holds the portrait codes of the other two,
    // which must read as not vertical here.
    const Case cases[] = {{201, TRUE}, {73, FALSE}, {186, FALSE}, {177, FALSE}, {0, FALSE}};
#elif PANEL_MODEL == MODEL_QV310
    const Case cases[] = {{186, TRUE}, {58, FALSE}, {201, FALSE}, {177, FALSE}, {0, FALSE}};
#else
    const Case cases[] = {{177, TRUE}, {49, FALSE}, {201, FALSE}, {186, FALSE}, {0, FALSE}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        clear_machine_config();
        machine_config.basic_config.hmx_model = c.code;
        EXPECT_EQ(is_vertical_model(), c.vertical);
    }
}

TEST(MachineConfigRecord, OrientationFollowsSetVerticalType) {
    // No model code is set here: the answer has to follow the setter in both directions.
    set_vertical_type(TRUE);
    EXPECT_EQ(is_vertical(), TRUE);
    set_vertical_type(FALSE);
    EXPECT_EQ(is_vertical(), FALSE);
}
