// The device value cache and change flags.
#include "plccom/device_value.h"

#include <algorithm>
#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "logging/data_logging.h"
#include "plccom/device_ref.h"
#include "plccom/plc_recv.h"
#include "plccom/read_device.h"
#include "store/mram.h"

// Keeps the cached values and change flags of devices and finds them through the read table.
// Access to values and flags by device first brings the device to its word form, then
// search_read_denbun picks the table entry, and the address distance from the entry's start gives
// the place of the value or flag. The globals below steer that search: search_2nd must be set
// right before the search it is meant for, since every search clears it again. Changed values that
// lie in the value area are written through to backup memory, except for the password words.
BOOL search_2nd = FALSE;
// The other match of the latest search, null unless two entries were asked for and found. The next
// search clears it, so a caller must copy it before looking up anything else.
READ_DENBUN* dentbl_2nd = nullptr;
BOOL UseIndexReference = FALSE;
// Entry number counted from dentbl_index, used only while UseIndexReference is set. At -1
// index_entry yields null, so a redirected lookup finds nothing.
int16_t IndexRefdevSerialNo = -1;
BOOL UseIndexReferenceMoni = FALSE;

namespace {

bool is_internal(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }
bool is_bit_access(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT; }
bool is_system_screen(uint16_t screen_no) { return screen_no >= 0xE500 && screen_no <= 0xE513; }
// Text data types: stored in whole words and never word-swapped.
bool is_text_type(uint8_t type) { return type == 5 || type == 7 || (type >= 0x40 && type <= 0x5F); }

// What a lookup compares of the device besides type and address.
struct DeviceKey {
    uint8_t type;
    uint32_t addr;
    uint16_t unit;
    int size;
#ifndef PLC_IFACE_OLD
    uint8_t model_index;
    uint16_t plc_index;
#endif
};

// Unpacks the device once before the scan, so that comparing it with each table entry needs no
// further accessor calls.
DeviceKey key_of(const PLC_DEVICE* dev) {
    DeviceKey k{};
    k.type = dev->dev_type;
    k.addr = get_dev_addr(dev);
    k.unit = get_dev_unit_no(dev);
    k.size = get_devsize(dev->dev_type);
#ifndef PLC_IFACE_OLD
    k.model_index = get_dev_model_index(dev);
    k.plc_index = get_dev_plc_index(dev);
#endif
    return k;
}

// Bytes from the device to the end of the entry's range; -1 when the entry
// does not hold the device.
int64_t bytes_held(const READ_DENBUN* p, const DeviceKey& k) {
    const READ_DEVICE_ROW& t = p->dev_tbl;
    if (t.dev_type != k.type || k.addr < t.bgn_addr || k.addr > t.end_addr || t.dst_unit != k.unit) return -1;
#ifndef PLC_IFACE_OLD
    if (t.plc_index != k.plc_index || t.model_index != k.model_index) return -1;
#endif
    // The history area's range is longer than the 16-bit length field can
    // say: its cached bytes end where its pointers say.
    const int64_t total = t.dev_type == DEVTYPE_HISTORY && t.bgn_ptr != nullptr && t.end_ptr != nullptr
                              ? static_cast<int64_t>(t.end_ptr - t.bgn_ptr) + 1
                              : static_cast<int64_t>(t.total_len);
    return total - static_cast<int64_t>(k.addr - t.bgn_addr) * k.size;
}

// Index entry n, null outside the index section.
READ_DENBUN* index_entry(int n) {
    if (dentbl_index == nullptr || dentbl_basic == nullptr || n < 0 || n >= dentbl_basic - dentbl_index)
        return nullptr;
    return dentbl_index + n;
}

// Does not check that the device lies in the entry. The offset is unsigned, so the caller must
// pass an entry that holds the address.
uint8_t* value_in(const READ_DENBUN* tbl, const PLC_DEVICE* dev) {
    if (tbl == nullptr || tbl->dev_tbl.bgn_ptr == nullptr) return nullptr;
    const uint32_t off = get_dev_addr(dev) - tbl->dev_tbl.bgn_addr;
    return tbl->dev_tbl.bgn_ptr + static_cast<size_t>(off) * get_devsize(dev->dev_type);
}

// Offset of a cached value in the value area; -1 outside it (the history
// area has its own backup image).
int32_t value_offset(const uint8_t* value, int32_t size) {
    auto top = static_cast<const uint8_t*>(get_mmap_address(MMAP_ID_DEVICE_VALUE));
    int32_t len = get_mmap_length(MMAP_ID_DEVICE_VALUE);
    auto v = reinterpret_cast<uintptr_t>(value);
    auto t = reinterpret_cast<uintptr_t>(top);
    // The test v < t guards the subtraction after it against wrapping. A value that starts inside
    // the area but runs past its end counts as outside too.
    if (top == nullptr || v < t || v - t + static_cast<uintptr_t>(std::max(size, 0)) > static_cast<uintptr_t>(len))
        return -1;
    return static_cast<int32_t>(v - t);
}

// Writes changed cache bytes through to backup memory.
BOOL mirror_to_backup(const uint8_t* value, int32_t size) {
    int32_t pos = value_offset(value, size);
    // A value outside the value area has no place in this backup. That counts as success, so the
    // caller still reports the change.
    if (pos < 0) return TRUE;
    return write_internal_device(value, pos, size) == OK ? TRUE : FALSE;
}

// The login and change-password fields (system-menu words 161-176) hold
// passwords in the clear: they live in the value cache only and never reach
// backup memory.
bool is_password_sysmenu_word(const PLC_DEVICE* dev, int len) {
    constexpr uint32_t first = 161, last = 176;
    if (dev->dev_type != 0xAF) return false;
    const uint32_t addr = get_dev_addr(dev);
    const uint32_t end = addr + static_cast<uint32_t>((std::max(len, 1) + 1) / 2) - 1;
    return addr <= last && end >= first;
}

// Copies a value into the panel's order without touching a byte past
// `len` of dst (swap_value_area works on whole words and 32-bit units).
void copy_in_panel_order(uint8_t* dst, const uint8_t* src, uint8_t byte_order, uint8_t word_order, int len) {
    const int unit = word_order == 1 ? 4 : 2;
    // Rounds down to whole swap units: 7 bytes with a unit of 4 give a bulk of 4 and a tail of 3.
    const int bulk = len / unit * unit;
    if (bulk > 0) swap_value_area(dst, src, byte_order, word_order, bulk);
    const int tail = len - bulk;
    if (tail > 0) {
        uint8_t in[4] = {};
        uint8_t out[4] = {};
        std::memcpy(in, src + bulk, static_cast<size_t>(tail));
        swap_value_area(out, in, byte_order, word_order, unit);
        std::memcpy(dst + bulk, out, static_cast<size_t>(tail));
    }
}

// Reads the bit out of the cached word that contains it. NG means that no entry holds that word,
// and *val is then left as it was.
STATUS get_device_bit(const PLC_DEVICE* dev, uint8_t* val) {
    const PLC_DEVICE word = get_compatible_device(dev);
    const uint8_t* p = search_device_value(&word, 0);
    if (p == nullptr) return NG;
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    *val = static_cast<uint8_t>((w >> conv_dev_bit_number(get_dev_addr(dev))) & 1u);
    return OK;
}

// Changes one bit by rewriting its whole cached word, so the other 15 bits keep their state. For
// bit 3, the mask 0x0008 turns 0x0010 into 0x0018. TRUE means that the word changed and the
// write-through did not fail; a bit already in the wanted state touches neither cache nor backup.
BOOL set_device_bit_offset(const PLC_DEVICE* dev, bool on) {
    const PLC_DEVICE word = get_compatible_device(dev);
    int32_t pos;
    uint8_t* p = search_device_value_offset(&word, 0, &pos);
    if (p == nullptr) return FALSE;
    const uint8_t n = conv_dev_bit_number(get_dev_addr(dev));
    if (n >= 16) return FALSE;
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    const uint16_t mask = static_cast<uint16_t>(1u << n);
    const uint16_t nw = on ? static_cast<uint16_t>(w | mask) : static_cast<uint16_t>(w & ~mask);
    if (nw == w) return FALSE;
    std::memcpy(p, &nw, sizeof nw);
    return mirror_to_backup(p, 2);
}

}  // namespace

