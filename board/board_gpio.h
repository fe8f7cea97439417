// Host stand-in for the board's GPIO device "/dev/gpio".
//
// State file layout: one byte per GPIO line 0 .. BOARD_GPIO_LINES - 1, at
// the line's number. Bit 0 is the level the line reads (1 high); bit 1 is
// set once the panel made the line an output. A new file has every line
// high: the supply is good and every DIP switch is off (a switch that is on
// pulls its line low), which is a normal start.
#pragma once

#include <cstdint>

#include "board/board_models.h"

constexpr unsigned BOARD_GPIO_LINES = 256;
constexpr uint8_t BOARD_GPIO_LEVEL = 0x01;
constexpr uint8_t BOARD_GPIO_OUTPUT = 0x02;

// The GPIO device's request record and its requests.
typedef struct _GPIO_PARAM {
    uint32_t gpio; // line number
    uint32_t val;  // value to write, or the value read
} GPIO_PARAM;
static_assert(sizeof(GPIO_PARAM) == 8);

constexpr unsigned long GPIO_DIR = 0x40087800; // val 0: input, else output
constexpr unsigned long GPIO_SET = 0x40087801; // drive the line to val
constexpr unsigned long GPIO_GET = 0x80087803; // read the line into val

// Panel side, in place of open/ioctl/close on "/dev/gpio". board_gpio_open
// returns a descriptor or -1 (errno set); the access mode is accepted for
// the callers' sake, the state file is always opened for reading and
// writing. board_gpio_ioctl returns 0, or -1 with errno EINVAL for an
// unknown request or line, or the error of the failed transfer.
int board_gpio_open(int flags);
int board_gpio_ioctl(int fd, unsigned long request, GPIO_PARAM* param);
int board_gpio_close(int fd);

// The power-fail input of this build's model: 1 while the power-good line
// reads 0 or cannot be read, else 0. Keeps one descriptor open (reopened
// when the board root changes).
int read_power_fail_input();

// Host side, for tools and tests: the default state file, and one line's
// level (0 or 1). Return false when the state file cannot be used or the
// line is out of range.
bool board_gpio_create(bool replace);
bool board_gpio_set_line(unsigned line, int level);
bool board_gpio_get_line(unsigned line, int* level);
bool board_gpio_get_state(unsigned line, uint8_t* state);

// DIP switch of a model: switch n (1 .. dip_count) on or off, and the
// value the panel computes from the switches (switch 1 the most
// significant bit: 8 x sw1 + 4 x sw2 + 2 x sw3 + sw4 on a four-way switch,
// 2 x sw1 + sw2 on the two-way one).
bool board_dip_set_switch(const BOARD_MODEL& model, int switch_no, bool on);
bool board_dip_set_value(const BOARD_MODEL& model, unsigned value);
bool board_dip_get_value(const BOARD_MODEL& model, unsigned* value);

// Power-good input of a model: good (line high) or failing (line low).
bool board_power_set_good(const BOARD_MODEL& model, bool good);
