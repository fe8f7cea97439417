// The device work list.
#include "plccom/device_work.h"

#include <algorithm>
#include <span>

#include "drivers/plc_driver.h"
#include "kernel/mmap.h"
#include "plccom/device_ref.h"
#include "store/machine_config.h"

namespace {

// Collects the devices that parts of the program want read into one table in a shared memory area,
// and hands that table out sorted for the request builder. init_device_work must run first: it
// finds the area and its capacity. Each registration is reduced to its word form, then widens a
// matching entry, is dropped because an entry already covers it, or is appended. Sorting is done
// in place on the entries themselves, so positions hold only until the next sort. Clearing sorts
// once more and shortens the count.
DEVICE_WORK* devwrk_tbl = nullptr;
int devwrk_max = 0;        // entries the area holds
int wk_curr_idx = 0;       // entries in use
int wk_keep_idx = 0;       // entries registered as watched
BOOL basic_dev = FALSE;    // the next registration is a basic-area device
BOOL is_dev_work_full = FALSE;

enum SortKey : uint8_t { K_INN, K_KEEP, K_RDDBN, K_INDEX, K_UNIT, K_TYPE, K_ADDR, K_LOGGING, K_AREA, K_2WORD, K_BASIC };

// For the 0/1 keys, desc puts the entries with the flag set in front.
struct KeySpec {
    SortKey key;
    bool desc;
};

// Everything is widened to int64_t so that a negative rddbn_no sorts below 0 and large unsigned
// addresses keep their order in the same comparison.
int64_t key_value(const DEVICE_WORK& w, SortKey k) {
    switch (k) {
    case K_INN: return w.inn_dev;
    case K_KEEP: return w.keep;
    case K_RDDBN: return w.rddbn_no;  // the one signed key
    case K_INDEX: return w.is_index;
    case K_UNIT: return w.dst_unit;
    case K_TYPE: return w.dev_type;
    case K_ADDR: return w.dev_addr;
    case K_LOGGING: return w.is_logging;
    case K_AREA: return w.area_index;
    case K_2WORD: return w.ref_2word;
    case K_BASIC: return w.basic;
    }
    return 0;
}

// clear_device_work relies on this order: internal entries come first, then kept PLC entries, so
// the ones it cuts off are at the end.
constexpr KeySpec order_table[] = {{K_INN, true}, {K_KEEP, true}, {K_RDDBN, false}, {K_INDEX, false},
                                   {K_UNIT, false}, {K_TYPE, false}, {K_ADDR, false}};
constexpr KeySpec order_high[] = {{K_LOGGING, true}, {K_AREA, false}, {K_INDEX, false}, {K_INN, false},
                                  {K_UNIT, false}, {K_2WORD, false}, {K_TYPE, false}, {K_ADDR, false}};
constexpr KeySpec order_global[] = {{K_KEEP, true}, {K_INN, false}, {K_LOGGING, false}, {K_INDEX, false},
                                    {K_UNIT, false}, {K_2WORD, false}, {K_TYPE, false}, {K_ADDR, false}};
constexpr KeySpec order_basic[] = {{K_BASIC, true}, {K_KEEP, true}, {K_INN, false}, {K_LOGGING, false},
                                   {K_INDEX, false}, {K_UNIT, false}, {K_2WORD, false}, {K_TYPE, false},
                                   {K_ADDR, false}};
constexpr KeySpec order_local[] = {{K_INN, false}, {K_KEEP, false}, {K_LOGGING, false}, {K_INDEX, false},
                                   {K_BASIC, true}, {K_UNIT, false}, {K_2WORD, false}, {K_TYPE, false},
                                   {K_ADDR, false}};
constexpr KeySpec order_index[] = {{K_INDEX, true}, {K_RDDBN, false}, {K_INN, false}, {K_UNIT, false},
                                   {K_2WORD, false}, {K_TYPE, false}, {K_ADDR, false}};

// An unknown sort type falls back to the global order.
std::span<const KeySpec> sort_keys(int sort_type) {
    switch (sort_type) {
    case DEVWORK_SORT_TABLE: return order_table;
    case DEVWORK_SORT_HIGH: return order_high;
    case DEVWORK_SORT_BASIC: return order_basic;
    case DEVWORK_SORT_LOCAL: return order_local;
    case DEVWORK_SORT_INDEX: return order_index;
    default: return order_global;
    }
}

void sort_device_work(int sort_type) {
    if (devwrk_tbl == nullptr || wk_curr_idx <= 1) return;
    std::span<const KeySpec> keys = sort_keys(sort_type);
    // The first key that differs decides. Entries equal in every listed key compare false both
    // ways, as std::sort requires, and may end up in either order because the sort is not stable.
    std::sort(devwrk_tbl, devwrk_tbl + wk_curr_idx, [keys](const DEVICE_WORK& a, const DEVICE_WORK& b) {
        for (const KeySpec& k : keys) {
            int64_t va = key_value(a, k.key);
            int64_t vb = key_value(b, k.key);
            if (va != vb) return k.desc ? va > vb : va < vb;
        }
        return false;
    });
}

bool is_internal(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }

// The driver that must be loaded before a PLC device can be registered.
bool has_driver_for(const PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    return get_plc_driver(dev->model_index) != nullptr;
#else
    (void)dev;
    return get_active_plc_driver() != nullptr;
#endif
}

// The station a registration is filed under.
uint16_t station_of(const PLC_DEVICE* dev) {
    // All internal devices share station 0, so the station never keeps two internal registrations
    // apart.
    if (is_internal(dev)) return 0;
#ifdef PLC_IFACE_OLD
    // Without the 1:N network every PLC device goes to the port's station.
    if ((machine_config.network_config.link_type & 0x02) == 0) return machine_config.com_config.com_port.dst_unit;
#endif
    return get_dev_unit_no(dev);
}

}  // namespace

