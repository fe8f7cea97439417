// What the panel's LCD shows on a PC, for panelview: the frame memory as
// fbdump decodes it, turned as the LCD turns its picture, dark while the
// LCD is blanked or its backlight is off and dimmed by the backlight level;
// and the way back from a point of that picture to the LCD point a finger
// there would press.
//
// Host side only; all state comes from the root's stand-in files, so the
// root must be set (set_board_root) first.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board_models.h"

typedef struct _VIEW_STATE {
    bool blanked;   // the frame-buffer blank request or the sysfs blank file
    bool lamp_off;  // the lamp-only request switched the backlight lamp off
    int light;      // light of the brightest powered backlight string, 0
                    // (none) - 255 (full)
    bool halfturn;  // the LCD shows its picture turned by 180 degrees
    bool operator==(const _VIEW_STATE&) const = default;
} VIEW_STATE;

// The LCD's state as the stand-ins record it now; false when the root has
// no frame-buffer state. A missing backlight file reads as off.
bool read_view_state(const BOARD_MODEL& model, VIEW_STATE* state);

// The window's scale when none is given: 2 for the small screens, 1 for
// QV350.
int default_view_scale(const BOARD_MODEL& model);

// The picture the window shows: (lcd_width x scale) x (lcd_height x
// scale) pixels, 3 bytes (red, green, blue) each, rows top down, from the
// frame memory `fb` (board_fb_bytes(model) long). At full light, unturned,
// scale 1, it is exactly fbdump's picture.
void make_view_picture(const BOARD_MODEL& model, const uint8_t* fb, const VIEW_STATE& state, int scale,
                       std::vector<uint8_t>* rgb);

// The LCD point (picture coordinates, as panelsim's touch takes them) under
// the window pixel (wx, wy); points off the window are taken to its edge,
// as a finger dragged off the glass stays on its border.
void window_to_lcd(const BOARD_MODEL& model, const VIEW_STATE& state, int scale, int wx, int wy, int* x, int* y);
