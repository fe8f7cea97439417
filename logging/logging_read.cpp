/*
 * Turns the devices an area registers into read telegrams and keeps the answers until the record
 * writer has fetched them. Registration fills a work table, the build sorts and merges it and cuts
 * the ranges into telegrams, and a cursor then moves from request to answer until the last answer
 * adds the sample and empties the tables. All of this state is file-wide, so a clear has to come
 * before the next area registers its devices, and the build after its last registration.
 */
#include "logging/logging_read.h"

#include <algorithm>
#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "logging/data_logging.h"
#include "logging/logging_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/read_denbun.h"
#include "plccom/station_error.h"

// Telegrams built so far, and with that the index of the next free row in add_telegram.
uint16_t data_log_rdden_max = 0;
// 1 from the moment a telegram is chosen for sending until its answer arrives or the tables are
// cleared.
uint16_t data_log_rdden_ing = 0;

namespace {

constexpr int CURSOR_MARK = -1;  // start of a cycle
constexpr int VALUE_BUFFER_MAX = 1024;  // memory-map area 14

DATA_LOG_DEVICE_WORK* devwrk_tbl = nullptr;
uint32_t devwrk_cap = 0;
int devwrk_cnt = 0;

DATA_LOG_READ_DEVICE* data_log_dentbl = nullptr;  // over memory-map area 13
int data_log_dentbl_cap = 0;
int data_log_dentbl_curr = CURSOR_MARK;
int data_log_dentbl_next = 0;
MEM_MNG value_mem{};  // value buffers over memory-map area 14
// Tells a real shortage from the plain NG that registration also returns for a device already
// covered.
bool incomplete = false;
READ_DENBUN request{};  // the current telegram's request text

bool is_internal_dev(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }

#ifndef PLC_IFACE_OLD
const PLC_DRIVER* driver_of(uint8_t model_index) { return get_plc_driver(model_index); }
uint8_t slot_of(const PLC_DEVICE* dev) { return get_dev_model_index(dev); }
uint16_t station_of(const PLC_DEVICE* dev) { return get_dev_plc_index(dev); }
#else
// One configured PLC: no slot and station of its own.
const PLC_DRIVER* driver_of(uint8_t) { return get_active_plc_driver(); }
uint8_t slot_of(const PLC_DEVICE*) { return 0; }
uint16_t station_of(const PLC_DEVICE*) { return 0; }
#endif

// Without the memory-map area the capacity is 0 and add_telegram refuses the first row.
void place_tables() {
    data_log_dentbl = static_cast<DATA_LOG_READ_DEVICE*>(get_mmap_address(MMAP_ID_LOG_DENBUN));
    const int32_t len = get_mmap_length(MMAP_ID_LOG_DENBUN);
    data_log_dentbl_cap = data_log_dentbl != nullptr && len > 0 ? int(size_t(len) / sizeof(DATA_LOG_READ_DEVICE)) : 0;
}

// Devices per telegram by the access size of the type byte.
int devices_per_frame(uint8_t type) {
    switch (type & DEVTYPE_SIZE_MASK) {
    case DEVTYPE_SIZE_WORD: return get_plc_max_dev_per_frame();
    case DEVTYPE_SIZE_BYTE: return 2 * get_plc_max_dev_per_frame();
    case DEVTYPE_SIZE_DWORD: return 8;
    default: return 1;
    }
}

// The QV350 build tells destinations apart by unit alone; other panels also need the same slot and
// station before ranges may merge or cover each other.
bool same_line(const DATA_LOG_DEVICE_WORK& a, const DATA_LOG_DEVICE_WORK& b) {
    if constexpr (PANEL_MODEL == MODEL_QV350) return a.dst_unit == b.dst_unit;
    return a.dst_unit == b.dst_unit && a.model_index == b.model_index && a.plc_index == b.plc_index;
}

// Counts the row last, so a refused telegram leaves the table as it was. The value buffer is
// zeroed, so a value looked up before its answer reads as 0.
bool add_telegram(const DATA_LOG_DEVICE_WORK& e, uint32_t bgn, uint32_t end, int dev_len, int total_len) {
    if (data_log_dentbl == nullptr || data_log_rdden_max >= data_log_dentbl_cap) return false;
    auto* buf = static_cast<uint8_t*>(hold_memory(&value_mem, dev_len));
    if (buf == nullptr) return false;
    std::memset(buf, 0, size_t(dev_len));
    DATA_LOG_READ_DEVICE& t = data_log_dentbl[data_log_rdden_max];
    t = {};
    t.dev_type = e.dev_type;
    t.dev_size = static_cast<uint8_t>(e.dev_size);
    t.dev_len = static_cast<uint16_t>(dev_len);
    t.total_len = static_cast<uint16_t>(total_len);
    t.unit_no = e.dst_unit;
    t.bgn_addr = bgn;
    t.end_addr = end;
    t.bgn_ptr = buf;
    t.end_ptr = buf + dev_len - 1;
    t.model_index = e.model_index;
    t.plc_index = e.plc_index;
    ++data_log_rdden_max;
    return true;
}

// A merged range of L bytes cut by the frame size.
bool emit_range(const DATA_LOG_DEVICE_WORK& e, uint32_t begin, uint32_t end) {
    // A device without a byte size gets one address and one byte per telegram.
    if (e.dev_size <= 0) return add_telegram(e, begin, begin, 1, 1);
    const int size = e.dev_size;
    const int total = int(end - begin + 1) * size;
    const int per = devices_per_frame(e.dev_type);
    if (per * size >= total) return add_telegram(e, begin, end, total, total);
    const int n = total / size;
    const int q = n / per;
    for (int i = 0; i < q; ++i) {
        const uint32_t bgn = begin + uint32_t(i * per);
        if (!add_telegram(e, bgn, bgn + uint32_t(per) - 1, per * size, total - i * per * size)) return false;
    }
    if (n % per != 0) {
        const int rest = total - q * per * size;
        if (!add_telegram(e, begin + uint32_t(q * per), end, rest, rest)) return false;
    }
    return true;
}

void fill_row(const DATA_LOG_READ_DEVICE& t, READ_DEVICE_ROW* row) {
    *row = {};
    row->dev_type = t.dev_type;
    row->dev_size = static_cast<int8_t>(t.dev_size);
    row->dev_len = t.dev_len;
    row->total_len = t.total_len;
    row->dst_unit = t.unit_no;
    row->bgn_addr = t.bgn_addr;
    row->end_addr = t.end_addr;
    row->bgn_ptr = t.bgn_ptr;
    row->end_ptr = t.end_ptr;
#ifndef PLC_IFACE_OLD
    row->model_index = t.model_index;
    row->plc_index = t.plc_index;
#endif
}

// There is one shared request object, so each build replaces the text of the one before.
void build_request(const DATA_LOG_READ_DEVICE& t) {
    request = {};
    fill_row(t, &request.dev_tbl);
    make_read_denbun_text(&request);
}

// The telegram that holds len bytes of the word-form device.
const DATA_LOG_READ_DEVICE* search_read_denbun(const PLC_DEVICE& w, int len) {
    const uint32_t addr = get_dev_addr(&w);
    const uint16_t unit = get_dev_unit_no(&w);
    for (int i = 0; i < data_log_rdden_max; ++i) {
        const DATA_LOG_READ_DEVICE& t = data_log_dentbl[i];
        if (t.dev_type != w.dev_type || t.unit_no != unit) continue;
#ifndef PLC_IFACE_OLD
        if (t.model_index != get_dev_model_index(&w) || t.plc_index != get_dev_plc_index(&w)) continue;
#endif
        if (addr < t.bgn_addr || addr > t.end_addr) continue;
        const int size = std::max<int>(t.dev_size, 1);
        // total_len, not dev_len, is the limit: in a telegram at 100 to 163 with size 2 and
        // total_len 300, address 163 still has 174 bytes ahead, so a 4-byte value is found
        // although its second word belongs to the next telegram. Reading it in one go needs the
        // buffers of one range to lie back to back in value_mem.
        if (int(t.total_len) - int(addr - t.bgn_addr) * size >= len) return &t;
    }
    return nullptr;
}

const uint8_t* value_place(const PLC_DEVICE& w, int len) {
    const DATA_LOG_READ_DEVICE* t = search_read_denbun(w, len);
    if (t == nullptr) return nullptr;
    return t->bgn_ptr + size_t(get_dev_addr(&w) - t->bgn_addr) * std::max<int>(t->dev_size, 1);
}

bool is_text(uint8_t type) { return type == 5 || type == 7 || (type >= 0x40 && type <= 0x5F); }

}  // namespace

