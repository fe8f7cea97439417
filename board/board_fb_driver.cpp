// The frame-buffer driver's side of the host board: its requests on a
// plain-file "/dev/fb0", the two power flags it was given and its
// power-fail interrupt, which watches the power-good input of this build's
// model on the GPIO stand-in.
#include "board/board_fb.h"
#include "board/board_devices.h"
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/model.h"

#include <linux/fb.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::string_view fb_ctl = "/dev/fb0.ctl";
constexpr const BOARD_MODEL& this_model = *board_model_of(PANEL_MODEL);

constexpr size_t OFF_BLANK = 28;
constexpr size_t OFF_LAMP = 32;
constexpr size_t OFF_IRQ_DISABLED = 36;
constexpr size_t OFF_COUNT = 40;

std::atomic<volatile uint8_t*> power_on_flag{nullptr};
std::atomic<volatile uint16_t*> backlight_on_flag{nullptr};
std::atomic<bool> irq_held_off{false};
std::once_flag irq_started;

bool ctl_get(size_t off, uint32_t* v) {
    uint8_t b[4];
    if (!board_read_state(fb_ctl, off, b, 4)) return false;
    *v = get_le32(b);
    return true;
}

bool ctl_set(size_t off, uint32_t v) {
    uint8_t b[4];
    put_le32(b, v);
    return board_write_state(fb_ctl, off, b, 4);
}

bool ctl_count(int req) {
    uint32_t v = 0;
    size_t off = OFF_COUNT + 4 * static_cast<size_t>(req);
    return ctl_get(off, &v) && ctl_set(off, v + 1);
}

int ctl_failed() {
    if (errno == 0) errno = EIO;
    return -1;
}

// Wakes the interrupt's thread to look at the line again (the interrupt was
// let in again).
int wake_fd = -1;

void wake_interrupt() {
    if (wake_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof one);
    }
}

