// Factory self-test with the ZB PLC simulator on the COM port, the card,
// the MRAM and the data-partition stand-ins of the host board: each item's
// result word, the version word and word 206 written as the test
// equipment does, and completion.
#include <cstring>

#include "board/board_card.h"
#include "board/board_devices.h"
#include "board/board_emmc.h"
#include "board/board_models.h"
#include "firmware/data_area.h"
#include "firmware/emmc_image.h"
#include "firmware/factory_test.h"
#include "kernel/mmap.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "plccom/plc_drv.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdplc_fixture.h"
#include "store/mram.h"
#include "support/wait.h"

namespace {

constexpr int SYSMENU_WORDS = 0xAF;

PLC_DEVICE internal_dev(uint8_t type, uint32_t addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type, addr, 0, 0);
#else
    return make_plc_device(0, type, addr);
#endif
}

ssize_t failing_pwrite(int, const void*, size_t, off_t) { return -1; }

class SelfTest : public SdPlcSim {
protected:
    void SetUp() override {
        SdPlcSim::SetUp();
        place(PLC_DRV_ZB_FILE, shipped_plugin("zb"));
        ASSERT_TRUE(board_emmc_create(false));
        // The panel's firmware version record, 0x0123, on both sides.
        const uint8_t record[4] = {0x23, 0x01, 0x00, 0x01};
        ASSERT_TRUE(board_emmc_write(EMMC_FIRM_VERSION_A_OFFSET, record, sizeof record));
        ASSERT_TRUE(board_emmc_write(EMMC_FIRM_VERSION_B_OFFSET, record, sizeof record));
        init_emmc_image();
        ASSERT_TRUE(board_emmc_create(false));
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        exit_mmap();
        ASSERT_EQ(init_mmap(), OK);
        // The panel-internal areas registered as the start-up does.
        init_device_work();
        init_read_device();
        init_read_denbun();
        ASSERT_EQ(init_write_device(), OK);
        const RUN_MODE mode = machine_info.run_mode;
        machine_info.run_mode = RUNMODE_INITIAL;
        const std::pair<uint8_t, int32_t> kinds[] = {{0xA6, 4096}, {0xAF, 702}};
        for (auto [type, bytes] : kinds) {
            PLC_DEVICE d = internal_dev(type, 0);
            ASSERT_EQ(set_plc_device_(&d, bytes, 0, TRUE, FALSE, 255, FALSE, -1), OK);
        }
        ASSERT_EQ(create_read_denbun(), OK);
        machine_info.run_mode = mode;
        init_sd_drv();
        init_sd_file();
        ASSERT_TRUE(board_card_create(true));
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        is_initialized_sd = TRUE;
        set_word(BGTEST_WORD_ETHER, 0);
        for (uint32_t w = BGTEST_WORD_VERSION; w <= BGTEST_WORD_NAND; ++w) set_word(w, 0);
    }
    void TearDown() override {
        set_mram_io(nullptr, nullptr);
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        SdPlcSim::TearDown();
        init_device_work();
        init_read_device();
        init_read_denbun();
        exit_mmap();
        // The port test rebuilt the SD-PLC work memory inside the memory
        // map: rebuild it outside, as the other suites of this program
        // expect.
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
    }
    static uint16_t word(uint32_t addr) {
        uint16_t v = 0xFFFF;
        get_dev_sysmenu(SYSMENU_WORDS, addr, 2, 1, &v);
        return v;
    }
    static void set_word(uint32_t addr, uint16_t v) { set_dev_sysmenu(SYSMENU_WORDS, addr, 2, 1, &v); }
    // The test equipment's write of the expected firmware version.
    static void write_version_word(uint16_t v) {
        PLC_DEVICE dev = internal_dev(BGTEST_VERSION_DEV_TYPE, BGTEST_VERSION_DEV_ADDR);
        set_device_value(&dev, &v, 2, 0);
    }
};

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
    ASSERT_EQ(start_bgtest(), 0);
    EXPECT_EQ(word(BGTEST_WORD_NAND), data_area_is_mounted() != 0 ? 2 : 0);
    ASSERT_TRUE(eventually([] { return word(BGTEST_WORD_MRAM) == 2 && word(BGTEST_WORD_COM) == 2 &&
                                       word(BGTEST_WORD_SD) == 2 && word(BGTEST_WORD_NAND) == 2; }));
    // The equipment's version arrives: 200 and 201 pass.
    write_version_word(get_firm_version());
    ASSERT_TRUE(eventually([] { return word(BGTEST_WORD_VERSION) == 2 && word(BGTEST_WORD_USB) == 2; }));
    if (PANEL_MODEL != MODEL_QV350) {
        // Without the Ethernet result the test does not complete.
        usleep(700 * 1000);
        EXPECT_EQ(is_background_test_complete(), FALSE);
        set_word(BGTEST_WORD_ETHER, 1);
    }
    EXPECT_TRUE(eventually([] { return is_background_test_complete() == TRUE; }));
    // A second start neither clears the words nor starts the jobs again.
    EXPECT_EQ(start_bgtest(), 0);
    EXPECT_EQ(word(BGTEST_WORD_VERSION), 2);
}

}  // namespace