int init_data_logging_device_work() {
    devwrk_cnt = 0;
    return 0;
}
int clear_data_logging_device_work() { return init_data_logging_device_work(); }

int set_data_logging_device_work(void* addr, uint32_t length) {
    // The area comes from a byte pool: the table starts on its type's
    // boundary (a misaligned word store traps on the target).
    constexpr uintptr_t align = alignof(DATA_LOG_DEVICE_WORK);
    const auto at = reinterpret_cast<uintptr_t>(addr);
    // The outer modulo gives 0 for an address already on the boundary; with an alignment of 4, an
    // address of 4n + 2 skips 2 bytes.
    const uintptr_t skip = (align - at % align) % align;
    // An area shorter than the skip must end here, as the unsigned subtraction below would wrap to
    // a huge capacity.
    if (addr == nullptr || length < skip) {
        devwrk_tbl = nullptr;
        devwrk_cap = 0;
    } else {
        devwrk_tbl = reinterpret_cast<DATA_LOG_DEVICE_WORK*>(at + skip);
        devwrk_cap = uint32_t((length - skip) / sizeof(DATA_LOG_DEVICE_WORK));
    }
    devwrk_cnt = 0;
    return 0;
}

// Registers one device in word form. NG has two meanings: the range is already covered, which is
// harmless, or it cannot be read, which also sets the incomplete mark. Callers have to ask
// is_data_logging_read_incomplete to tell them apart.
STATUS set_data_logging_plc_device(PLC_DEVICE* dev, int ref_bytes, uint8_t) {
    const bool inn = is_internal_dev(dev);
    if (!inn && driver_of(slot_of(dev)) == nullptr) {
        incomplete = true;
        return NG;
    }
    DATA_LOG_DEVICE_WORK n{};
    n.inn_dev = inn ? 1 : 0;
    // Any external length that is a multiple of four counts as double words, so 8 bytes do as well
    // as 4, while 6 bytes do not.
    n.ref_2word = !inn && ref_bytes > 0 && ref_bytes % 4 == 0 ? 1 : 0;
    const PLC_DEVICE w = get_compatible_device(dev);
    n.dst_unit = get_dev_unit_no(&w);
    n.dev_type = w.dev_type;
    n.dev_size = get_devsize(w.dev_type);
    n.dev_addr = get_dev_addr(&w);
    n.end_addr = get_device_end_address(w.dev_type, n.dev_addr, ref_bytes);
    n.ref_bytes = ref_bytes;
    n.model_index = slot_of(&w);
    n.plc_index = station_of(&w);

    DATA_LOG_DEVICE_WORK* chosen = nullptr;
    for (int i = 0; i < devwrk_cnt; ++i) {
        DATA_LOG_DEVICE_WORK& e = devwrk_tbl[i];
        if (e.dst_unit != n.dst_unit || e.dev_type != n.dev_type || e.inn_dev != n.inn_dev) continue;
        // A longer double-word range from the same address grows the existing entry: 4 bytes at
        // 100 followed by 8 bytes at 100 stay one entry. This also turns a word entry at that
        // address into a double-word one.
        if (n.ref_2word == 1 && e.dev_addr == n.dev_addr && e.ref_bytes < ref_bytes && same_line(e, n)) {
            chosen = &e;
            break;
        }
        // Only full cover is dropped here; ranges that overlap in part get entries of their own
        // and are joined by the build.
        if (same_line(e, n) && e.dev_addr <= n.dev_addr && n.end_addr <= e.end_addr) return NG;  // covered
    }
    if (chosen == nullptr) {
        if (devwrk_tbl == nullptr || uint32_t(devwrk_cnt) >= devwrk_cap) {
            incomplete = true;
            return NG;
        }
        chosen = &devwrk_tbl[devwrk_cnt++];
        *chosen = n;
    }
    // For a grown entry these three fields are the only ones that differ from the new range.
    chosen->end_addr = n.end_addr;
    chosen->ref_bytes = n.ref_bytes;
    chosen->ref_2word = n.ref_2word;
    return OK;
}

