// PLACEHOLDERS: stand-ins for objects of the system screens that are not
// built yet. Each is removed when the real object lands.
#include "sysscreens/sysscreens_placeholders.h"

BYTE write_userset_brightness;
BYTE write_userset_contrast_brightness_flag;
BOOL is_moni_no_update = FALSE;
// PLACEHOLDERS of system-screen and security services; they do nothing and
// go away when the real code lands.
#include "sysscreens/sysmenu.h"

STATUS init_menu_modules() { return OK; }
STATUS init_security_module() { return OK; }
STATUS init_security_timer() { return OK; }
STATUS init_security_set_screen() { return OK; }
STATUS init_security_data() { return OK; }
STATUS init_plc_monitor_init_app() { return OK; }
int init_menu() { return 0; }
STATUS restart_security_timer() { return OK; }

int check_security_timer() { return 0; }
int get_dev_sysmenu(int, DWORD, int, int, void*) { return 0; }
int set_dev_sysmenu(int, DWORD, int, int, const void*) { return 0; }
STATUS write_shipment() { return OK; }
STATUS write_userset() { return OK; }
// PLACEHOLDERS of system-screen and security services that other work
// builds; each goes away when the real code lands. None of this is the
// feature.
#include "kernel/device_links.h"

// PLACEHOLDERS (security): no timers run.
STATUS kill_security_timers() { return 0; }
// PLACEHOLDER (system menu): no backlight test runs.
BOOL backlight_testing = 0;
// PLACEHOLDER (target-PLC selection): nothing is selected.
int ClearSelectPLC() { return 0; }
void remove_security_work_file() {}
// PLACEHOLDER of the PLC monitor's drawing state: idle.
MONI_DRAW_STAT moni_draw_stat = STAT_MONI_DRAW_NORMAL;
