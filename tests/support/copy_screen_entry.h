// The SD copy screen's wake-up entry as the menu file's binding makes it
// (the progress block at system-menu words 90-93), and one pass of its
// wake-up, for suites that drive the real copies through the screen.
#pragma once

#include <cstring>
#include <vector>

#include "kernel/endian.h"
#include "plccom/device_ref.h"
#include "scan/scan_table.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysscreen_func.h"

inline std::vector<uchar> copy_screen_entry() {
    std::vector<uchar> e(sizeof(SCAN_HEADER) + sizeof(REFERENCE_DEVICE), 0);
    put_le16(e.data(), uint16_t(e.size()));
    e[2] = 0x81;
    put_le16(e.data() + 4, 0x1005);
#ifndef PLC_IFACE_OLD
    const PLC_DEVICE dev = make_plc_device(0, SYSMENU_DEV_WORDS_F, 90, 0, 0);
#else
    const PLC_DEVICE dev = make_plc_device(0, SYSMENU_DEV_WORDS_F, 90);
#endif
    const REFERENCE_DEVICE ref{dev, 2};
    std::memcpy(e.data() + sizeof(SCAN_HEADER), &ref, sizeof ref);
    return e;
}

// One pass of the copy screen's wake-up; whether it stays active.
inline bool pass_copy_screen(std::vector<uchar>& entry) {
    entry[2] = uchar(entry[2] & ~SCAN_ACTIVE);
    wakeup_sd_copying(entry.data());
    return (entry[2] & SCAN_ACTIVE) != 0;
}
