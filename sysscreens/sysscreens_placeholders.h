// Objects of the system screens that the configuration decoder sets and that
// are not built yet; their stand-in definitions are in
// sysscreens_placeholders.cpp.
#pragma once

#include "kernel/types.h"

// Brightness from a downloaded configuration, written into the user LCD
// file when bit 1 of write_userset_contrast_brightness_flag is set.
extern BYTE write_userset_brightness;
extern BYTE write_userset_contrast_brightness_flag;

void remove_security_work_file(void);       // deletes the "-WORK" copy of the operator-password file
int init_menu(void);                        // loads the system-menu file; 0 or -1
void init_security_data(void);              // the operator-password file's sector manager
