/*
 * Gives access to the LCD frame memory, a plain file on the host board, and turns its pixels into
 * 8-bit colours. A caller creates the file to the model's size first, since mapping refuses one
 * that is too short, then maps it and hands the mapped bytes to the pixel readers. Apart from
 * that, two atomic pointers hold the flag addresses given by ioctl, for other code to fetch.
 */
#include "board/board_fb.h"

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/endian.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::string_view fb_dev = "/dev/fb0";
std::atomic<volatile uint8_t*> power_on_flag{nullptr};
std::atomic<volatile uint16_t*> backlight_on_flag{nullptr};
}

void* board_fb_map(size_t bytes) {
    std::string path = board_path(fb_dev);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close() may overwrite errno, so the fstat error is kept aside for the caller.
        int err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    // Touching a shared mapping beyond the end of its file raises SIGBUS, so a short file is
    // refused here.
    if (bytes == 0 || static_cast<size_t>(st.st_size) < bytes) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    ::close(fd);  // the mapping stays
    if (mem == MAP_FAILED) {
        errno = err;
        return nullptr;
    }
    return mem;
}

void board_fb_unmap(void* addr, size_t bytes) {
    if (addr != nullptr && bytes != 0) ::munmap(addr, bytes);
}

bool board_fb_create(const BOARD_MODEL& model, bool replace) {
    // The frame memory holds nothing worth keeping across a power cycle:
    // one of another size (another model's) is simply made anew.
    struct stat st {};
    std::string path = board_path(fb_dev);
    // A QV320 file has 153600 bytes and a QV350 needs 768000, so changing model forces a new file.
    // If stat fails, `replace` stays as the caller gave it.
    if (::stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) != board_fb_bytes(model)) replace = true;
    return board_create_state_file(fb_dev, board_fb_bytes(model), 0x00, replace);
}

uint8_t board_fb_code_at(const BOARD_MODEL& model, const uint8_t* fb, int x, int y) {
    // Two pixels share two bytes, so the even x is also the byte offset: x = 5 reads the word at
    // byte 4 and takes bits 6-11.
    const uint8_t* word = fb + static_cast<size_t>(y) * model.fb_line_bytes + static_cast<size_t>(x & ~1);
    uint16_t w = get_le16(word);
    return static_cast<uint8_t>((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
}

BOARD_RGB board_code_to_rgb(uint8_t code) {
    // 85 is 255 / 3, so the values 0 to 3 become 0, 85, 170 and 255.
    auto scale = [](unsigned two_bits) { return static_cast<uint8_t>(two_bits * 85); };
    return BOARD_RGB{scale((code >> 4) & 3), scale((code >> 2) & 3), scale(code & 3)};
}

BOARD_RGB board_rgb565_to_rgb(uint16_t pixel) {
    unsigned r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    // The top bits are repeated below, so full scale reaches 255: red 31 gives 248 | 7, and 0
    // stays 0.
    return BOARD_RGB{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                     static_cast<uint8_t>((b << 3) | (b >> 2))};
}

BOARD_RGB board_fb_pixel(const BOARD_MODEL& model, const uint8_t* fb, int x, int y) {
    if (model.rgb565)
        return board_rgb565_to_rgb(get_le16(fb + static_cast<size_t>(y) * model.fb_line_bytes + 2 * static_cast<size_t>(x)));
    return board_code_to_rgb(board_fb_code_at(model, fb, x, y));
}

int board_fb_ioctl(int fd, unsigned long request, void* arg) {
    struct stat st;
    // Only a regular file is answered here; other descriptors go on to the real ioctl.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        switch (request) {
        case 0x461A:
            power_on_flag = static_cast<volatile uint8_t*>(arg);
            return 0;
        case 0x461B:
            backlight_on_flag = static_cast<volatile uint16_t*>(arg);
            return 0;
        default:
            errno = ENOTTY;
            return -1;
        }
    }
    return ::ioctl(fd, request, arg);
}

volatile uint8_t* board_fb_power_on_flag() { return power_on_flag.load(); }
volatile uint16_t* board_fb_backlight_on_flag() { return backlight_on_flag.load(); }
