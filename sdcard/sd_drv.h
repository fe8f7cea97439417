// SD card: the one slot ("/dev/mmcblk1p1", always mounted on "/mnt/card"),
// its mount at start-up, the watch thread that follows insertion and
// removal, the power-down guard, the free-space alarm, and the error codes
// of error class 8 (SD_ERROR_CODE) that every SD user stores.
//
// Threads: the watch thread writes sd_exist_status (one 16-bit word) and
// mounts and unmounts the card; everything else, the error slot included,
// belongs to the main loop.
//
// The SD layer never changes the process's current directory: its own
// current directory (chdir_sd, sd_file.h) is an absolute path, and paths
// below "/mnt/card" are refused while no card is mounted, so that nothing
// acts on the bare mount-point folder after a removal.
#pragma once

#include "kernel/types.h"

#include <atomic>
#include <cstddef>

// ---- error codes of class 8 ---------------------------------------------------
// 0x0001-0x00FE are the PLC's own error codes of an SD-PLC exchange; codes
// up to 0xFF show as "ER%04X", all others as "**%04X".
typedef enum _SD_ERROR_CODE : uint16_t {
    SD_ERR_PLC_TIMEOUT = 0x00FF,        // the PLC did not answer an SD-PLC request
    SD_ERR_NO_CARD = 0x1000,            // no SD card
    SD_ERR_WRITE = 0x1001,              // write, create, rename or delete failed; power failing
    SD_ERR_FULL = 0x1002,               // the card is full
    SD_ERR_READ = 0x1003,               // read, open, seek, list or directory change failed
    SD_ERR_NAME_BLANK = 0x1005,         // an entered file name is all blanks
    SD_ERR_PLC_TYPE = 0x1020,           // the program file does not suit the PLC
    SD_ERR_PLC_UNSUPPORTED = 0x1021,    // the PLC type does not support the operation
    SD_ERR_PLC_PROTECTED = 0x1022,      // the PLC program is protected
    SD_ERR_PLC_MASTER_MEMORY = 0x1023,  // the PLC has a master memory fitted
    SD_ERR_GENEMEM_FULL = 0x1025,       // the general memory cannot take the comment files
    SD_ERR_PLC_NOT_REMOTE = 0x1027,     // RUN/PROG cannot be changed remotely
    SD_ERR_AUTODL_DRIVER = 0x1028,      // automatic download needs the ZB driver
    SD_ERR_AUTODL_READ = 0x1029,        // "/mnt/card/AUTO_DL.txt" unreadable
    SD_ERR_AUTODL_CONTENT = 0x102A,     // its content is invalid
    SD_ERR_AUTODL_TARGET = 0x102B,      // no single program file or screen-data folder
    SD_ERR_AUTODL_SCREEN_DATA = 0x102C, // no screen-data folder fits this panel
    SD_ERR_FORCED_IO = 0x102D,          // a forced-I/O setting was refused
    SD_ERR_IP_ADDRESS = 0x1100,         // network-setting input errors
    SD_ERR_IP_MASK = 0x1101,
    SD_ERR_IP_GATEWAY = 0x1102,
    SD_ERR_IP_PORT = 0x1103,
    SD_ERR_COPY = 0xF000,               // a copy between card and panel failed
} SD_ERROR_CODE;

// Stores a code in error class 8 without showing it (the screen-level
// caller marks the class pending and calls put_various_error).
void set_sd_error_code(uint16_t code);
// The code error class 8 holds.
uint16_t get_sd_error_code();

// ---- fixed names ------------------------------------------------------------------
inline constexpr const char* SD_MOUNT_POINT = "/mnt/card";
inline constexpr const char* SD_DEVICE = "/dev/mmcblk1p1";
inline constexpr const char* SD_FS_TYPE = "vfat";
inline constexpr const char* SD_FS_DATA = "shortname=mixed";
inline constexpr const char* SD_TEST_FILE = "/mnt/card/___test_.dat";
inline constexpr const char* SD_FREE_PATH = "/mnt/card/";
// The kernel's first message line of an insertion and a removal.
inline constexpr const char* SD_UEVENT_ADD = "add@/block/mmcblk1/mmcblk1p1";
inline constexpr const char* SD_UEVENT_REMOVE = "remove@/block/mmcblk1/mmcblk1p1";

// sd_exist_status values.
inline constexpr uint16_t SD_STATUS_NO_CARD = 2;
inline constexpr uint16_t SD_STATUS_MOUNTED = 3;

