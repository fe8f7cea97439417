// PLACEHOLDERS of SD-card services; they do nothing (no card) and go away
// when the real code lands.
#include "kernel/screen_links.h"
#include "sdcard/sd_drv.h"

BOOL is_initialized_sd = FALSE;
STATUS init_sd_exist_card() { return OK; }
BOOL is_exist_sd_card() { return FALSE; }
int sd_power_down() { return 0; }
int init_sd_drv_(int) { return -1; }
STATUS init_sd_sound_file() { return OK; }
STATUS init_sd_sound() { return OK; }
STATUS init_sd_copy() { return OK; }
STATUS init_sd_copy_firm() { return OK; }
STATUS init_sd_plc_autocopy() { return OK; }

int init_sd_drive() { return 0; }
int automatic_download() { return -1; }
// PLACEHOLDERS of SD-card services that other work builds; each goes away
// when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

BOOL is_not_sdcopy() { return TRUE; }
int write_sound_sd(const BYTE*, uint32_t, BYTE, WORD) { return -1; }
// No sound file on the card is ever open for reading: nothing to close.
STATUS close_sd_sound() { return OK; }
// PLACEHOLDERS of the SD-reading pop-up: no reader wants it.
uint16_t msg_sd_read_status = 0;
STATUS draw_sd_reading_msg() { return OK; }

// PLACEHOLDERS: no SD-reading pop-up, no SD error device is written.
STATUS kill_sd_reading_msg() { return OK; }
STATUS send_sd_error_device(int) { return OK; }
STATUS send_init_sd_error_device() { return OK; }
STATUS check_sd_free_space() { return OK; }
// PLACEHOLDER (SD card): no operation runs.
BOOL is_sd_function_running = FALSE;
