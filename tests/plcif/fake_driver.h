// In-process stand-in drivers for accessor tests: descriptors whose
// capability answers, bit-only kinds and address widths a test sets.
#pragma once

#include <array>

#include "drivers/plc_driver.h"

struct FakeCaps {
    uint16_t q5 = 0;              // extended addressing
    uint16_t q6 = 0;              // new layouts
    uint8_t bitcnt = 20;          // slot 13 answer
    uint32_t only_bit_kinds = 0;  // bit k: bit type k has no word form
};

inline std::array<FakeCaps, 6> fake_caps;

template <int N>
errcd_t fake_query(uint8_t q) {
    if (q == 5) return fake_caps[N].q5;
    if (q == 6) return fake_caps[N].q6;
    return 0;
}
template <int N>
uint8_t fake_bitcnt(PLC_DEVICE*) {
    return fake_caps[N].bitcnt;
}
template <int N>
BOOL fake_only_bit(PLC_DEVICE* dev) {
    if (dev->dev_type & 0xE0) return FALSE;
    return (fake_caps[N].only_bit_kinds >> (dev->dev_type & 0x1F)) & 1u;
}

template <int N>
PLC_DRIVER make_fake_driver(uint8_t model) {
    PLC_DRIVER d{};
    d.plc_model[0] = model;
    d.if_ver = PLC_DRV_IF_VER;
    d.func[DRV_GET_PLC_ERRCODE] = PLC_DRV_ENTRY(fake_query<N>);
    d.func[DRV_IS_ONLY_BIT_DEVICE] = PLC_DRV_ENTRY(fake_only_bit<N>);
    d.func[DRV_GET_DEVICE_ADDR_BITCNT] = PLC_DRV_ENTRY(fake_bitcnt<N>);
    return d;
}

// Saves the driver table and modes, and puts them back afterwards.
class DriverTableGuard {
public:
    DriverTableGuard() {
        for (int i = 0; i < PLC_DRV_SLOTS; ++i) saved_[i] = plc_driver_info[i];
        idx_ = plc_drv_idx;
        zb7_ = is_zb7_mode;
        newt_ = is_device_table_new;
        fake_caps = {};
    }
    ~DriverTableGuard() {
        for (int i = 0; i < PLC_DRV_SLOTS; ++i) plc_driver_info[i] = saved_[i];
        plc_drv_idx = idx_;
        is_zb7_mode = zb7_;
        is_device_table_new = newt_;
    }

private:
    const PLC_DRIVER* saved_[PLC_DRV_SLOTS];
    int idx_;
    BOOL zb7_, newt_;
};
