// Recipes and PLC files.
#pragma once

#include "kernel/types.h"

STATUS init_plc_file_screen();
STATUS init_recipe_data();
int check_plcfile_start();

// The PLC-file screen time-out; -1 when none runs.
int check_plc_file_timer();
// The recipe store.
int erase_recipe_data();                    // deletes the recipe files and empties the store; 0 or -1
WORD is_exist_recipe_data();                // nonzero when the store holds data
// Stores one block of a recipe file: 0, 3 when the store is full, another
// nonzero value on any other failure.
int write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags);
BYTE* get_recipe_file_address(WORD number); // stored recipe file of a number (0-99), or null

// Screen to return to from the PLC-file windows (0xFFFF none).
extern uint16_t prev_screen_plc_file;
// ---- recipe and PLC-file jobs on the PLC line ----
#include "plccom/device_table.h"

BOOL is_exist_read_recipe();
int next_read_recipe_denbun();
void get_read_recipe_denbun(DENBUN_MSG* req_msg);
BOOL is_exist_read_recipe_denbun();
BOOL is_exist_hmx_read_recipe_denbun();
void set_read_recipe_value(DENBUN_MSG* res_msg);
BOOL is_exist_write_recipe();
void delete_write_recipe();
BOOL is_plcfile_write_denbun_set();
void set_plcfile_write_denbun_cnt(int n);
int get_plcfile_write_denbun_cnt();
void set_plcfile_write_count_on();
BOOL is_plcfile_write_count_on();
void set_plcfile_write_count_off();
void set_write_plcfile_continue();

// Scan handlers of the recipe and PLC-file control-device entries: they
// read the entry's control device, and drive the recipe and PLC-file
// handshakes when it changed. 0.
STATUS check_recipe_ctrl_device(uchar* entry);   // 0x1B
STATUS check_plcfile_ctrl_device(uchar* entry);  // 0x25
// Button handlers of the PLC-file select, overwrite and name-input screens.
STATUS scan_cancel_plc_file_select(uchar* entry);  // 0x114F
STATUS scan_esc_plc_file_overwrite(uchar* entry);  // 0x1150
STATUS scan_ok_plc_file_overwrite(uchar* entry);  // 0x1151
STATUS scan_esc_input_plc_file(uchar* entry);  // 0x11A8
STATUS scan_ok_input_plc_file(uchar* entry);  // 0x11A9
