// Compatibility shims and small utilities.
// The calling code of several subsystems was written against an SD-card
// driver, a flash-ROM driver, an LCD-controller driver, a sound player and
// a "pc_" file interface. On this platform the driver calls have nothing to
// do and are empty; the file interface maps onto POSIX (through the board's
// path mapping). Beside them: packed-BCD add and subtract, integer to text,
// case conversion, unsigned min and max, and the panel's model code.
#pragma once

#include "kernel/types.h"

// ---- panel model code ---------------------------------------------------------

// Model code of the panel: set at hardware start-up to the build's code
// (73 QV320, 58 QV310, 49 QV350); the configuration loader may set the
// portrait code of the same model.
extern BYTE ZEF_model;
void set_ZEF_model();

// ---- empty driver shims -------------------------------------------------------

void SD_INIT_DRIVER();
void SD_INIT_PORT();
void SD_DEINIT_PORT();
void SD_DEINIT_CARD();
void clear_midware_memory();
void set1ms_timer_init();
void init_fromdrv();
void init_lcdcdrv();
// The LCD has no contrast control and the panel no sound player: these
// answer their argument and do nothing else.
int set_contrast(int value);
int start_sound(int arg);
int stop_sound(int arg);
void terminate_sound();

// ---- shims with an effect -----------------------------------------------------

// Flash maker answered to the data-image layer.
inline constexpr int flash_manufacturer_id = 0xC2;
int manufacturerID_fromdrv();
// 1 when any of the `len` bytes at `addr` is not 0xFF (not erased), else 0.
int chk_erasedata_fromdrv(const void* addr, DWORD len);
// The calling thread's errno.
int get_errno();

// Unsigned 32-bit compare.
DWORD max(DWORD a, DWORD b);
DWORD min(DWORD a, DWORD b);

// ---- old file interface on POSIX ----------------------------------------------
// Paths are panel paths (mapped with board_path); results are TRUE (1) or
// FALSE (0).

// Directory entry of the old file interface, filled by the PC tool's SD file
// search.
typedef struct _DSTAT {
    char fext[4];
    char lfname[256];
    char filename[15];
    BYTE fattribute;
    WORD ftime;
    WORD fdate;
    DWORD fsize;
} PACKED DSTAT;
static_assert(sizeof(DSTAT) == 284);

// The user splash picture; deleting it puts the default one back.
inline constexpr const char* user_splash_path = "/qv/data/user/02-05-00000000";
// Longest path pc_deltree builds for an entry inside a directory.
inline constexpr int pc_path_max = 255;

BOOL pc_init();
void pc_gdone(DSTAT* stat);
BOOL pc_isdir(const char* path);
BOOL pc_mkdir(const char* path);
BOOL pc_set_cwd(const char* path);
BOOL pc_unlink(const char* path);
BOOL pc_deltree(const char* dir);
// File-system statistics of `path`: total blocks, free blocks and fragment
// size; answers the free bytes (free blocks x fragment size), limited to the
// largest signed 32-bit value. When the statistics cannot be read, all three
// are 0 and the answer is -1.
int32_t pc_free(const char* path, DWORD* total_blocks, DWORD* free_blocks, DWORD* block_size);

// ---- numbers and text ---------------------------------------------------------

// Packed-BCD add and subtract (eight digits, one per nibble). `mode` is the
// caller's switch operation code: 5 and 6 add to a four-digit word, 13 and
// 14 subtract from one; every other code works on eight digits.
// Adding past the limit (9999 or 99999999) answers addend - 1; subtracting
// below zero answers modulus - subtrahend (10000 or 100000000).
DWORD addBCDasm(BYTE mode, DWORD value, DWORD addend);
DWORD subBCDasm(BYTE mode, DWORD value, DWORD subtrahend);

// Writes `value` as an unsigned number in `base` (digits 0-9, then upper-case
// letters) with a terminating zero. A base below 2 writes an empty text.
void itoa(int32_t value, char* dst, int base);
char* strlwr(char* str);
char* strupr(char* str);
