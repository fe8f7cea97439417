// PLC-file screens: the select screen 0xE210 (CSV files of the setting's
// folder, for a write job), the name-input screen 0xE211 (for a read job)
// with its overwrite question 0xE212, their time-outs (setting x 10 s, held
// while the screen is touched), and the user transfer and save screens a
// setting may show while its job runs. Leaving these screens without a
// choice ends the job and clears the PLC's request bit and bit 4.
//
// Main-loop thread only (the touch path stops and restarts the time-out).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

struct _SD_LIST;

typedef enum _SCREEN_PLC_FILE : int {
    SCREEN_PLC_FILE_SELECT = 0,
    SCREEN_PLC_FILE_INPUT = 1,  // also while the overwrite question shows
    SCREEN_PLC_FILE_INVALID = 2,
} SCREEN_PLC_FILE;

inline constexpr uint16_t SCRNO_PLC_FILE_SELECT = 0xE210;
inline constexpr uint16_t SCRNO_PLC_FILE_INPUT = 0xE211;
inline constexpr uint16_t SCRNO_PLC_FILE_OVERWRITE = 0xE212;
constexpr bool is_plc_file_screen(uint16_t n) { return n >= SCRNO_PLC_FILE_SELECT && n <= SCRNO_PLC_FILE_OVERWRITE; }
// Characters of the name field of the input screen.
inline constexpr int PLC_FILE_INPUT_CHARS = 16;
// Longest directory entry the select list takes.
inline constexpr size_t PLC_FILE_LIST_NAME_MAX = 20;
inline constexpr uint32_t PLC_FILE_TIMEOUT_UNIT_MS = 10000;

// A configured screen number: byte 1 plus 256 times byte 2.
uint16_t plcfile_screen_number(const uint8_t field[3]);

// Openers of the PLC-file watcher; the trans and save forms answer -1 when
// the configured screen is not stored.
int wakeup_select_plc_file_screen();
int wakeup_input_plc_file_screen();
int wakeup_trans_plc_file_screen();
int wakeup_save_plc_file_screen();

// The CSV names of the running job's setting folder into `list`: 0, -1
// with 0x1003 in error class 8 when the folder cannot be entered for another
// reason than its absence (a missing folder leaves the list as it is).
int get_plc_file_list(struct _SD_LIST* list);
// The return screen, 0xFFFF while no PLC-file screen is open.
uint16_t get_prev_plc_file_screen();
void close_trans_plc_file_screen();
void close_save_plc_file_screen();
// At the end of a job: its transfer or save screen is left.
void close_plcfile_job_screen();

// Button and key handlers; 0, or -1 when the screen stays.
int ok_plc_file_select_screen(const char* name);
int cancel_plc_file_select_screen();
int ent_input_plc_file_screen(const char* text);
int esc_input_plc_file_screen();
int ok_plc_file_overwrite_screen();
int esc_plc_file_overwrite_screen();

// selected_plc_file out (-1 and an empty name when none) or in.
int get_plc_file_file_name(char* out, size_t size);
int set_plc_file_file_name(const char* name);
BOOL is_expired_plc_file_timer();
