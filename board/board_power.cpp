// The power-fail input as the panel build reads it: the power-good line of
// its own model through the GPIO stand-in.
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "kernel/model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Dereferenced at compile time: a model without a row does not build.
constexpr const BOARD_MODEL& this_model = *board_model_of(PANEL_MODEL);

std::mutex power_gpio_lock;
int power_gpio_fd = -1;
unsigned power_gpio_generation = 0;
bool power_gpio_reported = false;
}

int read_power_fail_input() {
    std::lock_guard<std::mutex> hold(power_gpio_lock);
    if (power_gpio_fd >= 0 && power_gpio_generation != board_root_generation()) {
        board_gpio_close(power_gpio_fd);
        power_gpio_fd = -1;
    }
    if (power_gpio_fd < 0) {
        power_gpio_generation = board_root_generation();
        power_gpio_fd = board_gpio_open(0);
        if (power_gpio_fd < 0) {
            // Reported once per outage of the stand-in, not on every poll.
            if (!power_gpio_reported)
                std::fprintf(stderr, "open(%s): %s\n", board_path("/dev/gpio").c_str(), std::strerror(errno));
            power_gpio_reported = true;
            return 1;
        }
        power_gpio_reported = false;
    }
    GPIO_PARAM param{this_model.power_good_line, 0};
    if (board_gpio_ioctl(power_gpio_fd, GPIO_GET, &param) != 0) return 1;
    return param.val == 0 ? 1 : 0;
}
