// Services of other subsystems that the data store calls. Each group names
// its owner; where the owner's code is not in the tree yet, a marked
// placeholder in <folder>/<folder>_placeholders.cpp stands in for it.
#pragma once

#include "kernel/types.h"

#include <cstdint>

// ---- firmware and network services --------------------------------------------
// 1 when "/qv/data" is the mounted data partition; nothing is loaded when 0.
int data_area_is_mounted();
// Writes `length` bytes at a byte offset of the raw eMMC device; 0 or -1.
int image_write(uint32_t offset, const void* data, uint32_t length);
// Receivers of the firmware file and of a PLC driver file from the PC tool:
// 0, or their error code (32, 48, 64).
int toolcom_recv_firmware(const BYTE* bytes, uint32_t count, BYTE flags);
int toolcom_recv_plcdriver(const BYTE* bytes, uint32_t count, BYTE flags);

// ---- device access and PLC communication ---------------------------------------
// Loads a PLC driver file into the slot its name selects; 0 or -1.
int setup_plc_drv(const char* path);

// ---- system screens and security ------------------------------------------------
// Deletes the "-WORK" copy of the operator-password file.
void remove_security_work_file();
// Loads the system-menu file and enters its screens; 0 or -1.
int init_menu();
// Sets up the operator-password file's sector manager.
void init_security_data();

// ---- recipes ----------------------------------------------------------------------
int erase_recipe_data();
WORD is_exist_recipe_data();
// Stores one block of a recipe file: 0, 3 when the store is full, another
// nonzero value on any other failure.
int write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags);
void init_recipe_data();
// Address of the stored recipe file of a number (0-99), or null.
BYTE* get_recipe_file_address(WORD number);

// ---- PC-tool link -------------------------------------------------------------------
// True when the data file of a PLC driver (code 0x51) with that number exists
// and is not a directory.
BOOL is_exist_plc_driver_file(WORD number);

// ---- SD card --------------------------------------------------------------------------
BOOL is_not_sdcopy();
BOOL is_exist_sd_card();
// Stores one block of a sound file on the card; 0, or -1 with the card's
// error in error class 8.
int write_sound_sd(const BYTE* bytes, uint32_t count, BYTE flags, WORD number);

// ---- settings files in fixed areas --------------------------------------------------
int write_wrdev_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_wrdev_data();
void init_wrdev_data();
int write_passwd_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_passwd_data();
void init_passwd_data();
int write_font_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_font_data();
void init_font_data();
int write_ip_addr_data_(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_ip_addr_data();
void init_shipment_data();
void init_usersetlcd_data();
void init_plc_moni_setting_data();
void init_own_config_data();
void init_ip_addr_data();
void init_unit_num_data();

// ---- machine configuration loading ----------------------------------------------------
void init_machine_config();
int write_machine_config(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_machine_config();
BOOL is_exist_machine_config();
BOOL is_default_machine_config();
void change_machine_config_bank();
// Location of the sound data from the configuration: 1 on the SD card.
BYTE get_sound_data_locate();

// ---- pre-rendered (TrueType) fonts -----------------------------------------------------
void init_true_type_data();
void init_next_use_true_type();
void set_used_true_type_num(WORD number);
void add_next_use_true_type();
WORD get_next_true_type_num();
BOOL is_over_true_type_max();

// ---- error box ---------------------------------------------------------------------------
inline constexpr int ERROR_CLASS_NUM = 15;
inline constexpr int ERROR_CLASS_STORE = 7;   // data-store write
inline constexpr int ERROR_CLASS_SD = 8;      // SD card
extern errcd_t err_code_table[ERROR_CLASS_NUM];
extern WORD alarming_error;
int put_various_error();
int clear_various_error(int err_class);

// ---- backlight and wait icon (progress of a memory clear) -------------------------------
int set_backlight(uchar flag);
int set_brightness(int level);
extern BYTE machine_info_backlightcolor;
extern BOOL machine_info_backlightblink;
extern BYTE machine_info_brightness;
int draw_wait_icon();
int erase_wait_icon();

// ---- shared work buffer --------------------------------------------------------------------
// The one general 64 KiB work buffer, used in turn by several subsystems.
inline constexpr uint32_t SOUND_DATA_BUF_SIZE = 0x10000;
extern BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];

// ---- PLC port receive state (cleared when a sector of the PLC receive area is erased) ----
extern uint8_t plc_received;
extern uint8_t plc_receive_start;
extern uint8_t plc_recv_error;