// Sorts in place and returns the table, or null when nothing is registered. The order carries the
// build: internal devices come last, so it can stop at the first one, and addresses rise within a
// kind, so one pass over neighbours finds every merge.
DATA_LOG_DEVICE_WORK* get_data_logging_device_work_address() {
    if (devwrk_cnt == 0) return nullptr;
    std::sort(devwrk_tbl, devwrk_tbl + devwrk_cnt, [](const DATA_LOG_DEVICE_WORK& a, const DATA_LOG_DEVICE_WORK& b) {
        if (a.inn_dev != b.inn_dev) return a.inn_dev < b.inn_dev;
        if (a.dst_unit != b.dst_unit) return a.dst_unit < b.dst_unit;
        if (a.ref_2word != b.ref_2word) return a.ref_2word < b.ref_2word;
        if (a.dev_type != b.dev_type) return a.dev_type < b.dev_type;
        if (a.model_index != b.model_index) return a.model_index < b.model_index;
        if (a.plc_index != b.plc_index) return a.plc_index < b.plc_index;
        return a.dev_addr < b.dev_addr;
    });
    return devwrk_tbl;
}

int get_data_logging_device_work_count() { return devwrk_cnt; }

int init_data_logging_read_denbun() { return clear_data_logging_read_denbun(); }

