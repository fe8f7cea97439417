// The panel-internal device areas registered in the device value cache as
// the start-up does, so that system-menu words and bits hold values in a
// suite whose fixture does not bring them (set up after the memory map).
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "kernel/machine_info.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"

// Call through ASSERT_NO_FATAL_FAILURE.
inline void register_internal_areas() {
    init_device_work();
    init_read_device();
    init_read_denbun();
    ASSERT_EQ(init_write_device(), OK);
    ASSERT_EQ(init_refer_device(), OK);
    const RUN_MODE mode = machine_info.run_mode;
    machine_info.run_mode = RUNMODE_INITIAL;
    const std::pair<uint8_t, int32_t> kinds[] = {{0xA2, 512}, {0xA6, 4096}, {0xAE, 82}, {0xAF, 702}};
    for (auto [type, bytes] : kinds) {
#ifndef PLC_IFACE_OLD
        PLC_DEVICE d = make_plc_device(0, type, 0, 0, 0);
#else
        PLC_DEVICE d = make_plc_device(0, type, 0);
#endif
        ASSERT_EQ(set_plc_device_(&d, bytes, 0, TRUE, FALSE, 255, FALSE, -1), OK);
    }
    ASSERT_EQ(create_read_denbun(), OK);
    machine_info.run_mode = mode;
}

inline void release_internal_areas() {
    init_device_work();
    init_read_device();
    init_read_denbun();
}
