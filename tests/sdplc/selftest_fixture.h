// The factory self-test's stand-ins: the ZB PLC simulator on the COM port,
// the card, the MRAM, the eMMC with the firmware version 0x0123 and the
// data-partition stand-ins of the host board; the result words read and
// written as the system menu does, and the test equipment's writes
// through the panel-memory protocol.
#pragma once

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

namespace selftest {
inline constexpr int SYSMENU_WORDS = 0xAF;
inline ssize_t failing_pwrite(int, const void*, size_t, off_t) { return -1; }
}  // namespace selftest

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
        get_dev_sysmenu(selftest::SYSMENU_WORDS, addr, 2, 1, &v);
        return v;
    }
    static void set_word(uint32_t addr, uint16_t v) { set_dev_sysmenu(selftest::SYSMENU_WORDS, addr, 2, 1, &v); }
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
        PLC_DEVICE dev = sdplc_test::internal_dev(BGTEST_VERSION_DEV_TYPE, BGTEST_VERSION_DEV_ADDR);
        set_device_value(&dev, &v, 2, 0);
    }
};