// Also forgets the registered devices but keeps the work table's memory, so
// set_data_logging_device_work need not be called again. The value buffers are left alone; the
// build assigns them anew.
int clear_data_logging_read_denbun() {
    clear_data_logging_device_work();
    place_tables();
    data_log_dentbl_curr = CURSOR_MARK;
    data_log_dentbl_next = 0;
    data_log_rdden_max = 0;
    data_log_rdden_ing = 0;
    incomplete = false;
    return 0;
}

// Appends to the telegram table while starting the value buffers afresh, so the tables must have
// been cleared since the last build. In the initial run mode or without an active driver it
// returns OK with no telegram built.
STATUS create_data_logging_read_denbun() {
    if (machine_info.run_mode == RUNMODE_INITIAL || get_active_plc_driver() == nullptr) return OK;
    place_tables();
    assign_memory(&value_mem, get_mmap_address(MMAP_ID_LOG_TEXT));
    set_memory_max_length(&value_mem, uint32_t(std::max<int32_t>(get_mmap_length(MMAP_ID_LOG_TEXT), 0)));
    DATA_LOG_DEVICE_WORK* tbl = get_data_logging_device_work_address();
    const int cnt = get_data_logging_device_work_count();
    int i = 0;
    while (tbl != nullptr && i < cnt && tbl[i].inn_dev == 0) {
        const DATA_LOG_DEVICE_WORK& e = tbl[i];
        const uint32_t begin = e.dev_addr;
        uint32_t end = e.end_addr;
        if (e.dev_size > 0) {
            while (i + 1 < cnt) {
                const DATA_LOG_DEVICE_WORK& n = tbl[i + 1];
                // The + 1 joins ranges that only touch: words 100 to 101 and 102 to 105 become 100
                // to 105. Word and double-word entries stay apart even at neighbouring addresses.
                if (n.inn_dev != 0 || n.dev_addr > end + 1 || n.dev_type != e.dev_type || n.ref_2word != e.ref_2word ||
                    !same_line(n, e))
                    break;
                // A later entry can end earlier, when a small range was registered before the
                // large one around it: 100 to 109 followed by 102 to 103 must keep 109.
                end = std::max(end, n.end_addr);
                ++i;
            }
        } else {
            end = begin;
        }
        // The telegrams built before the failure stay in the table, so only the mark and the NG
        // show that the sample would have gaps.
        if (!emit_range(e, begin, end)) {
            incomplete = true;
            data_log_dentbl_next = 0;
            return NG;
        }
        ++i;
    }
    data_log_dentbl_next = 0;
    data_log_dentbl_curr = CURSOR_MARK;
    return OK;
}

