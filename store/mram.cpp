/*
 * Loads the backup memory into RAM at start-up and writes later changes through to it, all over
 * one shared descriptor. Init opens the device and runs the loaders in order: byte images go
 * straight into memory-map areas, the hold words into their own buffer, the small values into a
 * global or through setters. Loaders and writers end in read_at or write_at, which report a failed
 * transfer and return false, so callers see NG. The writers also wait for the power-fail input to
 * clear before they touch the chip. Until init has opened the device, loads and writes return NG.
 */
#include "store/mram.h"

#include "board/board_gpio.h"
#include "board/board_path.h"
#include "kernel/clock.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "plccom/hold_device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

WORD first_startup = FIRST_STARTUP_CLEAR;
int mram_fd = -1;

namespace {

constexpr const char* mram_dev = "/dev/mtd0";

BOOL first_startup_read = 0;

MRAM_PREAD_FUNC mram_pread = ::pread;
MRAM_PWRITE_FUNC mram_pwrite = ::pwrite;

void wait_one_second() {
    const timespec end = clock_deadline(1000);
    // The end time is fixed before the loop, so a signal that cuts the sleep short resumes towards
    // the same moment and does not start a new second.
    while (sleep_until(end) == EINTR) {
    }
}
void (*mram_power_wait)() = wait_one_second;

void report(const char* call, const char* func, int line, int err) { put_call_error(call, func, line, "errno", err); }

// The positioning step of a transfer: with no descriptor it fails as
// positioning would.
bool check_fd(const char* func, int line) {
    if (mram_fd >= 0) return true;
    report("lseek", func, line, EBADF);
    return false;
}

// One positioned transfer of exactly `size` bytes; a short count is a
// failure too, so nothing is taken as read or written that was not.
bool read_at(void* mem, int pos, int size, const char* func, int line) {
    ssize_t r = mram_pread(mram_fd, mem, static_cast<size_t>(size), static_cast<off_t>(pos));
    if (r == size) return true;
    // errno is set only by a negative result; after a short count it would be stale, so EIO is
    // reported instead.
    report("read", func, line, r < 0 ? errno : EIO);
    return false;
}

// After a short count the first bytes may already be in the chip, so a failed write does not mean
// that the old contents are intact.
bool write_at(const void* mem, int pos, int size, const char* func, int line) {
    ssize_t w = mram_pwrite(mram_fd, mem, static_cast<size_t>(size), static_cast<off_t>(pos));
    if (w == size) return true;
    report("write", func, line, w < 0 ? errno : EIO);
    return false;
}

// Piecewise transfer: MRAM_PIECE_SIZE bytes per call while more remain,
// the rest in a last call.
bool read_pieces(BYTE* mem, int pos, int size, const char* func, int line) {
    while (size > 0) {
        // The 8592 bytes of the device-value area go as 16 pieces of 508 (8128) and a last one of
        // 464.
        int n = size > MRAM_PIECE_SIZE ? MRAM_PIECE_SIZE : size;
        if (!read_at(mem, pos, n, func, line)) return false;
        mem += n;
        pos += n;
        size -= n;
    }
    return true;
}

bool write_pieces(const BYTE* mem, int pos, int size, const char* func, int line) {
    while (size > 0) {
        int n = size > MRAM_PIECE_SIZE ? MRAM_PIECE_SIZE : size;
        // Pieces before the failing one stay written; nothing is rolled back.
        if (!write_at(mem, pos, n, func, line)) return false;
        mem += n;
        pos += n;
        size -= n;
    }
    return true;
}

// A write must stay inside its own field of the byte map.
bool check_field(int position, int size, int field_size, const char* func, int line) {
    // Subtracting from the field size avoids an overflow that position + size could have. In the
    // 48-byte hold field, position 46 with size 2 passes (2 <= 2), position 47 with size 2 is
    // refused (2 > 1).
    if (position >= 0 && size >= 0 && size <= field_size - position) return true;
    report("write", func, line, EINVAL);
    return false;
}

}  // namespace

