// PLC-file jobs: the watcher of the PLC-file control device (scan entry
// 0x25, declared in plc_file.h), the write job (CSV file to PLC devices) and
// the read job (PLC devices to a CSV file), both in sections of at most 100
// table entries (the setting's header devices first), the continuous
// transfer of layout 0x21 block by block, the setting's folder on the card
// and the automatic CSV names.
//
// The job record and the section table are recipe_mng and recipe_table
// (recipe_job.h, task 2). A write section's device writes carry the job's
// write tag; the section counts as sent when the send scheduler's count has
// run down and the receive path has confirmed every one of the job's own
// writes, whatever else was queued meanwhile.
//
// Main-loop thread only.
#pragma once

#include <cstddef>

#include "kernel/types.h"
#include "recipe/plc_file.h"
#include "recipe/recipe_data.h"

// The folder of all PLC-file settings on the card.
inline constexpr const char* PLCFILE_DIR = "/mnt/card/qv_recipe";
inline constexpr int PLCFILE_SETTING_NUM = 100;  // settings 0-99
// Automatic names a write job can load: 0000-003F.
inline constexpr int PLCFILE_AUTO_NAME_MAX = 63;
// Automatic names a read job searches for a free one: 0000-01FF.
inline constexpr int PLCFILE_AUTO_SEARCH_NUM = 512;

// Clears plcfile_info and the ten header-line records.
void init_plcfile_info();
// Decodes the head of setting `file_num`: 0, or -1 with code 1 in the
// control image when there is none or it is refused.
int load_plcfile_config_header(int file_num);
// Fills the current section table; its entry count (0 when the setting is
// absent, -1 when it cannot be decoded).
int get_plcfile_table(int file_num, RECIPE_TABLE* table);

// The setting's folder name ("%s%04x" with the setting's prefix, or
// "%04x"); -1 when the prefix is not a plain folder name (a '/', a '\\',
// "." or "..").
int get_plcfile_folder_name(int file_num, char* out, size_t size);
// Enter the setting's folder below PLCFILE_DIR (the write form creates the
// missing folders): 0, or -1 (no card, card locked, folder not entered).
int set_plcfile_sd_read_directry(int file_num);
int set_plcfile_sd_write_directry(int file_num);
// Automatic names from word 2 of the control device: the write job's
// (0-63) and the read job's (0-63, or 0xFFFF for the first free name with
// the next one deleted). 0, or -1 with the code in the control image.
int set_plcfile_read_csv_name_auto();
int set_plcfile_write_csv_name_auto();
// The name chosen on the screens (at most 16 characters) becomes the CSV
// name of the job.
void set_csv_filename_plcfile(const char* name);

// Build and queue the current write section; start reading the current
// section (the PLC-file form of set_read_recipe_data). 0, or -1 with the
// code and the done bit in the control image.
int set_write_plcfile_data();
int set_read_plcfile_data();
// Called by the receive path after the last answer of a read section.
void set_read_plcfile_section_done();
// The manual start of a job that waited for its screen.
int write_manual_recipe();
int read_manual_recipe();

// The operator left a PLC-file screen: read the control device, clear the
// request bit (write or read) and bit 4, write them back, end the job.
void set_device_bit_write_off_plcfile();
void set_device_bit_read_off_plcfile();

BOOL is_plcfile_mode_read();
BOOL is_plcfile_scanmode_endwatch();
const PLCFILE_INFO* get_plcfile_fileinfo();
BOOL is_plcfile_auto_setting();
BOOL plcfile_check_1st_time();
BOOL is_plcfile_finish_making_table();
