// Operator security: the operator password file, the security check of
// guarded parts, the current level and its output to the PLC, the logout
// and cancel timers, and the login and change-password screens.
//
// An operator is known by a password alone. Each registered user has a
// one-byte user number, a level 1-15 and an 8-byte password stored masked
// with the 8-byte mask pass_pattern (a setting; the PC tool must use the
// same one). Passwords, masked or not, are never logged or shown.
//
// Timer delays are in units of 10 s (the configured value times 10,000 ms).
// Everything here runs on the main-loop thread.
#pragma once

#include <cstdint>

#include "kernel/change_screen.h"
#include "kernel/types.h"

// ---- password file ------------------------------------------------------------

inline constexpr int PASSWORD_LEN = 8;
inline constexpr uint16_t SECURITY_NO_USER = 0xFFFF;
// User numbers are one byte in the file: 0-255.
inline constexpr WORD SECURITY_USER_NUM_MAX = 255;
// Head of the file: 58 bytes, then the title, the user count and the users.
inline constexpr uint32_t SECURITY_HEAD_SIZE = 58;
inline constexpr uint32_t SECURITY_TITLE_SIZE_OFFSET = 57;
inline constexpr uint32_t SECURITY_BODY_LEN_OFFSET = 41;
// A user record is 11 bytes plus its comment.
inline constexpr uint32_t SECURITY_RECORD_FIXED = 11;
inline constexpr uint8_t SECURITY_LEVEL_MAX = 15;

// The masked form uses this mask; its default is the one setting value.
void set_pass_pattern(const BYTE pattern[PASSWORD_LEN]);
void reset_pass_pattern();
// Masks or unmasks 8 bytes in place.
void get_xor_password(BYTE pass[PASSWORD_LEN]);

// Sets up the manager over the loaded file (0).
STATUS init_security_data();
// Reads the stored file into its area again: 0, -1 on a failed read.
int reload_security_file(const char* panel_path);
extern uint8_t current_security;
BOOL is_exist_security_data_num(uint8_t security_set);
BYTE* get_security_data_address_num(uint8_t security_set);
// Look-up by normalised password: the user number and its level, or
// 0xFFFF when no valid user owns it.
uint16_t check_registration_password(const BYTE pass[PASSWORD_LEN], uint8_t* level);
// Address of the record of a user, or null.
const BYTE* get_security_userdata_addr(uint8_t user);
// The user's level and unmasked password: 0; level 1 and 8 NUL bytes with
// -1 for an unknown user.
int get_userlevel_password(uint8_t user, uint8_t* level, BYTE pass[PASSWORD_LEN]);
// Rewrites of the file through its "-WORK" file and a rename: 0 or -1.
// Level 0 in set_new_password keeps the stored level.
int set_new_password(uint8_t user, uint8_t level, const BYTE pass[PASSWORD_LEN]);
int add_new_password(uint8_t user, uint8_t level, const BYTE pass[PASSWORD_LEN]);
int del_password(uint8_t user);
// One block of a new file (flags: bit 0 first, bit 1 last); the last block
// renames the work file over the file and reloads it. 0 or -1.
int write_security_data(const BYTE* buffer, uint32_t length, BYTE flags);
// Deletes the work file a broken rewrite left.
void remove_security_work_file();
// Panel path of the file and of its work file.
const char* get_security_filename();
const char* get_security_work_filename();

// Password text forms of an 8-character field: leading spaces dropped and
// spaces appended, then every space turned into NUL.
void right_to_left(BYTE pass[PASSWORD_LEN]);
void spc_to_null(BYTE pass[PASSWORD_LEN]);
void normalize_password(BYTE pass[PASSWORD_LEN]);

// ---- check, level and timers ------------------------------------------------------

inline constexpr uint8_t SECURITY_ALLOWED = 255;
inline constexpr uint8_t SECURITY_DENIED = 0;
inline constexpr uint8_t SECURITY_DENIED_BEEP = 1;
inline constexpr uint8_t SECURITY_DENIED_LOGIN = 16;
inline constexpr TIMER_COUNT SECURITY_TIME_UNIT_MS = 10000;

