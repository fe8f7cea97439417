// PLC hold devices and the alarm-export state kept in backup memory.
#include "plccom/hold_device.h"

#include <algorithm>
#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"
#include "store/mram.h"

// Holds a configured run of PLC words in RAM with a copy in backup memory, and passes them on to
// the PLC or the value cache. init_hold_device computes the address range first, since the range
// test and the word index both depend on it. A changed word is stored in RAM and then written
// through, and at start-up the held words can be queued as PLC writes. The alarm-export flag and
// group number follow the same write-through pattern.
uint32_t hold_top_addr = 0;
uint32_t hold_end_addr = 0;

namespace {

WORD hold_value[HOLD_VALUE_NUM];
BOOL writing_alarm_sd = FALSE;
BYTE alarm_sd_group_no = 0;

// The array is written to the backup block whole and by byte offset, so the two sizes must agree.
static_assert(sizeof(hold_value) == MRAM_HOLD_DEVICE_SIZE);

// Words of the configured range the panel keeps: a range longer than the
// backup block is clamped to it.
int hold_words() { return std::min<int>(machine_config.hold_device.plc.words, HOLD_VALUE_NUM); }

// Data type of the write-back (text: the words go out as they are held).
constexpr int HOLD_WRITE_TYPE = 5;
constexpr int HOLD_WRITE_BLOCK = 8;

}  // namespace

STATUS init_hold_device() {
    const HOLD_PLC_DEVICE& h = machine_config.hold_device.plc;
    if (h.hold == 0) return NG;
    hold_top_addr = get_dev_addr(&h.device);
    hold_end_addr = get_device_end_address(h.device.dev_type, hold_top_addr, 2 * hold_words());
    return OK;
}

STATUS init_hold_device_value() {
    std::memset(hold_value, 0, sizeof hold_value);
    write_plc_hold_device(hold_value, 0, sizeof hold_value);
    return OK;
}

BOOL is_hold_device(const PLC_DEVICE* dev) {
    if (hold_words() == 0 || dev->dev_type != machine_config.hold_device.plc.device.dev_type) return FALSE;
    const uint32_t a = get_dev_addr(dev);
    return a >= hold_top_addr && a <= hold_end_addr ? TRUE : FALSE;
}

STATUS set_hold_value(const PLC_DEVICE* dev, const void* value, int len) {
    if (len != 2) {
        put_message("[%d] not supported.", 204);
        return OK;
    }
    // The subtraction is unsigned, so an address below the range wraps to a huge index and fails
    // the next test. With the top at 100, address 103 gives index 3 and backup offset 6, while 99
    // gives 0xFFFFFFFF and is ignored.
    const uint32_t i = get_dev_addr(dev) - hold_top_addr;
    if (i >= static_cast<uint32_t>(HOLD_VALUE_NUM)) return OK;
    std::memcpy(&hold_value[i], value, 2);
    write_plc_hold_device(&hold_value[i], static_cast<int>(2 * i), 2);
    return OK;
}

STATUS send_hold_value() {
    const HOLD_PLC_DEVICE& h = machine_config.hold_device.plc;
    // Working on a copy keeps the configured start address intact while the loop advances it.
    PLC_DEVICE dev = h.device;
    const int words = hold_words();
    const uint8_t* src = reinterpret_cast<const uint8_t*>(hold_value);
    uint8_t swapped[sizeof hold_value] = {};
    if ((dev.dev_type & DEVTYPE_INTERNAL) == 0) {
        const PLC_DRIVER* drv = get_active_plc_driver();
        // Without a driver the words are swapped as for byte order 1. The swap goes into a
        // separate buffer, so the held words keep their own order.
        if (drv == nullptr || drv->byte_order == 1 || drv->word_order == 1) {
            swap_value_area(swapped, hold_value, drv != nullptr ? drv->byte_order : 1, 0, 2 * words);
            src = swapped;
        }
    }
    // Full blocks go out first and the rest follows: 20 words become two writes of 16 bytes and
    // one of 8. The device address moves on by words, the source pointer by bytes.
    for (int k = 0; k < words / HOLD_WRITE_BLOCK; ++k) {
        set_write_device_(&dev, 2 * HOLD_WRITE_BLOCK, HOLD_WRITE_TYPE, src, TRUE, FALSE);
        set_dev_addr(&dev, get_dev_addr(&dev) + HOLD_WRITE_BLOCK);
        src += 2 * HOLD_WRITE_BLOCK;
    }
    if (words % HOLD_WRITE_BLOCK != 0)
        set_write_device_(&dev, 2 * (words % HOLD_WRITE_BLOCK), HOLD_WRITE_TYPE, src, TRUE, FALSE);
    return OK;
}

STATUS copy_hold_value() {
    const int bytes = 2 * hold_words();
    // With no words, the end check below would test the byte before the value.
    if (bytes == 0) return OK;
    uint8_t* p = get_device_value_address(&machine_config.hold_device.plc.device);
    // Only into the value area, never past it.
    if (p == nullptr || !is_valid_mmap_address(MMAP_ID_DEVICE_VALUE, p) ||
        !is_valid_mmap_address(MMAP_ID_DEVICE_VALUE, p + bytes - 1))
        return OK;
    std::memcpy(p, hold_value, static_cast<size_t>(bytes));
    return OK;
}

WORD* get_hold_value_addr() { return hold_value; }

STATUS init_writing_alarm_sd() { return set_writing_alarm_sd(FALSE); }

// The getters read only the RAM copy, so both copies are set together.
STATUS set_writing_alarm_sd(BOOL flag) {
    writing_alarm_sd = flag;
    write_writing_alarm_sd(flag);
    return OK;
}

BOOL get_writing_alarm_sd() { return writing_alarm_sd; }
BOOL is_writing_alarm_sd() { return writing_alarm_sd; }

STATUS set_alarm_sd_group_no(BYTE num) {
    alarm_sd_group_no = num;
    write_alarm_sd_group_no(num);
    return OK;
}

BYTE get_alarm_sd_group_no() { return alarm_sd_group_no; }
