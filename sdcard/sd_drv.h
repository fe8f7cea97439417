// SD card access.
#pragma once

#include "kernel/types.h"

// SD access is initialised for the inserted card.
extern BOOL is_initialized_sd;

STATUS init_sd_exist_card();
BOOL is_exist_sd_card();
// 0 while power is on.
int sd_power_down();
int init_sd_drv_(int is_movie);
STATUS init_sd_sound_file();
STATUS init_sd_sound();
STATUS init_sd_copy();
STATUS init_sd_copy_firm();
STATUS init_sd_plc_autocopy();

// Initialises SD access after a card was inserted.
int init_sd_drive();
// 0 on the first call after a card start, -1 later.
int automatic_download();
// No SD-to-panel file copy is running.
BOOL is_not_sdcopy();
// Stores one block of a sound file on the card; 0, or -1 with the card's
// error code in error class 8.
int write_sound_sd(const BYTE* bytes, uint32_t count, BYTE flags, WORD number);
// Closes the read descriptor of a sound file on the card; 0, or -1 with
// 0x1003 in error class 8.
STATUS close_sd_sound();
// One bit per SD reader that wants the SD-reading pop-up (bit 15 the
// line-graph file reader); 0 when none.
extern uint16_t msg_sd_read_status;
// Shows the SD-reading pop-up again.
STATUS draw_sd_reading_msg();
// An SD-card operation is running.
extern BOOL is_sd_function_running;
