// Firmware and PLC-driver read-out as S-records, and the system-ROM modes
// (see tool_readout.h).
#include "toolcom/tool_readout.h"

#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/srec.h"
#include "plcutil/plcutil.h"
#include "store/data_sector.h"
#include "store/mram.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_firmwork.h"
#include "toolcom/toolcom.h"

namespace {
// The area being read: next byte and last byte as image offsets, and what
// is subtracted from an offset to give the record address.
struct READ_AREA {
    uint32_t next;
    uint32_t tail;
    uint32_t offset;
};
READ_AREA firm_area{};
READ_AREA driver_area{};
BOOL is_first_firmware = FALSE;
BOOL is_first_plcdriver = FALSE;
int copy_firmware_stage = 0;

constexpr int COPY_EXHAUSTED = 2;
constexpr int COPY_FAILED = -1;

// The main area ends with the sector that holds the boot sector's first
// half.
READ_AREA firmware_area_normal() {
    if (malloc_area1 == nullptr) return {};
    const BYTE* probe = get_from_image_address(FIRM_BOOT_SECTOR + 0xFFF);
    const uint32_t sector = static_cast<uint32_t>(get_sector_address(probe) - malloc_area1);
    return {FIRM_READ_TOP, sector + static_cast<uint32_t>(get_sector_size(probe)) - 1, 0};
}

// The boot sector without its last 16 bytes.
READ_AREA firmware_area_boot() {
    if (malloc_area1 == nullptr) return {};
    const BYTE* sector = get_from_image_address(FIRM_BOOT_SECTOR);
    return {FIRM_BOOT_SECTOR, FIRM_BOOT_SECTOR + static_cast<uint32_t>(get_sector_size(sector)) - 16 - 1, 0};
}

READ_AREA plcdriver_area() {
    return {FIRM_READ_TOP, FIRM_READ_TOP + plcdrv_prog_size - 1, FIRM_READ_TOP - PLCDRV_RECORD_TOP};
}

// The answer of one record whose text conv_bin_to_s writes from rec.
int record_response(const MOTOROLA_S_DATA& rec) {
    char* text = reinterpret_cast<char*>(tool_send_buff + TOOL_RES_DATA);
    const BYTE n = conv_bin_to_s(&rec, text);
    return make_data_res(tool_recv_buff[TOOL_REQ_CMD], 1, n);
}

// One data record of the area; COPY_EXHAUSTED without an answer when the
// area is read, COPY_FAILED without an answer when there is no image. The
// last record stops at the area's end and the image's end.
int copy_response(READ_AREA* area) {
    from_bank_enabled(FROM_BANK_NUM);
    if (malloc_area1 == nullptr) return COPY_FAILED;
    if (area->next > area->tail) return COPY_EXHAUSTED;
    uint32_t end = area->tail < FROM_IMAGE_SIZE - 1 ? area->tail : FROM_IMAGE_SIZE - 1;
    if (area->next > end) return COPY_EXHAUSTED;
    uint32_t count = end - area->next + 1;
    if (count > SREC_READ_BYTES) count = SREC_READ_BYTES;
    MOTOROLA_S_DATA rec{};
    rec.format = 3;
    rec.byte = static_cast<BYTE>(count);
    rec.load_addr = area->next - area->offset;
    rec.data = malloc_area1 + area->next;
    area->next += count;
    record_response(rec);
    return 0;
}

int endrecord_response() {
    MOTOROLA_S_DATA rec{};
    rec.format = 7;
    rec.byte = 0;
    rec.load_addr = 0;
    return record_response(rec);
}

int failed_response() {
    com_response_code = TOOL_RES_FAILED;
    return make_basic_res_(255);
}

int firmware_process_normal() {
    if (!is_first_firmware) {
        firm_area = firmware_area_normal();
        is_first_firmware = TRUE;
    }
    const int r = copy_response(&firm_area);
    if (r == COPY_FAILED) return failed_response();
    if (r == 0) return 0;
    is_first_firmware = FALSE;
    copy_firmware_stage = 1;
    firm_area = firmware_area_boot();
    return -1;
}

int firmware_process_boot() {
    const int r = copy_response(&firm_area);
    if (r == COPY_FAILED) return failed_response();
    if (r == 0) return 0;
    copy_firmware_stage = 0;
    return endrecord_response();
}
}  // namespace

void init_tool_readout() {
    firm_area = {};
    driver_area = {};
    is_first_firmware = FALSE;
    is_first_plcdriver = FALSE;
    copy_firmware_stage = 0;
}

int firmware_process() {
    // Stage 0 moves on to the boot area within the same request.
    if (copy_firmware_stage == 0 && firmware_process_normal() == 0) return 0;
    return firmware_process_boot();
}

int plcdriver_process() {
    if (!is_first_plcdriver) {
        driver_area = plcdriver_area();
        is_first_plcdriver = TRUE;
    }
    const int r = copy_response(&driver_area);
    if (r == COPY_FAILED) return failed_response();
    if (r == 0) return 0;
    is_first_plcdriver = FALSE;
    return endrecord_response();
}

int changesysromwritemode_process(int restart_after_write) {
    set_system_copy(1);
    init_write_firmware();
    BYTE* history = nullptr;
    if (restart_after_write) {
        history = static_cast<BYTE*>(get_mmap_address(MMAP_ID_HISTORY));
        if (history == nullptr || get_mmap_length(MMAP_ID_HISTORY) < static_cast<int32_t>(SYSROM_WORK_SIZE) ||
            work_area_size[0] > SYSROM_WORK_SIZE) {
            put_message("system-ROM write mode: no history area for the work area");
            return failed_response();
        }
        set_write_firm_work_head(history);
        set_reset_after_write();
    }
    init_write_prog();
    // The history area is backup memory: its erased start goes to MRAM too.
    if (history != nullptr) write_history_area(history, 0, static_cast<int>(work_area_size[0]));
    set_system_initial();
    return make_basic_res_(255);
}

int changenormalmode_process() {
    set_system_copy(0);
    return make_basic_res_(255);
}
