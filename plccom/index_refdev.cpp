// Index-device reads, one-shot read returns and the error bits.
#include "plccom/index_refdev.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/task_table.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"

// Retargets the index section's read entries to new devices, delivers one-shot reads, and keeps
// two sets of error bits. The index section runs from dentbl_index up to dentbl_basic, which
// bounds the entry numbers. For a one-shot read, find_refer_denbun saves the current entry in
// dentbl_back and switches to the one holding the device; return_read_denbun later copies out the
// value and switches back. A read that needs no request goes through the same return step at once,
// with DENTBL_HMX_REFER as the current entry.
WORD ErrFlagsForIndexRefdev[ERR_FLAG_WORDS];
WORD ErrFlagsForDataInput[ERR_FLAG_WORDS];

READ_DENBUN* switch_error_denbun = nullptr;

namespace {

constexpr int ERR_FLAG_MAX = ERR_FLAG_WORDS * 16;

bool is_internal(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) != 0; }

// The basic section starts where the index section ends, so the pointer difference is the entry
// count. Zero for missing tables makes the range checks of the callers refuse every number.
int index_entries() {
    if (dentbl_index == nullptr || dentbl_basic == nullptr) return 0;
    return static_cast<int>(dentbl_basic - dentbl_index);
}

bool is_moni_screen(uint16_t screen_no) { return screen_no == 0xE508 || screen_no == 0xE50A; }

// Devices per request for the access size of a type byte.
uint32_t frame_step(uint8_t type) {
    // This is the address distance between two entries of one split read. If a frame takes 100
    // word devices, the second entry starts 100 addresses on, or 200 for byte devices.
    switch (type & DEVTYPE_SIZE_MASK) {
    case DEVTYPE_SIZE_WORD: return static_cast<uint32_t>(get_plc_max_dev_per_frame());
    case DEVTYPE_SIZE_BYTE: return 2u * static_cast<uint32_t>(get_plc_max_dev_per_frame());
    case DEVTYPE_SIZE_DWORD: return 8;
    default: return 1;
    }
}

// Any kind other than ERR_FLAG_KIND_INPUT selects the index set.
WORD* flag_set(int kind) { return kind == ERR_FLAG_KIND_INPUT ? ErrFlagsForDataInput : ErrFlagsForIndexRefdev; }

bool in_sets(int no) { return no >= 0 && no < ERR_FLAG_MAX; }

// The request entry that holds the one-shot read's device, or null.
READ_DENBUN* search_refer_denbun() {
    // The lookup expects the word form of the device.
    const PLC_DEVICE word = get_compatible_device(&refer_dev.dev);
    return search_read_denbun(&word, refer_dev.ref_bytes, FALSE);
}

}  // namespace

READ_DENBUN* ret_index_read_denbun(int index) {
    if (dentbl_index == nullptr) return nullptr;
    return dentbl_index + index;
}

STATUS get_denbun_index_device(int index, PLC_DEVICE* dev) {
    if (index < 0 || index >= index_entries()) return NG;
    const READ_DEVICE_ROW& t = dentbl_index[index].dev_tbl;
    dev->dev_type = t.dev_type;
    dev->dev_addr_org = t.bgn_addr;
#ifndef PLC_IFACE_OLD
    if (t.dev_type & DEVTYPE_INTERNAL) {
        dev->model_index = 0;
        dev->plc_index = static_cast<uint8_t>(t.plc_index & 0xFF);
        dev->index_no = 0;
        return OK;
    }
    dev->model_index = t.model_index;
    // The row packs two numbers into plc_index: 0x0203 gives PLC index 3, and index number 2 if
    // the driver reports extended addresses, otherwise 0.
    dev->plc_index = static_cast<uint8_t>(t.plc_index & 0xFF);
    if (plc_drv_query(get_plc_driver(t.model_index), DRV_QUERY_EXTENDED_ADDR) != 0)
        dev->index_no = static_cast<uint8_t>(t.plc_index >> 8);
    else
        dev->index_no = 0;
#else
    // In this mode dst_unit carries both numbers: 0x0105 means port 5, unit 1. Otherwise the low
    // byte alone is the unit.
    if (is_zb7_mode) {
        dev->port_no_org = static_cast<uint8_t>(t.dst_unit & 0xFF);
        dev->unit_no_org = static_cast<uint8_t>(t.dst_unit >> 8);
    } else {
        dev->port_no_org = 0;
        dev->unit_no_org = static_cast<uint8_t>(t.dst_unit & 0xFF);
    }
#endif
    return OK;
}

// Points entry addr, and the following one for a split read, at dev. A byte_len of 0 keeps the
// present lengths, and a number outside the section changes nothing yet returns OK.
STATUS update_denbun_table(int addr, const PLC_DEVICE* dev, int byte_len) {
    const int entries = index_entries();
    if (addr < 0 || addr >= entries) return OK;
    READ_DENBUN* first = dentbl_index + addr;
    // A total longer than the entry's own length means the read continues in the next entry. This
    // is decided before the loop, which may overwrite both lengths.
    int count = first->dev_tbl.total_len > first->dev_tbl.dev_len ? 2 : 1;
    // Keeps the second entry from running into the basic section.
    if (addr + count > entries) count = entries - addr;
    const uint32_t step = frame_step(dev->dev_type);
    const bool moni_internal = is_moni_screen(curr_screen.screen_no) && is_internal(dev);

    for (int k = 0; k < count; ++k) {
        READ_DENBUN* e = first + k;
        READ_DEVICE_ROW& t = e->dev_tbl;
        t.dst_unit = get_dev_unit_no(dev);
        t.dev_type = dev->dev_type;
        t.bgn_addr = get_dev_addr(dev) + step * static_cast<uint32_t>(k);
        if (byte_len != 0) {
            t.dev_len = static_cast<uint16_t>(byte_len);
            t.total_len = static_cast<uint16_t>(byte_len);
        }
        // The end address is inclusive: 8 bytes of size 2 from address 100 end at 103. Size 0
        // would divide by zero, so the end is then the start.
        t.end_addr = t.dev_size != 0 ? t.bgn_addr + static_cast<uint32_t>(t.dev_len / t.dev_size) - 1 : t.bgn_addr;
#ifndef PLC_IFACE_OLD
        t.model_index = get_dev_model_index(dev);
        t.plc_index = get_dev_plc_index(dev);
#endif
        if (moni_internal) {
            // Never sent: the scheduler answers it at once and the length-1
            // answer flags its items as changed.
            std::memset(&e->res_msg, 0, sizeof e->res_msg);
            e->res_msg.len = 1;
            e->req_msg.len = 1;
        } else {
            // Comes last so that the request is made from the row values just set.
            make_read_denbun_text(e);
        }
    }
    return OK;
}

