// Per-kind address tables of the variable area: screens, sounds, PLC files,
// TrueType fonts and the single flowing-message, variable and data-logging
// files are found by kind and number through these tables of image
// addresses.
#pragma once

#include "kernel/types.h"

#include <cstdint>

// One stored file: its image address, bank and whether the entry names a file.
typedef struct _SCREEN_ADDRESS {
    BYTE* data_addr;
    int8_t bank;
    bool valid;
} SCREEN_ADDRESS;
typedef struct _SCREEN_ADDRESS FLOW_ADDRESS;
typedef struct _SCREEN_ADDRESS VARIABLE_FILE_ADDRESS;
typedef struct _SCREEN_ADDRESS DATA_LOGGING_ADDRESS;
typedef struct _SCREEN_ADDRESS TRUE_TYPE_ADDRESS;

typedef struct _SOUND_ADDRESS {
    BYTE* data_addr;
    int8_t bank;
    bool valid;
} PACKED SOUND_ADDRESS;
typedef struct _SOUND_ADDRESS PLC_FILE_ADDRESS;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SCREEN_ADDRESS) == 8);
static_assert(sizeof(SOUND_ADDRESS) == 6);
#endif

inline constexpr int SCREEN_ADDR_NUM = 1409;
inline constexpr int SOUND_ADDR_NUM = 129;
inline constexpr int SOUND_TEST_INDEX = 128;
inline constexpr WORD SOUND_TEST_NUMBER = 0xFF00;
inline constexpr int PLC_FILE_ADDR_NUM = 100;
inline constexpr int TRUE_TYPE_ADDR_NUM = 64;
// Length of the built-in test sound record.
inline constexpr uint32_t TEST_SOUND_SIZE = 18507;

extern SCREEN_ADDRESS screen_addr[SCREEN_ADDR_NUM];
extern SOUND_ADDRESS sound_addr[SOUND_ADDR_NUM];
extern PLC_FILE_ADDRESS plc_file_addr[PLC_FILE_ADDR_NUM];
extern FLOW_ADDRESS flow_addr;
extern VARIABLE_FILE_ADDRESS variable_file_addr;
extern DATA_LOGGING_ADDRESS data_log_addr;
extern TRUE_TYPE_ADDRESS true_type_addr[TRUE_TYPE_ADDR_NUM];

// ---- screens ------------------------------------------------------------------------

// Entry of a screen number, or -1 for a number without one.
int get_screen_index(WORD number);
STATUS init_screen_data();
void init_screen_addr();
void clear_screen_addr();
BYTE* get_screen_address(WORD number);
int set_screen_address(WORD number, BYTE* address);

// ---- sounds -------------------------------------------------------------------------

extern WORD sound_playnum;
extern SOUND_ADDRESS* sound_addrtbl;
extern BYTE sound_locate;
STATUS init_sound_data();
STATUS init_sound_info();
void init_sound_file();
void init_sound_addr();
int get_sound_index(WORD number);
int set_sound_number(WORD number);
BYTE* get_sound_address(WORD number);
int set_sound_address(WORD number, BYTE* address);
// The built-in test sound record (a sound data file, number 0xFF00).
const BYTE* get_test_sound_data();

// ---- PLC files, flowing messages, variable file, data-logging setting ----------------

STATUS init_plc_file_data();
void init_plc_file_addr();
BYTE* get_plc_file_address(WORD number);
int set_plc_file_address(WORD number, BYTE* address);

STATUS init_flow_data();
void init_flow_addr();
BYTE* get_flow_data_address();
int set_flow_address(BYTE* address);

STATUS init_variable_file_data();
void init_variable_file_addr();
BYTE* get_variable_file_data_address();
int set_variable_file_address(BYTE* address);

STATUS init_data_log_data();
void init_data_log_addr();
BYTE* get_data_log_data_address();
int set_data_log_address(BYTE* address);

// ---- TrueType fonts (the table; numbering and look-ups belong to the fonts) ---------

void init_true_type_addr();
int set_true_type_address(WORD number, BYTE* address);
