// Accessors and conversions of device references and range records.
#include "plccom/device_ref.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "plcutil/plcutil.h"

namespace {

// Mask and shift split the 16-bit unit word without a gap: 0x0C05 holds index 3 (0x0C05 >> 10) and
// station 5 (0x0C05 & 0x3FF).
constexpr uint16_t UNIT_STATION_MASK = 0x3FF;  // unit word bits 9-0
constexpr int UNIT_INDEX_SHIFT = 10;           // unit word bits 15-10
constexpr uint8_t INDEX_NO_MASK = 0x3F;

bool is_internal(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }

// The driver asked about a device's kind and address width.
const PLC_DRIVER* device_driver(const PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    // An internal reference has no driver to ask, whatever its model_index byte holds, so the
    // callers' defaults apply.
    if (is_internal(dev)) return nullptr;
    return get_plc_driver(dev->model_index);
#else
    (void)dev;
    // This build's reference carries no model slot, so the one active driver answers for every
    // device.
    return get_active_plc_driver();
#endif
}

#ifndef PLC_IFACE_OLD
// In extended addressing the top two station bits sit in the index_no byte: index 2 with station
// 0x123 makes 0x0923, stored as index_no 0x09 and plc_index 0x23. Neither byte may then be read or
// set alone.
uint16_t get_unit_word(const PLC_DEVICE* dev) {
    return static_cast<uint16_t>((dev->index_no << 8) | dev->plc_index);
}
void put_unit_word(PLC_DEVICE* dev, uint16_t w) {
    dev->index_no = static_cast<uint8_t>(w >> 8);
    dev->plc_index = static_cast<uint8_t>(w);
}
// The byte accessors below fit plain addressing only; callers test is_extended_device first and
// otherwise go through the unit word.
uint8_t& index_byte(PLC_DEVICE* dev) { return dev->index_no; }
uint8_t index_byte(const PLC_DEVICE* dev) { return dev->index_no; }
uint8_t& station_byte(PLC_DEVICE* dev) { return dev->plc_index; }
uint8_t station_byte(const PLC_DEVICE* dev) { return dev->plc_index; }
#else
// The low byte is port_no_org here, the reverse of what the plain form suggests: the same byte
// holds the index in plain addressing but the low eight station bits in extended addressing.
uint16_t get_unit_word(const PLC_DEVICE* dev) {
    return static_cast<uint16_t>(dev->port_no_org | (dev->unit_no_org << 8));
}
void put_unit_word(PLC_DEVICE* dev, uint16_t w) {
    dev->port_no_org = static_cast<uint8_t>(w);
    dev->unit_no_org = static_cast<uint8_t>(w >> 8);
}
uint8_t& index_byte(PLC_DEVICE* dev) { return dev->port_no_org; }
uint8_t index_byte(const PLC_DEVICE* dev) { return dev->port_no_org; }
uint8_t& station_byte(PLC_DEVICE* dev) { return dev->unit_no_org; }
uint8_t station_byte(const PLC_DEVICE* dev) { return dev->unit_no_org; }
#endif

// Mask of the address proper in extended addressing.
uint32_t addr_mask(const PLC_DEVICE* dev) {
    // Bits above the mask are not part of the address; the extended conversions carry them along
    // unchanged.
    return get_dev_addr_bitcnt(dev) == 24 ? 0x00FFFFFFu : 0x000FFFFFu;
}

bool is_bit_only(const PLC_DEVICE* dev) {
    auto f = plc_drv_slot<PLC_ONLY_BIT_FUNC>(device_driver(dev), DRV_IS_ONLY_BIT_DEVICE);
    if (f == nullptr) return false;
    // The driver function works on a private copy, so the caller's const reference stays as it was
    // whatever the function writes.
    PLC_DEVICE copy = *dev;
    return f(&copy) != 0;
}

}  // namespace

// Bytes held by one address of the device, which is the step that turns byte lengths into address
// counts.
int8_t get_devsize(uint8_t dev_type) {
    switch (dev_type & DEVTYPE_SIZE_MASK) {
    case DEVTYPE_SIZE_WORD: return 2;
    case DEVTYPE_SIZE_BYTE: return 1;
    case DEVTYPE_SIZE_DWORD: return 4;
    // Sizes without whole bytes, bits among them, give 0; the range functions test for it before
    // dividing or stepping through addresses.
    default: return 0;
    }
}

