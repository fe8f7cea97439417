// System screens, security and the PLC monitor.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

STATUS init_security_module();
STATUS init_security_timer();
STATUS init_security_set_screen();
STATUS init_security_data();
STATUS init_plc_monitor_init_app();
int init_menu();
STATUS restart_security_timer();

// Closes timed-out login windows, else the automatic logout.
extern "C" int check_security_timer();
// Reads or writes (forced) `len` bytes of a system-menu internal device;
// `type` 0 bit or plain word, 1 number, 5 text.
extern "C" int get_dev_sysmenu(int dev_type, DWORD dev_addr, int len, int type, void* val);
extern "C" int set_dev_sysmenu(int dev_type, DWORD dev_addr, int len, int type, const void* val);
// The system-menu devices the system screens read and write: two word
// areas (their sizes in words) and the bits of the first one.
inline constexpr int SYSMENU_DEV_WORDS_E = 0xAE;
inline constexpr int SYSMENU_DEV_WORDS_E_NUM = 82;
inline constexpr int SYSMENU_DEV_WORDS_F = 0xAF;
inline constexpr int SYSMENU_DEV_WORDS_F_NUM = 702;
inline constexpr int SYSMENU_DEV_BITS = 0x8E;
// One number word or one bit of those devices.
inline WORD sysmenu_word(DWORD addr) {
    WORD v = 0;
    get_dev_sysmenu(SYSMENU_DEV_WORDS_F, addr, 2, 1, &v);
    return v;
}
inline void set_sysmenu_word(DWORD addr, WORD v) { set_dev_sysmenu(SYSMENU_DEV_WORDS_F, addr, 2, 1, &v); }
inline BYTE sysmenu_bit(DWORD addr) {
    BYTE v = 0;
    get_dev_sysmenu(SYSMENU_DEV_BITS, addr, 1, 0, &v);
    return v;
}
inline void set_sysmenu_bit(DWORD addr, BYTE v) { set_dev_sysmenu(SYSMENU_DEV_BITS, addr, 1, 0, &v); }
// Store the current LCD and touch settings as the factory or user file.
extern "C" STATUS write_shipment();
extern "C" STATUS write_userset();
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

// The security set in force, and whether the operator-password file is
// stored for a set.
extern uint8_t current_security;
BOOL is_exist_security_data_num(uint8_t security_set);
// The Ethernet interface version (ether_ver) to the system-menu words.
STATUS set_sysmenu_ether_ver();
// The MAC address of "eth0" to system-menu words 74-79.
STATUS init_sysmenu_dev_mac();
// The PLC chosen for the system-menu PLC functions and the PLC monitor:
// driver slot (255 none) and station.
typedef struct _SELECT_PLC_INFO {
    uint8_t model_idx;
    uint16_t plc_idx;
} SELECT_PLC_INFO;
extern SELECT_PLC_INFO select_plc;
// Appends the unit number of the selected PLC to `text`, which holds the
// header character (text[0]); writes two or three characters and a NUL at
// text[1]. Three when the selected slot's driver answers capability 5 (an
// empty slot or no selection: two). Slot 0 on the 1:N PLC network
// (link_type bit 1): the station number in decimal; otherwise "EE"/"EEE".
// Returns the capability (TRUE: three characters).
BOOL add_cmd_select_plc_unit_no(char* text);

// Turns a system screen's function text, or a system-function switch's
// name (a length byte's worth of text: len bytes at text), into a
// scan-function code and the panel-internal device it works on with its
// byte count. 0.
int get_func_param(int len, const uchar* text, uint16_t* func_code, REFERENCE_DEVICE* dev);
// Bytes of a device type's access size: word 2, double word 4, bit and byte 1.
int get_devsize_sysmenu(uint8_t type);
// Registered number of a screen stored in the system-menu file.
uint16_t map_menu_screen_number(uint16_t stored);
// Registers the screens and fonts of a system-menu file held at buf (size
// bytes); a record reaching past its end ends the walk.
int register_menu_records(BYTE* buf, uint32_t size);

// Sets the start-up flags of the system-menu modules.
STATUS init_menu_modules();
// Entry of every system-menu visit: fills the devices, resets the SD menu,
// the LAN client and the cipher keys.
STATUS init_system_menu();
// Fills the system-menu devices.
STATUS init_sysmenu_dev();
// The SD menu's password input (8 characters at word 121): the screen
// password of a copy between card and panel and the PLC password typed on
// the SD menu's screens. Cleared once the entry was decided, so that no
// password stays in the device.
inline constexpr DWORD WORD_SD_PASSWORD = 121;
inline constexpr DWORD SD_PASSWORD_WORDS = 4;
STATUS init_sysmenu_dev_password();
// Five characters of a version: "1.10 " for 0x1100, "1.234" for 0x1234.
void ver_to_str(uint16_t version, char* text);
// A touch-calibration step as the calibration screen shows it.
int touch_point_to_dev(int step);
// The calibration screen's step (word 110) back to step 0, as shown.
void init_sysmenu_dev_touch();
// Resets the SD-menu state of the system menu.
STATUS init_system_menu_sd();
