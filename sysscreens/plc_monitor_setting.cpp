// The PLC monitor's setting: what the operator set up on the monitor (system
// register, shared-memory address, easy-monitor device, entry and forced
// lists) kept across power cycles in the system data file 0x62, and the
// monitor's words and lists filled from it. Main loop only.
//
// The head is big-endian like every data file; the fields after it keep the
// little-endian layout of the monitor's records, converted field by field.
#include <array>
#include <cstddef>
#include <cstring>

#include "kernel/endian.h"
#include "plccom/plc_recv.h"
#include "plcutil/plcutil.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/own_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr int SYSMENU_WORDS = 0xAF;
constexpr int FORMAT_TEXT = 5;
constexpr WORD SELECT_ADDR = 2;

constexpr size_t DEV_BYTES = sizeof(PLC_DEVICE);
constexpr size_t ITEM_BYTES = DEV_BYTES + 4;

typedef struct _PLC_MONITOR_SETTING {
    BYTE file_header[FILE_HEADER_SIZE];
    BYTE sysreg_num[2];
    BYTE sysreg_style[4];
    BYTE shm_slot[2];
    BYTE shm_bank[2];
    BYTE shm_addr[2];
    BYTE shm_style[4];
    BYTE easy_dev[DEV_BYTES];
    BYTE easy_style[4];
    BYTE entry_num;
    BYTE entry_device[ENTRY_DEVICE_MAX][ITEM_BYTES];
    BYTE forced_num;
    BYTE forced_device[FORCED_DEVICE_MAX][ITEM_BYTES];
} PACKED PLC_MONITOR_SETTING;
static_assert(sizeof(PLC_MONITOR_SETTING) == PLC_MONITOR_SETTING_SIZE);
static_assert(offsetof(PLC_MONITOR_SETTING, sysreg_num) == 14 && offsetof(PLC_MONITOR_SETTING, shm_slot) == 20);
static_assert(offsetof(PLC_MONITOR_SETTING, easy_dev) == 30);
static_assert(offsetof(PLC_MONITOR_SETTING, entry_num) == 30 + ITEM_BYTES);
static_assert(offsetof(PLC_MONITOR_SETTING, forced_num) == 30 + ITEM_BYTES + sizeof(ENTRY_MONITOR));

// The setting as last read or written; compared before a save.
std::array<BYTE, PLC_MONITOR_SETTING_SIZE> stored_image{};
bool stored_valid = false;

void put_dev(BYTE* p, const PLC_DEVICE& d) {
    std::memcpy(p, &d, DEV_BYTES - 4);
    put_le32(p + DEV_BYTES - 4, d.dev_addr_org);
}
PLC_DEVICE take_dev(const BYTE* p) {
    PLC_DEVICE d{};
    std::memcpy(&d, p, DEV_BYTES - 4);
    d.dev_addr_org = get_le32(p + DEV_BYTES - 4);
    return d;
}

// The record of the monitor as it stands now (without its head).
void build_setting(PLC_MONITOR_SETTING* rec) {
    std::memset(rec, 0, sizeof *rec);
    put_le16(rec->sysreg_num, sysmenu_word(196));
    put_le32(rec->sysreg_style, sysmenu_word(197));
    put_le16(rec->shm_slot, sysmenu_word(198));
    put_le16(rec->shm_bank, sysmenu_word(199));
    put_le16(rec->shm_addr, sysmenu_word(200));
    put_le32(rec->shm_style, sysmenu_word(201));
    put_dev(rec->easy_dev, make_moni_device(change_plc_mon_datatype(sysmenu_word(208)), get_moni_dword(206)));
    put_le32(rec->easy_style, sysmenu_word(230));
    rec->entry_num = entry_monitor.entry_num;
    for (int i = 0; i < ENTRY_DEVICE_MAX; ++i) {
        put_dev(rec->entry_device[i], entry_monitor.entry_device[i].m_dev);
        put_le32(rec->entry_device[i] + DEV_BYTES, uint32_t(entry_monitor.entry_device[i].style_format));
    }
    rec->forced_num = forced_bits.forced_num;
    for (int i = 0; i < FORCED_DEVICE_MAX; ++i) {
        put_dev(rec->forced_device[i], forced_bits.forced_device[i].dev);
        put_le32(rec->forced_device[i] + DEV_BYTES, uint32_t(forced_bits.forced_device[i].stat));
    }
}

// The stored setting into rec; false when there is none or it is not a
// whole setting of this panel (then the defaults are used).
bool read_setting(PLC_MONITOR_SETTING* rec) {
    if (!is_exist_plc_moni_setting_data()) return false;
    const BYTE* p = get_plc_moni_setting_data_address();
    if (p == nullptr) return false;
    if (malloc_area1 != nullptr && !is_from_image_range(p, PLC_MONITOR_SETTING_SIZE)) return false;
    if (get_header_whole_length(p) != PLC_MONITOR_SETTING_SIZE || p[9] != FILECODE_PLCMONI) return false;
    std::memcpy(rec, p, sizeof *rec);
    // Stored counts are outside input: a list cannot hold more than its room.
    return rec->entry_num <= ENTRY_DEVICE_MAX && rec->forced_num <= FORCED_DEVICE_MAX;
}