STATUS find_refer_denbun() {
    if (get_refer_device(&refer_dev) != OK) return NG;
    READ_DENBUN* entry = search_refer_denbun();
    // Saved before dentbl_curr changes, on both paths, because return_read_denbun restores from
    // it.
    dentbl_back = dentbl_curr;
    if (entry == nullptr) {
        // No request reads the device: there is nothing to send, so the
        // caller gets the zero value now instead of waiting for ever.
        dentbl_curr = DENTBL_HMX_REFER;
        return_read_denbun();
        return NG;
    }
    dentbl_curr = entry;
    // Set only when a real entry was found; the immediate answer above leaves it alone.
    rdden_ing = TRUE;
    return OK;
}

void set_hmx_refer_device(const REFER_DEVICE* record) {
    refer_dev = *record;
    dentbl_back = dentbl_curr;
    dentbl_curr = DENTBL_HMX_REFER;
    return_read_denbun();
}

STATUS return_read_denbun() {
    // The length becomes items of 2 bytes, except that 4 bytes are one item of 4. So 1 or 2 bytes
    // give one word and 3 give two; 8 would give four words and is cut to two, which is all that
    // value can hold.
    const int bytes = refer_dev.ref_bytes;
    int size = 2;
    int items = (bytes + 1) / 2;
    if (bytes == 4) {
        size = 4;
        items = 1;
    }
    // One 32-bit result: never more items than it holds.
    if (size * items > 4) items = 4 / size;
    // Starting from zero gives the caller 0 when no entry holds the device, as the status is not
    // tested.
    uint32_t value = 0;
    get_device_value(&refer_dev.dev, &value, size, items, refer_dev.data_type);
    // Four bytes are written whatever length was asked for, so set_val must point to that much
    // room.
    if (refer_dev.set_val != nullptr) std::memcpy(refer_dev.set_val, &value, sizeof value);
    // The task resumes only once the queue of one-shot reads is empty.
    if (!is_exist_refer_device()) exec_task = TRUE;
    // The restore must precede the reset of dentbl_back, whose DENTBL_NO_ENTRY value marks that no
    // one-shot read is open. Clearing set_val keeps a later return from writing through the old
    // pointer.
    dentbl_curr = dentbl_back;
    dentbl_back = DENTBL_NO_ENTRY;
    refer_dev.set_val = nullptr;
    return OK;
}

BOOL is_exist_refer_denbun() { return dentbl_back != DENTBL_NO_ENTRY ? TRUE : FALSE; }
BOOL is_exist_hmx_refer_denbun() { return dentbl_curr == DENTBL_HMX_REFER ? TRUE : FALSE; }

// Number 18 is column 2 of word 1, and its mask is pattern entry 13. The number must already be in
// range, which the callers check.
void get_errflag_pos(int no, ERR_FLAG_INDEX* ret) {
    ret->col = no % 16;
    ret->row = no / 16;
    ret->pos = word_mask_pattern[15 - ret->col];
}

void set_errflag_pos(int no, int set, int kind) {
    if (!in_sets(no)) return;
    ERR_FLAG_INDEX f;
    get_errflag_pos(no, &f);
    WORD* words = flag_set(kind);
    // Only 1 sets the bit; any other value clears it.
    if (set == 1)
        words[f.row] = static_cast<WORD>(words[f.row] | f.pos);
    else
        words[f.row] = static_cast<WORD>(words[f.row] & ~f.pos);
}

BOOL is_enable_input(int no) {
    // A number outside the sets has no bit and counts as free of error, so input stays enabled;
    // is_index_dberr_occured answers FALSE for the same reason.
    if (!in_sets(no)) return TRUE;
    ERR_FLAG_INDEX f;
    get_errflag_pos(no, &f);
    return (ErrFlagsForDataInput[f.row] & f.pos) == 0 ? TRUE : FALSE;
}

BOOL is_index_dberr_occured(int no) {
    if (!in_sets(no)) return FALSE;
    ERR_FLAG_INDEX f;
    get_errflag_pos(no, &f);
    return (ErrFlagsForIndexRefdev[f.row] & f.pos) != 0 ? TRUE : FALSE;
}

BOOL is_index_refdev_err_remained(int kind) {
    const WORD* words = flag_set(kind);
    for (int i = 0; i < ERR_FLAG_WORDS; ++i)
        if (words[i] != 0) return TRUE;
    return FALSE;
}

// Clears both sets, whereas is_index_refdev_err_remained looks at one kind at a time.
void clear_index_refdev_err() {
    std::memset(ErrFlagsForIndexRefdev, 0, sizeof ErrFlagsForIndexRefdev);
    std::memset(ErrFlagsForDataInput, 0, sizeof ErrFlagsForDataInput);
}
