// The queue of one-shot reads.
#include "plccom/refer_device.h"

#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/queue.h"
#include "plccom/index_refdev.h"

REFER_DEVICE refer_dev{};

namespace {

SIMPLE_QUEUE dev_refer{};

// The result is one 32-bit value.
constexpr int REFER_RESULT_MAX = 4;

}  // namespace

STATUS init_refer_device() {
    void* area = get_mmap_address(MMAP_ID_REFER_QUEUE);
    const auto need = static_cast<int32_t>(queue_memory_size(sizeof(REFER_DEVICE), REFER_QUEUE_NUM));
    if (area == nullptr || get_mmap_length(MMAP_ID_REFER_QUEUE) < need) {
        dev_refer = SIMPLE_QUEUE{};   // no queue: every read is refused
        put_message("reference device table not created.");
        set_backlight(1);
        pause_plc(nullptr);
        return NG;
    }
    init_queue(&dev_refer, area, sizeof(REFER_DEVICE), REFER_QUEUE_NUM, FALSE);
    return OK;
}

STATUS clear_refer_devtable() {
    // After a failed set-up there is no area to clear, and the call still reports OK.
    if (dev_refer.area != nullptr) clear_queue(&dev_refer);
    return OK;
}

// Refusals are checked before a record is built, so a call that returns NG leaves both the queue
// and the caller's value untouched. Only a PLC device is refused for a pending PLC error.
STATUS set_refer_device(const PLC_DEVICE* dev, int8_t ref_bytes, uint8_t data_type, void* value) {
    const bool internal = (dev->dev_type & DEVTYPE_INTERNAL) != 0;
    if (!internal && (machine_info.plc_error || machine_info.err_retry_cnt != 0)) return NG;
    if (dev_refer.area == nullptr) return NG;
    // Both queue checks also hold for an internal device, although its read never enters the
    // queue: with 416 reads waiting, it gets NG too.
    if (dev_refer.qcnt >= REFER_QUEUE_NUM) {
        put_message("reference device : table is full !");
        return NG;
    }
    // A value wider than the 32-bit result would be stored past it.
    if (ref_bytes < 0 || ref_bytes > REFER_RESULT_MAX) return NG;

    REFER_DEVICE rec{};
    rec.dev = *dev;
    rec.ref_bytes = ref_bytes;
    rec.data_type = data_type;
    // Only the pointer is kept, so for a PLC device the caller's variable must outlive this call,
    // and it needs room for 32 bits even when ref_bytes is 1 or 2.
    rec.set_val = static_cast<uint32_t*>(value);
    if (internal) {
        set_hmx_refer_device(&rec);
        return OK;
    }
    in_queue(&dev_refer, &rec, sizeof rec);
    return OK;
}

BOOL is_exist_refer_device() { return dev_refer.qcnt > 0 ? TRUE : FALSE; }

// An empty queue also gives NG.
STATUS get_refer_device(REFER_DEVICE* out) {
    if (dev_refer.area == nullptr || de_queue(&dev_refer, out) == 0) return NG;
    return OK;
}
