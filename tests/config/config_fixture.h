// Fixture for decoder tests: a fresh root, a cleared record and neutral
// globals; files are held in buffers of exactly their size so that any read
// past the end is caught by the sanitizer build.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "board/board_emmc.h"
#include "compiler/analysis_screendata.h"
#include "config_file.h"
#include "kernel/utils.h"
#include "plcutil/plcutil.h"
#include "drivers/plc_driver.h"
#include "store/machine_config.h"
#include "support/test_root.h"
#include "sysscreens/sysmenu.h"

class ConfigTest : public RootTest {
protected:
    void SetUp() override {
        // Decoding ends with the splash switch on the eMMC's state byte.
        ASSERT_TRUE(board_emmc_create(false));
        clear_machine_config();
        std::memset(&mc_index_refdev, 0, sizeof(mc_index_refdev));
        com_config = nullptr;
        is_zb7_mode = 0;
        rs485_wait_msec = 0;
        plc_option = nullptr;
        is_version_NG = 0;
        write_userset_brightness = 0;
        write_userset_contrast_brightness_flag = 0;
    }
    void TearDown() override { com_config = nullptr; is_zb7_mode = 0; }

    // Decodes a file held in a buffer of exactly its size (the buffer stays
    // alive until the next decode: names point into it).
    int decode(const std::vector<uint8_t>& b) { return decode_readable(b, b.size()); }
    int decode_readable(const std::vector<uint8_t>& b, size_t readable) {
        size_ = readable;
        buf_.reset(new uint8_t[readable ? readable : 1]);
        std::memcpy(buf_.get(), b.data(), std::min(readable, b.size()));
        return Analysis_mainpart_(buf_.get(), uint32_t(readable));
    }
    const uint8_t* file() const { return buf_.get(); }
    const char* at(size_t offset) const { return reinterpret_cast<const char*>(buf_.get() + offset); }

    std::unique_ptr<uint8_t[]> buf_;
    size_t size_ = 0;
};

// Checks an in-memory device: slot/index/station on QV310/QV320, port/unit
// on QV350 (then `station` is not used and `b` is the unit byte).
inline void expect_dev(const PLC_DEVICE& d, uint8_t a, uint8_t b, uint8_t station, uint8_t type, uint32_t addr) {
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(d.model_index, a);
    EXPECT_EQ(d.index_no, b);
    EXPECT_EQ(d.plc_index, station);
#else
    (void)station;
    EXPECT_EQ(d.port_no_org, a);
    EXPECT_EQ(d.unit_no_org, b);
#endif
    EXPECT_EQ(d.dev_type, type);
    EXPECT_EQ(uint32_t(d.dev_addr_org), addr);
}
