// In-process stand-in drivers (see fake_drivers.h).
#include "support/fake_drivers.h"

#include <utility>

#include "plccom/device_ref.h"
#include "plccom/device_table.h"

namespace fakedrv {

// The layout choice, the query answers and the only-bit answer read this at each call, so a test
// can change them while a driver is loaded. words_per_frame, byte_order and word_order are copied
// by fill_driver, so a change to those shows only after load_fake_driver runs again.
std::array<Caps, PLC_DRV_SLOTS> caps;

namespace {

// plc_driver_info holds pointers into this array, so the descriptors need static storage.
std::array<PLC_DRIVER, PLC_DRV_SLOTS> drivers;
std::array<Writers, PLC_DRV_SLOTS> writers;

template <typename R>
Given given_range(char layout, const R* r) {
    // The final 0 is len: a read carries no value, and given_write overwrites it.
    return Given{layout, r->dev_type, r->bgn_addr, r->end_addr, r->dev_len, r->dst_unit, 0};
}

template <typename W>
Given given_write(char layout, const W* w) {
    Given g = given_range(layout, &w->dev);
    g.len = w->len;
    return g;
}

// The entry gets no slot argument, so N bakes the slot into a separate function for each one. q6
// must match the record the caller passes, because the void pointer is cast on its word alone.
template <int N>
int fake_read(void* r, uint8_t* out) {
    if (caps[N].q6) return writers[N].read(N, given_range('A', static_cast<DEVICE_TABLE*>(r)), out);
    return writers[N].read(N, given_range('B', static_cast<DEVICE_TABLE_OLD*>(r)), out);
}
template <int N>
int fake_write(void* w, uint8_t* out) {
    if (caps[N].q6) return writers[N].write(N, given_write('A', static_cast<WRITE_DEVICE*>(w)), out);
    return writers[N].write(N, given_write('B', static_cast<WRITE_DEVICE_OLD*>(w)), out);
}
#ifndef PLC_IFACE_OLD
template <int N>
int fake_read_v1_2(void* r, uint8_t* out) {
    if (caps[N].q6) return writers[N].read(N, given_range('C', static_cast<DEVICE_TABLE_V1_2*>(r)), out);
    return writers[N].read(N, given_range('D', static_cast<DEVICE_TABLE_OLD_V1_2*>(r)), out);
}
template <int N>
int fake_write_v1_2(void* w, uint8_t* out) {
    if (caps[N].q6) return writers[N].write(N, given_write('C', static_cast<WRITE_DEVICE_V1_2*>(w)), out);
    return writers[N].write(N, given_write('D', static_cast<WRITE_DEVICE_OLD_V1_2*>(w)), out);
}
#endif

template <int N>
errcd_t fake_query(uint8_t q) {
    if (q == DRV_QUERY_NEW_TABLES) return caps[N].q6;
    if (q == DRV_QUERY_EXTENDED_ADDR) return caps[N].q5;
    return 0;
}

template <int N>
BOOL fake_only_bit(PLC_DEVICE* dev) {
    // Types with any of the top three bits set answer FALSE. Otherwise the low five bits pick the
    // mask bit: with only_bit_kinds 0x08, type 0x03 gives 1 and type 0x23 gives FALSE.
    if (dev->dev_type & 0xE0) return FALSE;
    return (caps[N].only_bit_kinds >> (dev->dev_type & 0x1F)) & 1u;
}

template <int N>
void fill_driver() {
    PLC_DRIVER& d = drivers[N];
    // Starts from an empty descriptor, so entries left by an earlier load or added through
    // descriptor() are dropped.
    d = PLC_DRIVER{};
    d.plc_model[0] = 200 + N;
    d.if_ver = PLC_DRV_IF_VER;
    d.func[DRV_MAKE_READ_DENBUN] = reinterpret_cast<PLC_DRV_FUNC>(&fake_read<N>);
#ifndef PLC_IFACE_OLD
    d.func[DRV_MAKE_READ_DENBUN_V1_2] = reinterpret_cast<PLC_DRV_FUNC>(&fake_read_v1_2<N>);
#endif
    if (writers[N].write != nullptr) {
        d.func[DRV_MAKE_WRITE_DENBUN] = reinterpret_cast<PLC_DRV_FUNC>(&fake_write<N>);
#ifndef PLC_IFACE_OLD
        d.func[DRV_MAKE_WRITE_DENBUN_V1_2] = reinterpret_cast<PLC_DRV_FUNC>(&fake_write_v1_2<N>);
#endif
    }
    d.func[DRV_GET_PLC_ERRCODE] = PLC_DRV_ENTRY(fake_query<N>);
    if (writers[N].only_bit) d.func[DRV_IS_ONLY_BIT_DEVICE] = PLC_DRV_ENTRY(fake_only_bit<N>);
    d.worddev_per_frame = caps[N].words_per_frame;
    d.byte_order = caps[N].byte_order;
    d.word_order = caps[N].word_order;
}

template <int... N>
void fill_slot(int slot, std::integer_sequence<int, N...>) {
    ((slot == N ? fill_driver<N>() : void()), ...);
}

}  // namespace

void load_fake_driver(int slot, const Writers& w) {
    // Stored before fill_slot, because fill_driver looks at write and only_bit to decide which
    // entries to set.
    writers[slot] = w;
    fill_slot(slot, std::make_integer_sequence<int, PLC_DRV_SLOTS>{});
    plc_driver_info[slot] = &drivers[slot];
}

// A slot outside the table makes at() throw std::out_of_range; a negative one becomes a huge index
// and throws too.
PLC_DRIVER& descriptor(int slot) { return drivers.at(static_cast<size_t>(slot)); }

PLC_DEVICE device(uint8_t type, uint32_t addr, uint8_t slot, uint16_t station) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type, addr, slot, static_cast<uint8_t>(station));
#else
    (void)slot;
    return make_plc_device(static_cast<uint8_t>(station), type, addr);
#endif
}

void DriverTable::install(uint8_t words_per_frame, const Writers& w) {
    // Saving comes before clearing. A second install without restore between them would save the
    // fake table over the real one.
    for (int i = 0; i < PLC_DRV_SLOTS; ++i) saved_[i] = plc_driver_info[i];
    saved_idx_ = plc_drv_idx;
    saved_zb7_ = is_zb7_mode;
    saved_new_ = is_device_table_new;
    for (int i = 0; i < PLC_DRV_SLOTS; ++i) plc_driver_info[i] = nullptr;
    caps = {};
    // Set before load_fake_driver, which copies the frame size into slot 0's descriptor.
    for (Caps& c : caps) c.words_per_frame = words_per_frame;
    plc_drv_idx = 0;
    is_zb7_mode = FALSE;
    is_device_table_new = FALSE;
    load_fake_driver(0, w);
}

void DriverTable::restore() {
    for (int i = 0; i < PLC_DRV_SLOTS; ++i) plc_driver_info[i] = saved_[i];
    plc_drv_idx = saved_idx_;
    is_zb7_mode = saved_zb7_;
    is_device_table_new = saved_new_;
}

}  // namespace fakedrv
