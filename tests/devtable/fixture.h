// Shared set-up of the device-table tests: memory-map areas of the real
// sizes, a backup-memory image that records every write-through, station
// error states, the start-up state and in-process drivers whose request
// texts name the record they were given.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drivers/plc_driver.h"
#include "plccom/device_ref.h"
#include "plccom/device_table.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "support/fake_drivers.h"

namespace devtest {

// The PLC word device kind (kind 6, a data register) the cases use.
inline constexpr uint8_t D = 0x26;

// Area sizes as the panel lays them out (records with pointers sized as
// count x sizeof, so that the host keeps room for the same counts).
constexpr int32_t AREA_READ_DENBUN_LEN = 1600 * static_cast<int32_t>(sizeof(READ_DENBUN));
#ifndef PLC_IFACE_OLD
constexpr int32_t AREA_DEVICE_WORK_LEN = 16384;
#else
constexpr int32_t AREA_DEVICE_WORK_LEN = 14336;
#endif
constexpr int32_t AREA_DEVICE_VALUE_LEN = 8592;
constexpr int32_t AREA_CHANGE_FLAG_LEN = 4296;
constexpr int32_t AREA_HISTORY_LEN = 93696;
constexpr int32_t AREA_DEVICE_TABLE_LEN = 1600 * static_cast<int32_t>(sizeof(READ_DEVICE_ROW));

// The stand-ins' state.
struct World {
    std::array<std::vector<uint64_t>, 20> area;  // storage by id
    std::array<int32_t, 20> length{};            // reported length by id (-1 none)
    std::vector<uint8_t> mram;                   // device-value image
    struct Write {
        int pos;
        std::vector<uint8_t> bytes;
    };
    std::vector<Write> mram_writes;
    bool mram_fails = false;
    bool started = true;
    std::set<std::pair<int, int>> com_errors;    // (slot, station) or (unit, -1) on QV350

    uint8_t* base(int id) { return reinterpret_cast<uint8_t*>(area[id].data()); }
};
extern World world;

// Fake drivers (support/fake_drivers.h): their answers per slot, and a
// device reference with slot and station.
using fakedrv::caps;
using fakedrv::device;

// Puts the fake driver of `slot` into the driver table with caps[slot].
void load_fake_driver(int slot);

struct Reg {
    int32_t bytes = 2;
    bool watching = false;
    bool logging = false;
    uint8_t area = 255;
    bool index = false;
    int16_t rddbn = -1;
};
STATUS reg(PLC_DEVICE dev, Reg r = {});

// The entries of a request-table section.
std::vector<READ_DENBUN*> section(READ_DENBUN* from, READ_DENBUN* to);
std::string req_text(const READ_DENBUN* d);

// Every test starts on fresh areas, a fake driver in slot 0 (the active
// slot), the regular run mode and a started system.
class DevTableTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Resizes an area before the tables are bound again.
    void set_area_length(int id, int32_t len);
    void rebind();
    // Values and flags of the cache as a whole.
    uint8_t* values() { return world.base(15); }
    updflg_t* flags() { return world.base(16); }

private:
    fakedrv::DriverTable drivers_;
};

}  // namespace devtest
