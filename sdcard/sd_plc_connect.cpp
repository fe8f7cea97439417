// The connected PLC's status record, password state and last error.
#include "sdcard/sd_plc_connect.h"

#include "kernel/mmap.h"
#include "sdcard/sd_plc_com.h"

PLC_PASSWORD g_plc_pass = NOTHING_PLC_PASS;
uint16_t sd_plc_errorcode = 0;
BOOL is_changed_runpro = FALSE;

namespace {

// Stands in until a set-up places the record, so a builder never reads
// through a null pointer.
PLC_STATUS sd_own_status{};
PLC_STATUS* plc_status = &sd_own_status;

}  // namespace

STATUS init_sd_plc_connect_mng() {
    auto* p = static_cast<PLC_STATUS*>(sd_plc_mem_alloc(sizeof(PLC_STATUS)));
    if (p == nullptr) return NG;
    plc_status = p;
    return OK;
}

STATUS init_sd_plc_connect_mng_monitor() {
    auto* p = static_cast<PLC_STATUS*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    if (p == nullptr) return NG;
    plc_status = p;
    return OK;
}

PLC_STATUS* get_plc_status_info() { return plc_status; }
