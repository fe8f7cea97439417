// The panel-internal device areas registered in the device value cache by
// the start-up's own step, so that system-menu words and bits hold values
// in a suite whose fixture does not bring them (set up after the memory
// map; the suite links the whole panel).
#pragma once

#include <gtest/gtest.h>

#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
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
    // A port thread may be running: the run mode is set as the main loop
    // sets it, atomically.
    const RUN_MODE mode = get_run_mode();
    set_run_mode(RUNMODE_INITIAL);
    init_hmx_device();
    set_run_mode(mode);
}

inline void release_internal_areas() {
    init_device_work();
    init_read_device();
    init_read_denbun();
}
