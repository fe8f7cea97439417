// Factory self-test with the ZB PLC simulator on the COM port, the card,
// the MRAM and the data-partition stand-ins of the host board: each item's
// result word, the version word and word 206 written by a test master
// through the panel-memory protocol, and completion.
#include <cstdio>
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
#include "toolcom/memcom.h"

namespace {

constexpr int SYSMENU_WORDS = 0xAF;

using sdplc_test::internal_dev;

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
        ASSERT_NO_FATAL_FAILURE(sdplc_test::register_internal_areas());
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
        sdplc_test::forget_internal_areas();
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
    // The test equipment's register write of one word through the
    // panel-memory protocol: "?01WDW", address, count 1, the word, block
    // check, CR. The panel's reply.
    static std::string master_write(uint32_t addr, uint16_t v) {
        char body[32];
        std::snprintf(body, sizeof body, "?01WDW%04u0001%04X", static_cast<unsigned>(addr), v);
        uint8_t x = 0;
        for (const char* p = body; *p != '\0'; ++p) x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(*p));
        char req[40];
        const int len = std::snprintf(req, sizeof req, "%s%02X\r", body, x);
        uint8_t res[64] = {};
        const int n = serve_memcom_request(res, reinterpret_cast<const uint8_t*>(req), len);
        return std::string(reinterpret_cast<const char*>(res), n > 0 ? static_cast<size_t>(n) : 0);
    }
    // The write reply: "?01WDW", its block check (0x7A), CR.
    static constexpr const char* MASTER_ACK = "?01WDW7A\r";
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