// Position within a 16-bit word, the part that the shift by four in conv_word_dev_address drops:
// bit address 0x123 is bit 3 of word 0x12.
uint8_t conv_dev_bit_number(uint32_t addr) { return static_cast<uint8_t>(addr & 0xF); }

// The end is inclusive. Five bytes of a word device from address 100 give 100 + 2 - 1 = 101, and
// the odd byte adds one more: 102.
uint32_t get_device_end_address(uint8_t dev_type, uint32_t bgn_addr, int32_t dev_len) {
    int s = get_devsize(dev_type);
    // An empty length or a size of 0 yields a range of one address, and also keeps the division
    // away from zero.
    if (dev_len <= 0 || s == 0) return bgn_addr;
    uint32_t end = bgn_addr + static_cast<uint32_t>(_div(dev_len, s)) - 1;
    if (_mod(dev_len, s) != 0) end += 1;
    return end;
}

// Decides how the two unit bytes are laid out, so dev_type, and model_index where the reference
// has one, must be filled in before any accessor that depends on it is called.
bool is_extended_device(const PLC_DEVICE* dev) {
    if (is_internal(dev)) return false;
#ifndef PLC_IFACE_OLD
    return plc_drv_query(get_plc_driver(dev->model_index), DRV_QUERY_EXTENDED_ADDR) != 0;
#else
    return is_zb7_mode != 0;
#endif
}

int get_dev_addr_bitcnt(const PLC_DEVICE* dev) {
    auto f = plc_drv_slot<PLC_ADDR_BITCNT_FUNC>(device_driver(dev), DRV_GET_DEVICE_ADDR_BITCNT);
    if (f == nullptr) return 20;
    PLC_DEVICE copy = *dev;
    // Only an exact answer of 24 selects the wide address; every other answer counts as 20, so
    // addr_mask has just two cases.
    return f(&copy) == 24 ? 24 : 20;
}

#ifndef PLC_IFACE_OLD
uint8_t get_dev_model_index(const PLC_DEVICE* dev) { return is_internal(dev) ? 0 : dev->model_index; }

// The result is 16 bits wide because an extended station reaches 1023, more than the plc_index
// byte can hold.
uint16_t get_dev_plc_index(const PLC_DEVICE* dev) {
    if (is_internal(dev)) return 0;
    if (is_extended_device(dev)) return get_unit_word(dev) & UNIT_STATION_MASK;
    return dev->plc_index;
}
#endif

uint8_t get_dev_index_no(const PLC_DEVICE* dev) {
    if (is_extended_device(dev)) return static_cast<uint8_t>(get_unit_word(dev) >> UNIT_INDEX_SHIFT);
    return index_byte(dev) & INDEX_NO_MASK;
}

// Unlike get_dev_plc_index, this does not turn an internal reference's station into 0; its station
// byte is returned.
uint16_t get_dev_unit_no(const PLC_DEVICE* dev) {
    if (is_extended_device(dev)) return get_unit_word(dev) & UNIT_STATION_MASK;
    return station_byte(dev);
}

// The raw 32 bits, including those above the address proper; get_dev_addr_for_index strips them in
// extended addressing.
uint32_t get_dev_addr(const PLC_DEVICE* dev) { return dev->dev_addr_org; }

uint32_t get_dev_addr_for_index(const PLC_DEVICE* dev) {
    if (is_extended_device(dev)) return dev->dev_addr_org & addr_mask(dev);
    return dev->dev_addr_org;
}

void set_dev_port_no(PLC_DEVICE* dev, uint8_t slot) {
#ifndef PLC_IFACE_OLD
    // The setters for index and station ask this slot's driver for the layout, so the slot has to
    // be set before them.
    dev->model_index = slot;
#else
    // The older reference has no slot byte; in extended addressing the byte
    // belongs to the unit word.
    if (!is_extended_device(dev)) dev->port_no_org = slot;
#endif
}

