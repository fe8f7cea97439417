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

// Closes timed-out login windows, else the automatic logout.
int check_security_timer();
// Reads or writes (forced) `len` bytes of a system-menu internal device;
// `type` 0 bit or plain word, 1 number, 5 text.
int get_dev_sysmenu(int dev_type, DWORD dev_addr, int len, int type, void* val);
int set_dev_sysmenu(int dev_type, DWORD dev_addr, int len, int type, const void* val);
// Store the current LCD and touch settings as the factory or user file.
STATUS write_shipment();
STATUS write_userset();
// Deletes the "-WORK" copy of the operator-password file.
void remove_security_work_file();

// The selected target PLC from its settings file; -1 when none is stored.
int ReadSelectPLC();
// Takes the target-PLC selection that ReadSelectPLC answered.
int init_plc_select_data(int select);
// Brightness from a downloaded configuration, written into the user LCD
// file when bit 1 of write_userset_contrast_brightness_flag is set.
extern BYTE write_userset_brightness;
extern BYTE write_userset_contrast_brightness_flag;
// Rewrites the user LCD file with a downloaded brightness when the decoder
// flagged it, and reloads its LCD values.
STATUS write_userset_contrast_brightness();
// Screens from which the login and the password windows were opened.
extern uint16_t prev_screen_login;
extern uint16_t prev_screen_change_password;
// PLC communication is allowed while system screens are shown.
extern BOOL is_enable_sysmenu_com;