// Sets a stored record's own fields, or the defaults without one.
void fill_from(const PLC_MONITOR_SETTING* rec) {
    set_sysmenu_word(196, rec ? get_le16(rec->sysreg_num) : 0);
    set_sysmenu_word(197, rec ? WORD(get_le32(rec->sysreg_style)) : 1);

    set_sysmenu_word(198, rec ? get_le16(rec->shm_slot) : 0);
    set_sysmenu_word(199, rec ? get_le16(rec->shm_bank) : 0);
    set_sysmenu_word(200, rec ? get_le16(rec->shm_addr) : 0);
    set_sysmenu_word(201, rec ? WORD(get_le32(rec->shm_style)) : 0);
    set_sysmenu_word(307, SELECT_ADDR);
    create_share_memory_index_dev();

    const char spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    set_dev_sysmenu(SYSMENU_WORDS, 301, 8, FORMAT_TEXT, spaces);
    is_plc_set_pass = is_plc_opend = is_plc_8digit = is_plc_32digit = FALSE;

    const PLC_DEVICE easy = rec ? take_dev(rec->easy_dev) : make_moni_device(change_plc_mon_datatype(DT_DEVICE), 100);
    const int kind = change_plc_mon_datatype_for_machine(easy.dev_type);
    const WORD style = rec ? WORD(get_le32(rec->easy_style)) : WORD(US1_STYLE);
    update_all_devaddr_easy_moni(easy.dev_addr_org, kind, style);
    set_sysmenu_word(230, style);
    for (int row = 0; row < MONI_ROWS; ++row) set_sysmenu_word(DWORD(208 + 3 * row), WORD(kind));

    entry_list_index = 0;
    entry_monitor.entry_num = rec ? rec->entry_num : 0;
    for (int i = 0; i < ENTRY_DEVICE_MAX; ++i) {
        MONITOR_DEVICE& e = entry_monitor.entry_device[i];
        if (rec) {
            e.m_dev = take_dev(rec->entry_device[i]);
            e.style_format = STYLE_FORMAT(get_le32(rec->entry_device[i] + DEV_BYTES));
        } else {
            e.m_dev = make_moni_device(change_plc_mon_datatype(DT_DEVICE), 100);
            e.style_format = ADD_STYLE;
        }
    }
    show_entry_moni_rows();

    forced_list_index = 0;
    if (rec) {
        forced_bits.forced_num = rec->forced_num;
        for (int i = 0; i < FORCED_DEVICE_MAX; ++i) {
            forced_bits.forced_device[i].dev = take_dev(rec->forced_device[i]);
            forced_bits.forced_device[i].stat = FORCED_STATUS(get_le32(rec->forced_device[i] + DEV_BYTES));
        }
        // What the PLC forces is not known after a restart.
        clear_forced_status();
    } else {
        init_moni_dev_forcebit_list_firsttime();
    }
    init_moni_dev_forcebit_dev_firsttime();
}

}  // namespace

void show_entry_moni_rows() {
    for (int row = 0; row < MONI_ROWS; ++row) {
        const MONITOR_DEVICE& e = entry_monitor.entry_device[entry_list_index + row];
        const DWORD base = DWORD(234 + 4 * row);
        set_moni_dword(base, e.m_dev.dev_addr_org);
        set_sysmenu_word(base + 2, WORD(e.style_format == ADD_STYLE ? ADD_DEVICE
                                                            : change_plc_mon_datatype_for_machine(e.m_dev.dev_type)));
        set_sysmenu_word(base + 3, WORD(e.style_format));
    }
}

void init_moni_dev_forcebit_list_firsttime() {
    forced_bits.forced_num = 0;
    for (FORCED_DEVICE& f : forced_bits.forced_device) {
        f.dev = make_moni_device(change_plc_mon_datatype(R_DEVICE), 0x0100);
        f.stat = FORCED_ADD;
    }
}

void init_moni_dev_forcebit_dev_firsttime() {
    for (int row = 0; row < MONI_ROWS; ++row) {
        const FORCED_DEVICE& f = forced_bits.forced_device[forced_list_index + row];
        const DWORD base = DWORD(266 + 4 * row);
        set_moni_dword(base, f.dev.dev_addr_org);
        set_sysmenu_word(base + 2,
                 WORD(f.stat == FORCED_ADD ? ADD_DEVICE : change_plc_mon_datatype_for_machine(f.dev.dev_type)));
        set_sysmenu_word(base + 3, WORD(f.stat));
    }
}

void init_plc_monitor_device() {
    PLC_MONITOR_SETTING rec;
    if (read_setting(&rec)) {
        std::memcpy(stored_image.data(), &rec, sizeof rec);
        stored_valid = true;
        fill_from(&rec);
    } else {
        stored_valid = false;
        fill_from(nullptr);
    }
}

int setsave_plc_monitor_setting() {
    PLC_MONITOR_SETTING rec;
    build_setting(&rec);
    const BYTE* now = reinterpret_cast<const BYTE*>(&rec);
    if (stored_valid && std::memcmp(now + FILE_HEADER_SIZE, stored_image.data() + FILE_HEADER_SIZE,
                                    PLC_MONITOR_SETTING_SIZE - FILE_HEADER_SIZE) == 0)
        return 0;
    // The file must not be written while a PLC answer is due.
    wait_plc_telegram_answer();
    // The old file is held aside and the new one written under a work name
    // and renamed over it when complete: a cut or a failed write keeps the
    // previous setting.
    if (!hold_stored_file(get_filename(1, FILECODE_PLCMONI, 0))) return -1;
    if (erase_plc_moni_setting_data() != 0 || !is_vacant_plc_moni_setting_data(PLC_MONITOR_SETTING_SIZE) ||
        write_plc_moni_setting_data(now, PLC_MONITOR_SETTING_SIZE, BLOCK_SINGLE) != 0) {
        abort_from_write();
        stored_valid = false;
        return -1;
    }
    std::memcpy(stored_image.data(), now, PLC_MONITOR_SETTING_SIZE);
    stored_valid = true;
    return 0;
}