void set_dev_index_no(PLC_DEVICE* dev, uint8_t n) {
    if (is_extended_device(dev)) {
        uint16_t w = get_unit_word(dev);
        // Only the upper six bits are replaced: index 5 put into 0x0923 gives 0x1523, station
        // still 0x123. An index above 63 loses its higher bits.
        put_unit_word(dev, static_cast<uint16_t>((w & UNIT_STATION_MASK) | ((n & INDEX_NO_MASK) << UNIT_INDEX_SHIFT)));
    } else {
        index_byte(dev) = n & INDEX_NO_MASK;
    }
}

void set_dev_unit_no(PLC_DEVICE* dev, uint16_t u) {
    if (is_extended_device(dev)) {
        uint16_t w = get_unit_word(dev);
        // The index bits survive; the station is cut to ten bits here and to eight in the plain
        // branch, where 300 would be stored as 44.
        put_unit_word(dev, static_cast<uint16_t>((w & ~UNIT_STATION_MASK) | (u & UNIT_STATION_MASK)));
    } else {
        station_byte(dev) = static_cast<uint8_t>(u);
    }
}

void set_dev_addr(PLC_DEVICE* dev, uint32_t a) { dev->dev_addr_org = a; }

void set_dev_addr_for_index(PLC_DEVICE* dev, uint32_t a) {
    if (is_extended_device(dev)) {
        uint32_t mask = addr_mask(dev);
        // The bits above the mask stay: with a 20-bit address, writing 0x54321 into 0x9C012345
        // gives 0x9C054321.
        dev->dev_addr_org = (dev->dev_addr_org & ~mask) | (a & mask);
    } else {
        dev->dev_addr_org = a;
    }
}

uint32_t device_to_word_addr_zan7(const PLC_DEVICE* dev) {
    uint32_t mask = addr_mask(dev);
    uint32_t addr = dev->dev_addr_org;
    // Only the masked part is shifted, as a shift of the whole value would pull the upper bits
    // into the address: 0x9C000123 becomes 0x9C000012.
    return ((addr & mask) >> 4) | (addr & ~mask);
}

uint32_t device_to_bit_addr_zan7(const PLC_DEVICE* dev) {
    uint32_t mask = addr_mask(dev);
    uint32_t addr = dev->dev_addr_org;
    // The result names bit 0 of the word: 0x9C000012 becomes 0x9C000120. The top four bits of the
    // masked address must be clear, since the shift moves them into the upper bits that are kept.
    return (((addr & mask) << 4) | (addr & ~mask)) & ~0xFu;
}

uint32_t conv_word_dev_address(const PLC_DEVICE* dev) {
    uint32_t addr = dev->dev_addr_org;
    // Only bit devices are converted; byte, word and double-word addresses come back unchanged.
    if ((dev->dev_type & DEVTYPE_SIZE_MASK) != DEVTYPE_SIZE_BIT) return addr;
    if (is_internal(dev)) return addr >> 4;
    // Kinds without a word form use their bit address where a word is asked.
    if (is_bit_only(dev)) return addr;
    // This comes after the bit-only test, because a bit-only kind must keep its address even in
    // extended addressing.
    if (is_extended_device(dev)) return device_to_word_addr_zan7(dev);
    return addr >> 4;
}

uint32_t conv_bit_dev_address(const PLC_DEVICE* dev) {
    uint32_t addr = dev->dev_addr_org;
    // Only word devices are converted; an address that already counts bits would otherwise be
    // shifted twice.
    if ((dev->dev_type & DEVTYPE_SIZE_MASK) != DEVTYPE_SIZE_WORD) return addr;
    if (!is_internal(dev) && is_extended_device(dev)) return device_to_bit_addr_zan7(dev);
    return addr << 4;
}

PLC_DEVICE get_compatible_device(const PLC_DEVICE* dev) {
    PLC_DEVICE word = *dev;
    // Type and address are both derived from the untouched dev. Were the address taken from the
    // copy after its type changed, it would no longer look like a bit device and would stay
    // unshifted.
    word.dev_type = conv_word_dev_type(dev);
    word.dev_addr_org = conv_word_dev_address(dev);
    return word;
}