// Also TRUE after a clear and when the build returned early, since it looks only at the telegram
// count.
BOOL is_inn_dev() { return data_log_rdden_max == 0 ? TRUE : FALSE; }
BOOL is_data_logging_read_incomplete() { return incomplete ? TRUE : FALSE; }

const DATA_LOG_READ_DEVICE* get_data_logging_read_device(int index) {
    return index >= 0 && index < data_log_rdden_max ? &data_log_dentbl[index] : nullptr;
}

// Moves the cursor to the telegram to send. The run mode is checked only at the start of a cycle,
// so a cycle under way is carried on. On the last telegram the cursor stays, and a further call
// gives that telegram again.
int next_data_logging_read_denbun() {
    if (data_log_rdden_max == 0) return NG;
    if (data_log_dentbl_curr == CURSOR_MARK) {
        if (machine_info.run_mode <= 4) return NG;
        data_log_dentbl_curr = data_log_dentbl_next;
    } else if (data_log_dentbl_curr + 1 < data_log_rdden_max) {
        ++data_log_dentbl_curr;
    }
    data_log_rdden_ing = 1;
    return OK;
}

// A length of 0 tells the caller that there is nothing to send.
void get_data_logging_read_request(DENBUN_MSG* msg) {
    if (msg == nullptr) return;
    msg->len = 0;
    if (data_log_dentbl_curr == CURSOR_MARK || data_log_dentbl_curr >= data_log_rdden_max) return;
    const DATA_LOG_READ_DEVICE& t = data_log_dentbl[data_log_dentbl_curr];
    if (t.total_len == 0) return;
#ifndef PLC_IFACE_OLD
    set_send_unit_num(t.model_index, t.plc_index);
#else
    set_send_unit_num(t.unit_no);
#endif
    build_request(t);
    msg->len = request.req_msg.len;
    msg->msg = request.req_msg.msg;
}

