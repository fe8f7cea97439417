// PLC driver plug-in loader: driver files are opened into the slot their
// name selects, one slot is the active driver, and its capability answers
// set the two driver modes.
#include "plccom/plc_drv.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "board/board_path.h"
#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "plccom/plc_com.h"
#include "plccom/plc_port.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

namespace {

#if PANEL_HAS_ETHERNET
typedef struct _PLC_DRIVER_FNAME_TABLE {
    int index;          // driver slot
    const char* fname;  // pattern looked for in the file name
} PLC_DRIVER_FNAME_TABLE;

// Tried in this order; a pattern may occur anywhere in the name, so a path
// is matched by its file name whatever folder it lies in.
constexpr PLC_DRIVER_FNAME_TABLE plc_drv_fname_tbl[] = {
    {0, "01-51-00000000"}, {1, "01-51-00000001"}, {2, "01-51-00000002"},
    {3, "01-51-00000003"}, {4, "plcdrv_zb.so."},  {5, "plcdrv_zb7.so."},
};
#endif

// Driver files are not loaded while the panel is being prepared for
// shipping or its memory is cleared.
bool is_loading_refused() {
    return machine_info.run_mode == RUNMODE_SET_SHUKKA || machine_info.run_mode == RUNMODE_CLEAR_MEMORY;
}

// The slot table and the active slot are read by the port threads: a slot
// is filled before it is made active, and both are stored with release.
const PLC_DRIVER* slot_driver(int idx) {
    return std::atomic_ref<const PLC_DRIVER*>(plc_driver_info[idx]).load(std::memory_order_acquire);
}

void set_slot(int idx, const PLC_DRIVER* drv, void* handle) {
    dl_handle[idx] = handle;
    std::atomic_ref<const PLC_DRIVER*>(plc_driver_info[idx]).store(drv, std::memory_order_release);
}

void set_active_slot(int idx) { std::atomic_ref<int>(plc_drv_idx).store(idx, std::memory_order_release); }

void close_slot(int idx) {
    void* handle = dl_handle[idx];
    set_slot(idx, nullptr, nullptr);
    if (handle != nullptr) dlclose(handle);
}

bool is_valid_slot(int idx) { return idx >= 0 && idx < PLC_DRV_SLOTS; }

#if PANEL_HAS_ETHERNET
// The driver slot of the current station, 255 when no station is current
// or the station has none.
uint8_t current_station_slot() {
    uint8_t cur = std::atomic_ref<uint8_t>(plc_info_table.cur_plc_index).load(std::memory_order_acquire);
    if (cur >= PLC_INFO_MAX) return 255;
    uint8_t slot = plc_info_table.plc_info[cur].plc_num;
    return slot < PLC_MODEL_SLOT_MAX ? slot : 255;
}

// The current station's open port, -1 when no station is current.
int current_station_fd() {
    uint8_t cur = std::atomic_ref<uint8_t>(plc_info_table.cur_plc_index).load(std::memory_order_acquire);
    if (cur >= PLC_INFO_MAX) return -1;
    return std::atomic_ref<int32_t>(plc_info_table.plc_info[cur].fd).load(std::memory_order_acquire);
}

bool is_general_serial_model(uint8_t model) { return model == 24 || model == 25 || model == 26 || model == 114; }
#endif

}  // namespace

STATUS load_plc_drv(int idx, const char* filename) {
    if (!is_valid_slot(idx) || filename == nullptr) return NG;
    if (slot_driver(idx) != nullptr) return OK;  // another file for a filled slot is not loaded
    void* handle = dlopen(board_path(filename).c_str(), RTLD_LAZY);
    if (handle == nullptr) return NG;
    dlerror();
    void* sym = dlsym(handle, "plc_driver_info");
    if (dlerror() != nullptr || sym == nullptr) {
        set_slot(idx, nullptr, nullptr);
        dlclose(handle);
        return NG;
    }
    set_slot(idx, static_cast<const PLC_DRIVER*>(sym), handle);
    return OK;
}

#if PANEL_HAS_ETHERNET

uint8_t get_plc_fname_index(const char* filename) {
    if (filename == nullptr) return 255;
    for (const auto& row : plc_drv_fname_tbl) {
        if (std::strstr(filename, row.fname) != nullptr) return static_cast<uint8_t>(row.index);
    }
    return 255;
}

