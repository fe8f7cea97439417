// PLACEHOLDERS: stand-ins for objects of the system screens that are not
// built yet. Each is removed when the real object lands.
#include "sysscreens/sysscreens_placeholders.h"

BYTE write_userset_brightness;
BYTE write_userset_contrast_brightness_flag;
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

// PLACEHOLDER of the PLC monitor's drawing state: idle.
MONI_DRAW_STAT moni_draw_stat = STAT_MONI_DRAW_NORMAL;
