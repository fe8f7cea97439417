/*
 * Reads and writes single flag bytes on the eMMC and computes their parity. Each access opens the
 * device, seeks, transfers one byte and closes it again, so no state lasts between calls. Neither
 * direction checks or adds parity; that is left to the caller.
 */
#include "tools/bootflag/boot_flag.h"

#include "board/board_path.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The device as this machine names it: below the root on the host board,
// so that a message about a missing root names the file it looked for.
int open_device(int flags) {
    const std::string device = board_path(BOOT_FLAG_DEVICE);
    int fd = ::open(device.c_str(), flags | O_CLOEXEC);
    if (fd < 0) std::fprintf(stderr, "open(%s): %s\n", device.c_str(), std::strerror(errno));
    return fd;
}

bool seek_device(int fd, off_t offset) {
    if (::lseek(fd, offset, SEEK_SET) == offset) return true;
    std::fprintf(stderr, "lseek(%#jx): %s\n", static_cast<uintmax_t>(offset), std::strerror(errno));
    return false;
}

}  // namespace

int calc_odd_parity(uint8_t byte) {
    // Bit 7 stays out of the count. The shifts fold the parity of the rest into bit 0: 0x04
    // becomes 0x05, then 0x07, whose low bit 1 means an odd count, so the result is 0.
    uint8_t folded = byte & 0x7F;
    folded ^= folded >> 4;
    folded ^= folded >> 2;
    folded ^= folded >> 1;
    return (folded & 1) ^ 1;
}

int is_odd_parity_error(uint8_t byte) { return ((byte >> 7) & 1) != calc_odd_parity(byte); }

// The 0 left on failure has no parity bit and so fails is_odd_parity_error; partlift, which
// ignores the result, depends on that.
int get_flag(off_t offset, uint8_t* byte) {
    *byte = 0;
    int fd = open_device(O_RDONLY);
    if (fd < 0) return -1;
    int result = -1;
    if (seek_device(fd, offset)) {
        ssize_t r = ::read(fd, byte, 1);
        if (r == 1) {
            result = 0;
        } else {
            *byte = 0;
            std::fprintf(stderr, "read(%#jx): %s\n", static_cast<uintmax_t>(offset),
                         r < 0 ? std::strerror(errno) : "end of device");
        }
    }
    ::close(fd);
    return result;
}

int bootmark(off_t offset, uint8_t byte) {
    int fd = open_device(O_RDWR);
    if (fd < 0) return -1;
    int result = -1;
    if (seek_device(fd, offset)) {
        ssize_t w = ::write(fd, &byte, 1);
        if (w == 1)
            result = 0;
        else
            std::fprintf(stderr, "write(%#jx): %s\n", static_cast<uintmax_t>(offset),
                         w < 0 ? std::strerror(errno) : "nothing written");
    }
    // A close error also fails the write, but is printed only when no earlier step has reported
    // one.
    if (::close(fd) != 0 && result == 0) {
        std::fprintf(stderr, "write(%#jx): %s\n", static_cast<uintmax_t>(offset), std::strerror(errno));
        result = -1;
    }
    return result;
}
