// Host stand-in for the board's ADC driver "/dev/imx_adc": the resistive
// touch screen and the hardware straps.
//
// State file layout (little-endian, BOARD_ADC_SIZE bytes):
//   0  u16 x, u16 y   the touch reading while the screen is pressed, one
//                     4-byte field; 0 in either axis means not touched
//   4  u64 release_at CLOCK_MONOTONIC milliseconds at which the press ends
//                     by itself, once the panel has also made
//                     BOARD_TOUCH_PRESS_READINGS conversions of it (see
//                     press_reads below); 0 while it is held until released
//  12  u32 conversions  touch conversions the panel has made
//  16  u32 init_requests  initialise requests the panel has sent
//  20  u8  fail       non-zero: every conversion fails (EIO)
//  21  u8  noted      the panel has noted its calibration below
//  22  u8  halfturn   the panel shows its picture turned by 180 degrees
//  23  u8  (unused)
//  24  i16 top_x, top_y, bottom_x, bottom_y  the panel's active touch
//                     calibration, one 8-byte field
//  32  u16 channel[4] results of the general-purpose channels 1-4
//  40  u32 press_reads  touch conversions that read the current press
// A new file: not touched, nothing failing, no calibration noted, every
// channel 0.
//
// The calibration is the panel's, not the driver's: the panel notes it here
// whenever it changes so that panelsim can turn a point on the LCD into the
// raw reading the panel converts back to that point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board_models.h"

constexpr size_t BOARD_ADC_SIZE = 44;

// The readings the panel's press filter needs to accept a press. A press
// that ends by itself lasts its time and at least this many conversions: on
// a busy machine the panel's sampling thread may not run every millisecond,
// and a tool's press is never shorter than the panel could see.
constexpr uint32_t BOARD_TOUCH_PRESS_READINGS = 5;

// The driver's channels and its request record.
typedef enum _t_channel : int32_t {
    TS_XY_POS = 0,
    GER_PURPOSE_ADC0 = 1,
    GER_PURPOSE_ADC1 = 2,
    GER_PURPOSE_ADC2 = 3,
    GER_PURPOSE_MULTICHNNEL = 4,
} t_channel;

typedef struct _t_adc_convert_param {
    t_channel channel;
    uint16_t result[16];  // touch: [0] raw X, [1] raw Y
} t_adc_convert_param;
static_assert(sizeof(t_adc_convert_param) == 36);

constexpr unsigned long IMX_ADC_INIT = 0x70B0;
constexpr unsigned long IMX_ADC_CONVERT = 0xC00470B2;

// Panel side, in place of open/ioctl/close on "/dev/imx_adc". On a real
// device the requests go to the driver.
int board_adc_open(int flags);
int board_adc_ioctl(int fd, unsigned long request, void* arg);
int board_adc_close(int fd);

// Panel side: notes the active calibration and the half turn for the
// host tools. Nothing happens without a stand-in.
void board_touch_note_calibration(int16_t top_x, int16_t top_y, int16_t bottom_x, int16_t bottom_y);
void board_touch_note_halfturn(bool turned);

// The calibration as panelsim uses it: the noted one, else the panel's
// default range (top 3900/560, bottom 190/3750, not turned).
typedef struct _BOARD_TOUCH_CAL {
    int16_t top_x;
    int16_t top_y;
    int16_t bottom_x;
    int16_t bottom_y;
    bool halfturn;
    bool noted;
} BOARD_TOUCH_CAL;

// Host side, for tools and tests.
bool board_adc_create(bool replace);
// Sets the raw reading of the screen; a reading with 0 in either axis is
// one the panel takes as not touched. With `hold_ms` non-zero the press
// ends by itself that many milliseconds later, but not before the panel
// has read it BOARD_TOUCH_PRESS_READINGS times.
bool board_touch_press_raw(uint16_t x, uint16_t y, uint32_t hold_ms);
bool board_touch_release();
// The reading the panel would get now (0, 0 when not touched).
bool board_touch_get(uint16_t* x, uint16_t* y);
bool board_touch_get_calibration(BOARD_TOUCH_CAL* cal);
// Presses the point (x, y) of the LCD (0, 0 the top-left pixel of the
// picture) through the calibration. False when the point lies off the
// model's screen or the calibration cannot reach it.
bool board_touch_press_lcd(const BOARD_MODEL& model, int x, int y, uint32_t hold_ms);
// The raw reading that the panel converts to LCD point (x, y) with `cal`.
bool board_touch_lcd_to_raw(const BOARD_MODEL& model, const BOARD_TOUCH_CAL& cal, int x, int y, uint16_t* raw_x,
                            uint16_t* raw_y);
bool board_adc_set_fail(bool fail);
bool board_adc_get_counts(uint32_t* conversions, uint32_t* init_requests);
// Channels 1-4.
bool board_adc_set_channel(int channel, uint16_t value);
