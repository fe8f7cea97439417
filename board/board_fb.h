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
// The driver's own state sits beside it in "/dev/fb0.ctl" (little-endian
// 32-bit fields, BOARD_FB_CTL_SIZE bytes):
//   0  xres, yres, xres_virtual, yres_virtual, xoffset, yoffset,
//      bits_per_pixel: the variable screen information the driver reports
//      (new: the frame memory's size, with a virtual height of two screens)
//  28  blank: the last FBIOBLANK argument (new: 0, shown)
//  32  lamp: 1 while the backlight lamp is on by the lamp-only request
//      (new: 1)
//  36  irq_disabled: the last argument of the power-detect interrupt
//      request (new: 0)
//  40  count[9]: how often the panel made each request (the BOARD_FB_REQ_
//      order below) and, last, how many power failures the driver's
//      interrupt has handled
//  76  data_pol: the last LCD data polarity set (new: 0, normal)
// The driver's requests are answered by board_fb_ioctl. Like the driver,
// it keeps the addresses of the two power flags it is given and clears
// both flags itself when the power-good input of the host board drops
// (while its power-detect interrupt is not held off).
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board_models.h"

// Maps `bytes` of the frame memory shared for reading and writing, as the
// frame-buffer driver's mapping does on the board. Null (errno set) when the
// stand-in is missing or smaller than asked.
void* board_fb_map(size_t bytes);
void board_fb_unmap(void* addr, size_t bytes);

// The frame-buffer driver's private requests.
constexpr unsigned long FBIO_MX2FB_LCDC_DATA_POL_REQ = 0x4619;      // 1 inverted LCD data, 0 normal
constexpr unsigned long FBIO_MX2FB_SET_POW_ON_FRAG_ADDR = 0x461A;    // address of the power-on byte
constexpr unsigned long FBIO_MX2FB_BACKLIGHT_ON_FRAG_ADDR = 0x461B;  // address of the 16-bit backlight flag
constexpr unsigned long FBIO_MX2FB_PWR_DET_IRQ_DISABLE = 0x461C;     // 1 holds the power-fail interrupt off
constexpr unsigned long FBIO_MX2FB_BACKLIGHT_ON_OFF_ONLY = 0x461D;   // 1 lamp on, 0 off; the LCD keeps running

// Which counter of the request record counts which request.
enum BOARD_FB_REQ {
    BOARD_FB_REQ_GET_VSCREENINFO = 0,
    BOARD_FB_REQ_PUT_VSCREENINFO,
    BOARD_FB_REQ_BLANK,
    BOARD_FB_REQ_SET_POW_ON_ADDR,
    BOARD_FB_REQ_SET_BACKLIGHT_ON_ADDR,
    BOARD_FB_REQ_PWR_DET_IRQ_DISABLE,
    BOARD_FB_REQ_BACKLIGHT_ONLY,
    BOARD_FB_REQ_DATA_POL,
    BOARD_FB_POWER_FAILS,
    BOARD_FB_REQ_NUM
};

constexpr size_t BOARD_FB_CTL_SIZE = 44 + 4 * BOARD_FB_REQ_NUM;

typedef struct _BOARD_FB_STATE {
    uint32_t xres;
    uint32_t yres;
    uint32_t xres_virtual;
    uint32_t yres_virtual;
    uint32_t xoffset;
    uint32_t yoffset;
    uint32_t bits_per_pixel;
    uint32_t blank;
    uint32_t lamp;
    uint32_t irq_disabled;
    uint32_t count[BOARD_FB_REQ_NUM];
    uint32_t data_pol;
} BOARD_FB_STATE;
static_assert(sizeof(BOARD_FB_STATE) == BOARD_FB_CTL_SIZE);

// Panel side: ioctl() on a descriptor of "/dev/fb0". On the host board
// (a plain file) the requests above and FBIOGET_VSCREENINFO,
// FBIOPUT_VSCREENINFO and FBIOBLANK are answered from "/dev/fb0.ctl";
// others fail with ENOTTY. The value requests (FBIOBLANK, 0x4619, 0x461C, 0x461D)
// take their value as the argument itself, as the driver does.
int board_fb_ioctl(int fd, unsigned long request, void* arg);

// The flag addresses the driver was given (null until then).
volatile uint8_t* board_fb_power_on_flag();
volatile uint16_t* board_fb_backlight_on_flag();

// Host side: the driver state as recorded.
bool board_fb_get_state(BOARD_FB_STATE* state);

// Host side: the default (black) frame memory of a model. A frame memory
// of another size is replaced even without `replace`.
// The driver state file is made anew with it whenever it is missing, of
// another model or `replace` is set.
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
