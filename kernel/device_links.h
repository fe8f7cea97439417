// Services of other subsystems that the panel's device layer (touch, LCD
// and backlight, buzzer, power watch, DIP switch, hardware start-up) calls.
// Where the owner's header exists it is included; the rest are declared
// here, grouped by owner.
#pragma once

#include "firmware/emmc_image.h"       // image_read
#include "graphics/bitmap_core.h"      // turnover_bmp_core
#include "graphics/canvas.h"           // set_canvas_core
#include "graphics/graphics_types.h"
#include "graphics/rect_geometry.h"    // undo_rect_outside
#include "kernel/draw_display.h"       // is_lcd_halfturn
#include "kernel/panel_main.h"         // set_system_initial
#include "kernel/types.h"
#include "plccom/link_ctrl.h"          // start_touch_occupied
#include "store/basic_com.h"           // start_backlight_timer
#include "store/config_load.h"         // init_machine_config
#include "store/own_config.h"          // init_usersetlcd_data, init_shipment_data
#include "sysscreens/sysmenu.h"        // restart_security_timer
#include "toolcom/tool_port.h"         // init_usbc

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- screen change and diagnostics (runtime kernel) ---------------------------
// Requests a screen; 0, or -1 while a forced showing runs.
extern "C" int set_change_screen(uint16_t scr);
// The key click, unless the configuration or the PLC switched it off; 0.
int beep_touch();

// ---- display graphics: pop-up message screens ----------------------------------
// A pop-up message screen is up, and the system screen it shows.
extern BOOL is_show_screen_message;
extern uint16_t screen_message_num;

// ---- machine configuration loading --------------------------------------------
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
// The user and the factory LCD and touch settings files are stored.
WORD is_exist_usersetlcd_data();
WORD is_exist_shipment_data();

// ---- system screens and security -----------------------------------------------
// Stops the automatic-logout and screen-cancel timers; 0.
STATUS kill_security_timers();
// The system menu's backlight test runs (main loop and the test thread).
extern std::atomic<BOOL> backlight_testing;
// Forgets the target-PLC selection and deletes its file.
int ClearSelectPLC();

// ---- recipes and PLC files ----------------------------------------------------
// Which PLC-file screen is open (0 select, 1 name input, 2 none).
extern int screen_id_plc_file;
STATUS stop_plc_file_screen_timer();
STATUS start_plc_file_screen_timer(int id);

// ---- SD card -----------------------------------------------------------------------
// One bit per SD reader that wants the SD-reading pop-up.
extern uint16_t msg_sd_read_status;


// ---- firmware and network services ---------------------------------------------------
// Resets the FTP server configuration to its factory values; 0.
int ftp_init_inetd_config();
// QV350 shipping start: the firmware update from the SD card.
STATUS firmupdate_shipment();