// Reads directly into the mapped area, so a failure part-way leaves the pieces already read in
// place.
STATUS read_internal_device() {
    auto* area = static_cast<BYTE*>(get_mmap_address(MMAP_ID_DEVICE_VALUE));
    if (area == nullptr || !check_fd(__func__, __LINE__)) return NG;
    return read_pieces(area, MRAM_DEVICE_VALUE_POS, MRAM_DEVICE_VALUE_SIZE, __func__, __LINE__) ? OK : NG;
}

STATUS read_plc_hold_device() {
    WORD* hold = get_hold_value_addr();
    if (hold == nullptr || !check_fd(__func__, __LINE__)) return NG;
    // The bytes enter the WORD array unconverted, unlike the marker and flag, which go through
    // get_le16.
    return read_at(hold, MRAM_HOLD_DEVICE_POS, MRAM_HOLD_DEVICE_SIZE, __func__, __LINE__) ? OK : NG;
}

STATUS read_first_startup() {
    BYTE raw[2];
    if (!check_fd(__func__, __LINE__) || !read_at(raw, MRAM_FIRST_STARTUP_POS, 2, __func__, __LINE__)) return NG;
    // A new chip (0xFFFF), a zeroed one or anything else unknown counts as
    // a request to clear; the word itself is rewritten once the run has
    // started.
    first_startup = get_le16(raw) == FIRST_STARTUP_DONE ? FIRST_STARTUP_DONE : FIRST_STARTUP_CLEAR;
    // Set only after a good read; it tells a clear request found in the chip from the default that
    // init puts in first_startup.
    first_startup_read = 1;
    return OK;
}

STATUS read_writing_alarm_sd() {
    BYTE raw[2];
    if (!check_fd(__func__, __LINE__) || !read_at(raw, MRAM_WRITING_ALARM_SD_POS, 2, __func__, __LINE__)) return NG;
    set_writing_alarm_sd(get_le16(raw));
    return OK;
}

STATUS read_alarm_sd_group_no() {
    BYTE num = 0;
    if (!check_fd(__func__, __LINE__) || !read_at(&num, MRAM_ALARM_SD_GROUP_NO_POS, 1, __func__, __LINE__)) return NG;
    set_alarm_sd_group_no(num);
    return OK;
}

STATUS read_history_area() {
    auto* area = static_cast<BYTE*>(get_mmap_address(MMAP_ID_HISTORY));
    if (area == nullptr || !check_fd(__func__, __LINE__)) return NG;
    return read_pieces(area, MRAM_HISTORY_POS, MRAM_HISTORY_SIZE, __func__, __LINE__) ? OK : NG;
}

STATUS init_mram_backup() {
    // Reset before anything can fail, so a repeated init that breaks off early does not keep the
    // marker of the run before.
    first_startup = FIRST_STARTUP_CLEAR;
    first_startup_read = 0;
    if (mram_fd >= 0) ::close(mram_fd);
    std::string path = board_path(mram_dev);
    // A failed open stores -1, which makes check_fd refuse later transfers with EBADF.
    mram_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (mram_fd < 0) {
        report("open", __func__, __LINE__, errno);
        return NG;
    }
    // A loader that fails ends init but leaves the descriptor open, so the write routines still
    // work after this NG.
    if (read_internal_device() != OK) return NG;
    if (read_plc_hold_device() != OK) return NG;
    if (read_first_startup() != OK) return NG;
    if (read_writing_alarm_sd() != OK) return NG;
    if (read_alarm_sd_group_no() != OK) return NG;
    if (read_history_area() != OK) return NG;
    return OK;
}

BOOL is_first_startup_read() { return first_startup_read; }

void mram_power_check() {
    while (read_power_fail_input() != 0) mram_power_wait();
}

// Each write: without a backup memory it fails at once (there is nothing to
// wait for), else it waits while power fails, then writes.
STATUS write_internal_device(const void* data, int position, int size) {
    if (!check_fd(__func__, __LINE__)) return NG;
    mram_power_check();
    // Tested after the power wait, so even a write that is going to be refused can block first.
    if (!check_field(position, size, MRAM_DEVICE_VALUE_SIZE, __func__, __LINE__)) return NG;
    return write_at(data, MRAM_DEVICE_VALUE_POS + position, size, __func__, __LINE__) ? OK : NG;
}