void set_index_refdata(int16_t no) {
    UseIndexReference = TRUE;
    IndexRefdevSerialNo = no;
}

// Hands x back unchanged, so a caller can end the redirect and pass on a result in one expression.
int reset_index_refdata(int x) {
    UseIndexReference = FALSE;
    IndexRefdevSerialNo = -1;
    return x;
}

void set_index_refdata_moni() { UseIndexReferenceMoni = TRUE; }
void reset_index_refdata_moni() { UseIndexReferenceMoni = FALSE; }

// Finds the first entry that holds the device with at least len bytes from it to the range's end;
// len 0 only asks that the device be inside. With basic set the scan starts at dentbl_basic
// instead of dentbl_hmx. If search_2nd was set and the device is not internal, it goes on to a
// second match and returns the roomier one.
READ_DENBUN* search_read_denbun(const PLC_DEVICE* dev, int len, BOOL basic) {
    dentbl_2nd = nullptr;
    const bool internal = is_internal(dev);
    if (UseIndexReference) {
        // An internal device looked up on a system screen ends the redirect and is searched
        // normally. Otherwise the redirect returns the chosen index entry without the type,
        // address and length tests of the scan.
        if (is_system_screen(curr_screen.screen_no) && internal) {
            reset_index_refdata(0);
        } else {
            search_2nd = FALSE;
            return index_entry(IndexRefdevSerialNo);
        }
    }
    // Internal devices are not looked up in the index section, so one such lookup switches the
    // monitor mode off for the searches that follow as well.
    if (UseIndexReferenceMoni && internal) reset_index_refdata_moni();

    READ_DENBUN* p;
    READ_DENBUN* end;
    bool skip_index = true;
    bool sampling = false;
    int area = high_mode_area_index;
    if (UseIndexReferenceMoni) {
        p = dentbl_index;
        end = dentbl_basic;
        skip_index = false;
    } else {
        p = basic ? dentbl_basic : dentbl_hmx;
        end = dentbl_end;
        // All the pointers are checked here because the scan will leave the common table at
        // dentbl_log_high and continue in the area's own entries, up to that area's own end.
        sampling = data_logging_high_mode_status == HIGH_MODE_SAMPLING && area >= 0 &&
                   area < DENTBL_LOG_AREA_NUM && dentbl_log_high != nullptr && dentbl_log_highs[area] != nullptr &&
                   dentbl_end_highs[area] != nullptr;
        if (sampling) end = dentbl_end_highs[area];
    }
    if (p == nullptr || end == nullptr) {
        search_2nd = FALSE;
        return nullptr;
    }

    const DeviceKey key = key_of(dev);
    const bool want_2nd = search_2nd && !internal;
    READ_DENBUN* found[2] = {};
    int64_t remain[2] = {};
    int nfound = 0;
    bool jumped = false;
    while (p < end) {
        // The jumped flag allows this only once. Without it, an area starting at dentbl_log_high
        // itself would send the scan back to the same entry for ever.
        if (sampling && !jumped && p == dentbl_log_high) {
            jumped = true;
            p = dentbl_log_highs[area];
            if (p >= end) break;
        }
        // Steps over the index section, whose entries are reached only by redirect or in monitor
        // mode. The inequality test matters when that section is empty: jumping from dentbl_basic
        // to itself would never end.
        if (skip_index && dentbl_index != nullptr && dentbl_basic != nullptr && p == dentbl_index &&
            dentbl_index != dentbl_basic) {
            p = dentbl_basic;
            continue;
        }
        int64_t held = bytes_held(p, key);
        if (held >= 0 && held >= len) {
            found[nfound] = p;
            remain[nfound] = held;
            if (++nfound == (want_2nd ? 2 : 1)) break;
        }
        ++p;
    }
    search_2nd = FALSE;
    if (nfound == 0) return nullptr;
    if (nfound == 1) return found[0];
    // With 8 bytes left in the first match and 20 in the second, the second is returned and the
    // first goes to dentbl_2nd. On a tie the first match wins.
    if (remain[1] > remain[0]) {
        dentbl_2nd = found[0];
        return found[1];
    }
    dentbl_2nd = found[1];
    return found[0];
}