// The in-flight mark is dropped before the cursor is checked, so an answer that belongs to no
// telegram releases it too.
void set_read_data_logging_value(DENBUN_MSG* res) {
    data_log_rdden_ing = 0;
    if (data_log_dentbl_curr == CURSOR_MARK || data_log_dentbl_curr >= data_log_rdden_max) return;
    const DATA_LOG_READ_DEVICE& t = data_log_dentbl[data_log_dentbl_curr];
    // The driver's extractor takes the request together with the response, so the request is built
    // again from the row.
    build_request(t);
    DENBUN_MSG req{request.req_msg.len, request.req_msg.msg};
    auto extract = plc_drv_slot<PLC_GET_VALUE_FUNC>(driver_of(t.model_index), DRV_GET_PLC_RESPONSE_VALUE);
    const int size = t.dev_size;
    // 128 bytes of size 2 give 64 values, and value 5 goes to byte 10 of the buffer. Size 0 gives
    // one value one byte wide; the 4-byte scratch value limits the width to 4.
    const int n = size == 0 ? 1 : t.dev_len / size;
    const int width = std::max(size, 1);
    for (int i = 0; i < n; ++i) {
        uint8_t value[4] = {};
        // A missing extractor or response, or a value that fails, stores zeros in that place only,
        // and the cycle goes on.
        if (extract == nullptr || res == nullptr || extract(&req, res, t.dev_type, t.dev_size, i, value) != OK)
            std::memset(value, 0, sizeof value);
        std::memcpy(t.bgn_ptr + size_t(i) * size_t(width), value, size_t(width));
    }
    if (data_log_dentbl_curr + 1 >= data_log_rdden_max) {
        // The last answer completes the sample.
        data_log_dentbl_curr = CURSOR_MARK;
        // The record is added while the buffers and the table still exist, since the value lookup
        // needs both. The clear comes before the wait check because a waiting area's read needs
        // empty tables.
        add_data_logging_record_data_interval();
        clear_data_logging_read_denbun();
        check_data_logging_wait();
    }
}

// Finds the value through the same word form that registration used, so a device that was
// registered is found again.
STATUS get_data_logging_device_value(const PLC_DEVICE* dev, void* out, int size, int count, uint8_t type) {
    const bool inn = is_internal_dev(dev);
    // A bit inside a word device was read as its whole word; this path writes one byte, 0 or 1,
    // whatever size and count say. Bit 5 of the word 0x0020 gives 1.
    if ((dev->dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT && !inn && !is_bit_only_device(dev)) {
        const PLC_DEVICE w = get_compatible_device(dev);
        const uint8_t* p = value_place(w, 2);
        if (p == nullptr) return NG;
        uint16_t word;
        std::memcpy(&word, p, sizeof word);
        const uint8_t bit = conv_dev_bit_number(get_dev_addr(dev));
        *static_cast<uint8_t*>(out) = bit < 16 ? static_cast<uint8_t>((word >> bit) & 1u) : 0;
        return OK;
    }
    if (inn) return get_device_value(dev, out, size, count, type);
    int len = size * count;
    // Text is fetched in whole words: 5 bytes become 6, and out must have room for the rounded
    // length.
    if (type == 5 || type == 7) len = (len + 1) & ~1;
    if (len == 0) len = 1;
    const PLC_DEVICE w = get_compatible_device(dev);
    const uint8_t* src = value_place(w, len);
    if (src == nullptr) return NG;
    const PLC_DRIVER* drv = get_active_plc_driver();
    const bool swap = size > 1 && (drv == nullptr || drv->byte_order == 1 || drv->word_order == 1);
    // The cut comes after the lookup: a longer value must still lie whole within its range, but
    // only its first 1024 bytes reach out.
    len = std::min(len, VALUE_BUFFER_MAX);
    if (!swap) {
        std::memcpy(out, src, size_t(len));
        return OK;
    }
    // As the device value cache hands values out: text keeps its word order.
    const uint8_t byte_order = drv != nullptr ? drv->byte_order : 1;
    uint8_t word_order = drv != nullptr ? drv->word_order : 1;
    if (size < 4 || is_text(type)) word_order = 0;
    uint8_t in[VALUE_BUFFER_MAX + 4] = {};
    uint8_t swapped[VALUE_BUFFER_MAX + 4] = {};
    std::memcpy(in, src, size_t(len));
    // The swap gets whole groups of four bytes: a length of 6 is passed as 8, with zeros behind
    // the data, and only 6 bytes are copied back.
    const int whole = (len + 3) & ~3;
    swap_value_area(swapped, in, byte_order, word_order, whole);
    std::memcpy(out, swapped, size_t(len));
    return OK;
}
