// The read request table: sections, cutting, value windows and texts.
#include "plccom/read_denbun.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "compiler/make_scantable_data_main.h"
#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "logging/data_logging.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/index_refdev.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "scan/input_data_doc.h"

// Turns the merged device work list into an array of read requests packed end to end in one
// memory-mapped area. A build copies the panel-internal rows first, then appends the other
// sections at dentbl_end, so the order of the builds is the layout of the table. Each PLC section
// filters its sorted work rows, merges neighbours into ranges, cuts the ranges to the driver's
// frame, links the pieces to the value cache and makes their text. The kept front sections survive
// a screen change, while everything from dentbl_local on is overwritten by the next build.
READ_DENBUN* dentbl_hmx = nullptr;
READ_DENBUN* dentbl_log_high = nullptr;
READ_DENBUN* dentbl_end_high = nullptr;
READ_DENBUN* dentbl_log_highs[DENTBL_LOG_AREA_NUM] = {};
READ_DENBUN* dentbl_end_highs[DENTBL_LOG_AREA_NUM] = {};
READ_DENBUN* dentbl_global = nullptr;
READ_DENBUN* dentbl_local = nullptr;
READ_DENBUN* dentbl_index = nullptr;
READ_DENBUN* dentbl_basic = nullptr;
READ_DENBUN* dentbl_end = nullptr;
int16_t rdden_max = 0;
int32_t read_denbun_max = 0;
int32_t read_denbun_length = 0;

// The marks' values (see the header), spelled out so that these need no
// other variable to be initialised first.
READ_DENBUN* dentbl_curr = reinterpret_cast<READ_DENBUN*>(2);
READ_DENBUN* dentbl_next = reinterpret_cast<READ_DENBUN*>(2);
// Together with the two cursors above this is the same state that clear_denbun_table() sets:
// current and next at the start of a cycle, no entry to go back to.
READ_DENBUN* dentbl_back = reinterpret_cast<READ_DENBUN*>(1);

BASIC_STAT basic_reading = BASIC_INVALID;
BOOL rdden_ing = FALSE;
BOOL rdden_received = FALSE;
BOOL link_reading = FALSE;
int16_t rdden_cnt = -2;
int16_t IndexRefdevReadingNo = -1;
BOOL is_chgscr_need_check_comeback_plc = FALSE;
READ_DENBUN* linegraph_marking[LINEGRAPH_MARKING_NUM] = {};
MARKING_SETTING marking_setting[1] = {};

