// Factory self-test with the ZB PLC simulator on the COM port, the card,
// the MRAM and the data-partition stand-ins of the host board: each item's
// result word, the version word and word 206 written by a test master
// through the panel-memory protocol, and completion.
#include "selftest_fixture.h"

namespace {

using selftest::failing_pwrite;

TEST_F(SelfTest, VersionWordPassesTheUsbLinkAndChecksTheVersion) {
    const uint16_t firm = get_firm_version();
    ASSERT_EQ(firm, 0x0123);
    struct Case {
        uint16_t written;
        uint16_t w200, w201;
        BOOL usb, version;
    };
    const Case cases[] = {
        {0, 0, 0, FALSE, FALSE},
        {static_cast<uint16_t>(firm + 1), 1, 2, TRUE, FALSE},
        {firm, 2, 2, TRUE, TRUE},
    };
    for (const auto& c : cases) {
        set_word(BGTEST_WORD_VERSION, 0);
        set_word(BGTEST_WORD_USB, 0);
        write_version_word(c.written);
        BOOL usb = FALSE, version = FALSE;
        version_test(&usb, &version);
        EXPECT_EQ(word(BGTEST_WORD_VERSION), c.w200) << c.written;
        EXPECT_EQ(word(BGTEST_WORD_USB), c.w201) << c.written;
        EXPECT_EQ(usb, c.usb) << c.written;
        EXPECT_EQ(version, c.version) << c.written;
    }
}

TEST_F(SelfTest, PortTestTalksToTheSimulatorAndRestoresThePortSettings) {
    const PORT_PARAM before = machine_config.com_config.com_port;
    size_t seen = sim.requests().size();
    EXPECT_EQ(com_port_test(), 0);
    EXPECT_GT(sim.requests().size(), seen);
    EXPECT_EQ(std::memcmp(&machine_config.com_config.com_port, &before, sizeof before), 0);
    EXPECT_EQ(is_in_use_plc_com(), FALSE);
    // No answer: the item fails, the settings are restored all the same.
    silence_moves_clock(SD_PLC_CONNECT_TIMEOUT_MS + 1);
    zbsim::Fault f;
    f.silence = true;
    for (int i = 0; i < 8; ++i) sim.push_fault(f);
    EXPECT_EQ(com_port_test(), -1);
    EXPECT_EQ(std::memcmp(&machine_config.com_config.com_port, &before, sizeof before), 0);
    EXPECT_EQ(is_in_use_plc_com(), FALSE);
}

// Runs before the complete run below: the jobs start once per process.
TEST_F(SelfTest, FailedMramIsReportedAtOnceAndNeverCompletes) {
    set_mram_io(nullptr, failing_pwrite);
    write_version_word(get_firm_version());
    set_word(BGTEST_WORD_ETHER, 1);
    do_bgtest(nullptr);  // the other items pass, so the job ends
    EXPECT_EQ(word(BGTEST_WORD_MRAM), 1);
    EXPECT_EQ(word(BGTEST_WORD_COM), 2);
    EXPECT_EQ(word(BGTEST_WORD_SD), 2);
    EXPECT_EQ(word(BGTEST_WORD_VERSION), 2);
    EXPECT_EQ(is_background_test_complete(), FALSE);
    do_nand_init(nullptr);
    EXPECT_EQ(word(BGTEST_WORD_NAND), 2);
    EXPECT_EQ(is_background_test_complete(), FALSE);
}

TEST_F(SelfTest, EveryItemGoodCompletesOnlyOnceWord206Counts) {
    const RUN_MODE mode = machine_info.run_mode;
    ASSERT_EQ(start_bgtest(), 0);
    EXPECT_EQ(word(BGTEST_WORD_NAND), data_area_is_mounted() != 0 ? 2 : 0);
    ASSERT_TRUE(eventually([] { return word(BGTEST_WORD_MRAM) == 2 && word(BGTEST_WORD_COM) == 2 &&
                                       word(BGTEST_WORD_SD) == 2 && word(BGTEST_WORD_NAND) == 2; }));
    // The equipment writes the version through the panel-memory protocol:
    // 200 and 201 pass.
    EXPECT_EQ(master_write(BGTEST_VERSION_DEV_ADDR, get_firm_version()), MASTER_ACK);
    ASSERT_TRUE(eventually([] { return word(BGTEST_WORD_VERSION) == 2 && word(BGTEST_WORD_USB) == 2; }));
    if (PANEL_MODEL != MODEL_QV350) {
        // Outside the shipping run mode a write at 206 is a register
        // write: the Ethernet result does not arrive.
        machine_info.run_mode = RUNMODE_SYSMENU;
        EXPECT_EQ(master_write(BGTEST_WORD_ETHER, 1), MASTER_ACK);
        // Without the Ethernet result the test does not complete.
        usleep(700 * 1000);
        EXPECT_EQ(word(BGTEST_WORD_ETHER), 0);
        EXPECT_EQ(is_background_test_complete(), FALSE);
        // In it, the equipment's write reaches word 206.
        machine_info.run_mode = RUNMODE_SET_SHUKKA;
        EXPECT_EQ(master_write(BGTEST_WORD_ETHER, 1), MASTER_ACK);
        EXPECT_EQ(word(BGTEST_WORD_ETHER), 1);
    }
    EXPECT_TRUE(eventually([] { return is_background_test_complete() == TRUE; }));
    machine_info.run_mode = mode;
    // A second start neither clears the words nor starts the jobs again.
    EXPECT_EQ(start_bgtest(), 0);
    EXPECT_EQ(word(BGTEST_WORD_VERSION), 2);
}

}  // namespace
