// System screens, security and the PLC monitor.
#pragma once

#include "kernel/types.h"

STATUS init_menu_modules();
STATUS init_security_module();
STATUS init_security_timer();
STATUS init_security_set_screen();
STATUS init_security_data();
STATUS init_plc_monitor_init_app();
int init_menu();
STATUS restart_security_timer();

// Deletes the "-WORK" copy of the operator-password file.
void remove_security_work_file();
