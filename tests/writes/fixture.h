// Shared set-up of the write, hold-device and one-shot tests: the real
// memory map and backup memory under a fresh root, the panel-internal
// devices registered as the start-up does, and in-process drivers whose
// write texts name the record layout they were given.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/plc_driver.h"
#include "plccom/device_table.h"
#include "plccom/plc_device.h"
#include "plccom/write_device.h"
#include "support/test_root.h"

namespace wtest {

// What a fake driver in a slot does.
struct FakeCaps {
    uint8_t byte_order = 0;
    uint8_t word_order = 0;
    uint8_t words_per_frame = 4;
    uint16_t q5 = 0;        // extended addressing
    uint16_t q6 = 0;        // takes the new layouts
    int write_len = -1;     // forced text length; -1 the natural one
};
extern std::array<FakeCaps, PLC_DRV_SLOTS> caps;
// Calls of the fake write builders, newest last.
extern std::vector<std::string> built;

void load_fake_driver(int slot);

// Offsets of the internal kinds in the value area (and backup memory).
constexpr int OFF_A2 = 0, OFF_A6 = 512, OFF_AE = 512 + 4096, OFF_AF = 512 + 4096 + 82;

PLC_DEVICE device(uint8_t type, uint32_t addr, uint8_t slot = 0, uint16_t station = 0);

class WriteTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Registers PLC ranges (bytes from each device) and builds the tables
    // again; index ranges take their rows in order.
    struct Range {
        PLC_DEVICE dev;
        int32_t bytes;
        bool index = false;
    };
    void build(const std::vector<Range>& ranges);
    // Takes every queued write.
    std::vector<WRITE_DEVICE_REC> drain();
    std::vector<uint8_t> chip() const { return root.read_file("/dev/mtd0"); }
    uint8_t* values() const;
    // The station that owns the line is configured for this PLC model.
    void set_current_model(uint8_t model);

private:
    std::array<const PLC_DRIVER*, PLC_DRV_SLOTS> saved_{};
    int saved_idx_ = 0;
};

// The bytes of a record's value.
std::vector<uint8_t> val_bytes(const WRITE_DEVICE_REC& w, int n);

}  // namespace wtest
