// A reference to word or bit `addr` of one of the panel's internal areas
// (device type `type`), in the reference form of this build's PLC
// interface.
#pragma once

#include <cstdint>

#include "plccom/device_ref.h"

inline PLC_DEVICE internal_device(uint8_t type, uint32_t addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type, addr, 0, 0);
#else
    return make_plc_device(0, type, addr);
#endif
}
