// LCD, frame buffer and backlight.
//
// The frame memory of "/dev/fb0" is mapped once at start-up and afterwards
// only written. The backlight has two LED strings, white and red, each a
// sysfs backlight device with its own level; a backlight colour (1-3)
// chooses which strings light and a brightness level (0-14) their levels
// through a table built from the settings. QV350 has a single channel with
// levels 0-63 and no colours. The brightness level and the half turn are
// also kept in the LCD settings word of the raw eMMC area, which is
// written only when it changes.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstdint>

// Raw eMMC offset of the LCD settings word (32 bits, little-endian): bit 31
// valid, bits 0-7 brightness level, bits 8-9 half turn.
inline constexpr uint32_t LCD_SETTING_WORD_OFFSET = 0x41000;
inline constexpr uint32_t LCD_SETTING_VALID = 0x80000000u;
inline constexpr uint32_t LCD_SETTING_BRIGHT_MASK = 0x000000FFu;
inline constexpr uint32_t LCD_SETTING_HALFTURN_MASK = 0x00000300u;
// Raw eMMC offsets of the splash-state byte and the active boot picture.
inline constexpr uint32_t SPLASH_STATE_OFFSET = 0x7BE000;
inline constexpr uint32_t BOOT_PICTURE_OFFSET = 0x42000;

#if PANEL_RGB565
inline constexpr int BRIGHTNESS_MAX = 63;
inline constexpr uint32_t LCD_FRAME_BYTES = 768000;
#else
inline constexpr int BRIGHTNESS_MAX = 14;
inline constexpr uint32_t LCD_FRAME_BYTES = 153600;
#endif
inline constexpr int BRIGHTNESS_LEVELS = 15;
inline constexpr int BACKLIGHT_COLORS = 3;

// LED levels of one backlight colour for brightness levels 0-14.
typedef struct _BACKLIGHT_LED_BRIGHTNESS {
    uchar led_white[BRIGHTNESS_LEVELS];
    uchar led_red[BRIGHTNESS_LEVELS];
} BACKLIGHT_LED_BRIGHTNESS;

extern BACKLIGHT_LED_BRIGHTNESS machine_info_backlight_led_brightness[BACKLIGHT_COLORS];
extern uchar machine_info_backlightcolor;    // 0 both strings dark, 1-3 the row in use
extern BOOL machine_info_backlightblink;     // the screen's backlight blinks
extern uchar machine_info_brightness;        // current level
extern uchar user_area_brightness;           // the user's level
extern uchar machine_info_white_brightness;  // last values sent to the strings
extern uchar machine_info_red_brightness;
extern uchar cont_val, bright_val, vcom_val; // working LCD contrast, level, common voltage

// ---- frame memory and pictures ------------------------------------------------------
// Maps the frame memory (after waiting for good power); null on failure.
void* lcd_mem_alloc();
void lcd_clear();
void lcd_mem_full_white_int();
void draw_firmup();
void draw_booting();

// ---- half turn ---------------------------------------------------------------------------
void lcd_halfturn_setting(BOOL halfturn_flg, BOOL vertical_flg);
STATUS save_halfturn(BOOL halfturn_flg);

// ---- backlight switching ----------------------------------------------------------------
extern "C" STATUS set_backlight(uchar flag);
void backlight_on();
void backlight_off();
STATUS init_backlight();
#if !PANEL_RGB565
// The lamp only; the LCD keeps running (blinking backlights).
STATUS set_backlight_only(uchar flag);
void backlight_on_only();
void backlight_off_only();
#endif

// ---- brightness ----------------------------------------------------------------------------
int set_brightness(int level);
STATUS save_brightness(int level);
#if !PANEL_RGB565
void set_backlight_bright_white(int level);
void set_backlight_bright_red(int level);
STATUS make_brightnesstable(uchar white_val, uchar red_val);
#endif

// ---- LCD controller values and start-up -----------------------------------------------------
void init_lcdc();
void set_default_lcdc();
void apply_lcdc();
void set_config_lcdc_param();
STATUS backlight_on_booting();