// ---- module state -------------------------------------------------------------------
// 2 no card, 3 card present and mounted; written by start-up and the watch
// thread, read by everyone.
extern std::atomic<uint16_t> sd_exist_status;
// SD access has been brought up after the last insertion (init_sd_drv_);
// the machine-status step clears it while no card is present.
extern BOOL is_initialized_sd;
// A write was refused because power is failing; cleared by init_sd_drive.
extern uint16_t is_power_down_sd;
// Something on the card was created, written, renamed or deleted; the PC
// tool's SD listing reads and clears it.
extern uint16_t is_sd_file_modified;
// An SD-card operation of the SD menu is running.
extern BOOL is_sd_function_running;

// Resets the module's state (no card, not initialised) for a new start.
STATUS init_sd_drv();

// ---- start-up and the watch thread -------------------------------------------------
// Creates the mount point when missing, opens the watch, takes an existing
// mount or mounts the card, and starts the watch thread; 0, or -1 when the
// mount point cannot be made or the thread not started.
STATUS init_sd_exist_card();
// The watch thread on the watch descriptor `data` (an intptr_t) that
// init_sd_exist_card opened: one kernel message after the other into
// check_sd_uevent.
void* sd_exist_card_task(void* data);
// One kernel uevent message (`len` bytes): its first line decides whether
// the card was inserted (mounted) or removed (state 2, forced unmount until
// nothing is mounted on "/mnt/card").
void check_sd_uevent(const char* msg, size_t len);
// Mounts the card as start-up and insertion do: synchronous, once more
// read-only when the card refuses writing; true when mounted (also when the
// system reports it busy).
bool mount_sd_card();

// A card is present (sd_exist_status 3); otherwise stores 0x1000, except
// while a PLC-monitor screen 0xE500-0xE513 is shown, and answers 0.
extern "C" BOOL is_exist_sd_card();
// Brings SD access up (wait icon and message 0xE119 with is_movie, class 8
// cleared and the SD error output off outside the automatic-download
// screens); -1 when power is failing.
int init_sd_drv_(int is_movie);
// After an insertion, once the first screen is drawn: SD access up, the
// automatic-download state reset, the free-space alarm and data-logging
// recovery (their failure shown in class 8); 0 when power is failing, else 1.
extern "C" int init_sd_drive();
// 0 while the power-on flag is 1; otherwise notes the refusal, stores
// 0x1001 and answers -1. Every writing primitive asks it first.
int sd_power_down();
// Factory self-test of the card: write, read back and delete the test file.
STATUS test_sd();
// The card takes writes: the test file can be created, closed and deleted.
STATUS sd_lock_test();

// ---- free space -----------------------------------------------------------------------
// Free blocks and block size of the card; -1 when they cannot be read.
STATUS get_sd_free_size(DWORD* free_blocks, DWORD* block_byte);
// Writes the free-space alarm bit (when configured): on while the configured
// room does not fit into the free blocks. -1 (0x1003) when the free space
// cannot be read.
STATUS check_sd_free_space();
// -1 when a write of *size bytes (or, with null, any write) cannot fit.
STATUS check_sd_full_error(const long* size);

// ---- other SD work (built elsewhere) ---------------------------------------------------
STATUS init_sd_sound_file();
STATUS init_sd_sound();
// Whether a sound file from the card is playing (nothing plays one yet).
BOOL is_playing_sound();
STATUS init_sd_copy();
STATUS init_sd_copy_firm();
STATUS init_sd_plc_autocopy();
// 0 on the first call after a card start, -1 later.
extern "C" int automatic_download();
// The same for a card present since power-on: examined once, when it
// carries the automatic download's instruction file (0), else -1.
extern "C" int automatic_download_at_power_on();
// No SD-to-panel file copy is running.
extern "C" BOOL is_not_sdcopy();
// An automatic download is in progress (its status is not "none").
BOOL is_auto_download_status();
// The program name of the automatic download (no extension).
const char* get_autocopy_zb_name();
// Stores one block of a sound file on the card; 0, or -1 with the card's
// error code in error class 8.
extern "C" int write_sound_sd(const BYTE* bytes, uint32_t count, BYTE flags, WORD number);
// Closes the read descriptor of a sound file on the card; 0, or -1 with
// 0x1003 in error class 8.
STATUS close_sd_sound();

