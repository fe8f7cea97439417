// Private requests of the frame-buffer driver. On the panel they go to the
// driver; on the host board "/dev/fb0" is a plain file and the requests that
// hand over the power-flag addresses are kept here instead.
#pragma once

#include <cstdint>

// ioctl() on the frame-buffer descriptor. For a plain file (the host
// board) the power-flag requests 0x461A and 0x461B store the address and
// answer 0; other requests fail with ENOTTY.
int board_fb_ioctl(int fd, unsigned long request, void* arg);

// The flag addresses the host board was given (null until then).
volatile uint8_t* board_fb_power_on_flag();
volatile uint16_t* board_fb_backlight_on_flag();