uint8_t* search_device_value(const PLC_DEVICE* dev, int len) {
    return value_in(search_read_denbun(dev, len, FALSE), dev);
}

// *pos becomes -1 both when nothing is found and when the value lies outside the value area, so
// only the returned pointer tells whether the device was found.
uint8_t* search_device_value_offset(const PLC_DEVICE* dev, int len, int32_t* pos) {
    uint8_t* value = search_device_value(dev, len);
    *pos = value != nullptr ? value_offset(value, 0) : -1;
    return value;
}

// Flags are counted per device, not per byte, so the address distance is used without the element
// size.
updflg_t* get_device_flag_address(const READ_DENBUN* tbl, const PLC_DEVICE* dev) {
    if (tbl == nullptr || tbl->dev_tbl.bgn_chg == nullptr) return nullptr;
    return tbl->dev_tbl.bgn_chg + (get_dev_addr(dev) - tbl->dev_tbl.bgn_addr);
}

updflg_t* search_device_flag(const PLC_DEVICE* dev, int len, BOOL basic) {
    return get_device_flag_address(search_read_denbun(dev, len, basic), dev);
}

// Text rounds up to whole words, 5 to 6, and an empty text stays 0. Any other type asks for at
// least one byte.
int get_devvalue_len(uint8_t type, int len) {
    if (is_text_type(type)) return len % 2 != 0 ? len + 1 : len;
    return len == 0 ? 1 : len;
}

