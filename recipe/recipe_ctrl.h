// The control devices of recipes and PLC files: four 16-bit words in the
// PLC (or the panel's internal device memory). Word 0 carries the PLC's
// requests (bit 0 write, 1 read, 2 delete, 4 continuous transfer) and the
// panel's answers (bit 8 write done, 9 read done, 10 delete done, 15
// error); word 1 the file number, word 2 the block number, word 3 the
// error code of the last job (written by the panel, never read back).
//
// The panel keeps one image of the words for both devices: reading a device
// copies its words 0-2 into it; the tests look at the image only. The
// PLC-file write-back writes only the bits marked changed.
//
// Main-loop thread only.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

inline constexpr WORD RECIPE_CTRL_WRITE = 0x0001;
inline constexpr WORD RECIPE_CTRL_READ = 0x0002;
inline constexpr WORD RECIPE_CTRL_DELETE = 0x0004;
inline constexpr WORD RECIPE_CTRL_CONTINUE = 0x0010;
inline constexpr WORD RECIPE_CTRL_WRITE_END = 0x0100;
inline constexpr WORD RECIPE_CTRL_READ_END = 0x0200;
inline constexpr WORD RECIPE_CTRL_DELETE_END = 0x0400;
inline constexpr WORD RECIPE_CTRL_ERROR = 0x8000;

extern std::array<WORD, 4> recipe_ctrl_value;

// Clears the image and the change marks.
void init_recipe_ctrl();

// Words 0-2 of the recipe or PLC-file control device into the image.
void get_recipe_ctrl_device();
void get_plcfile_ctrl_device();

BOOL is_started_write_recipe();
BOOL is_started_read_recipe();
BOOL is_started_delete_recipe();
BOOL is_finished_write_recipe();
BOOL is_finished_read_recipe();
BOOL is_finished_delete_recipe();
BOOL is_finished_write_plcfile();
BOOL is_finished_read_plcfile();
BOOL is_continue_trans_plcfile();
int16_t get_recipe_file_number();
int16_t get_recipe_block_number();

void complete_write_recipe();
void complete_read_recipe();
void complete_delete_recipe();
void finish_write_recipe();
void finish_read_recipe();
void finish_delete_recipe();
// Code to word 3, bit 15 with it; codes 4 and 5 raise the SD error.
void set_recipe_ctrl_error(int code);
void set_continue_trans_on_plcfile();
void set_continue_trans_off_plcfile();
void set_write_off_plcfile();
void set_read_off_plcfile();
void set_plcfile_block_number(WORD number);

// Write-back through the write queue: the recipe device gets word 3 and
// bits 15, 8, 9, 10 of word 0; the PLC-file device words 2, 3 and the
// marked bits 15, 0, 1, 4, 8, 9 (the marks are cleared).
void update_recipe_ctrl_device();
void update_plcfile_ctrl_device();