STATUS init_device_work() {
    devwrk_tbl = static_cast<DEVICE_WORK*>(get_mmap_address(MMAP_ID_DEVICE_WORK));
    int32_t len = get_mmap_length(MMAP_ID_DEVICE_WORK);
    // A missing or empty area gives capacity 0; the first registration then finds 0 >= 0, marks
    // the table full and returns NG. The entries need no clearing here, because registration
    // resets each slot it takes.
    devwrk_max = devwrk_tbl != nullptr && len > 0 ? static_cast<int>(len / sizeof(DEVICE_WORK)) : 0;
    wk_curr_idx = 0;
    wk_keep_idx = 0;
    basic_dev = FALSE;
    is_dev_work_full = FALSE;
    return OK;
}

STATUS start_basic_device() {
    // The mark serves one registration: set_plc_device_ copies it into a new entry's basic field
    // and drops it, and also drops it when an existing entry takes the request.
    basic_dev = TRUE;
    return OK;
}

// OK means the table changed, by a new or a widened entry. NG covers a missing driver, a full
// table and a range already registered; is_device_work_full tells the full table from the others.
STATUS set_plc_device_(PLC_DEVICE* dev, int32_t ref_bytes, uint8_t /*data_type*/, BOOL watching, BOOL is_logging,
                       uint8_t area_index, BOOL is_index, int16_t rddbn_no) {
    const bool internal = is_internal(dev);
    if (!internal && !has_driver_for(dev)) return NG;
    if (is_dev_work_full) return NG;

    // This changes the caller's device. It comes before the word form is made, so the station
    // compared and stored below is the one filed here.
    set_dev_unit_no(dev, station_of(dev));

    // Internal devices are kept whether or not they are watched.
    const uint8_t keep = internal || watching ? 1 : 0;
    // Set for PLC requests of whole double words: 4 or 8 bytes give 1, while 0, 2 or 6 bytes give
    // 0.
    const uint8_t ref_2word = !internal && ref_bytes != 0 && ref_bytes % 4 == 0 ? 1 : 0;
    const uint8_t logging = is_logging ? 1 : 0;
    const uint8_t index = is_index ? 1 : 0;
    const PLC_DEVICE word = get_compatible_device(dev);
    const uint32_t addr = get_dev_addr(&word);
    const uint32_t end = get_device_end_address(word.dev_type, addr, ref_bytes);
    const uint16_t unit = get_dev_unit_no(&word);
#ifndef PLC_IFACE_OLD
    const uint8_t model_index = get_dev_model_index(&word);
    const uint16_t plc_index = get_dev_plc_index(&word);
#endif

    // The first entry that can take the request ends the scan, so a new slot is used only after
    // all entries have been tried.
    for (int i = 0; i < wk_curr_idx; ++i) {
        DEVICE_WORK& e = devwrk_tbl[i];
        if (e.dst_unit != unit || e.dev_type != word.dev_type || e.is_logging != logging ||
            e.area_index != area_index)
            continue;
        if (!internal) {
#ifndef PLC_IFACE_OLD
            if (e.plc_index != plc_index || e.model_index != model_index) continue;
#endif
            // Index devices of PLCs never share an entry.
            if (e.is_index != 0 || index != 0) continue;
        }
        // Widening needs the same start address and keep state. With an entry of 2 bytes at
        // address 100, a request for 4 bytes at 100 enlarges that entry; a request for 6 bytes is
        // no double-word size and goes on to the next test.
        if (e.keep == keep && ref_2word == 1 && e.dev_addr == addr && e.ref_bytes < ref_bytes) {
            e.end_addr = end;
            e.ref_bytes = ref_bytes;
            e.ref_2word = 1;
            basic_dev = FALSE;
            return OK;
        }
        // Both ends must lie inside the entry. Against an entry for 100 to 103, a request for 101
        // to 102 is dropped, while 102 to 105 overlaps only partly and gets its own entry.
        if (addr >= e.dev_addr && addr <= e.end_addr && end >= e.dev_addr && end <= e.end_addr) {
            basic_dev = FALSE;
            return NG;
        }
    }

    if (wk_curr_idx >= devwrk_max) {
        is_dev_work_full = TRUE;
        return NG;
    }
    DEVICE_WORK& w = devwrk_tbl[wk_curr_idx++];
    if (watching) ++wk_keep_idx;
    // Slots are reused after the count has been cut, so old contents must go before the fields are
    // filled.
    w = DEVICE_WORK{};
    w.inn_dev = internal ? 1 : 0;
    w.dst_unit = unit;
    w.dev_type = word.dev_type;
    w.dev_size = get_devsize(word.dev_type);
    w.dev_addr = addr;
    w.keep = keep;
    w.basic = basic_dev ? 1 : 0;
    w.is_logging = logging;
    w.area_index = area_index;
    w.is_index = index;
    w.rddbn_no = rddbn_no;
#ifndef PLC_IFACE_OLD
    w.plc_index = plc_index;
    w.model_index = model_index;
#endif
    w.end_addr = end;
    w.ref_bytes = ref_bytes;
    w.ref_2word = ref_2word;
    basic_dev = FALSE;
    return OK;
}

BOOL is_device_work_full() { return is_dev_work_full; }

// The result is the live table, not a copy: a later call with another sort type reorders what the
// caller holds. Its length comes from get_device_work_count.
DEVICE_WORK* get_device_work_address(int sort_type) {
    if (devwrk_tbl == nullptr || wk_curr_idx == 0) return nullptr;
    sort_device_work(sort_type);
    return devwrk_tbl;
}

int get_device_work_count() { return wk_curr_idx; }

STATUS clear_device_work() {
    // The sort must come before the cut, because only the count is shortened and whatever lies
    // behind it is lost to later scans.
    sort_device_work(DEVWORK_SORT_TABLE);
    wk_curr_idx = std::min(wk_curr_idx, wk_keep_idx);
    return OK;
}