#ifndef PLC_IFACE_OLD
PLC_DEVICE make_plc_device(uint8_t /*unit_no*/, uint8_t dev_type, uint32_t dev_addr, uint8_t model_index,
                           uint8_t plc_index) {
    // In extended addressing the station lands in the unit word with index
    // 0, which is the same bytes.
    PLC_DEVICE dev{};
    // Internal references get slot 0, the same answer get_dev_model_index gives for them.
    dev.model_index = (dev_type & DEVTYPE_INTERNAL) ? 0 : model_index;
    dev.index_no = 0;
    dev.plc_index = plc_index;
    dev.dev_type = dev_type;
    dev.dev_addr_org = dev_addr;
    return dev;
}

DEVICE_TABLE_V1_2 conv_device_table(const PLC_DEVICE* dev, int32_t ref_bytes, uint8_t data_type) {
    DEVICE_TABLE_V1_2 t{};
    t.dev_type = dev->dev_type;
    t.dev_size = get_devsize(dev->dev_type);
    // The length field has 16 bits, so ref_bytes must fit; the end address below is computed from
    // the stored value, not from the argument.
    t.dev_len = static_cast<uint16_t>(ref_bytes);
    t.total_len = 0;
    t.data_type = data_type;
    t.dst_unit = get_dev_unit_no(dev);
    t.bgn_addr = get_dev_addr(dev);
    t.end_addr = get_device_end_address(t.dev_type, t.bgn_addr, t.dev_len);
    t.model_index = get_dev_model_index(dev);
    t.plc_index = get_dev_plc_index(dev);
    return t;
}

PLC_DEVICE conv_plc_device(const DEVICE_TABLE_V1_2* range, uint8_t /*dev_size*/, int32_t res_idx) {
    PLC_DEVICE dev{};
    // res_idx counts addresses, not bytes: index 2 in a word range from 100 gives 102. Ranges of
    // size 0 ignore it and give their first address.
    dev.dev_type = range->dev_type;
    dev.dev_addr_org = get_devsize(range->dev_type) == 0 ? range->bgn_addr
                                                         : range->bgn_addr + static_cast<uint32_t>(res_idx);
    if (range->dev_type & DEVTYPE_INTERNAL) {
        dev.model_index = 0;
        dev.plc_index = static_cast<uint8_t>(range->plc_index);
        return dev;
    }
    // Must precede is_extended_device, which picks the driver by this slot.
    dev.model_index = range->model_index;
    if (is_extended_device(&dev)) {
        put_unit_word(&dev, range->plc_index & UNIT_STATION_MASK);
    } else {
        dev.plc_index = static_cast<uint8_t>(range->plc_index);
    }
    return dev;
}
#else
PLC_DEVICE make_plc_device(uint8_t unit_no, uint8_t dev_type, uint32_t dev_addr) {
    PLC_DEVICE dev{};
    dev.dev_type = dev_type;
    dev.dev_addr_org = dev_addr;
    // Needs dev_type set already. The branches fill different bytes: the unit word takes unit_no
    // in its low byte, port_no_org, while plain addressing uses unit_no_org.
    if (is_extended_device(&dev)) {
        put_unit_word(&dev, unit_no);
    } else {
        dev.unit_no_org = unit_no;
    }
    return dev;
}

DEVICE_TABLE conv_device_table(const PLC_DEVICE* dev, int32_t ref_bytes, uint8_t data_type) {
    DEVICE_TABLE t{};
    t.dev_type = dev->dev_type;
    t.dev_size = get_devsize(dev->dev_type);
    t.dev_len = static_cast<uint16_t>(ref_bytes);
    t.total_len = 0;
    t.data_type = data_type;
    // This table has no separate PLC index, so conv_plc_device takes the station back from
    // dst_unit.
    t.dst_unit = get_dev_unit_no(dev);
    t.bgn_addr = get_dev_addr(dev);
    t.end_addr = get_device_end_address(t.dev_type, t.bgn_addr, t.dev_len);
    return t;
}

