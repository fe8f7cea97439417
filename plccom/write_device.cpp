// The write queue, the write request slot and the written-device list.
#include "plccom/write_device.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "drivers/plc_driver.h"
#include "graphics/screen_message.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/queue.h"
#include "kernel/startup_screen.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_port.h"
#include "plccom/station_error.h"
#include "plccom/read_denbun.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "toolcom/toolcom.h"

int hmx_updated = 0;
int written_device_cnt = 0;
#ifndef PLC_IFACE_OLD
DEVICE_TABLE_V1_2 written_device[WRITTEN_DEVICE_NUM];
#else
DEVICE_TABLE written_device[WRITTEN_DEVICE_NUM];
#endif
BOOL dev_write_force = FALSE;
int dev_write_tag = 0;
int wrden_max = 0;
int wrden_ing = 0;
int wrden_idx = 0;

namespace {

SIMPLE_QUEUE dev_write{};

// A bit write's whole word: the word device the bit lies in and the word's
// value (panel order) with the bit changed, for a driver that cannot write
// the bit alone. Worked out when the bit write is queued, from the newest
// pending whole word of the same word, else the value cache.
struct WHOLE_WORD {
    bool valid = false;
    PLC_DEVICE dev{};
    uint16_t value = 0;
};
// What goes with a queued write beside its record: the job's tag and the
// whole word of a bit write.
struct WRITE_EXTRA {
    int tag = 0;
    WHOLE_WORD word;
};
// The extras of the queued writes, in queue order, and those of the write
// in the request slot; the tag of the one answered last.
std::array<WRITE_EXTRA, WRITE_QUEUE_NUM> write_extras{};
int write_extra_head = 0;
int write_extra_cnt = 0;
WRITE_EXTRA wrden_extra;
int completed_write_tag = 0;
// Set right before a bit write is queued (set_write_bit_device_); every
// call of set_write_device_ takes it.
WHOLE_WORD dev_write_word;

// Whole words whose write has been answered while the read cycle has not
// read the word again since: the cache still holds the word from before
// the write, so a bit write of the same word builds on these instead.
constexpr int ANSWERED_WORD_NUM = 8;
std::array<WHOLE_WORD, ANSWERED_WORD_NUM> answered_words{};
int answered_word_next = 0;

// Per driver slot, the bit kinds (bits 0-31) whose bit write the driver
// refused to build: their bit writes go out as whole words at once. Kept
// for the driver it was learnt from.
struct REFUSED_BITS {
    const PLC_DRIVER* drv = nullptr;
    uint32_t kinds = 0;
};
#ifndef PLC_IFACE_OLD
std::array<REFUSED_BITS, PLC_DRV_SLOTS> refused_bits{};
#else
std::array<REFUSED_BITS, 1> refused_bits{};
#endif

void clear_write_extras() {
    write_extra_head = write_extra_cnt = 0;
    wrden_extra = WRITE_EXTRA{};
    completed_write_tag = 0;
}
void push_write_extra(const WRITE_EXTRA& extra) {
    if (write_extra_cnt >= WRITE_QUEUE_NUM) return;
    write_extras[size_t((write_extra_head + write_extra_cnt) % WRITE_QUEUE_NUM)] = extra;
    ++write_extra_cnt;
}
WRITE_EXTRA pop_write_extra() {
    if (write_extra_cnt == 0) return WRITE_EXTRA{};
    const WRITE_EXTRA extra = write_extras[size_t(write_extra_head)];
    write_extra_head = (write_extra_head + 1) % WRITE_QUEUE_NUM;
    --write_extra_cnt;
    return extra;
}

// A driver's text is built here first, with room well beyond the slot, so
// that an overlong text is refused rather than written over the slot.
constexpr int WRITE_TEXT_SCRATCH = 512;

static_assert(sizeof(WREQ_DENBUN) == 2 + WRITE_DENBUN_TEXT_MAX);
#ifndef PLC_IFACE_OLD
static_assert(sizeof(void*) != 4 || sizeof(WRITE_DENBUN) == 248);
#else
static_assert(sizeof(void*) != 4 || sizeof(WRITE_DENBUN) == 244);
#endif

bool is_internal(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }
bool is_text_type(int type) { return type == 5 || type == 7 || (type >= 64 && type <= 95); }
bool is_bit_type(uint8_t type) { return (type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT; }

// The driver that must build the device's requests: its own slot's, or on
// the older interface the active one.
const PLC_DRIVER* driver_of(const PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    return get_plc_driver(get_dev_model_index(dev));
#else
    (void)dev;
    return get_active_plc_driver();
#endif
}

// PLC model configured for the station that owns the line.
uint8_t current_plc_model() {
#ifndef PLC_IFACE_OLD
    const uint8_t idx = plc_info_table.cur_plc_index;
    if (idx >= PLC_INFO_MAX) return 255;
    const uint8_t n = plc_info_table.plc_info[idx].plc_num;
    if (n >= PLC_MODEL_SLOT_MAX) return 255;
    return machine_config.plc_model_config[n].model;
#else
    return machine_config.basic_config.plc_model;
#endif
}

bool is_gen_protocol_model() {
    return is_general_write_model(current_plc_model());
}

void raise_table_error() {
    err_code_table[1] = ERRCD_WRITE_TABLE_FULL;
    alarming_error |= word_mask_pattern[1];
    put_table_error();
}

void raise_write_error() {
    err_code_table[5] = ERRCD_WRITE_DENBUN;
    raise_various_error(5);
}

WRITE_DENBUN* write_slot() {
    auto top = static_cast<WRITE_DENBUN*>(get_mmap_address(MMAP_ID_WRITE_DENBUN));
    return top == nullptr ? nullptr : top + wrden_idx;
}

// The slot lies whole inside its area.
bool slot_fits(const WRITE_DENBUN* slot) {
    if (slot == nullptr || !is_valid_mmap_address(MMAP_ID_WRITE_DENBUN, slot)) return false;
    auto last = reinterpret_cast<const uint8_t*>(slot + 1) - 1;
    return is_valid_mmap_address(MMAP_ID_WRITE_DENBUN, last) != FALSE;
}

// The value in the driver's byte and word order (steps of the queuing).
void fill_value(WRITE_DEVICE_REC* wr, const PLC_DEVICE* dev, int len, int data_type, const void* value) {
    std::memset(&wr->val, 0, sizeof wr->val);
    auto val = reinterpret_cast<uint8_t*>(&wr->val);
    if (len == 0) {
        // A bit: the flag byte.
        wr->val.byte = *static_cast<const uint8_t*>(value);
        return;
    }
    const PLC_DRIVER* drv = get_active_plc_driver();
    const uint8_t byte_order = drv != nullptr ? drv->byte_order : 1;
    const uint8_t word_order = drv != nullptr ? drv->word_order : 1;
    const bool text = is_text_type(data_type);
    if (is_internal(dev) || (byte_order != 1 && word_order != 1)) {
        std::memcpy(val, value, static_cast<size_t>(len));
        return;
    }
    // Room for the value rounded up to whole 32-bit units.
    uint8_t src[WRITE_VALUE_MAX + 4] = {};
    std::memcpy(src, value, static_cast<size_t>(len));
    int n = len;
    if (word_order == 1 && len > 2 && len % 4 != 0) {
        n = (len + 3) / 4 * 4;
        std::memset(src + len, text ? 0x20 : 0x00, static_cast<size_t>(n - len));
    }
    uint8_t out[WRITE_VALUE_MAX + 4] = {};
    swap_value_area(out, src, byte_order, text ? 0 : word_order, n);
    std::memcpy(val, out, static_cast<size_t>(std::min(n, WRITE_VALUE_MAX)));
}

// The record of a write of len bytes of value (panel order) to dev.
void fill_record(WRITE_DEVICE_REC* wr, const PLC_DEVICE* dev, int len, int data_type, const void* value,
                 BOOL gen_output) {
    *wr = WRITE_DEVICE_REC{};
    fill_value(wr, dev, len, data_type, value);
    wr->data_type = static_cast<uint8_t>(data_type);
    wr->len = static_cast<int8_t>(len);
    wr->gen_output = gen_output != 0;
    wr->dev.dst_unit = get_dev_unit_no(dev);
    wr->dev.dev_type = dev->dev_type;
    wr->dev.dev_size = get_devsize(dev->dev_type);
    wr->dev.dev_len = static_cast<uint16_t>(len);
    wr->dev.total_len = static_cast<uint16_t>(len);
    wr->dev.bgn_addr = get_dev_addr(dev);
    wr->dev.end_addr = get_device_end_address(dev->dev_type, wr->dev.bgn_addr, len);
    wr->dev.data_type = static_cast<uint8_t>(data_type);
#ifndef PLC_IFACE_OLD
    wr->dev.model_index = get_dev_model_index(dev);
    wr->dev.plc_index = get_dev_plc_index(dev);
#endif
}

// The driver that builds a queued record's request.
const PLC_DRIVER* driver_of_record(const WRITE_DEVICE_REC& wr) {
#ifndef PLC_IFACE_OLD
    return get_plc_driver(wr.dev.model_index);
#else
    (void)wr;
    return get_active_plc_driver();
#endif
}

bool is_same_device(const PLC_DEVICE& a, const PLC_DEVICE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The newest whole word still to be written to `word` (queued, or in the
// request slot), so that bit writes queued one after the other build on
// each other rather than on a cache that has not seen the first yet.
bool find_pending_word(const PLC_DEVICE& word, uint16_t* value) {
    for (int i = write_extra_cnt - 1; i >= 0; --i) {
        const WHOLE_WORD& w = write_extras[size_t((write_extra_head + i) % WRITE_QUEUE_NUM)].word;
        if (w.valid && is_same_device(w.dev, word)) {
            *value = w.value;
            return true;
        }
    }
    if (wrden_max != 0 && wrden_extra.word.valid && is_same_device(wrden_extra.word.dev, word)) {
        *value = wrden_extra.word.value;
        return true;
    }
    for (const WHOLE_WORD& w : answered_words) {
        if (w.valid && is_same_device(w.dev, word)) {
            *value = w.value;
            return true;
        }
    }
    return false;
}

// A whole word's write was answered: kept until the read cycle reads the
// word again (the same word replaces its older entry; a full table its
// oldest).
void remember_answered_word(const WHOLE_WORD& word) {
    for (WHOLE_WORD& w : answered_words) {
        if (w.valid && is_same_device(w.dev, word.dev)) {
            w = word;
            return;
        }
    }
    answered_words[size_t(answered_word_next)] = word;
    answered_word_next = (answered_word_next + 1) % ANSWERED_WORD_NUM;
}

// The word that holds the PLC bit `bit` (bit type, bit address) with the
// bit set to flag; not valid when neither a pending write nor the value
// cache (with an answer read) knows the word.
WHOLE_WORD make_whole_word(const PLC_DEVICE& bit, uint8_t flag) {
    WHOLE_WORD w;
    w.dev = get_compatible_device(&bit);
    if ((w.dev.dev_type & DEVTYPE_SIZE_MASK) != DEVTYPE_SIZE_WORD) return WHOLE_WORD{};
    uint16_t value = 0;
    if (!find_pending_word(w.dev, &value)) {
        if (!is_exist_device_res(&w.dev, 2) || get_device_value(&w.dev, &value, 2, 1, 0) != OK) return WHOLE_WORD{};
    }
    const auto mask = static_cast<uint16_t>(1u << (get_dev_addr(&bit) % 16));
    w.value = static_cast<uint16_t>(flag != 0 ? value | mask : value & ~mask);
    w.valid = true;
    return w;
}

// The bit kinds the driver of a write's slot refused to write as bits.
REFUSED_BITS& refused_bits_of(const WRITE_DEVICE_REC& wr, const PLC_DRIVER* drv) {
#ifndef PLC_IFACE_OLD
    REFUSED_BITS& r = refused_bits[size_t(wr.dev.model_index < PLC_DRV_SLOTS ? wr.dev.model_index : 0)];
#else
    (void)wr;
    REFUSED_BITS& r = refused_bits[0];
#endif
    if (r.drv != drv) r = REFUSED_BITS{drv, 0};
    return r;
}

// The driver's request text of a PLC write (length 0 when it cannot build
// it).
int make_plc_write_text(WRITE_DEVICE_REC* wr, const PLC_DRIVER* drv, uint8_t* text) {
    int len = 0;
#ifndef PLC_IFACE_OLD
    const bool slot0 = wr->dev.model_index == 0;
    if (drv != nullptr && plc_drv_query(drv, DRV_QUERY_NEW_TABLES) != 0) {
        if (slot0) {
            WRITE_DEVICE w{};
            change_WriteDeviceStep1(&w, wr);
            if (auto f = plc_drv_slot<PLC_MAKE_WRITE_FUNC>(drv, DRV_MAKE_WRITE_DENBUN)) len = f(&w, text);
        } else if (auto f = plc_drv_slot<PLC_MAKE_WRITE_V1_2_FUNC>(drv, DRV_MAKE_WRITE_DENBUN_V1_2)) {
            len = f(wr, text);
        }
    } else if (drv != nullptr) {
        WRITE_DEVICE_OLD_V1_2 o{};
        change_WriteDeviceOld(&o, wr);
        if (slot0) {
            WRITE_DEVICE_OLD oo{};
            change_WriteDeviceOldStep1(&oo, &o);
            if (auto f = plc_drv_slot<PLC_MAKE_WRITE_OLD_FUNC>(drv, DRV_MAKE_WRITE_DENBUN)) len = f(&oo, text);
        } else if (auto f = plc_drv_slot<PLC_MAKE_WRITE_OLD_V1_2_FUNC>(drv, DRV_MAKE_WRITE_DENBUN_V1_2)) {
            len = f(&o, text);
        }
    }
#else
    if (is_device_table_new) {
        if (auto f = plc_drv_slot<PLC_MAKE_WRITE_FUNC>(drv, DRV_MAKE_WRITE_DENBUN)) len = f(wr, text);
    } else {
        WRITE_DEVICE_OLD o{};
        change_WriteDeviceOld(&o, wr);
        if (auto f = plc_drv_slot<PLC_MAKE_WRITE_OLD_FUNC>(drv, DRV_MAKE_WRITE_DENBUN)) len = f(&o, text);
    }
#endif
    return len;
}

// A bit write's text; a driver that has no bit write for the bit's kind
// (the MC protocol's word devices D, W, R, ZR, ...) gets the whole word
// instead, with the bit changed, and its refusal is remembered so that the
// kind's next bit writes go out as words at once. The record becomes the
// word's.
int make_plc_bit_write_text(WRITE_DEVICE_REC* wr, const WHOLE_WORD& word, const PLC_DRIVER* drv, uint8_t* text) {
    REFUSED_BITS& refused = refused_bits_of(*wr, drv);
    const uint32_t kind = 1u << (wr->dev.dev_type & DEVTYPE_KIND_MASK);
    if ((refused.kinds & kind) == 0) {
        const int len = make_plc_write_text(wr, drv, text);
        if (len != 0) return len;
        refused.kinds |= kind;
    }
    WRITE_DEVICE_REC whole{};
    fill_record(&whole, &word.dev, 2, 0, &word.value, wr->gen_output);
    whole.check_written = wr->check_written;
    *wr = whole;
    return make_plc_write_text(wr, drv, text);
}

}  // namespace

STATUS init_write_device() {
    void* area = get_mmap_address(MMAP_ID_WRITE_QUEUE);
    const auto need = static_cast<int32_t>(queue_memory_size(sizeof(WRITE_DEVICE_REC), WRITE_QUEUE_NUM));
    if (area == nullptr || get_mmap_length(MMAP_ID_WRITE_QUEUE) < need) {
        dev_write = SIMPLE_QUEUE{};   // no queue: every write is refused
        put_message("write device table not created.");
        set_backlight(1);
        pause_plc(nullptr);
        return NG;
    }
    init_queue(&dev_write, area, sizeof(WRITE_DEVICE_REC), WRITE_QUEUE_NUM, FALSE);
    refused_bits = {};
    forget_answered_words(nullptr);
    clear_write_devtable();
    hmx_updated = 0;
    return OK;
}

STATUS clear_write_devtable() {
    if (dev_write.area != nullptr) clear_queue(&dev_write);
    clear_write_extras();
    dev_write_word = WHOLE_WORD{};
    written_device_cnt = 0;
    dev_write_force = FALSE;
    dev_write_tag = 0;
    return OK;
}

STATUS set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type, const void* value, BOOL gen_output,
                         BOOL check_written) {
    const BOOL force = dev_write_force;
    dev_write_force = FALSE;
    WRITE_EXTRA extra;
    extra.tag = dev_write_tag;
    dev_write_tag = 0;
    extra.word = dev_write_word;
    dev_write_word = WHOLE_WORD{};
    const bool internal = is_internal(dev);

    if (!internal && driver_of(dev) == nullptr) return NG;
    if (!internal && (machine_info.plc_error || machine_info.err_retry_cnt != 0) && !gen_output) return NG;
    if (dev_write.area == nullptr) return NG;

    if (link_occupied == OCCUPIED_NONE && !force && dev_write.qcnt > WRITE_QUEUE_SOFT_LIMIT) {
        draw_sw_disable();
        raise_table_error();
        return NG;
    }
    if (dev_write.qcnt >= WRITE_QUEUE_NUM) {
        raise_table_error();
        return NG;
    }

    int len = ref_bytes;
    if (is_text_type(data_type) && len % 2 != 0) ++len;
    // The record holds at most WRITE_VALUE_MAX value bytes; a longer write
    // cannot be represented and is refused rather than cut.
    if (len < 0 || len > WRITE_VALUE_MAX) return NG;

    WRITE_DEVICE_REC wr{};
    fill_record(&wr, dev, len, data_type, value, gen_output);

    if (internal) {
        wr.check_written = false;
        set_hmx_write_device(&wr);
        const uint8_t t = dev->dev_type;
        if (t == 0x8E || t == 0xAE || t == 0xAF) return OK;
        if (!gen_output || !is_gen_protocol_model()) return OK;
    } else {
        wr.check_written = check_written != 0;
        if (check_written) set_written_device(&wr);
    }

    in_queue(&dev_write, &wr, sizeof wr);
    push_write_extra(extra);
    if (machine_info.run_mode <= RUNMODE_CHECK_NETWORK) ++startup_device_cnt;
    return OK;
}

STATUS set_write_bit_device_(const PLC_DEVICE* org, int word_idx, int bit_idx, uint8_t flag, BOOL gen_output) {
    PLC_DEVICE bit = *org;
    bit.dev_type = conv_bit_dev_type(org);
    const uint32_t base = conv_bit_dev_address(org);
    const int bit_idx_panel = bit_idx;
    if (!is_internal(&bit)) {
        const PLC_DRIVER* drv = get_active_plc_driver();
        // Bits of a word go out in the driver's byte order.
        if ((drv == nullptr || drv->byte_order == 1) && bit_idx >= 0 && bit_idx < 16) bit_idx ^= 8;
    }
    set_dev_addr(&bit, base + static_cast<uint32_t>(16 * word_idx + bit_idx));
    if (!is_internal(&bit)) {
        // The word in case the driver cannot write this bit alone; the bit
        // is counted in the panel's order, before the swap above.
        PLC_DEVICE at = bit;
        set_dev_addr(&at, base + static_cast<uint32_t>(16 * word_idx + bit_idx_panel));
        dev_write_word = make_whole_word(at, flag);
    }
    set_write_device_(&bit, 0, 0, &flag, gen_output, FALSE);
    return OK;
}

STATUS set_hmx_write_device(WRITE_DEVICE_REC* wr) {
    if (hmx_updated == 0) hmx_updated = 1;
    const int size = wr->dev.dev_size;
    const int count = is_bit_type(wr->dev.dev_type) || size <= 0 ? 1 : wr->len / size;
    const bool hold = machine_config.hold_device.plc.hold != 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&wr->val);
    for (int i = 0; i < count; ++i) {
        PLC_DEVICE d = conv_plc_device(&wr->dev, static_cast<uint8_t>(size), i);
        // Element by element: numeric, so a one-byte element stays one byte.
        if (set_device_value(&d, p, size, 0)) {
            set_device_changed(&d, 1);
            if (!is_moni_no_update) hmx_updated = 2;
        }
        if (hold && is_hold_device(&d)) set_hold_value(&d, p, size);
        p += size;
    }
    return OK;
}

STATUS set_hmx_updated() {
    hmx_updated = 2;
    return OK;
}

BOOL is_exist_write_device() { return dev_write.qcnt > 0 ? TRUE : FALSE; }
int get_write_device_count() { return dev_write.qcnt; }

STATUS get_write_device(WRITE_DEVICE_REC* out) {
    if (dev_write.area == nullptr || de_queue(&dev_write, out) == 0) return NG;
    wrden_extra = pop_write_extra();
    clear_table_error();
    return OK;
}

STATUS set_written_device(const WRITE_DEVICE_REC* wr) {
    rdden_cnt = -1;
    if (written_device_cnt >= WRITTEN_DEVICE_NUM) return OK;
    const auto& h = wr->dev;
    for (int i = 0; i < written_device_cnt; ++i) {
        const auto& e = written_device[i];
        if (e.dev_type == h.dev_type && e.bgn_addr == h.bgn_addr && e.end_addr == h.end_addr &&
#ifndef PLC_IFACE_OLD
            e.plc_index == h.plc_index && e.model_index == h.model_index &&
#endif
            e.dst_unit == h.dst_unit)
            return OK;
    }
    written_device[written_device_cnt++] = h;
    return OK;
}

BOOL is_written_device(const PLC_DEVICE* dev, int32_t len) {
    if (written_device_cnt >= WRITTEN_DEVICE_NUM) return TRUE;
    const uint32_t first = get_dev_addr(dev);
    const uint32_t last = get_device_end_address(dev->dev_type, first, len);
    const uint16_t unit = get_dev_unit_no(dev);
    for (int i = 0; i < written_device_cnt; ++i) {
        const auto& e = written_device[i];
        if (e.dev_type != dev->dev_type || e.dst_unit != unit) continue;
        if (e.bgn_addr <= last && first <= e.end_addr) return TRUE;
    }
    return FALSE;
}

STATUS init_write_denbun() {
    wrden_max = wrden_idx = wrden_ing = 0;
    return OK;
}

STATUS clear_write_denbun() { return init_write_denbun(); }

STATUS create_write_denbun() {
    WRITE_DEVICE_REC wr{};
    if (get_write_device(&wr) != OK) return NG;

    uint8_t text[WRITE_TEXT_SCRATCH] = {};
    int len = 0;
    const bool internal = (wr.dev.dev_type & DEVTYPE_INTERNAL) != 0;
    if (internal) {
        len = make_gen_write_message(&wr, text);
    } else {
        const PLC_DRIVER* drv = driver_of_record(wr);
        if (is_bit_type(wr.dev.dev_type) && wrden_extra.word.valid) {
            len = make_plc_bit_write_text(&wr, wrden_extra.word, drv, text);
        } else {
            len = make_plc_write_text(&wr, drv, text);
        }
    }

    // A text the slot cannot hold whole (with the NUL behind it) is refused
    // like one the driver could not build.
    if ((!internal && len == 0) || len < 0 || len >= WRITE_DENBUN_TEXT_MAX) {
        raise_write_error();
        // Dropped with its error: no answer will come for it, so in the
        // start-up's write step it counts as done, as an answered one does.
        if (machine_info.run_mode == RUNMODE_WRITE_INIT_DEVICE && startup_device_cnt > 0) --startup_device_cnt;
        return NG;
    }
    if (!internal && wr.check_written) rdden_cnt = 0;

    WREQ_DENBUN req{};
    req.len = static_cast<int16_t>(len);
    std::memcpy(req.msg, text, static_cast<size_t>(len));
    if (add_write_denbun(&wr, &req) != OK) return NG;
    wrden_ing = 1;
    return OK;
}

STATUS add_write_denbun(const WRITE_DEVICE_REC* wr, const WREQ_DENBUN* req) {
    WRITE_DENBUN* slot = write_slot();
    if (!slot_fits(slot)) {
        put_message("write DENBUN table is full !");
        set_backlight(1);
        pause_plc(nullptr);
        return NG;
    }
    if (req->len < 0 || req->len >= WRITE_DENBUN_TEXT_MAX) return NG;
    slot->dev_tbl = *wr;
    std::memset(slot->req_msg.msg, 0, sizeof slot->req_msg.msg);
    std::memcpy(slot->req_msg.msg, req->msg, static_cast<size_t>(req->len));
    slot->req_msg.len = req->len;
    wrden_max = 1;
    return OK;
}

STATUS get_write_request(DENBUN_MSG* out) {
    WRITE_DENBUN* slot = write_slot();
    if (wrden_max == 0 || slot == nullptr) return NG;
#ifndef PLC_IFACE_OLD
    const uint8_t model_index = slot->dev_tbl.dev.model_index;
    const uint16_t plc_index = slot->dev_tbl.dev.plc_index;
    set_send_unit_num(model_index, plc_index);
    plc_info_table.req_plc_index = model_index == 0 ? PLC_INFO_SERIAL : static_cast<uint8_t>(plc_index & 0xFF);
#else
    set_send_unit_num(slot->dev_tbl.dev.dst_unit);
#endif
    out->len = slot->req_msg.len;
    out->msg = slot->req_msg.msg;
    return OK;
}

int get_completed_write_tag() { return completed_write_tag; }

void forget_answered_words(const READ_DENBUN* read) {
    for (WHOLE_WORD& w : answered_words) {
        if (w.valid && (read == nullptr || search_read_denbun(&w.dev, 2, FALSE) == read)) w = WHOLE_WORD{};
    }
}

STATUS delete_write_denbun() {
    if (wrden_max != 0 && wrden_extra.word.valid) remember_answered_word(wrden_extra.word);
    completed_write_tag = wrden_max != 0 ? wrden_extra.tag : 0;
    wrden_extra = WRITE_EXTRA{};
    wrden_max = 0;
    wrden_ing = 0;
    return OK;
}

BOOL is_exist_hmx_write_denbun() {
    WRITE_DENBUN* slot = write_slot();
    if (wrden_max == 0 || slot == nullptr) return FALSE;
    if (slot->req_msg.len == 0) return TRUE;
    return is_gen_protocol_model() ? TRUE : FALSE;
}
