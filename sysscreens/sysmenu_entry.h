// What the system-screen handlers share: the device of a handler's own scan
// entry (SWITCH_SYSMENU) and its value, running an entry once more, and the
// error report of the settings screens. Main-loop thread only.
#pragma once

#include <cstddef>
#include <cstring>

#include "kernel/buzzer.h"
#include "kernel/qv_error.h"
#include "kernel/types.h"
#include "plccom/device_value.h"
#include "plccom/plc_device.h"
#include "plccom/write_device.h"
#include "scan/scan_table.h"

// The device and byte count of a handler's entry.
inline REFERENCE_DEVICE get_entry_device(const uchar* entry) {
    REFERENCE_DEVICE ref;
    std::memcpy(&ref, entry + sizeof(SCAN_HEADER), sizeof ref);
    return ref;
}

// The entry's device value read as one word (bit devices 0 or 1).
inline WORD get_entry_value(const uchar* entry) {
    REFERENCE_DEVICE ref = get_entry_device(entry);
    if ((ref.device.dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT) {
        BYTE b = 0;
        get_device_value(&ref.device, &b, 1, 1, 0);
        return b;
    }
    WORD v = 0;
    get_device_value(&ref.device, &v, 2, 1, 1);
    return v;
}

inline void set_entry_value(const uchar* entry, WORD value) {
    REFERENCE_DEVICE ref = get_entry_device(entry);
    if ((ref.device.dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT) {
        BYTE b = value != 0 ? 1 : 0;
        set_write_device_(&ref.device, 1, 0, &b, FALSE, FALSE);
        return;
    }
    set_write_device_(&ref.device, 2, 1, &value, FALSE, FALSE);
}

// Text of `len` bytes at the entry's device.
inline void get_entry_text(const uchar* entry, char* text, int len) {
    REFERENCE_DEVICE ref = get_entry_device(entry);
    get_device_value(&ref.device, text, 2, len / 2, 5);
}
inline void set_entry_text(const uchar* entry, const char* text, int len) {
    REFERENCE_DEVICE ref = get_entry_device(entry);
    set_write_device_(&ref.device, len, 5, text, FALSE, FALSE);
}

// Error class of the settings and test screens' codes.
inline constexpr int ERR_CLASS_SYSMENU = ERR_CLASS_SD;

// Reports a settings error in the error box with the error beep.
inline void put_sysmenu_error(errcd_t code) {
    err_code_table[ERR_CLASS_SYSMENU] = code;
    alarming_error |= word_mask_pattern[ERR_CLASS_SYSMENU];
    put_various_error();
    beep_x2();
}
