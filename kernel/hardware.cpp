// Thread creation, the power-fail watch and the hardware start-up.
#include "kernel/hardware.h"

#include "board/board_cpu.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "kernel/buzzer.h"
#include "kernel/device_links.h"
#include "kernel/lcd.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/utils.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

volatile uint8_t power_on = 1;
volatile uint8_t need_lcd_on = 0;

namespace {

// The power-good input's descriptor, shared by the watch thread and the
// main loop's waits; opened once and kept.
std::mutex power_gpio_open_lock;
std::atomic<int> power_gpio_fd{-1};
// Set while one thread brings the panel back after a power dip, so that
// the other, seeing the same return of power, does not do it again.
std::atomic_flag power_recovering = ATOMIC_FLAG_INIT;

// A fault of the power-good input is reported when it begins, not on
// every poll of the watch thread (one a millisecond); a good read ends it.
std::atomic<bool> power_open_fault_reported{false};
std::atomic<bool> power_read_fault_reported{false};

// The USB tool port is set up once per process.
constexpr WORD USB_INIT_DONE = 0x6996;
WORD first_usb_init = 0;

int power_gpio() {
    int fd = power_gpio_fd.load();
    if (fd >= 0) return fd;
    std::lock_guard<std::mutex> hold(power_gpio_open_lock);
    fd = power_gpio_fd.load();
    if (fd >= 0) return fd;
    fd = board_gpio_open(O_WRONLY);
    if (fd < 0) {
        if (!power_open_fault_reported.exchange(true))
            put_message("open  func = [%s] Line = [%d] errno = [%s]", "check_power_off", 178, std::strerror(errno));
        return -1;
    }
    power_open_fault_reported = false;
    power_gpio_fd = fd;
    return fd;
}

void fb_power_irq(int fd, uintptr_t hold_off) {
    if (board_fb_ioctl(fd, FBIO_MX2FB_PWR_DET_IRQ_DISABLE, reinterpret_cast<void*>(hold_off)) < 0)
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_PWR_DET_IRQ_DISABLE): %s\n", std::strerror(errno));
}

// Power came back after the frame-buffer driver had seen it fail: set the
// flag again with the driver's interrupt held off, resume a continuous
// tone and ask for the LCD to be switched on.
void recover_power() {
    if (power_recovering.test_and_set()) return;
    if (__atomic_load_n(&power_on, __ATOMIC_RELAXED) == 0) {
        int fd = ::open(board_path("/dev/fb0").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) std::fprintf(stderr, "open(FB_DEVICE) : %s\n", std::strerror(errno));
        if (fd >= 0) fb_power_irq(fd, 1);
        __atomic_store_n(&power_on, 1, __ATOMIC_RELAXED);
        beep_power_recovery();
#if !PANEL_RGB565
        __atomic_store_n(&need_lcd_on, 1, __ATOMIC_RELAXED);
#endif
        if (fd >= 0) {
            fb_power_irq(fd, 0);
            ::close(fd);
        }
        // The loop switches the LCD back on.
        wake_main_loop();
    }
    power_recovering.clear();
}

}  // namespace

int thread_create(thread_t* th, int isdetach, size_t stacksize, void* (*func)(void*), void* arg) {
    pthread_attr_t attr;
    int err = pthread_attr_init(&attr);
    if (err != 0) return err;
    if (isdetach) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (err == 0) err = pthread_attr_setstacksize(&attr, stacksize);
    if (err == 0) err = pthread_create(th, &attr, func, arg);
    pthread_attr_destroy(&attr);
    return err;
}

BOOL check_power_off() {
    int fd = power_gpio();
    if (fd < 0) return 1;
    GPIO_PARAM param{POWER_GOOD_GPIO, 0};
    if (board_gpio_ioctl(fd, GPIO_GET, &param) != 0) {
        if (!power_read_fault_reported.exchange(true))
            put_message("ioctl  func = [%s] Line = [%d] errno = [%s]", "check_power_off", 187, std::strerror(errno));
        return 1;
    }
    power_read_fault_reported = false;
    if (param.val == 0) return 1;
    if (__atomic_load_n(&power_on, __ATOMIC_RELAXED) == 1) return 0;
    recover_power();
    return 0;
}

void* check_power_thread(void* /*arg*/) {
    board_place_device_thread(BOARD_POWER_THREAD);
    for (;;) {
        check_power_off();
        sleep_to_next_ms();
    }
    return nullptr;
}

STATUS init_hardware() {
    thread_t th;
    int err = thread_create(&th, 1, THREAD_STACK_SIZE, check_power_thread, nullptr);
    if (err != 0) {
        put_message("%s(): thread_create() - %s", "init_hardware", std::strerror(err));
        return -1;
    }
    set_ZEF_model();
    init_lcdc();
    load_from_program();
    start_from();
    init_from();
    from_manufacturerID = manufacturerID_fromdrv();
    backlight_on_booting();
    init_buzzer();
    init_touch_screen_interrupt();
    if (first_usb_init != USB_INIT_DONE) {
        init_usbc();
        first_usb_init = USB_INIT_DONE;
    }
    set1ms_timer_init();
    return 0;
}
