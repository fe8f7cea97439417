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
#include "support/fake_drivers.h"
#include "support/test_root.h"

namespace wtest {

// Fake drivers (support/fake_drivers.h): their answers per slot, and a
// device reference with slot and station.
using fakedrv::caps;
using fakedrv::device;
// Calls of the fake write builders, newest last.
extern std::vector<std::string> built;

// Puts the fake driver of `slot` into the driver table with caps[slot].
void load_fake_driver(int slot);

// Offsets of the internal kinds in the value area (and backup memory).
constexpr int OFF_A2 = 0, OFF_A6 = 512, OFF_AE = 512 + 4096, OFF_AF = 512 + 4096 + 82;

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
    fakedrv::DriverTable drivers_;
};

// The bytes of a record's value.
std::vector<uint8_t> val_bytes(const WRITE_DEVICE_REC& w, int n);

}  // namespace wtest