PLC_DEVICE conv_plc_device(const DEVICE_TABLE* range, uint8_t /*dev_size*/, int32_t res_idx) {
    PLC_DEVICE dev{};
    dev.dev_type = range->dev_type;
    dev.dev_addr_org = get_devsize(range->dev_type) == 0 ? range->bgn_addr
                                                         : range->bgn_addr + static_cast<uint32_t>(res_idx);
    if (is_extended_device(&dev)) {
        put_unit_word(&dev, range->dst_unit & UNIT_STATION_MASK);
    } else {
        dev.unit_no_org = static_cast<uint8_t>(range->dst_unit);
    }
    return dev;
}
#endif

STATUS swap_value_area(void* dst, const void* src, uint8_t byte_order, uint8_t word_order, int32_t len) {
    auto d = static_cast<uint8_t*>(dst);
    auto s = static_cast<const uint8_t*>(src);
    // A length of 1 or less still copies one byte, without any swapping.
    if (len <= 1) {
        d[0] = s[0];
        return OK;
    }
    // Odd lengths are rounded up to whole words, so both buffers need room for the extra byte.
    int words = (len + 1) / 2;
    for (int i = 0; i < words; ++i) {
        // Both bytes are read before either is written, which lets dst and src be the same buffer.
        uint8_t b0 = s[2 * i];
        uint8_t b1 = s[2 * i + 1];
        if (byte_order == 1) {
            d[2 * i] = b1;
            d[2 * i + 1] = b0;
        } else {
            d[2 * i] = b0;
            d[2 * i + 1] = b1;
        }
    }
    if (words <= 1 || word_order != 1) return OK;
    // Word swapping works in place on dst in four-byte units, so dst needs room up to a multiple
    // of four. With both orders 1, 11 22 33 44 turns into 22 11 44 33 and then 44 33 22 11.
    int units = (len + 3) / 4;
    for (int i = 0; i < units; ++i) {
        uint8_t* u = d + 4 * i;
        uint8_t lo0 = u[0], lo1 = u[1];
        u[0] = u[2];
        u[1] = u[3];
        u[2] = lo0;
        u[3] = lo1;
    }
    return OK;
}

namespace {
// Copies field by field because the table layouts differ. The model and PLC indexes are left to
// the callers, as not every layout has them; data type and change pointers are cleared rather than
// taken over.
template <typename D, typename S>
void copy_read_head(D* dst, const S* src) {
    dst->dev_type = src->dev_type;
    dst->dev_size = src->dev_size;
    dst->dev_len = src->dev_len;
    dst->total_len = src->total_len;
    dst->data_type = 0;
    dst->dst_unit = static_cast<decltype(dst->dst_unit)>(src->dst_unit);
    dst->bgn_addr = src->bgn_addr;
    dst->bgn_ptr = src->bgn_ptr;
    dst->bgn_chg = nullptr;
    dst->end_addr = src->end_addr;
    dst->end_ptr = src->end_ptr;
    dst->end_chg = nullptr;
}

// Completes a write record after copy_read_head has filled its dev part; the data type kept here
// is the record's own, not the one cleared in dev.
template <typename D, typename S>
void copy_write_body(D* dst, const S* src) {
    dst->data_type = src->data_type;
    dst->len = src->len;
    // The whole value goes across, so a driver of any layout sees every
    // byte of the write (never a cut or stale tail).
    std::memcpy(&dst->val, &src->val, sizeof(dst->val));
    dst->gen_output = src->gen_output;
    dst->check_written = src->check_written;
}
}  // namespace

#ifndef PLC_IFACE_OLD
// The target has no model or PLC index, so the station survives only in dst_unit.
STATUS change_ReadDeviceStep1(DEVICE_TABLE* dst, const DEVICE_TABLE_V1_2* src) {
    *dst = DEVICE_TABLE{};
    copy_read_head(dst, src);
    return OK;
}

STATUS change_ReadDeviceOld(DEVICE_TABLE_OLD_V1_2* dst, const DEVICE_TABLE_V1_2* src) {
    *dst = DEVICE_TABLE_OLD_V1_2{};
    copy_read_head(dst, src);
    dst->model_index = src->model_index;
    dst->plc_index = src->plc_index;
    return OK;
}

