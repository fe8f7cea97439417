// The histories on the host board: a fresh root whose MRAM stand-in holds
// the backup memory, the real memory map, device cache and scan table, and
// panel-internal devices as the watched bits, samples, triggers and control
// devices (their writes take effect at once, without a PLC). A power cycle
// lays everything out again from MRAM, as a restart of the panel does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "parts/alarm_hist.h"
#include "parts/hist_mng.h"
#include "plccom/plc_device.h"
#include "support/test_root.h"

namespace hist {

// Internal word registers (type 0xA6) and relay bits (0x82) the tests use.
constexpr uint8_t REG = 0xA6;
constexpr uint8_t RELAY_BIT = 0x82;
constexpr uint32_t ALARM_WATCH[2] = {100, 140};  // first word of each group's bits
constexpr uint32_t ALARM_CTRL = 200;             // two words
constexpr uint32_t LINE_CTRL = 210;              // two words
constexpr uint32_t LINE_WATCH = 300;             // group g samples from 300 + 20 g
constexpr uint32_t LINE_TRIGGER_BIT = 16 * 50 + 3;   // relay bit; group g uses + g

PLC_DEVICE internal(uint8_t type, uint32_t addr);

// One record as a test expects it.
struct Rec {
    int bit;
    int status;
    bool operator==(const Rec&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rec& r);

// Offset of the history area in MRAM.
constexpr int MRAM_HISTORY = 8645;

}  // namespace hist

class HistTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Configuration, set before boot().
    void alarm_group(int g, uint16_t rec_cnt, uint8_t level, uint8_t record_info, int16_t watch_cnt = 16);
    void alarm_ctrl_on();
    // Timer group: interval in seconds; trigger group: trigger_joken.
    void line_timer_group(int g, uint16_t rec_cnt, int16_t sec, uint8_t data_type = 1, int ch_cnt = 2);
    void line_trigger_group(int g, uint16_t rec_cnt, uint8_t joken, uint8_t data_type = 1, int ch_cnt = 2);
    void line_ctrl_on();

    // A power-on as the application does it: memory map and backup memory,
    // device cache, the history sizes the data store registers, the
    // histories' start-up and the watch segment. The start-up sequence is
    // not complete until started().
    void boot();
    // The start-up sequence has completed its first read cycle.
    void started();
    // Power cut and power-on again.
    void restart();
    // The panel's millisecond clock reads `ms` now.
    void at(uint64_t ms);
    // One device-change pass of the main loop: the walk, then the change
    // flags cleared.
    void scan();

    // Internal words: written into the cache and marked changed.
    void set_word(uint32_t addr, uint16_t v);
    uint16_t word(uint32_t addr);
    void set_relay(uint32_t bit_addr, bool on);
    // One alarm bit of group g (bit b of the watched words).
    void set_alarm_bit(int g, int b, bool on);
    // Control words of the alarm and line control devices.
    void set_alarm_ctrl(int word_idx, int bit, bool on);
    bool alarm_ctrl(int word_idx, int bit);
    void set_line_ctrl(int word_idx, int bit, bool on);
    bool line_ctrl(int word_idx, int bit);

    // The group's records, oldest first.
    std::vector<hist::Rec> records(int g);
    ALARM_HIST_HEADER header(int g);
    // MRAM holds the history area byte for byte.
    ::testing::AssertionResult mirrored();
    std::vector<uint8_t> mram_history();
    const uint8_t* area() const;
    // The history area's RAM image and the first 64 bytes the memory map
    // puts behind it (internal relay words 0-31 of the device values).
    std::vector<uint8_t> ram_image() const;
    // The first byte of `image` outside [from, from + size) that differs
    // from `before`, as text; empty when none does.
    static std::string changed_outside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& image,
                                       size_t from, size_t size);

    DATETIME now{9, 5, 8, 31, 1, 24, 3};  // 2024-01-31 08:05:09
    // Further devices boot() registers for reading, with their byte counts.
    std::vector<std::pair<PLC_DEVICE, int>> read_devices;
};