STATUS setup_plc_drv(const char* filename) {
    if (is_loading_refused()) return OK;
    uint8_t slot = get_plc_fname_index(filename);
    if (slot == 255) return NG;
    load_plc_drv(slot, filename);
    if (get_active_plc_driver() == nullptr && slot_driver(slot) != nullptr) set_active_slot(slot);
    return OK;
}

STATUS setup_plc_drv_force(const char* filename) {
    if (is_loading_refused()) return OK;
    uint8_t slot = get_plc_fname_index(filename);
    if (slot == 255) return NG;
    close_slot(slot);
    load_plc_drv(slot, filename);
    return OK;
}

STATUS change_plc_drv(int idx) {
    uint8_t station_slot = current_station_slot();
    if (idx == PLC_DRV_CURRENT_STATION) idx = station_slot;
    if (!is_valid_slot(idx)) return NG;
    set_active_slot(idx);
    if (idx == PLC_DRV_SLOT_ZB) load_plc_drv(idx, PLC_DRV_ZB_FILE);
    if (idx == PLC_DRV_SLOT_ZB7) load_plc_drv(idx, PLC_DRV_ZB7_FILE);
    const PLC_DRIVER* drv = slot_driver(idx);
    if (drv == nullptr) return NG;
    is_zb7_mode = (plc_drv_query(drv, DRV_QUERY_EXTENDED_ADDR) & 0xFFFF) != 0 ? TRUE : FALSE;
    is_device_table_new = (plc_drv_query(drv, DRV_QUERY_NEW_TABLES) & 0xFFFF) != 0 ? TRUE : FALSE;
    if (idx >= PLC_DRV_SLOT_ZB) {
        // The current station now speaks the built-in driver's protocol.
        // Without a current station there is no model to update.
        if (station_slot != 255) machine_config.plc_model_config[station_slot].model = get_plc_drv_model();
    } else if (is_general_serial_model(machine_config.plc_model_config[idx].model) && current_station_fd() != -1) {
        return OK;  // the general-protocol port stays as it is
    }
    plc_speed = machine_config.com_config.com_port.speed;
    open_plc_com();
    return OK;
}

#else  // QV350: slot 0 downloaded, 1 built-in ZB, 2 built-in ZB7

STATUS setup_plc_drv(const char* filename) {
    if (is_loading_refused()) return OK;
    load_plc_drv(0, filename);
    return OK;
}

STATUS setup_plc_drv_force(const char* filename) {
    if (is_loading_refused()) return OK;
    close_slot(0);
    load_plc_drv(0, filename);
    return OK;
}

STATUS change_plc_drv(int idx) {
    if (!is_valid_slot(idx)) return NG;
    if (idx == PLC_DRV_SLOT_ZB) load_plc_drv(idx, PLC_DRV_ZB_FILE);
    if (idx == PLC_DRV_SLOT_ZB7) load_plc_drv(idx, PLC_DRV_ZB7_FILE);
    set_active_slot(idx);
    const PLC_DRIVER* drv = slot_driver(idx);
    if (drv == nullptr) return NG;
    is_zb7_mode = (plc_drv_query(drv, DRV_QUERY_EXTENDED_ADDR) & 0xFFFF) != 0 ? TRUE : FALSE;
    machine_config.basic_config.plc_model = get_plc_drv_model();
    plc_speed = machine_config.com_config.com_port.speed;
    open_plc_com();
    return OK;
}

#endif

int get_plc_drv_model_idx(int slot) { return plc_drv_model_of(is_valid_slot(slot) ? slot_driver(slot) : nullptr); }

int call_init_plc_driver(int slot) {
    if (!is_valid_slot(slot)) return NG;
    auto f = plc_drv_slot<PLC_INIT_FUNC>(slot_driver(slot), DRV_INIT_PLC_DRIVER);
    return f == nullptr ? NG : f();
}

int call_get_plc_errcode(int slot, int query) {
    if (!is_valid_slot(slot)) return 0;
    return static_cast<int>(plc_drv_query(slot_driver(slot), static_cast<uint8_t>(query)) & 0xFFFF);
}
