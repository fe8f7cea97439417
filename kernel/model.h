// Compile-time constants of the panel model this build is for.
// The build defines exactly one of PANEL_QV310, PANEL_QV320, PANEL_QV350.
#pragma once

#include <cstdint>

#define MODEL_QV310 310
#define MODEL_QV320 320
#define MODEL_QV350 350

#if defined(PANEL_QV310)
#define PANEL_MODEL MODEL_QV310
#elif defined(PANEL_QV320)
#define PANEL_MODEL MODEL_QV320
#elif defined(PANEL_QV350)
#define PANEL_MODEL MODEL_QV350
#else
#error "no panel model selected: define PANEL_QV310, PANEL_QV320 or PANEL_QV350"
#endif

// QV350 is the 16-bit colour model without Ethernet and with the older
// driver interface; QV310/QV320 share everything but their sizes.
#if PANEL_MODEL == MODEL_QV350
#define PANEL_RGB565 1
#define PANEL_HAS_ETHERNET 0
#else
#define PANEL_RGB565 0
#define PANEL_HAS_ETHERNET 1
#endif

namespace model {
#if PANEL_MODEL == MODEL_QV310
inline constexpr const char* name = "QV310";
inline constexpr uint8_t zef_code = 58;
// Model code for which the PC tool is told the extended colour mode.
inline constexpr uint8_t colour_extended_code = 58;
inline constexpr int lcd_width = 480;
inline constexpr int lcd_height = 192;
#elif PANEL_MODEL == MODEL_QV320
inline constexpr const char* name = "QV320";
inline constexpr uint8_t zef_code = 73;
inline constexpr uint8_t colour_extended_code = 73;
inline constexpr int lcd_width = 640;
inline constexpr int lcd_height = 240;
#else
inline constexpr const char* name = "QV350";
inline constexpr uint8_t zef_code = 49;
inline constexpr uint8_t colour_extended_code = 57;
inline constexpr int lcd_width = 800;
inline constexpr int lcd_height = 480;
#endif
// The model has the Ethernet port (and what hangs on it: TCP tool port,
// FTP server, IP settings, several PLC driver slots). A difference inside a
// function tests this with `if constexpr`, so both sides compile on every
// model.
inline constexpr bool has_ethernet = PANEL_HAS_ETHERNET != 0;
// Every canvas is the screen plus this margin on each side.
inline constexpr int canvas_margin = 8;
inline constexpr int canvas_width = lcd_width + 2 * canvas_margin;
inline constexpr int canvas_height = lcd_height + 2 * canvas_margin;
}  // namespace model
