/*
 * Keeps an in-memory world that answers for the memory map, the backup memory and the start-up
 * state, and resets it around each test. SetUp sizes the areas before rebind runs the three init
 * calls, because the tables take their storage through get_mmap_address and get_mmap_length.
 * TearDown withdraws the areas first and then binds again, so the tables hold no pointers into a
 * finished fixture.
 */
#include "fixture.h"

#include <cstdio>

#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "store/mram.h"
#include "logging/data_logging.h"
#include "compiler/make_scantable_data_main.h"
#include "store/machine_config.h"

namespace devtest {

World world;

namespace {

// Request texts name the layout the driver was given (A DEVICE_TABLE,
// B DEVICE_TABLE_OLD (slot 4), C DEVICE_TABLE_V1_2, D DEVICE_TABLE_OLD_V1_2
// (slot 14)), then type, first-last, length and unit.
int put_text(int, const fakedrv::Given& r, uint8_t* out) {
    // The type prints in hex, the numbers in decimal: four bytes at D 400 give "B26 400-401 n4
    // u0". The returned length leaves out the closing zero.
    return std::snprintf(reinterpret_cast<char*>(out), RREQ_DENBUN_MAX, "%c%02X %u-%u n%u u%u", r.layout, r.dev_type,
                         r.bgn_addr, r.end_addr, static_cast<unsigned>(r.dev_len), static_cast<unsigned>(r.dst_unit));
}

constexpr fakedrv::Writers kWriters{put_text, nullptr, true};

}  // namespace

void load_fake_driver(int slot) { fakedrv::load_fake_driver(slot, kWriters); }

STATUS reg(PLC_DEVICE dev, Reg r) {
    // dev is a copy, so a station byte rewritten by the registration does not reach the caller.
    return set_plc_device_(&dev, r.bytes, 0, r.watching, r.logging, r.area, r.index, r.rddbn);
}

std::vector<READ_DENBUN*> section(READ_DENBUN* from, READ_DENBUN* to) {
    std::vector<READ_DENBUN*> v;
    // An unbuilt section has null borders and yields an empty list.
    if (from == nullptr || to == nullptr) return v;
    for (READ_DENBUN* p = from; p < to; ++p) v.push_back(p);
    return v;
}

std::string req_text(const READ_DENBUN* d) {
    return std::string(reinterpret_cast<const char*>(d->req_msg.msg), d->req_msg.len > 0 ? d->req_msg.len : 0);
}

void DevTableTest::SetUp() {
    const int32_t lengths[][2] = {
        {7, AREA_READ_DENBUN_LEN}, {9, AREA_DEVICE_WORK_LEN},    {15, AREA_DEVICE_VALUE_LEN},
        {16, AREA_CHANGE_FLAG_LEN}, {17, AREA_HISTORY_LEN},      {19, AREA_DEVICE_TABLE_LEN},
    };
    // Ids missing from the list above report -1 and have no address.
    world.length.fill(-1);
    for (auto& a : world.area) a.clear();
    for (auto& l : lengths) {
        // Storage comes in 8-byte units, rounded up: 4296 bytes take 537 units, a single byte
        // takes one.
        world.area[l[0]].assign(static_cast<size_t>(l[1] + 7) / 8, 0);
        world.length[l[0]] = l[1];
    }
    world.mram.assign(AREA_DEVICE_VALUE_LEN, 0);
    world.mram_writes.clear();
    world.mram_fails = false;
    world.started = true;
    world.com_errors.clear();

    drivers_.install(26, kWriters);

    machine_info = MACHINE_INFO{};
    machine_info.run_mode = RUNMODE_REGULAR;
    curr_screen = CURRENT_SCREEN{};
    curr_screen.screen_no = 1;
    data_logging_high_mode_status = HIGH_MODE_NONE;
    high_mode_area_index = 0;
    No_Datapart_UseIndexRef = 0;
    machine_config.network_config.link_type = 0x02;  // QV350: stations are the devices' own
    machine_config.com_config.com_port.dst_unit = 0;
    rebind();
}

void DevTableTest::TearDown() {
    drivers_.restore();
    machine_config.network_config.link_type = 0;
    // The tables point into this fixture's areas: unbind them.
    world.length.fill(-1);
    for (auto& a : world.area) a.clear();
    rebind();
}

void DevTableTest::set_area_length(int id, int32_t len) {
    world.area[id].assign(static_cast<size_t>(len + 7) / 8, 0);
    world.length[id] = len;
    // The assignment may have moved the storage, so pointers bound earlier must not be used again.
    rebind();
}

// Also empties the device work list: tests register their devices after this call, not before.
void DevTableTest::rebind() {
    init_device_work();
    init_read_device();
    init_read_denbun();
}

}  // namespace devtest

using devtest::world;

// The memory-map areas, the backup memory of the device values and the
// start-up state: the fixture's world.
void* get_mmap_address(int id) {
    if (id < 0 || id >= static_cast<int>(world.area.size()) || world.length[id] < 0) return nullptr;
    return world.area[id].data();
}
int32_t get_mmap_length(int id) {
    if (id < 0 || id >= static_cast<int>(world.length.size())) return -1;
    return world.length[id];
}
STATUS write_internal_device(const void* data, int pos, int size) {
    if (world.mram_fails) return NG;
    // The image holds 8592 bytes: two bytes at 8590 fit, three fail the test and change nothing.
    if (pos < 0 || size < 0 || pos + size > static_cast<int>(world.mram.size())) {
        ADD_FAILURE() << "backup write outside the device-value image: " << pos << "+" << size;
        return NG;
    }
    auto p = static_cast<const uint8_t*>(data);
    std::memcpy(world.mram.data() + pos, p, static_cast<size_t>(size));
    // The bytes are copied, so later cache changes leave the record as written.
    world.mram_writes.push_back({pos, std::vector<uint8_t>(p, p + size)});
    return OK;
}
BOOL is_system_started() { return world.started ? TRUE : FALSE; }