// Copies num items of size bytes out of the cache in the panel's order. A bit-only device of the
// driver skips the single-bit path and is read like a word device. NG leaves val untouched.
STATUS get_device_value(const PLC_DEVICE* dev, void* val, int size, int num, uint8_t type) {
    const bool internal = is_internal(dev);
    if (is_bit_access(dev) && (internal || !is_bit_only_device(dev)))
        return get_device_bit(dev, static_cast<uint8_t*>(val));

    const int want = size * num;
    const int len = get_devvalue_len(type, want);
    const PLC_DEVICE word = get_compatible_device(dev);
    const uint8_t* src = search_device_value(&word, len);
    if (src == nullptr) return NG;
    // A text of odd length is held padded to whole words; the caller gets
    // its own length, never the pad byte.
    const int copy = is_text_type(type) ? want : len;

    const PLC_DRIVER* drv = get_active_plc_driver();
    // Internal values are already in the panel's order, and single bytes have none to change. With
    // no active driver both orders are taken as 1, so the value is swapped.
    const bool swap = !internal && size > 1 && (drv == nullptr || drv->byte_order == 1 || drv->word_order == 1);
    if (!swap) {
        std::memcpy(val, src, static_cast<size_t>(std::max(copy, 0)));
        return OK;
    }
    uint8_t byte_order = drv != nullptr ? drv->byte_order : 1;
    uint8_t word_order = drv != nullptr ? drv->word_order : 1;
    // Exchanging 16-bit halves only makes sense for 32-bit items. For text it would put the
    // characters in the wrong sequence.
    if (size < 4 || is_text_type(type)) word_order = 0;
    copy_in_panel_order(static_cast<uint8_t*>(val), src, byte_order, word_order, copy);
    return OK;
}

uint8_t* get_device_value_address(const PLC_DEVICE* dev) {
    if (is_bit_access(dev)) {
        put_message("bit-device not supported.");
        return nullptr;
    }
    const PLC_DEVICE word = get_compatible_device(dev);
    // Asks for two matches so that the pointer comes from the entry with more bytes left after the
    // device. Nothing is swapped: outside devices are seen in the driver's order.
    search_2nd = TRUE;
    return search_device_value(&word, 0);
}

