// PLC driver plug-in loader: driver files are opened into the slot their
// name selects, one slot is the active driver, and its capability answers
// set the two driver modes.
#include "plccom/plc_drv.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "board/board_path.h"
#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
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

// The machine this panel runs on, as an ELF file names it.
#if defined(__arm__)
constexpr uint16_t OWN_MACHINE = EM_ARM;
#elif defined(__aarch64__)
constexpr uint16_t OWN_MACHINE = EM_AARCH64;
#elif defined(__x86_64__)
constexpr uint16_t OWN_MACHINE = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t OWN_MACHINE = EM_386;
#else
#error "unknown machine: name its ELF machine code here"
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr uint8_t OWN_DATA = ELFDATA2LSB;
#else
constexpr uint8_t OWN_DATA = ELFDATA2MSB;
#endif
constexpr uint8_t OWN_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Reads exactly n bytes at pos; false when the file ends before.
bool read_exact(int fd, void* buf, size_t n, off_t pos) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, pos);
        if (r <= 0) return false;
        p += r;
        pos += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Checks a driver file before the dynamic loader maps it: the loader
// takes a truncated file's segments as they are and the process dies
// (SIGBUS) when it touches a page past the file's end. Null when the file
// is a shared object for this machine whose program headers and loaded
// segments all lie inside the file; else why not.
const char* check_driver_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open";
    struct stat st {};
    ElfW(Ehdr) eh{};
    const char* why = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a file";
    } else if (!read_exact(fd, &eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        why = "no ELF header";
    } else if (eh.e_ident[EI_CLASS] != OWN_CLASS || eh.e_ident[EI_DATA] != OWN_DATA ||
               eh.e_machine != OWN_MACHINE) {
        why = "built for another machine";
    } else if (eh.e_type != ET_DYN || eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0) {
        why = "not a shared object";
    } else {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        const uint64_t ph_end = static_cast<uint64_t>(eh.e_phoff) + uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr));
        if (ph_end > size) why = "truncated (program headers)";
        for (unsigned i = 0; why == nullptr && i < eh.e_phnum; ++i) {
            ElfW(Phdr) ph{};
            if (!read_exact(fd, &ph, sizeof ph, static_cast<off_t>(eh.e_phoff + i * sizeof ph))) {
                why = "truncated (program headers)";
            } else if (ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC) {
                if (static_cast<uint64_t>(ph.p_offset) + ph.p_filesz > size) why = "truncated";
            }
        }
    }
    ::close(fd);
    return why;
}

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

#endif

}  // namespace

STATUS load_plc_drv(int idx, const char* filename) {
    if (!is_valid_slot(idx) || filename == nullptr) return NG;
    if (slot_driver(idx) != nullptr) return OK;  // another file for a filled slot is not loaded
    const std::string path = board_path(filename);
    // A file that is missing is simply no driver; one that is there but
    // unusable is refused with its reason, and the panel goes on without it.
    if (::access(path.c_str(), F_OK) != 0) return NG;
    if (const char* why = check_driver_file(path)) {
        put_message("%s : driver refused (%s)", filename, why);
        return NG;
    }
    void* handle = dlopen(path.c_str(), RTLD_LAZY);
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
        if (station_slot != 255) {
            const uint8_t model = get_plc_drv_model();
            std::lock_guard<std::mutex> hold(machine_config_lock);
            machine_config.plc_model_config[station_slot].model = model;
        }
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
    {
        const uint8_t model = get_plc_drv_model();
        std::lock_guard<std::mutex> hold(machine_config_lock);
        machine_config.basic_config.plc_model = model;
    }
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
