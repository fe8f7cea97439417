// The request-text tests of a plug-in built for the QV310/QV320 table
// layout whose station comes from the port settings: the port settings and
// the station table kept and put back around each test, the texts the
// builders make (checked to end in a NUL), and a refused build with what it
// printed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drvsupport/drv_plugin.h"

// The n characters of a built text.
inline std::string text(const uint8_t* b, int n) {
    return std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
}

// A write of one bit, or of whole words from bgn on; the station in the
// table is one the plug-in must not read.
inline WRITE_DEVICE_OLD bit_write(uint8_t type, uint32_t addr, uint8_t v) {
    WRITE_DEVICE_OLD w{};
    w.dev.dev_type = type;
    w.dev.bgn_addr = w.dev.end_addr = addr;
    w.dev.dst_unit = 77;
    w.val.byte = v;
    return w;
}
inline WRITE_DEVICE_OLD word_write(uint8_t type, uint32_t bgn, std::vector<uint16_t> words) {
    WRITE_DEVICE_OLD w{};
    w.dev.dev_type = type;
    w.dev.bgn_addr = bgn;
    w.dev.end_addr = bgn + static_cast<uint32_t>(words.size()) - 1;
    w.dev.dev_len = static_cast<uint32_t>(2 * words.size());
    w.dev.dst_unit = 77;
    for (size_t i = 0; i < words.size(); ++i) w.val.hold[i] = words[i];
    return w;
}

class PortStationRequest : public ::testing::Test {
protected:
    explicit PortStationRequest(const char* plugin) : drv(plugin) {}

    DrvPlugin drv;
    PLC_CONFIG saved = plc_com_config;
    PLC_INFO_DATA saved_station[PLC_INFO_MAX];
    void SetUp() override {
        std::memcpy(saved_station, plc_info_table.plc_info, sizeof(saved_station));
        plc_com_config.com_port.dst_unit = 0;
    }
    void TearDown() override {
        plc_com_config = saved;
        std::memcpy(plc_info_table.plc_info, saved_station, sizeof(saved_station));
    }
    std::string read_text(DEVICE_TABLE_OLD r) {
        uint8_t buf[64];
        std::memset(buf, 0xCC, sizeof(buf));
        int n = drv.read(&r, buf);
        EXPECT_EQ(buf[n], 0);
        return text(buf, n);
    }
    std::string write_text(WRITE_DEVICE_OLD w) {
        uint8_t buf[160];
        std::memset(buf, 0xCC, sizeof(buf));
        int n = drv.write(&w, buf);
        EXPECT_EQ(buf[n], 0);
        return text(buf, n);
    }
    // Runs a builder expected to refuse; returns what it printed.
    template <typename F>
    std::string refused(F build) {
        uint8_t buf[160];
        std::memset(buf, 0xCC, sizeof(buf));
        testing::internal::CaptureStdout();
        int n = build(buf);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(n, 0);
        EXPECT_EQ(buf[0], 0);
        return out;
    }
};