// Stores the bytes as given, with no swap, while get_device_value may swap on reading. FALSE
// covers three cases: device not held, value unchanged, or backup write failed. Change flags are
// not set here.
BOOL set_device_value(const PLC_DEVICE* dev, const void* val, int len, uint8_t type) {
    if (is_bit_access(dev)) return set_device_bit_offset(dev, *static_cast<const uint8_t*>(val) != 0);

    const int wlen = get_devvalue_len(type, len);
    const PLC_DEVICE word = get_compatible_device(dev);
    int32_t pos;
    uint8_t* dst = search_device_value_offset(&word, wlen, &pos);
    if (dst == nullptr) return FALSE;
    BOOL changed;
    if (wlen > len && is_text_type(type)) {
        // The caller's text is one byte short of whole words: pad it with a
        // zero here instead of reading past the caller's buffer.
        if (wlen <= 4) {
            uint8_t padded[4] = {};
            std::memcpy(padded, val, static_cast<size_t>(len));
            changed = valcpy(dst, padded, wlen);
        } else {
            std::memcpy(dst, val, static_cast<size_t>(len));
            dst[len] = 0;
            changed = TRUE;
        }
    } else {
        changed = valcpy(dst, val, wlen);
    }
    if (!changed) return FALSE;
    // Leaves before the write-through. The result is still TRUE, because the cache did change.
    if (is_password_sysmenu_word(dev, wlen)) return TRUE;
    return mirror_to_backup(dst, wlen);
}

// The address field is a count of words here, not a position: 100 clears the first 200 bytes of
// that kind, starting at address 0. A count of 0 is accepted and does nothing.
STATUS clear_hmx_device(const PLC_DEVICE* dev) {
    const uint8_t type = dev->dev_type;
    if (type != 0xA2 && type != 0xA6 && type != 0xAE && type != 0xAF) {
        put_message("invalid device (0x%02X), internal only.", type);
        return NG;
    }
    const int64_t len = 2 * static_cast<int64_t>(get_dev_addr(dev));
    if (len == 0) return OK;
    // The lookup takes the length as an int, so a larger count must be refused before the cast.
    if (len > INT32_MAX) return NG;
    PLC_DEVICE first{};
    first.dev_type = type;
    // Looked up with the whole length: a count past the kind's end clears
    // nothing rather than the next kind's values.
    uint8_t* p = search_device_value(&first, static_cast<int>(len));
    if (p == nullptr) return NG;
    std::memset(p, 0, static_cast<size_t>(len));
    return OK;
}

// The order of the tests decides. A communication error gives FALSE before anything else, then an
// unfinished basic reading may settle the answer, then start-up or a forced screen change gives
// TRUE. Only after these are the stored flags consulted.
BOOL is_changed_device_value_(const PLC_DEVICE* dev, int len, BOOL forced, BOOL basic) {
#ifndef PLC_IFACE_OLD
    if (is_occured_com_error(get_dev_model_index(dev), get_dev_plc_index(dev))) return FALSE;
#else
    if (is_occured_com_error(get_dev_unit_no(dev))) return FALSE;
#endif
    if (basic && basic_reading != BASIC_DONE) {
        // With basic entries present, a screen change holds drawing back until they have arrived;
        // with none there is nothing to wait for, so the device counts as changed at once.
        if (dentbl_basic != dentbl_end) {
            if (machine_info.screen_changing) return FALSE;
            if (basic_reading == BASIC_RECEIVED) return TRUE;
        } else if (machine_info.screen_changing) {
            return TRUE;
        }
    }
    if (!is_system_started() || (machine_info.screen_changing && forced)) return TRUE;

    const PLC_DEVICE word = get_compatible_device(dev);
    const int wsize = get_devsize(word.dev_type);
    // One flag per device touched, rounded up: 5 bytes of word devices need (5 + 1) / 2 = 3 flags.
    // Length 0 looks at one flag.
    const int count = len != 0 && wsize != 0 ? (len + wsize - 1) / wsize : 1;
    if (is_internal(dev)) basic = FALSE;
    const updflg_t* flags = search_device_flag(&word, len, basic);
    if (flags == nullptr) return FALSE;
    for (int i = 0; i < count; ++i)
        if (flags[i] != 0) return TRUE;
    return FALSE;
}