// Second step of the chain: change_ReadDeviceOld changes the layout first, then this drops the
// model and PLC indexes.
STATUS change_ReadDeviceOldStep1(DEVICE_TABLE_OLD* dst, const DEVICE_TABLE_OLD_V1_2* src) {
    *dst = DEVICE_TABLE_OLD{};
    copy_read_head(dst, src);
    return OK;
}

STATUS change_WriteDeviceStep1(WRITE_DEVICE* dst, const WRITE_DEVICE_V1_2* src) {
    *dst = WRITE_DEVICE{};
    copy_read_head(&dst->dev, &src->dev);
    copy_write_body(dst, src);
    return OK;
}

STATUS change_WriteDeviceOld(WRITE_DEVICE_OLD_V1_2* dst, const WRITE_DEVICE_V1_2* src) {
    *dst = WRITE_DEVICE_OLD_V1_2{};
    copy_read_head(&dst->dev, &src->dev);
    dst->dev.model_index = src->dev.model_index;
    dst->dev.plc_index = src->dev.plc_index;
    copy_write_body(dst, src);
    return OK;
}

STATUS change_WriteDeviceOldStep1(WRITE_DEVICE_OLD* dst, const WRITE_DEVICE_OLD_V1_2* src) {
    *dst = WRITE_DEVICE_OLD{};
    copy_read_head(&dst->dev, &src->dev);
    copy_write_body(dst, src);
    return OK;
}

// Picks one of four driver functions, by table generation and by slot 0 or higher, and converts
// the range to the layout that function takes. The status is OK even when no function was found;
// callers recognise that by a req->len of 0.
STATUS make_read_denbun_from_device_table(DEVICE_TABLE_V1_2* range, RREQ_DENBUN* req) {
    const PLC_DRIVER* drv = get_plc_driver(range->model_index);
    int len = 0;
    req->msg[0] = 0;
    if (plc_drv_query(drv, DRV_QUERY_NEW_TABLES) != 0) {
        if (range->model_index == 0) {
            DEVICE_TABLE t;
            change_ReadDeviceStep1(&t, range);
            auto f = plc_drv_slot<PLC_MAKE_READ_FUNC>(drv, DRV_MAKE_READ_DENBUN);
            if (f != nullptr) len = f(&t, req->msg);
        } else {
            auto f = plc_drv_slot<PLC_MAKE_READ_V1_2_FUNC>(drv, DRV_MAKE_READ_DENBUN_V1_2);
            if (f != nullptr) len = f(range, req->msg);
        }
    } else if (drv != nullptr) {
        // The older layout is reached first, and slot 0 needs one more step because its function
        // takes the table without indexes.
        DEVICE_TABLE_OLD_V1_2 o;
        change_ReadDeviceOld(&o, range);
        if (range->model_index == 0) {
            DEVICE_TABLE_OLD oo;
            change_ReadDeviceOldStep1(&oo, &o);
            auto f = plc_drv_slot<PLC_MAKE_READ_OLD_FUNC>(drv, DRV_MAKE_READ_DENBUN);
            if (f != nullptr) len = f(&oo, req->msg);
        } else {
            auto f = plc_drv_slot<PLC_MAKE_READ_OLD_V1_2_FUNC>(drv, DRV_MAKE_READ_DENBUN_V1_2);
            if (f != nullptr) len = f(&o, req->msg);
        }
    }
    req->len = static_cast<int16_t>(len);
    return OK;
}
#else
// One step is enough in this build, since its tables carry no model or PLC index to drop or add.
STATUS change_ReadDeviceOld(DEVICE_TABLE_OLD* dst, const DEVICE_TABLE* src) {
    *dst = DEVICE_TABLE_OLD{};
    copy_read_head(dst, src);
    return OK;
}

STATUS change_WriteDeviceOld(WRITE_DEVICE_OLD* dst, const WRITE_DEVICE* src) {
    *dst = WRITE_DEVICE_OLD{};
    copy_read_head(&dst->dev, &src->dev);
    copy_write_body(dst, src);
    return OK;
}
#endif