namespace {

// Kinds of the sections built from the device work list.
enum SectionKind { KIND_GLOBAL = 0, KIND_LOCAL = 1, KIND_HIGH = 2, KIND_INDEX = 3, KIND_BASIC = 4 };

READ_DENBUN* denbun_top() { return static_cast<READ_DENBUN*>(get_mmap_address(MMAP_ID_READ_DENBUN)); }

// Entries the table's area holds.
int denbun_capacity() {
    return read_denbun_max > 0 ? static_cast<int>(read_denbun_max / static_cast<int32_t>(sizeof(READ_DENBUN))) : 0;
}

// Tests the slot before it is written. With a null area or a capacity of 0 no slot fits, so a
// build fails before it stores anything. For a capacity of 1600 entries, index 1599 is the last
// that passes.
bool fits(const READ_DENBUN* p) {
    const READ_DENBUN* top = denbun_top();
    return top != nullptr && p >= top && p - top < denbun_capacity();
}

// Takes the first free slot, not the last used one, so the result is the byte count of all entries
// before it.
void note_length(const READ_DENBUN* next_free) {
    read_denbun_length = static_cast<int32_t>((next_free - denbun_top()) * static_cast<int32_t>(sizeof(READ_DENBUN)));
}

// Zeroes the length and the first character, so the answer reads as none both by length and as a
// string.
void empty_response(READ_DENBUN* d) {
    d->res_msg.len = 0;
    d->res_msg.msg[0] = 0;
}

// Rows of the device table before its end row.
int device_table_used() {
    // The area's length bounds the scan, so a table without an end row still stops at the last
    // whole row.
    int32_t len = get_mmap_length(MMAP_ID_GENERAL_WORK);
    if (device_tbl == nullptr || len <= 0) return 0;
    int rows = static_cast<int>(len / sizeof(READ_DEVICE_ROW));
    int n = 0;
    while (n < rows && device_tbl[n].dev_type != DEVTBL_END_TYPE) ++n;
    return n;
}

// Compares as integers because the pointers may belong to different arrays or be null, where a
// plain < has no specified result.
bool address_before(const void* a, const void* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// Runs before every window search, so an entry that finds no row ends with null windows instead of
// keeping those of an earlier call.
void clear_windows(READ_DENBUN* d) {
    d->dev_tbl.bgn_ptr = nullptr;
    d->dev_tbl.end_ptr = nullptr;
    d->dev_tbl.bgn_chg = nullptr;
    d->dev_tbl.end_chg = nullptr;
    d->dev_local = DEVICE_AREA{};
}

// The window of a request over a device-table row that holds it.
DEVICE_AREA window_over(const READ_DEVICE_ROW* row, const READ_DEVICE_ROW* req, int size) {
    DEVICE_AREA w{};
    // Counted in devices. Data advances by size bytes per device but there is one change flag per
    // device, and both ends are inclusive. With size 2, an offset of 4 and a dev_len of 6, the
    // data window covers bytes 8 to 13 and the flag window covers flags 4 to 6.
    const uint32_t dev_off = req->bgn_addr - row->bgn_addr;
    const int n = size != 0 ? req->dev_len / size : req->dev_len;
    if (row->bgn_ptr != nullptr) {
        w.bgn_ptr = row->bgn_ptr + static_cast<size_t>(dev_off) * size;
        w.end_ptr = w.bgn_ptr + req->dev_len - 1;
    }
    if (row->bgn_chg != nullptr) {
        w.bgn_chg = row->bgn_chg + dev_off;
        w.end_chg = w.bgn_chg + n - 1;
    }
    return w;
}

// Whether a work row goes into a section: 1 take, 0 skip, -1 ends it.
int takes_row(SectionKind kind, const DEVICE_WORK& w) {
    // Internal rows never become PLC requests. An internal index row is passed over, since rows to
    // take may follow it; any other internal row ends the section.
    if (w.inn_dev) return w.is_index ? 0 : -1;
    switch (kind) {
    case KIND_GLOBAL:
        // Order 2 puts the (always kept) internal rows between the kept and
        // the unkept PLC rows; an unkept row ends the section all the same.
        if (!w.keep) return -1;
        return w.basic ? 0 : 1;
    case KIND_LOCAL:
        if (w.is_index) return 0;
        // The reverse of the global rule: the first kept row ends the section. Basic rows are not
        // filtered out here, so an unkept one is taken by this section and by the basic one too.
        return w.keep ? -1 : 1;
    case KIND_HIGH: return w.is_logging ? 1 : -1;
    case KIND_INDEX: return w.is_index ? 1 : -1;
    case KIND_BASIC: return w.basic ? 1 : -1;
    }
    return -1;
}

// The next row extends the open range.
bool merges(SectionKind kind, const DEVICE_WORK& w, const DEVICE_WORK& n, uint32_t last) {
    // An index row stays a range of its own, because its window is later looked up by its position
    // in the work list.
    if (w.is_index || n.is_index) return false;
    // Overlapping and adjacent rows pass, a gap does not: after last = 109 a row at 110 merges and
    // one at 111 does not. The sum is 64-bit so that it cannot wrap to 0 at the highest address.
    if (static_cast<uint64_t>(n.dev_addr) > static_cast<uint64_t>(last) + 1) return false;
    if (n.dev_type != w.dev_type || n.ref_2word != w.ref_2word || n.dst_unit != w.dst_unit || n.basic != w.basic ||
        n.keep != w.keep)
        return false;
#ifndef PLC_IFACE_OLD
    if (n.plc_index != w.plc_index || n.model_index != w.model_index) return false;
#endif
    // High-speed logging areas are never read by one request.
    if ((w.is_logging || n.is_logging) && w.area_index != n.area_index) return false;
    // The next row must itself be taken. A row to be skipped therefore closes the range, even if a
    // matching row comes after it.
    return takes_row(kind, n) == 1;
}

// Devices per request by the access size of the range's type.
int frame_devices(uint8_t type) {
    switch (type & DEVTYPE_SIZE_MASK) {
    case DEVTYPE_SIZE_WORD: return get_plc_max_dev_per_frame();
    case DEVTYPE_SIZE_BYTE: return 2 * get_plc_max_dev_per_frame();
    case DEVTYPE_SIZE_DWORD: return 8;
    default: return 1;
    }
}

// Cuts one closed range into requests at p; false when the table is full.
bool emit_requests(SectionKind kind, READ_DENBUN*& p, const DEVICE_WORK& w, uint32_t first, uint32_t last,
                   int row_no) {
    // Size 0 marks a range that always yields one request for one device, with a length of 1. The
    // tests for 0 below also keep it out of the divisions.
    const int size = w.dev_size;
    const int frame = frame_devices(w.dev_type);
    const int64_t bytes = size == 0 ? 1 : (static_cast<int64_t>(last) - first + 1) * size;
    const int64_t devices = size == 0 ? 1 : bytes / size;
    int64_t requests = 1;
    // Rounds up. With size 2, devices 100 to 249 and a frame of 64 there are 150 devices: 150 / 64
    // gives 2 and a rest of 22, so three requests of 64, 64 and 22 devices start at 100, 164 and
    // 228.
    if (size != 0 && bytes > static_cast<int64_t>(size) * frame) requests = devices / frame + (devices % frame ? 1 : 0);

    for (int64_t k = 0; k < requests; ++k) {
        if (!fits(p)) return false;
        const int64_t skip = requests == 1 ? 0 : frame * k;
        const int64_t count = requests == 1 ? devices : std::min<int64_t>(frame, devices - skip);
        READ_DENBUN* d = p;
        *d = READ_DENBUN{};
        READ_DEVICE_ROW& t = d->dev_tbl;
        t.dst_unit = w.dst_unit;
        t.dev_type = w.dev_type;
        t.dev_size = static_cast<int8_t>(size);
        t.dev_len = static_cast<uint16_t>(size == 0 ? 1 : count * size);
        // Bytes from this request to the end of the whole range, not just its own: 300, 172 and 44
        // in the example above. set_value_area_address() uses it to pick a row that holds all the
        // rest. It is capped at what 16 bits can hold.
        t.total_len = static_cast<uint16_t>(std::min<int64_t>(size == 0 ? 1 : bytes - skip * size, UINT16_MAX));
        t.bgn_addr = first + static_cast<uint32_t>(skip);
        t.end_addr = size == 0 ? t.bgn_addr : t.bgn_addr + static_cast<uint32_t>(count) - 1;
#ifndef PLC_IFACE_OLD
        t.model_index = w.model_index;
        t.plc_index = w.plc_index;
#endif
        // The range fields must be filled in by now, since the window search and the request text
        // are both derived from them. Local and basic requests also look for a second window;
        // global and high-speed ones take the first match only.
        switch (kind) {
        case KIND_INDEX: set_value_area_address_for_index(d, row_no, static_cast<int>(k)); break;
        case KIND_GLOBAL:
        case KIND_HIGH: set_value_area_address(d, FALSE); break;
        case KIND_LOCAL:
        case KIND_BASIC: set_value_area_address(d, TRUE); break;
        }
        make_read_denbun_text(d);
        empty_response(d);
        ++p;
        note_length(p);
    }
    return true;
}

// Forgets a section built only once per run whose build failed, so that a
// later build tries it again.
void forget_once_section(SectionKind kind) {
    // The other sections need nothing here because they are rebuilt each time. dentbl_end has not
    // moved on a failure, so the retry starts at the same slot.
    if (kind == KIND_GLOBAL) dentbl_global = nullptr;
    if (kind == KIND_HIGH) {
        dentbl_log_high = nullptr;
        dentbl_end_high = nullptr;
        std::fill(std::begin(dentbl_log_highs), std::end(dentbl_log_highs), nullptr);
        std::fill(std::begin(dentbl_end_highs), std::end(dentbl_end_highs), nullptr);
    }
}

// Walks the work list in the order made for this section and holds an open range in first and last
// until the next row no longer merges. A section without matching rows is valid and empty: its
// start equals its end and the result is OK.
STATUS create_plc_denbun(SectionKind kind) {
    READ_DENBUN* start = nullptr;
    int order = DEVWORK_SORT_GLOBAL;
    switch (kind) {
    case KIND_GLOBAL: start = dentbl_global = dentbl_end; order = DEVWORK_SORT_GLOBAL; break;
    // The one section that does not start at dentbl_end. It goes back to where the global section
    // ended, which discards the previous screen's local, index and basic entries.
    case KIND_LOCAL: start = dentbl_local; order = DEVWORK_SORT_LOCAL; break;
    case KIND_HIGH: start = dentbl_log_high = dentbl_end; order = DEVWORK_SORT_HIGH; break;
    case KIND_INDEX: start = dentbl_index = dentbl_end; order = DEVWORK_SORT_INDEX; break;
    case KIND_BASIC: start = dentbl_basic = dentbl_end; order = DEVWORK_SORT_BASIC; break;
    }
    if (start == nullptr) return NG;

    const int count = get_device_work_count();
    const DEVICE_WORK* wk = get_device_work_address(order);
    READ_DENBUN* p = start;
    int area = -1;
    if (kind == KIND_HIGH && wk != nullptr && count > 0 && wk[0].area_index < DENTBL_LOG_AREA_NUM) {
        area = wk[0].area_index;
        dentbl_log_highs[area] = start;
    }

    // Neutral values for the min and max below. Rows 100 to 103 and 102 to 109 followed by a row
    // at 120 give one range, 100 to 109, and then these values are restored.
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;
    for (int i = 0; wk != nullptr && i < count; ++i) {
        const DEVICE_WORK& w = wk[i];
        const int take = takes_row(kind, w);
        if (take < 0) break;
        if (take == 0) continue;

        first = std::min(first, w.dev_addr);
        if (w.dev_size == 0) {
            last = first;
        } else {
            last = std::max(last, w.end_addr);
            if (i + 1 < count && merges(kind, w, wk[i + 1], last)) continue;
        }
        if (!emit_requests(kind, p, w, first, last, i)) {
            forget_once_section(kind);
            return NG;
        }
        first = UINT32_MAX;
        last = 0;

        // merges() does not join rows of two logging areas, so a change of area is met right after
        // a range was written, and p is the border between them.
        if (kind == KIND_HIGH && i + 1 < count && wk[i + 1].area_index != w.area_index) {
            if (area >= 0) dentbl_end_highs[area] = p;
            area = -1;
            if (wk[i + 1].area_index < DENTBL_LOG_AREA_NUM) {
                area = wk[i + 1].area_index;
                dentbl_log_highs[area] = p;
            }
        }
    }

    // Moved only after the whole section fitted. The switch below then hands this end to the next
    // section as its start.
    dentbl_end = p;
    switch (kind) {
    case KIND_GLOBAL: dentbl_local = p; break;
    case KIND_LOCAL: dentbl_index = p; break;
    case KIND_INDEX: dentbl_basic = p; break;
    case KIND_HIGH:
        if (area >= 0) dentbl_end_highs[area] = p;
        dentbl_end_high = p;
        break;
    case KIND_BASIC: break;
    }
    return OK;
}

// The panel-internal section: a copy of every internal device-table row.
STATUS create_hmx_denbun() {
    READ_DENBUN* top = denbun_top();
    if (top == nullptr || device_tbl == nullptr) return NG;
    READ_DENBUN* p = top;
    const int rows = device_table_used();
    // Stops at the first row that is not internal, so the internal rows must lead the device
    // table. The copies keep the row's own windows and get no request text.
    for (int r = 0; r < rows && (device_tbl[r].dev_type & DEVTYPE_INTERNAL) != 0; ++r) {
        if (!fits(p)) return NG;
        *p = READ_DENBUN{};
        p->dev_tbl = device_tbl[r];
        ++p;
    }
    // Set last, so after a failed build it stays null and the next build tries again.
    dentbl_hmx = top;
    dentbl_end = p;
    note_length(p);
    return OK;
}

// The order is fixed: high-speed and global each start at dentbl_end, and local relies on the
// start that the global build left behind.
STATUS create_denbun_table() {
    if (dentbl_hmx == nullptr && create_hmx_denbun() != OK) return NG;
    // Without a driver, or in the initial mode, the panel-internal entries alone count as a
    // complete table. rdden_max is left as it was, which is 0 after a clear.
    if (machine_info.run_mode == RUNMODE_INITIAL || get_active_plc_driver() == nullptr) return OK;
    if (dentbl_log_high == nullptr && create_plc_denbun(KIND_HIGH) != OK) return NG;
    if (dentbl_global == nullptr && create_plc_denbun(KIND_GLOBAL) != OK) return NG;
    if (create_plc_denbun(KIND_LOCAL) != OK) return NG;
    if (create_plc_denbun(KIND_INDEX) != OK) return NG;
    IndexRefdevReadingNo = -1;
    if (create_plc_denbun(KIND_BASIC) != OK) return NG;
    rdden_max = static_cast<int16_t>(dentbl_end - dentbl_global);
    // Moves only the next cursor; dentbl_curr keeps the start mark until the read cycle advances.
    dentbl_next = data_logging_high_mode_status == HIGH_MODE_SAMPLING ? dentbl_log_high : dentbl_global;
    return OK;
}

}  // namespace

void make_read_denbun_text(READ_DENBUN* d) {
#ifndef PLC_IFACE_OLD
    make_read_denbun_from_device_table(&d->dev_tbl, &d->req_msg);
#else
    const PLC_DRIVER* drv = get_active_plc_driver();
    int len = 0;
    d->req_msg.msg[0] = 0;
    if (is_device_table_new) {
        // The driver works on a copy, so nothing it writes there reaches the entry. Without a
        // driver function the length stays 0 and the text empty.
        DEVICE_TABLE t = d->dev_tbl;
        auto f = plc_drv_slot<PLC_MAKE_READ_FUNC>(drv, DRV_MAKE_READ_DENBUN);
        if (f != nullptr) len = f(&t, d->req_msg.msg);
    } else {
        DEVICE_TABLE_OLD o;
        change_ReadDeviceOld(&o, &d->dev_tbl);
        auto f = plc_drv_slot<PLC_MAKE_READ_OLD_FUNC>(drv, DRV_MAKE_READ_DENBUN);
        if (f != nullptr) len = f(&o, d->req_msg.msg);
    }
    d->req_msg.len = static_cast<int16_t>(len);
#endif
}

// Searches the device table for a row of the same type and station that holds the request, and
// takes the first as the main window. With is_synchronize the search goes on for one more row, so
// that an answer can reach both places where the devices are cached.
void set_value_area_address(READ_DENBUN* d, BOOL is_synchronize) {
    clear_windows(d);
    const READ_DEVICE_ROW& req = d->dev_tbl;
    const int size = get_devsize(req.dev_type);
    const int rows = device_table_used();
    bool main_set = false;
    for (int r = 0; r < rows; ++r) {
        const READ_DEVICE_ROW* row = &device_tbl[r];
        if (row->dev_type != req.dev_type || row->dst_unit != req.dst_unit) continue;
#ifndef PLC_IFACE_OLD
        // Two stations with the same unit number never share a window.
        if (row->model_index != req.model_index || row->plc_index != req.plc_index) continue;
#endif
        if (req.bgn_addr < row->bgn_addr || req.bgn_addr > row->end_addr) continue;
        const int64_t off = static_cast<int64_t>(req.bgn_addr - row->bgn_addr) * size;
        // Tests the rest of the range, not just this piece, so a row ending inside the range is
        // passed over. A 200-byte row starting at 100 with size 2 accepts a request at 164 with 72
        // bytes to go: the offset is 128, and 200 - 128 leaves 72.
        if (row->dev_len - off < req.total_len) continue;

        DEVICE_AREA w = window_over(row, &req, size);
        if (!main_set) {
            d->dev_tbl.bgn_ptr = w.bgn_ptr;
            d->dev_tbl.end_ptr = w.end_ptr;
            d->dev_tbl.bgn_chg = w.bgn_chg;
            d->dev_tbl.end_chg = w.end_chg;
            main_set = true;
            if (!is_synchronize) return;
            continue;
        }
        // Index-referenced data parts own the rows from the first index row
        // on; those never become a second window.
        if (No_Datapart_UseIndexRef > 0 && p_IndexBgnAddr != nullptr &&
            !address_before(w.bgn_ptr, p_IndexBgnAddr->bgn_ptr))
            return;
        d->dev_local = w;
        return;
    }
}

void set_value_area_address_for_index(READ_DENBUN* d, int no, int k) {
    clear_windows(d);
    const READ_DEVICE_ROW* row = get_device_table_address_for_index(no);
    // An index number without a used row leaves the windows null, as cleared above.
    if (row == nullptr || no < 0 || row - device_tbl >= device_table_used()) return;
    const int size = row->dev_size;
    const int64_t whole = (static_cast<int64_t>(row->end_addr) - row->bgn_addr + 1) * size;
    const uint16_t len = d->dev_tbl.dev_len;
    const int n = size != 0 ? len / size : len;
    READ_DEVICE_ROW& t = d->dev_tbl;
    // Covers a row that fits one request, and also size 0, where whole is 0. Otherwise piece 0 is
    // laid from the row's start and a later piece back from its end: with 4 bytes read 2 at a
    // time, bytes 0 to 1 and then 2 to 3.
    if (whole <= len) {
        t.bgn_ptr = row->bgn_ptr;
        t.end_ptr = row->end_ptr;
        t.bgn_chg = row->bgn_chg;
        t.end_chg = row->end_chg;
    } else if (k == 0) {
        t.bgn_ptr = row->bgn_ptr;
        t.end_ptr = row->bgn_ptr + len - 1;
        t.bgn_chg = row->bgn_chg;
        t.end_chg = row->bgn_chg + n - 1;
    } else {
        t.end_ptr = row->end_ptr;
        t.bgn_ptr = row->end_ptr - len + 1;
        t.end_chg = row->end_chg;
        t.bgn_chg = row->end_chg - n + 1;
    }
}

STATUS create_read_denbun() {
    // Comes first because the request windows are taken from the device table's rows.
    if (create_device_table() != OK) return NG;
    return create_denbun_table();
}

void init_read_denbun() {
    // Nulled before clear_read_denbun() so that the clear does not walk entries through old
    // section pointers.
    dentbl_hmx = dentbl_log_high = dentbl_end_high = nullptr;
    std::fill(std::begin(dentbl_log_highs), std::end(dentbl_log_highs), nullptr);
    std::fill(std::begin(dentbl_end_highs), std::end(dentbl_end_highs), nullptr);
    dentbl_global = dentbl_local = dentbl_index = dentbl_basic = dentbl_end = nullptr;
    rdden_max = 0;
    read_denbun_length = 0;
    basic_reading = BASIC_INVALID;
    link_reading = FALSE;
    clear_read_denbun();
    // Until this is set the capacity counts as 0 and no entry can be built. A negative length is
    // treated as an empty area.
    read_denbun_max = std::max<int32_t>(get_mmap_length(MMAP_ID_READ_DENBUN), 0);
    UseIndexReference = FALSE;
    UseIndexReferenceMoni = FALSE;
    IndexRefdevSerialNo = -1;
    IndexRefdevReadingNo = -1;
    clear_index_refdev_err();
    is_chgscr_need_check_comeback_plc = TRUE;
}

void clear_read_denbun() {
    clear_device_work();
    clear_denbun_table();
}

void clear_denbun_table() {
    // Runs while rdden_max still tells that a table was built, hence before the reset below. It
    // covers global to basic; answers in the high-speed section are kept, and so are the section
    // pointers.
    if (rdden_max != 0 && dentbl_global != nullptr) {
        for (READ_DENBUN* d = dentbl_global; d < dentbl_end; ++d) empty_response(d);
    }
    dentbl_curr = DENTBL_START_CYCLE;
    dentbl_next = DENTBL_START_CYCLE;
    dentbl_back = DENTBL_NO_ENTRY;
    rdden_max = 0;
    rdden_ing = FALSE;
    rdden_received = FALSE;
    refer_dev.set_val = nullptr;
    rdden_cnt = -2;
    written_device_cnt = 0;
    forget_answered_words(nullptr);
    std::fill(std::begin(linegraph_marking), std::end(linegraph_marking), nullptr);
    marking_setting[0] = MARKING_SETTING{};
    inputted_data_buff_num = 0;
}

// Also TRUE right after a build, since the build sets dentbl_next but not dentbl_curr.
BOOL is_invalid_denbun_table() { return dentbl_curr == DENTBL_START_CYCLE ? TRUE : FALSE; }
