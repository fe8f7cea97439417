// Host stand-in for the LCD frame memory behind "/dev/fb0".
//
// State file layout: the frame memory itself, exactly as the panel writes
// it and the LCD shows it, board_fb_bytes(model) long:
//  - QV310, QV320: 240 lines of 640 bytes; each little-endian 16-bit word
//    holds two pixels, the even x in bits 0-5 and the odd x in bits 6-11
//    (6-bit colour codes); bits 12-15 carry nothing. QV310 shows the first
//    480 pixels of the first 192 lines.
//  - QV350: 480 lines of 800 little-endian RGB565 pixels (red bits 11-15,
//    green 5-10, blue 0-4).
// A new file is all zero (black).
//
// The frame-buffer driver's private requests that hand over the addresses
// of the power flags go to board_fb_ioctl, which keeps them on the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board_models.h"

// Maps `bytes` of the frame memory shared for reading and writing, as the
// frame-buffer driver's mapping does on the board. Null (errno set) when the
// stand-in is missing or smaller than asked.
void* board_fb_map(size_t bytes);
void board_fb_unmap(void* addr, size_t bytes);

// Host side: the default (black) frame memory of a model. A frame memory
// of another size is replaced even without `replace`.
bool board_fb_create(const BOARD_MODEL& model, bool replace);

// Colour of one pixel of a frame memory image (LCD coordinates), as 8-bit
// red, green and blue. The 64-colour codes carry two bits per channel:
// red in bits 4-5, green in bits 2-3, blue in bits 0-1.
typedef struct _BOARD_RGB {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} BOARD_RGB;

uint8_t board_fb_code_at(const BOARD_MODEL& model, const uint8_t* fb, int x, int y);
BOARD_RGB board_fb_pixel(const BOARD_MODEL& model, const uint8_t* fb, int x, int y);
BOARD_RGB board_code_to_rgb(uint8_t code);
BOARD_RGB board_rgb565_to_rgb(uint16_t pixel);

// ioctl() on the frame-buffer descriptor. For a plain file (the host
// board) the power-flag requests 0x461A and 0x461B store the address and
// answer 0; other requests fail with ENOTTY.
int board_fb_ioctl(int fd, unsigned long request, void* arg);

// The flag addresses the host board was given (null until then).
volatile uint8_t* board_fb_power_on_flag();
volatile uint16_t* board_fb_backlight_on_flag();
