// Settings files in fixed areas and the own-config area.
//
// Six kinds of single data file have a fixed area of their own in the data
// image (write-device rows, screen password, factory and user LCD and touch
// settings, font, PLC-monitor setting); each has the same six operations.
// The IP-address file and the unit-number file share the own-config area,
// the IP-address file first, indexed by a three-entry table.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstdint>

// ---- the LCD and touch settings record (factory 0x60 and user 0x61 files) ----

typedef struct _LCD_PARAM {
    BYTE contrast;
    BYTE vcom;
    BYTE bright;
} PACKED LCD_PARAM;

// Touch readings of a calibration point; little-endian in the file.
typedef struct _TOUCH_POINT_LE {
    BYTE x[2];
    BYTE y[2];
} PACKED TOUCH_POINT_LE;

typedef struct _LCD_TOUCH {
    TOUCH_POINT_LE lefttop;
    TOUCH_POINT_LE rightbottom;
} PACKED LCD_TOUCH;

typedef struct _MACHINE_SETTING {
    BYTE file_header[14];
    LCD_PARAM lcd_param;
    BYTE reserve;
    LCD_TOUCH lcd_touch;
    BYTE LED_brightness;
    BYTE default_menu_lang;     // absent (0, QV350 2) in records of 27 bytes or fewer
} PACKED MACHINE_SETTING;
static_assert(sizeof(MACHINE_SETTING) == 28);

inline constexpr uint32_t MACHINE_SETTING_SIZE = 28;
// The menu language a settings record without one stands for.
BYTE get_setting_default_menu_lang();

// PLC-monitor setting record length (its body belongs to the PLC monitor).
#if PANEL_MODEL == MODEL_QV350
inline constexpr uint32_t PLC_MONITOR_SETTING_SIZE = 571;
#else
inline constexpr uint32_t PLC_MONITOR_SETTING_SIZE = 620;
#endif

// ---- the family of fixed-area kinds -------------------------------------------

STATUS init_wrdev_data();
int write_wrdev_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_wrdev_data();
WORD is_exist_wrdev_data();
BOOL is_vacant_wrdev_data(uint32_t n);
BYTE* get_wrdev_data_address();

STATUS init_passwd_data();
int write_passwd_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_passwd_data();
WORD is_exist_passwd_data();
BOOL is_vacant_passwd_data(uint32_t n);
BYTE* get_passwd_data_address();

// The stamped kinds overwrite the header of what they store with their own.
STATUS init_shipment_data();
int write_shipment_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_shipment_data();
WORD is_exist_shipment_data();
BOOL is_vacant_shipment_data(uint32_t n);
// A copy of the stored factory record (28 bytes, default_menu_lang filled in
// for shorter records); valid until the next call.
MACHINE_SETTING* get_shipment_data_address();

STATUS init_usersetlcd_data();
int write_usersetlcd_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_usersetlcd_data();
WORD is_exist_usersetlcd_data();
BOOL is_vacant_usersetlcd_data(uint32_t n);
BYTE* get_usersetlcd_data_address();

STATUS init_font_data();
int write_font_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_font_data();
WORD is_exist_font_data();
BOOL is_vacant_font_data(uint32_t n);
BYTE* get_font_data_address();
// Low 16 bits of the stored font file's number, 0 when none is stored.
WORD get_font_data_screen_num();

STATUS init_plc_moni_setting_data();
int write_plc_moni_setting_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_plc_moni_setting_data();
WORD is_exist_plc_moni_setting_data();
BOOL is_vacant_plc_moni_setting_data(uint32_t n);
BYTE* get_plc_moni_setting_data_address();

// The factory file's menu language, 0 without one (QV350 2).
BYTE load_sipment_default_lang_no();

// ---- the own-config area ------------------------------------------------------

typedef struct _OWN_DATA_ADDR {
    uint16_t file_num;
    BYTE* data_addr;
    BOOL valid;
} OWN_DATA_ADDR;

inline constexpr int OWN_DATA_ADDR_NUM = 3;
extern OWN_DATA_ADDR own_data_addr[OWN_DATA_ADDR_NUM];

inline constexpr uint32_t IP_ADDR_FILE_SIZE = 85;
#if PANEL_MODEL == MODEL_QV350
inline constexpr uint32_t UNIT_NUM_FILE_SIZE = 53;
#else
inline constexpr uint32_t UNIT_NUM_FILE_SIZE = 61;
#endif

// Entry of a number in own_data_addr, or -1.
int get_own_data_tbl_index(WORD number);

STATUS init_own_config_data();
STATUS init_ip_addr_data();
STATUS init_unit_num_data();
void restore_own_config_tbl_from();

// Stores one block of the IP-address or unit-number file. The file is kept
// on disk under its own name and length; when its last block is stored the
// area in the image is rebuilt (IP-address file first) so that look-ups see
// the new file at once. 0 or -1 (the stored file then stays as it was).
int write_ip_addr_data_(const BYTE* bytes, uint32_t n, BYTE flags);
int write_unit_num_data_(const BYTE* bytes, uint32_t n, BYTE flags);
int write_own_config_data_(const BYTE* bytes, uint32_t n, WORD number, BYTE flags);
int erase_ip_addr_data();
int erase_unit_num_data();
int erase_own_config_data();
WORD is_exist_ip_addr_data();
WORD is_exist_unit_num_data();
BOOL is_vacant_ip_addr_data(uint32_t n);
BOOL is_vacant_unit_num_data(uint32_t n);
BYTE* get_ip_addr_data_address();
BYTE* get_unit_num_data_address();
int erase_all_own_config_data();
BYTE* get_own_config_data_head_address();
WORD is_exist_all_own_config_data();

// The one general 64 KiB work buffer, used in turn by several subsystems.
inline constexpr uint32_t SOUND_DATA_BUF_SIZE = 0x10000;
extern BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];
BYTE* get_own_config_work();

// Reads a stored data file from disk into buf (its whole length, file_bytes
// + 4, at most max bytes; a longer file is refused). `create` opens it as
// the data files are opened (read-write, created if missing). Failures are
// reported in the store's message form with `func`. Answers the bytes read,
// or 0 on failure (buf then keeps what it held).
uint32_t read_stored_file(const char* panel_path, BYTE* buf, uint32_t max, bool create, const char* func);