// 255 allowed; else 0 (silent), 1 (error beep) or 16 (open the login
// screen of the part's login number).
uint8_t check_security_action(uint8_t level, uint8_t denied_action, uint8_t login_num);
int set_send_security_level(uint8_t level);
int send_security_level(uint8_t level);
STATUS send_init_security_level();
BOOL is_enabled_output_send();
int start_security_logout_timer();
int start_security_cancel_timer(uint8_t delay);
STATUS restart_security_timer();
int kill_login_timer();
int kill_cancel_timer();
STATUS kill_security_timers();
STATUS init_security_timer();
STATUS init_security_timer_use();
extern "C" int check_security_timer();
STATUS init_security_ctrl();
STATUS init_security_module();
// The timers' ids, -1 when not running (for tests and the touch handling).
TIMER_ID get_security_logout_timer();
TIMER_ID get_security_cancel_timer();

// ---- login and change-password screens ---------------------------------------------

inline constexpr uint16_t SCREEN_LOGIN = 0xE400;
inline constexpr uint16_t SCREEN_USER_ADMIN = 0xE200;
inline constexpr uint16_t SCREEN_OWN_PASSWORD = 0xE201;
inline constexpr uint16_t SCREEN_USER_PASSWORD = 0xE300;
// Pop-up messages.
inline constexpr uint16_t MSG_PASS_NOT_REGISTERED = 0xE10A;
inline constexpr uint16_t MSG_PASS_DIFFERENT = 0xE10B;
inline constexpr uint16_t MSG_USER_ADDED = 0xE10C;
inline constexpr uint16_t MSG_PASS_IN_USE = 0xE10D;
inline constexpr uint16_t MSG_NO_NEW_PASS = 0xE10E;
inline constexpr uint16_t MSG_CANNOT_DELETE_SELF = 0xE10F;
inline constexpr uint16_t MSG_OWN_LEVEL = 0xE110;
inline constexpr uint16_t MSG_USER_DELETED = 0xE112;
inline constexpr uint16_t MSG_PASS_CHANGED = 0xE114;
inline constexpr uint16_t MSG_LEVEL_CHANGED = 0xE115;
inline constexpr uint16_t MSG_PASS_LEVEL_CHANGED = 0xE116;
// A level above the operator's own may not be given or edited.
inline constexpr uint16_t MSG_LEVEL_ABOVE_OWN = MSG_OWN_LEVEL;
// System-menu words of these screens (0xAF area) and the mode bit (0x8E).
inline constexpr DWORD SYSW_LOGIN_PASS = 161;
inline constexpr DWORD SYSW_CURRENT_PASS = 165;
inline constexpr DWORD SYSW_NEW_PASS = 169;
inline constexpr DWORD SYSW_CONFIRM_PASS = 173;
inline constexpr DWORD SYSW_USER_NUM = 177;
inline constexpr DWORD SYSW_USER_LEVEL = 178;
inline constexpr DWORD SYSB_LOGIN_MODE = 64;


extern BOOL is_display_login;
extern BOOL is_display_change_password;
extern uint16_t prev_screen_login;
extern uint16_t prev_screen_change_password;

void set_pass_size_login(uint8_t n);
void set_pass_size_current(uint8_t n);
void set_pass_size_new(uint8_t n);
void set_pass_size_confirm(uint8_t n);

int wakeup_login_screen(uint8_t login_num);
// `text`: the 8 bytes the login field holds.
int enter_login_screen(const BYTE* text);
int wakeup_change_password(uint16_t scr);
int change_password_general();
int change_password_super();
int delete_password();
int inputted_security_user(DWORD word);
int cancel_login_screen();
// Closes the message of a refused login password when its time is up.
STATUS close_security_message();
int close_security_set_screen();
STATUS init_security_set_screen();
STATUS init_security_set_screen_use();
// The logout switch: level 0, nobody logged in.
int logout_security();

// Words 177 (user number := 0) and 178 (level := 1) of the screens.
void init_user_num();
void init_user_level();
WORD get_user_num();
WORD get_user_level();

void clear_password(DWORD word);
void clear_login_password();
void clear_current_password();
void clear_new_password();
void clear_confirm_password();
void clear_all_password();
