// The device table and the value and change-flag storage of its ranges.
#include "plccom/read_device.h"

#include <algorithm>
#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"

READ_DEVICE_ROW* device_tbl = nullptr;
READ_DEVICE_ROW* p_IndexBgnAddr = nullptr;

namespace {

// A front-to-back allocator over one memory-map area, restarted at every
// build.
struct AreaCursor {
    uint8_t* top = nullptr;
    int32_t used = 0;
    int32_t limit = 0;

    void start(int id) {
        top = static_cast<uint8_t*>(get_mmap_address(id));
        int32_t len = get_mmap_length(id);
        limit = top != nullptr && len > 0 ? len : 0;
        used = 0;
    }
    // The next `size` bytes, or null when they would pass the area's end.
    uint8_t* hold(int32_t size) {
        if (top == nullptr || size < 0 || size > limit - used) return nullptr;
        uint8_t* p = top + used;
        used += size;
        return p;
    }
};

int device_table_rows() {
    int32_t len = get_mmap_length(MMAP_ID_GENERAL_WORK);
    return device_tbl != nullptr && len > 0 ? static_cast<int>(len / sizeof(READ_DEVICE_ROW)) : 0;
}

bool is_system_screen(uint16_t screen_no) { return screen_no >= 0xE500 && screen_no <= 0xE513; }

// Two work rows fall into one range.
bool same_range(const DEVICE_WORK& a, const DEVICE_WORK& b) {
    return a.dev_type == b.dev_type && a.dst_unit == b.dst_unit && a.is_index == b.is_index && a.keep == b.keep
#ifndef PLC_IFACE_OLD
           && a.plc_index == b.plc_index && a.model_index == b.model_index
#endif
        ;
}

// Spare bytes after a PLC range so that a 32-bit half-word exchange never
// reads or writes past it.
int32_t spare_bytes() {
    const PLC_DRIVER* drv = get_active_plc_driver();
    return drv == nullptr || drv->word_order == 1 ? 3 : 0;
}

// A failed build keeps the rows written so far; the row that got no
// storage becomes the end row, so that no walk reaches a row without it.
STATUS end_table_at(READ_DEVICE_ROW* row) {
    *row = READ_DEVICE_ROW{};
    row->dev_type = DEVTBL_END_TYPE;
    return NG;
}

STATUS value_area_full(READ_DEVICE_ROW* row) {
    put_message("error : DEVICE_VALUE is full !");
    return end_table_at(row);
}

}  // namespace

void init_read_device() {
    device_tbl = static_cast<READ_DEVICE_ROW*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    p_IndexBgnAddr = device_tbl;
    clear_device_changed();
}

READ_DEVICE_ROW* get_device_table_address() { return device_tbl; }

READ_DEVICE_ROW* get_device_table_address_for_index(int no) {
    if (p_IndexBgnAddr == nullptr) return nullptr;
    return p_IndexBgnAddr + no;
}

void clear_device_changed() {
    void* p = get_mmap_address(MMAP_ID_CHANGE_FLAG);
    int32_t len = get_mmap_length(MMAP_ID_CHANGE_FLAG);
    if (p != nullptr && len > 0) std::memset(p, 0, static_cast<size_t>(len));
}

void init_device_changed() {
    void* p = get_mmap_address(MMAP_ID_CHANGE_FLAG);
    int32_t len = get_mmap_length(MMAP_ID_CHANGE_FLAG);
    if (p != nullptr && len > 0) std::memset(p, 0x11, static_cast<size_t>(len));
}

STATUS create_device_table() {
    const int rows = device_table_rows();
    if (rows <= 0) return NG;
    READ_DEVICE_ROW* row = device_tbl;
    *row = READ_DEVICE_ROW{};
    row->dev_type = DEVTBL_END_TYPE;

    const int count = get_device_work_count();
    DEVICE_WORK* wk = get_device_work_address(DEVWORK_SORT_TABLE);
    if (wk == nullptr || count == 0) return OK;

    AreaCursor values, flags;
    values.start(MMAP_ID_DEVICE_VALUE);
    flags.start(MMAP_ID_CHANGE_FLAG);
    uint8_t* history = static_cast<uint8_t*>(get_mmap_address(MMAP_ID_HISTORY));
    const int32_t history_len = get_mmap_length(MMAP_ID_HISTORY);
    const int32_t spares = spare_bytes();
    const bool started = is_system_started() != 0;
    const bool system_screen = is_system_screen(curr_screen.screen_no);

    uint32_t first = UINT32_MAX;
    uint32_t last = 0;
    bool index_met = false;
    p_IndexBgnAddr = device_tbl;

    for (int i = 0; i < count; ++i) {
        const DEVICE_WORK& w = wk[i];
        if (w.inn_dev && !w.keep) continue;
        const uint8_t type = w.dev_type;
        const int8_t size = w.dev_size;
        first = std::min(first, w.dev_addr);

        int64_t bytes;
        int64_t nflags;
        if (size == 0) {
            // A single bit is always its own range.
            last = first;
            bytes = 1;
            nflags = 1;
        } else {
            last = std::max(last, w.end_addr);
            if (!w.is_index && i + 1 < count) {
                const DEVICE_WORK& n = wk[i + 1];
                if (static_cast<uint64_t>(n.dev_addr) <= static_cast<uint64_t>(last) + 1 && same_range(w, n))
                    continue;
            }
            bytes = (static_cast<int64_t>(last) - first + 1) * size;
            nflags = bytes / size;
        }
        if (w.is_index && !index_met) {
            index_met = true;
            p_IndexBgnAddr = row;
        }

        *row = READ_DEVICE_ROW{};
        row->dst_unit = w.dst_unit;
        row->dev_type = type;
        row->dev_size = size;
        row->bgn_addr = first;
        row->end_addr = last;
        // A range longer than the 16-bit length field (only the history
        // area) is reachable up to the largest length, never wrapped.
        row->dev_len = static_cast<uint16_t>(std::min<int64_t>(bytes, UINT16_MAX));
        row->total_len = row->dev_len;
#ifndef PLC_IFACE_OLD
        row->model_index = w.model_index;
        row->plc_index = w.plc_index;
#endif

        if (type == DEVTYPE_HISTORY) {
            if (history == nullptr || bytes > history_len) return value_area_full(row);
            row->bgn_ptr = history;
            row->end_ptr = history + bytes - 1;
        } else {
            const bool plc = (type & DEVTYPE_INTERNAL) == 0;
            // Internal values are never exchanged by a driver's order, and
            // their bytes are the backup memory's layout: they get no spares,
            // so that layout never depends on which driver is active.
            const int32_t spare = plc ? spares : 0;
            uint8_t* v = values.hold(static_cast<int32_t>(bytes) + spare);
            if (v == nullptr) return value_area_full(row);
            row->bgn_ptr = v;
            row->end_ptr = v + bytes - 1;
            const bool plain = !w.keep && !w.basic && !w.inn_dev && !w.is_logging && !w.is_index;
            if (plc && (!started || (system_screen && plain)))
                std::memset(v, 0, static_cast<size_t>(bytes + spare));
            updflg_t* f = flags.hold(static_cast<int32_t>(nflags));
            if (f == nullptr) {
                put_message("error : DEVICE_FLAG is full !");
                return end_table_at(row);
            }
            row->bgn_chg = f;
            row->end_chg = f + nflags - 1;
        }

        ++row;
        if (row - device_tbl >= rows) return NG;
        *row = READ_DEVICE_ROW{};
        row->dev_type = DEVTBL_END_TYPE;
        first = UINT32_MAX;
        last = 0;
    }
    return OK;
}
