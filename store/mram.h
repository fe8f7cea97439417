// Backup memory (MRAM, "/dev/mtd0"): its byte map and the routines that
// load it once at start-up and write every change through at once.
//
// Byte map (multi-byte values little-endian):
//      0  8592  device-value area, a byte image of memory-map area 15
//   8592    48  PLC hold devices, 24 words
//   8640     2  first-start marker
//   8642     2  alarm-to-SD writing flag
//   8644     1  alarm-to-SD group number
//   8645 93696  history area, a byte image of memory-map area 17 (odd start:
//               nothing in it is aligned in MRAM)
// 130816    13  self-test scratch
//
// Every transfer is one positioned read or write (pread/pwrite) on the one
// descriptor, so threads that share it never share a file position.
#pragma once

#include <sys/types.h>

#include "kernel/types.h"

constexpr int MRAM_DEVICE_VALUE_POS = 0;
constexpr int MRAM_DEVICE_VALUE_SIZE = 8592;
constexpr int MRAM_HOLD_DEVICE_POS = 8592;
constexpr int MRAM_HOLD_DEVICE_SIZE = 48;
constexpr int MRAM_FIRST_STARTUP_POS = 8640;
constexpr int MRAM_WRITING_ALARM_SD_POS = 8642;
constexpr int MRAM_ALARM_SD_GROUP_NO_POS = 8644;
constexpr int MRAM_HISTORY_POS = 8645;
constexpr int MRAM_HISTORY_SIZE = 93696;
constexpr int MRAM_TEST_POS = 0x1FF00;
constexpr int MRAM_TEST_SIZE = 13;
// Largest single transfer of the piecewise routines.
constexpr int MRAM_PIECE_SIZE = 508;

// First-start marker values.
constexpr WORD FIRST_STARTUP_DONE = 0x6996;   // held data are valid
constexpr WORD FIRST_STARTUP_CLEAR = 0xA55A;  // held data are cleared at the next start

static_assert(MRAM_DEVICE_VALUE_POS + MRAM_DEVICE_VALUE_SIZE == MRAM_HOLD_DEVICE_POS);
static_assert(MRAM_HOLD_DEVICE_POS + MRAM_HOLD_DEVICE_SIZE == MRAM_FIRST_STARTUP_POS);
static_assert(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE <= MRAM_TEST_POS);

// The marker read at start-up: 0x6996, or 0xA55A for anything else (and
// before it was read).
extern WORD first_startup;
// The open descriptor of "/dev/mtd0", -1 until opened.
extern int mram_fd;

// Opens the backup memory and loads it (device values, hold devices,
// marker, alarm-to-SD state, history), stopping at the first failure.
STATUS init_mram_backup();
STATUS read_internal_device();
STATUS read_plc_hold_device();
STATUS read_first_startup();
STATUS read_writing_alarm_sd();
STATUS read_alarm_sd_group_no();
STATUS read_history_area();

// The marker was really read from the chip at this start (so zeroes may be
// written over the held data when it asks for a clear).
BOOL is_first_startup_read();

// Write-through; each waits while the power-fail input is active, then
// writes at the field's offset plus `position`. A write that would reach
// past its field is refused.
STATUS write_internal_device(const void* data, int position, int size);
STATUS write_plc_hold_device(const void* data, int position, int size);
STATUS write_first_startup(WORD marker);
STATUS write_writing_alarm_sd(BOOL flag);
STATUS write_alarm_sd_group_no(BYTE num);
STATUS write_history_area(const void* data, int position, int size);

// Returns once the power-fail input is inactive, checking once a second.
void mram_power_check();

// Factory self-test on the scratch bytes.
STATUS test_mram();

// Host and tests: close the descriptor and forget the start-up state.
void close_mram_backup();

// Tests: replace the positioned transfers (null restores pread/pwrite) and
// the one-second wait of mram_power_check (null restores the sleep).
typedef ssize_t (*MRAM_PREAD_FUNC)(int fd, void* buf, size_t count, off_t offset);
typedef ssize_t (*MRAM_PWRITE_FUNC)(int fd, const void* buf, size_t count, off_t offset);
void set_mram_io(MRAM_PREAD_FUNC read_func, MRAM_PWRITE_FUNC write_func);
void set_mram_power_wait(void (*wait_func)());
