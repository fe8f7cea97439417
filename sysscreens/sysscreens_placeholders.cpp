// PLACEHOLDERS: stand-ins for objects of the system screens that are not
// built yet. Each is removed when the real object lands.
#include "kernel/screen_links.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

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

// PLACEHOLDERS (target-PLC selection, user LCD file after a download):
// nothing is selected or rewritten.
int ReadSelectPLC() { return -1; }
int init_plc_select_data(int) { return 0; }
STATUS write_userset_contrast_brightness() { return OK; }
// PLACEHOLDERS of the system menu and security the screen change and the
// start-up call: nothing to initialise or send.
STATUS init_system_menu() { return OK; }
STATUS init_security_timer_use() { return OK; }
STATUS init_security_set_screen_use() { return OK; }
STATUS send_init_security_level() { return OK; }
uint8_t start_keyboard = 0;
// PLACEHOLDERS: no login or password window was opened.
#include "sysscreens/sysmenu.h"
uint16_t prev_screen_login = 0;
uint16_t prev_screen_change_password = 0;
// PLACEHOLDER (PLC monitor): no monitor screen is being moved to.
#include "sysscreens/plc_monitor.h"
WORD plc_moni_next_scr = 0xFFFF;
// PLACEHOLDER (system screens): communication allowed.
BOOL is_enable_sysmenu_com = TRUE;
