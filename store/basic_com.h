// Basic-communication areas, language change, automatic paging and the
// backlight idle timer.
//
// Word area (3 words): +0 screen the PLC asks for, +1 unused, +2 user
// screen the panel shows. Bit area (3 words): +0 the PLC's control word
// (BASIC_BIT_* below), +1 unused, +2 the panel's status bits. Language
// device (2 words): +0 language the PLC asks for, +1 language the panel
// uses.
#pragma once

#include "kernel/types.h"

// Control word of the bit area.
inline constexpr WORD BASIC_BIT_BUZZER = 0x8000;
inline constexpr WORD BASIC_BIT_FORCED_SCREEN = 0x4000;
inline constexpr WORD BASIC_BIT_BACKLIGHT_CTRL = 0x2000;
inline constexpr WORD BASIC_BIT_BACKLIGHT_BLINK = 0x1000;
inline constexpr WORD BASIC_BIT_BACKLIGHT_COLOR = 0x0C00;
inline constexpr WORD BASIC_BIT_BEEP_OFF = 0x0200;
inline constexpr WORD BASIC_BIT_REVERSE = 0x0100;
inline constexpr WORD BASIC_BIT_BRIGHTNESS = 0x00F0;

// Status bits of word +2 of the bit area.
inline constexpr int BASIC_STS_INPUTTING = 0;
inline constexpr int BASIC_STS_BATTERY = 1;
inline constexpr int BASIC_STS_BATLOW = 2;
inline constexpr int BASIC_STS_LOGIN = 3;
inline constexpr int BASIC_STS_CHANGE_PASS = 4;
inline constexpr int BASIC_STS_SD_CARD = 5;

// ---- word area ------------------------------------------------------------
STATUS init_basic_com_word();
uint16_t get_plc_screen_number();
uint16_t get_hmx_screen_number();
// Reports the user screen shown (unforced write); nothing during an
// in-place redraw. 0.
int set_hmx_screen_number(uint16_t screen_no);

// ---- bit area -------------------------------------------------------------
// The bit area as last read; word 0 is the control word.
extern WORD basic_bit_value[3];
// The battery-low bit last written.
extern BOOL is_low_bat_flag_on;
// The SD bit last written (1 card present).
extern BOOL sd_existed_check;

STATUS init_basic_com_bit();
// Start-up values of the status bits. 0.
int set_basic_com_bitdev();
// Reads the bit area from the read cache into basic_bit_value.
STATUS get_basic_com_bit_device();
BOOL is_buzzer_on_basic_com();
BOOL is_enabled_backlight_basic_com();
BOOL is_invalid_beep_touch_basic_com();
BOOL is_invalid_display_reverse_basic_com();
int get_backlight_mode();        // 1 blink
int get_base_backlightcolor();   // 0-3
int get_base_brightness();       // 0-15, 0 the operator's own level
// The forced-screen bit has just turned on; showing_forced takes the bit.
BOOL is_change_screen_basic_com();
int set_inputting_flag(int flag);
int set_battery_flag(int flag);
int set_batlow_flag(int flag);
int set_login_flag(int flag);
int set_change_pass_flag(int flag);
int set_insert_sd_card_flag(int flag);
int check_bat_low_flag(int is_init);
// Reports SD card insertion and removal to the PLC.
extern "C" int check_insert_sd_card_flag(int is_init);

// ---- backlight idle timer ---------------------------------------------------
// The idle timer (0 none) and whether it switched the backlight off.
extern TIMER_ID backlight_tmid;
extern BOOL auto_off;
// 1 while the power-return check runs.
extern uint8_t power_on_recovery_flag;

BOOL is_backlight_auto_off();
int start_backlight_timer();
// Lights the backlight and restarts the idle timer; -1 without supply.
STATUS set_backlight_on();
// The backlight idle timer of the status step.
extern "C" int check_backlight_timer();
int check_backlight_power();

// ---- automatic paging -------------------------------------------------------
extern TIMER_ID auto_paging_tmid;
extern uint16_t auto_paging_screen;

STATUS init_auto_paging();
int set_next_auto_paging();
int check_auto_paging();
int check_paging_timeup();

// ---- language -----------------------------------------------------------------
// The language number set last.
extern uint8_t curr_lang_num;

STATUS init_change_lang();
int8_t get_plc_lang_number();
int8_t get_hmx_lang_number();
int set_hmx_lang_number(int8_t lang_no);
STATUS set_change_lang(int8_t lang_no);
