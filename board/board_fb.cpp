#include "board/board_fb.h"

#include <atomic>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {
std::atomic<volatile uint8_t*> power_on_flag{nullptr};
std::atomic<volatile uint16_t*> backlight_on_flag{nullptr};
}

int board_fb_ioctl(int fd, unsigned long request, void* arg) {
    struct stat st;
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