// The driver's power-fail interrupt: fires on the falling edge of the
// power-good input and clears both flags. While the interrupt is held off
// an edge stays pending and fires when it is let in again with the input
// still low. Tools and tests drive the line with positioned writes to the
// GPIO state file, so the stand-in sleeps until that file is written
// (inotify), until the interrupt is let in again, or for at most 100 ms (a
// board root that moved, a file that appeared), and then looks at the line.
void power_fail_interrupt() {
    int fd = -1;
    int last = 1;
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    int watch = -1;
    unsigned watched_root = 0;
    for (;;) {
        if (notify >= 0 && (watch < 0 || watched_root != board_root_generation())) {
            if (watch >= 0) ::inotify_rm_watch(notify, watch);
            watched_root = board_root_generation();
            watch = ::inotify_add_watch(notify, board_path("/dev/gpio").c_str(),
                                        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE);
        }
        if (fd < 0) fd = board_gpio_open(0);
        GPIO_PARAM p{this_model.power_good_line, 0};
        if (fd >= 0 && board_gpio_ioctl(fd, GPIO_GET, &p) == 0 && !irq_held_off.load()) {
            const int level = p.val != 0 ? 1 : 0;
            if (last == 1 && level == 0) {
                // Recorded first, so whoever sees the flags cleared finds the
                // failure counted.
                ctl_count(BOARD_FB_POWER_FAILS);
                // The driver writes into the panel's memory while its threads
                // read the flags: atomics on both sides.
                if (volatile uint8_t* f = power_on_flag.load()) __atomic_store_n(f, 0, __ATOMIC_RELAXED);
                if (volatile uint16_t* f = backlight_on_flag.load()) __atomic_store_n(f, 0, __ATOMIC_RELAXED);
            }
            last = level;
        }
        // Without inotify the line is polled every millisecond.
        struct pollfd wait[2] = {{notify, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int timeout_ms = notify < 0 ? 1 : watch >= 0 ? 100 : 10;
        if (::poll(wait, wake_fd >= 0 ? 2 : 1, timeout_ms) > 0) {
            alignas(struct inotify_event) char events[4096];
            while (notify >= 0 && ::read(notify, events, sizeof events) > 0) {
            }
            uint64_t n = 0;
            if (wake_fd >= 0) [[maybe_unused]] ssize_t r = ::read(wake_fd, &n, sizeof n);
        }
    }
}

void start_interrupt() {
    std::call_once(irq_started, [] {
        wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::thread(power_fail_interrupt).detach();
    });
}

int get_vscreeninfo(fb_var_screeninfo* var) {
    BOARD_FB_STATE st{};
    if (!board_fb_get_state(&st)) return ctl_failed();
    std::memset(var, 0, sizeof *var);
    var->xres = st.xres;
    var->yres = st.yres;
    var->xres_virtual = st.xres_virtual;
    var->yres_virtual = st.yres_virtual;
    var->xoffset = st.xoffset;
    var->yoffset = st.yoffset;
    var->bits_per_pixel = st.bits_per_pixel;
    ctl_count(BOARD_FB_REQ_GET_VSCREENINFO);
    return 0;
}

// Takes the virtual size and the offsets; the visible mode of the LCD is
// fixed.
int put_vscreeninfo(const fb_var_screeninfo* var) {
    BOARD_FB_STATE st{};
    if (!board_fb_get_state(&st)) return ctl_failed();
    if (var->xres != st.xres || var->yres != st.yres || var->bits_per_pixel != st.bits_per_pixel ||
        var->xres_virtual < var->xres || var->yres_virtual < var->yres ||
        var->xoffset > var->xres_virtual - var->xres || var->yoffset > var->yres_virtual - var->yres) {
        errno = EINVAL;
        return -1;
    }
    if (!ctl_set(8, var->xres_virtual) || !ctl_set(12, var->yres_virtual) || !ctl_set(16, var->xoffset) ||
        !ctl_set(20, var->yoffset))
        return ctl_failed();
    ctl_count(BOARD_FB_REQ_PUT_VSCREENINFO);
    return 0;
}

int record_value(size_t off, int req, void* arg) {
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    if (!ctl_set(off, value)) return ctl_failed();
    ctl_count(req);
    return 0;
}

}  // namespace

int board_fb_ioctl(int fd, unsigned long request, void* arg) {
    if (!board_is_stand_in(fd)) return ::ioctl(fd, request, arg);
    errno = 0;
    switch (request) {
    case FBIOGET_VSCREENINFO:
        if (arg == nullptr) break;
        return get_vscreeninfo(static_cast<fb_var_screeninfo*>(arg));
    case FBIOPUT_VSCREENINFO:
        if (arg == nullptr) break;
        return put_vscreeninfo(static_cast<const fb_var_screeninfo*>(arg));
    case FBIOBLANK:
        return record_value(OFF_BLANK, BOARD_FB_REQ_BLANK, arg);
    case FBIO_MX2FB_SET_POW_ON_FRAG_ADDR:
        if (arg == nullptr) break;
        power_on_flag = static_cast<volatile uint8_t*>(arg);
        ctl_count(BOARD_FB_REQ_SET_POW_ON_ADDR);
        start_interrupt();
        return 0;
    case FBIO_MX2FB_BACKLIGHT_ON_FRAG_ADDR:
        if (arg == nullptr) break;
        backlight_on_flag = static_cast<volatile uint16_t*>(arg);
        ctl_count(BOARD_FB_REQ_SET_BACKLIGHT_ON_ADDR);
        start_interrupt();
        return 0;
    case FBIO_MX2FB_PWR_DET_IRQ_DISABLE:
        irq_held_off = arg != nullptr;
        if (arg == nullptr) wake_interrupt();
        return record_value(OFF_IRQ_DISABLED, BOARD_FB_REQ_PWR_DET_IRQ_DISABLE, arg);
    case FBIO_MX2FB_BACKLIGHT_ON_OFF_ONLY:
        return record_value(OFF_LAMP, BOARD_FB_REQ_BACKLIGHT_ONLY, arg);
    default:
        errno = ENOTTY;
        return -1;
    }
    errno = EFAULT;
    return -1;
}

volatile uint8_t* board_fb_power_on_flag() { return power_on_flag.load(); }
volatile uint16_t* board_fb_backlight_on_flag() { return backlight_on_flag.load(); }