// An outside device may sit in two entries, and both flags are set so that readers of either one
// see the change. The result is OK even when no entry holds the device.
STATUS set_device_changed(const PLC_DEVICE* dev, updflg_t flag) {
    const PLC_DEVICE word = get_compatible_device(dev);
    search_2nd = TRUE;
    READ_DENBUN* tbl = search_read_denbun(&word, 0, FALSE);
    READ_DENBUN* second = dentbl_2nd;
    if (updflg_t* f = get_device_flag_address(tbl, &word)) *f = flag;
    if (updflg_t* f = get_device_flag_address(second, &word)) *f = flag;
    return OK;
}

// Stores item res_idx of an entry's answer, addressing by item number instead of device address.
// The returned change refers to dev_tbl alone; the dev_local copy is kept in step without being
// reported.
BOOL set_curr_device_value(READ_DENBUN* den_tbl, int res_idx, const void* val, int len) {
    const int n = len != 0 ? len : 1;
    const int64_t off = static_cast<int64_t>(res_idx) * den_tbl->dev_tbl.dev_size;
    // Only inside the window: an item past it has no storage.
    auto at = [&](uint8_t* bgn, uint8_t* end) -> uint8_t* {
        // The end pointer is inclusive. In a 10-byte window of words, item 4 ends at byte 9 and
        // fits, while item 5 would end at byte 11 and gets null, which valcpy answers with FALSE.
        if (bgn == nullptr || end == nullptr || res_idx < 0 || off + n - 1 > end - bgn) return nullptr;
        return bgn + off;
    };
    BOOL changed = valcpy(at(den_tbl->dev_tbl.bgn_ptr, den_tbl->dev_tbl.end_ptr), val, n);
    if (den_tbl->dev_local.bgn_ptr != nullptr) valcpy(at(den_tbl->dev_local.bgn_ptr, den_tbl->dev_local.end_ptr), val, n);
    return changed;
}

STATUS set_curr_device_changed(READ_DENBUN* den_tbl, int res_idx, updflg_t flag) {
    auto put = [&](updflg_t* bgn, updflg_t* end) {
        if (bgn != nullptr && end != nullptr && res_idx >= 0 && res_idx <= end - bgn) bgn[res_idx] = flag;
    };
    put(den_tbl->dev_tbl.bgn_chg, den_tbl->dev_tbl.end_chg);
    put(den_tbl->dev_local.bgn_chg, den_tbl->dev_local.end_chg);
    return OK;
}

namespace {
// Copies one value of type T (byte for byte, so the byte order stays as
// it was) and tells whether it differed from what was there.
template <typename T>
BOOL copy_changed(void* dst, const void* src) {
    T a, b;
    std::memcpy(&a, dst, sizeof(T));
    std::memcpy(&b, src, sizeof(T));
    std::memcpy(dst, src, sizeof(T));
    return a != b ? TRUE : FALSE;
}
}  // namespace

// Only lengths 1, 2 and 4 are compared. Any other length reports TRUE even for equal data, and
// also for length 0, where nothing is copied. A null pointer gives FALSE.
BOOL valcpy(void* dst, const void* src, int len) {
    if (dst == nullptr || src == nullptr) return FALSE;
    switch (len) {
    case 1:
        return copy_changed<uint8_t>(dst, src);
    case 2:
        return copy_changed<uint16_t>(dst, src);
    case 4:
        return copy_changed<uint32_t>(dst, src);
    default:
        if (len > 0) std::memmove(dst, src, static_cast<size_t>(len));
        return TRUE;
    }
}

// Internal devices need no answer from a driver and always exist. Any other device exists once an
// entry holds it for len bytes and that entry's res_msg is not empty.
BOOL is_exist_device_res(const PLC_DEVICE* dev, int len) {
    if (is_internal(dev)) return TRUE;
    const PLC_DEVICE word = get_compatible_device(dev);
    const READ_DENBUN* tbl = search_read_denbun(&word, len, FALSE);
    return tbl != nullptr && tbl->res_msg.len != 0 ? TRUE : FALSE;
}
