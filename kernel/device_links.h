// Services of other subsystems that the panel's device layer (touch, LCD
// and backlight, buzzer, power watch, DIP switch, hardware start-up) calls.
// Each group names its owner; where the owner's code is not in the tree
// yet, a marked placeholder in <folder>/<folder>_placeholders.cpp stands in
// for it.
#pragma once

#include "graphics/geometry.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>

// ---- start-up, screen change, diagnostics (runtime kernel) -------------------
// The LCD shows its picture turned by 180 degrees (set by the first flush).
extern BOOL is_lcd_halfturn;
// Backup memory is cleared at the next start.
void set_system_initial();
// Requests a screen; 0, or -1 while a forced showing runs.
int set_change_screen(uint16_t scr);
// The key click, unless the configuration or the PLC switched it off; 0.
int beep_touch();

// ---- display graphics ----------------------------------------------------------
// A pop-up message screen is up, and the system screen it shows.
extern BOOL is_show_screen_message;
extern uint16_t screen_message_num;
// Copies a rectangle (canvas coordinates) of the work canvas to the LCD now.
void set_canvas_core(RECT* rect);
// Inverts every pixel bit of `rect` clipped to `base_rect` in the memory-map
// area `id` (1: straight in the LCD frame memory, LCD coordinates). 0.
STATUS turnover_bmp_core(RECT* base_rect, RECT* rect, int id);

// ---- machine configuration loading --------------------------------------------
// Sets up the configuration's sector manager and clears the portrait flag.
STATUS init_machine_config();
// Loads the LCD values of the user (0) or factory (1) settings file into
// lcd_config and applies them; 0.
int load_lcd_file(int type);

// ---- basic communication and the backlight idle timer --------------------------
// The PLC controls the backlight through the basic-communication area.
BOOL is_enabled_backlight_basic_com();
// The idle timer has switched the backlight off.
BOOL is_backlight_auto_off();
// Switches the backlight on and restarts the idle timer; -1 without supply.
STATUS set_backlight_on();
// Restarts the backlight idle timer; 0.
int start_backlight_timer();

// ---- data store ------------------------------------------------------------------
// Loads every stored data file into the data image (load_from_program
// first, then start_from, then init_from).
void load_from_program();
int start_from();
void init_from();
// The storage's manufacturer identifier, taken at start-up.
extern int from_manufacturerID;
// Deletes the stored data files (completely: also the settings files but
// the factory LCD and touch file; plcbackup: the backup folder); 0.
int erase_all_from_data(WORD is_completely, WORD is_plcbackup);
// The user and the factory LCD and touch settings files.
void init_usersetlcd_data();
void init_shipment_data();
WORD is_exist_usersetlcd_data();
WORD is_exist_shipment_data();

// ---- system screens and security -----------------------------------------------
// Stops the automatic-logout and screen-cancel timers; 0.
STATUS kill_security_timers();
// Restarts the automatic-logout timer (and the screen-cancel timer); 0.
STATUS restart_security_timer();
// The system menu's backlight test runs.
extern BOOL backlight_testing;
// Forgets the target-PLC selection and deletes its file.
int ClearSelectPLC();

// ---- recipes and PLC files ----------------------------------------------------
// Which PLC-file screen is open (0 select, 1 name input, 2 none).
extern int screen_id_plc_file;
STATUS stop_plc_file_screen_timer();
STATUS start_plc_file_screen_timer(int id);

// ---- device access: the multi-panel link ---------------------------------------
// Refreshes the link occupation after a touch; 0.
STATUS start_touch_occupied();

// ---- SD card -----------------------------------------------------------------------
// One bit per SD reader that wants the SD-reading pop-up.
extern uint16_t msg_sd_read_status;

// ---- PC-tool link --------------------------------------------------------------------
// Opens the USB tool port and starts its thread.
STATUS init_usbc();

// ---- firmware and network services ---------------------------------------------------
// Reads `size` bytes of the raw eMMC from `offset`; 0, or -1.
int image_read(uint32_t offset, void* data, size_t size);
// Resets the FTP server configuration to its factory values; 0.
int ftp_init_inetd_config();
// QV350 shipping start: the firmware update from the SD card.
STATUS firmupdate_shipment();