STATUS write_plc_hold_device(const void* data, int position, int size) {
    if (!check_fd(__func__, __LINE__)) return NG;
    mram_power_check();
    if (!check_field(position, size, MRAM_HOLD_DEVICE_SIZE, __func__, __LINE__)) return NG;
    return write_at(data, MRAM_HOLD_DEVICE_POS + position, size, __func__, __LINE__) ? OK : NG;
}

// Changes the chip only; first_startup keeps the value found at start-up.
STATUS write_first_startup(WORD marker) {
    if (!check_fd(__func__, __LINE__)) return NG;
    mram_power_check();
    BYTE raw[2];
    put_le16(raw, marker);
    return write_at(raw, MRAM_FIRST_STARTUP_POS, 2, __func__, __LINE__) ? OK : NG;
}

STATUS write_writing_alarm_sd(BOOL flag) {
    if (!check_fd(__func__, __LINE__)) return NG;
    mram_power_check();
    BYTE raw[2];
    put_le16(raw, flag);
    return write_at(raw, MRAM_WRITING_ALARM_SD_POS, 2, __func__, __LINE__) ? OK : NG;
}

STATUS write_alarm_sd_group_no(BYTE num) {
    if (!check_fd(__func__, __LINE__)) return NG;
    mram_power_check();
    return write_at(&num, MRAM_ALARM_SD_GROUP_NO_POS, 1, __func__, __LINE__) ? OK : NG;
}

STATUS write_history_area(const void* data, int position, int size) {
    if (!check_fd(__func__, __LINE__)) return NG;
    mram_power_check();
    if (!check_field(position, size, MRAM_HISTORY_SIZE, __func__, __LINE__)) return NG;
    // Goes in pieces like the load: 1000 bytes are sent as 508 and 492.
    return write_pieces(static_cast<const BYTE*>(data), MRAM_HISTORY_POS + position, size, __func__, __LINE__) ? OK
                                                                                                              : NG;
}

STATUS test_mram() {
    // Twelve characters and the closing zero fill the 13 scratch bytes exactly.
    static const char pattern[MRAM_TEST_SIZE] = "qv_test_mram";
    static_assert(sizeof pattern == MRAM_TEST_SIZE);
    BYTE back[MRAM_TEST_SIZE];
    const BYTE zero[MRAM_TEST_SIZE] = {};

    if (!check_fd(__func__, __LINE__)) return NG;
    if (!write_at(pattern, MRAM_TEST_POS, MRAM_TEST_SIZE, __func__, __LINE__)) return NG;
    if (!read_at(back, MRAM_TEST_POS, MRAM_TEST_SIZE, __func__, __LINE__)) return NG;
    if (std::memcmp(back, pattern, MRAM_TEST_SIZE) != 0) return NG;
    // The second round with zeroes shows that the bytes can change again, and leaves the scratch
    // area zeroed after a pass.
    if (!write_at(zero, MRAM_TEST_POS, MRAM_TEST_SIZE, __func__, __LINE__)) return NG;
    if (!read_at(back, MRAM_TEST_POS, MRAM_TEST_SIZE, __func__, __LINE__)) return NG;
    return std::memcmp(back, zero, MRAM_TEST_SIZE) == 0 ? OK : NG;
}

void close_mram_backup() {
    if (mram_fd >= 0) ::close(mram_fd);
    // Without this a second close would act on a descriptor number that the process may have
    // reused.
    mram_fd = -1;
    first_startup = FIRST_STARTUP_CLEAR;
    first_startup_read = 0;
}

// Each pointer is handled by itself, so a test can replace the write and keep the real read.
void set_mram_io(MRAM_PREAD_FUNC read_func, MRAM_PWRITE_FUNC write_func) {
    mram_pread = read_func != nullptr ? read_func : ::pread;
    mram_pwrite = write_func != nullptr ? write_func : ::pwrite;
}

void set_mram_power_wait(void (*wait_func)()) { mram_power_wait = wait_func != nullptr ? wait_func : wait_one_second; }
