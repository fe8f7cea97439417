// Handlers of the PLC monitor's screens that work on the system-menu words
// alone: the system-register number, the shared-memory fields and the kind
// and address keys of the device-setting screen. Main loop only.
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysscreen_func.h"

PLC_DEVICE set_device_dev{};

namespace {

constexpr int SYSREG_MAX = 999;
constexpr int SHM_SLOT_MAX = 31;
constexpr int SHM_BANK_MAX = 255;
constexpr int SHM_ADDR_COUNT = 1024;
constexpr WORD SELECT_SLOT = 0;
constexpr WORD SELECT_BANK = 1;

// v + d within 0..max, wrapping at both ends.
int wrap_step(int v, int d, int max) {
    const int n = max + 1;
    return ((v + d) % n + n) % n;
}

void step_word(DWORD word, int d, int max) {
    set_sysmenu_word(word, WORD(wrap_step(sysmenu_word(word), d, max)));
    create_share_memory_index_dev();
}

// The shared-memory address steps by the value size of its style (word 201).
void step_shared_addr(int dir) {
    const int step = get_devsize_from_styleval(sysmenu_word(201)) == 4 ? 2 : 1;
    step_word(200, dir * step, SHM_ADDR_COUNT - 1);
}

void step_shared_field(WORD field, int dir) {
    if (field == SELECT_SLOT)
        step_word(198, dir, SHM_SLOT_MAX);
    else if (field == SELECT_BANK)
        step_word(199, dir, SHM_BANK_MAX);
    else
        step_shared_addr(dir);
}

// One press of the address keys moves this far: one bit or one number for
// bit kinds, the value size in words for word kinds, nothing for a style
// without a size.
int get_devsetting_step(int kind, int style) {
    if (kind >= T_DEVICE && kind <= L_DEVICE) return 1;
    if (style < 0 || style > BC2_STYLE) return 0;
    return get_devsize_from_styleval(style) == 4 ? 2 : 1;
}

// "Up" goes to the previous kind, "down" to the next one; from the forced
// monitor only the bit kinds T to L are offered.
void step_devsetting_kind(int dir) {
    const bool forced = get_before_dev_mon_screen() == 0xE50B;
    const int lo = forced ? T_DEVICE : DT_DEVICE;
    const int hi = L_DEVICE;
    int kind = sysmenu_word(232);
    if (dir < 0)
        kind = kind <= lo ? hi : kind - 1;
    else
        kind = kind >= hi ? lo : kind + 1;
    set_sysmenu_word(232, WORD(kind));
    DWORD max = 0, min = 0;
    get_devaddr_max_min(kind, &max, &min);
    if (get_moni_dword(305) > max) set_moni_dword(305, max);
}

void step_devsetting_addr(int dir) {
    const int kind = sysmenu_word(232);
    const int step = get_devsetting_step(kind, sysmenu_word(233));
    set_moni_dword(305, move_moni_devaddr(get_moni_dword(305), kind, long(dir) * step));
}

}  // namespace

WORD get_before_dev_mon_screen() {
    if ((set_device_dev.dev_type & DEVTYPE_INTERNAL) == 0) return 0xE500;
    const DWORD w = set_device_dev.dev_addr_org;
    if (w == 206) return 0xE508;
    if (w >= 234 && w < 234 + 4 * 8 && (w - 234) % 4 == 0) return 0xE50A;
    if (w >= 266 && w < 266 + 4 * 8 && (w - 266) % 4 == 0) return 0xE50B;
    return 0xE500;
}

STATUS push_system_register_up(uchar*) {
    set_sysmenu_word(196, WORD(wrap_step(sysmenu_word(196), 1, SYSREG_MAX)));
    return OK;
}
STATUS push_system_register_down(uchar*) {
    set_sysmenu_word(196, WORD(wrap_step(sysmenu_word(196), -1, SYSREG_MAX)));
    return OK;
}

// The value field is changed through its own keyboard.
STATUS push_shared_memory_value(uchar*) { return OK; }
STATUS push_shared_memory_select_up(uchar*) {
    step_shared_field(sysmenu_word(307), 1);
    return OK;
}
STATUS push_shared_memory_select_down(uchar*) {
    step_shared_field(sysmenu_word(307), -1);
    return OK;
}
STATUS push_shared_memory_slot_up(uchar*) {
    step_word(198, 1, SHM_SLOT_MAX);
    return OK;
}
STATUS push_shared_memory_slot_down(uchar*) {
    step_word(198, -1, SHM_SLOT_MAX);
    return OK;
}
STATUS push_shared_memory_bank_up(uchar*) {
    step_word(199, 1, SHM_BANK_MAX);
    return OK;
}
STATUS push_shared_memory_bank_down(uchar*) {
    step_word(199, -1, SHM_BANK_MAX);
    return OK;
}
STATUS push_shared_memory_addr_up(uchar*) {
    step_shared_addr(1);
    return OK;
}
STATUS push_shared_memory_addr_down(uchar*) {
    step_shared_addr(-1);
    return OK;
}

STATUS push_devsetting_devtype_up(uchar*) {
    step_devsetting_kind(-1);
    return OK;
}
STATUS push_devsetting_devtype_down(uchar*) {
    step_devsetting_kind(1);
    return OK;
}
STATUS push_devsetting_devaddr_up(uchar*) {
    step_devsetting_addr(1);
    return OK;
}
STATUS push_devsetting_devaddr_down(uchar*) {
    step_devsetting_addr(-1);
    return OK;
}
