/*
 * Keeps the GPIO lines as one byte each in a state file, reached from two sides. The panel side
 * works through an open descriptor with ioctl-style requests, while the host side reads and writes
 * the same bytes by path, so a level set by a tool is what the panel's next read finds. The DIP
 * switch and power-good helpers translate through the model's line table and end in the host
 * side's line calls.
 */
#include "board/board_gpio.h"

#include "board/board_devices.h"
#include "board/board_path.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace {
constexpr std::string_view gpio_dev = "/dev/gpio";
}

int board_gpio_open(int /*flags*/) { return board_open_device(gpio_dev, O_RDWR); }

int board_gpio_ioctl(int fd, unsigned long request, GPIO_PARAM* param) {
    // The line number is also the file position, so this bound keeps transfers inside the file.
    if (param == nullptr || param->gpio >= BOARD_GPIO_LINES) {
        errno = EINVAL;
        return -1;
    }
    board_refresh_device(fd);
    const size_t pos = param->gpio;
    uint8_t state = 0;
    switch (request) {
    case GPIO_GET: {
        if (!board_device_read(fd, pos, &state, 1)) return -1;
        // The output bit is masked off, so `val` is 0 or 1 whatever the direction.
        param->val = state & BOARD_GPIO_LEVEL;
        return 0;
    }
    case GPIO_SET:
    case GPIO_DIR: {
        // Level and direction share the byte, so it is read first and only the requested bit
        // changes.
        if (!board_device_read(fd, pos, &state, 1)) return -1;
        if (request == GPIO_SET)
            state = static_cast<uint8_t>((state & ~BOARD_GPIO_LEVEL) | (param->val ? BOARD_GPIO_LEVEL : 0));
        else
            state = static_cast<uint8_t>((state & ~BOARD_GPIO_OUTPUT) | (param->val ? BOARD_GPIO_OUTPUT : 0));
        return board_device_write(fd, pos, &state, 1) ? 0 : -1;
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

int board_gpio_close(int fd) { return board_close_device(fd); }

bool board_gpio_create(bool replace) {
    return board_create_state_file(gpio_dev, BOARD_GPIO_LINES, BOARD_GPIO_LEVEL, replace);
}

bool board_gpio_get_state(unsigned line, uint8_t* state) {
    if (line >= BOARD_GPIO_LINES) return false;
    return board_read_state(gpio_dev, line, state, 1);
}

bool board_gpio_get_line(unsigned line, int* level) {
    uint8_t state = 0;
    if (!board_gpio_get_state(line, &state)) return false;
    *level = state & BOARD_GPIO_LEVEL;
    return true;
}

bool board_gpio_set_line(unsigned line, int level) {
    uint8_t state = 0;
    if (!board_gpio_get_state(line, &state)) return false;
    state = static_cast<uint8_t>((state & ~BOARD_GPIO_LEVEL) | (level ? BOARD_GPIO_LEVEL : 0));
    return board_write_state(gpio_dev, line, &state, 1);
}

bool board_dip_set_switch(const BOARD_MODEL& model, int switch_no, bool on) {
    if (switch_no < 1 || switch_no > model.dip_count) return false;
    // A switch that is on pulls its line low, hence the inverted level.
    return board_gpio_set_line(model.dip_lines[switch_no - 1], on ? 0 : 1);
}

bool board_dip_set_value(const BOARD_MODEL& model, unsigned value) {
    // Two switches accept 0 to 3, four accept 0 to 15.
    if (value >= (1u << model.dip_count)) return false;
    for (int n = 1; n <= model.dip_count; ++n) {
        // Switch 1 is the most significant bit: with four switches, value 2 turns on only n = 3,
        // where the shift is 1.
        bool on = (value >> (model.dip_count - n)) & 1u;
        // A failure here leaves the switches before n already changed.
        if (!board_dip_set_switch(model, n, on)) return false;
    }
    return true;
}

bool board_dip_get_value(const BOARD_MODEL& model, unsigned* value) {
    unsigned v = 0;
    for (int n = 1; n <= model.dip_count; ++n) {
        int level = 1;
        if (!board_gpio_get_line(model.dip_lines[n - 1], &level)) return false;
        // Levels high, low on a two-way switch give 0, then 1, so the value is 1.
        v = (v << 1) | (level ? 0u : 1u);
    }
    *value = v;
    return true;
}

bool board_power_set_good(const BOARD_MODEL& model, bool good) {
    return board_gpio_set_line(model.power_good_line, good ? 1 : 0);
}
