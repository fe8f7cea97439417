#include "board/tools/panel_view.h"

#include <algorithm>

#include "board/board_backlight.h"
#include "board/board_fb.h"
#include "board/board_adc.h"

namespace {

// QV350's brightness files hold its level 0-63, 63 the brightest. The
// small screens' LED strings take a duty of 0-255, and the panel's own
// brightness range spans about 60 to 170 (or 255): a PC window cannot
// outshine the PC's screen, so a duty from LED_DUTY_FULL up shows the
// picture at full light and a lower one dims it in proportion.
constexpr int RGB565_LEVEL_MAX = 63;
constexpr int LED_DUTY_FULL = 128;

int read_number(std::string_view path, int fallback) {
    int v = 0;
    return board_sysfs_read_number(path, &v) ? v : fallback;
}

// One string's light: its level while powered ("0" in bl_power), else 0.
int string_light(const BOARD_MODEL& model, std::string_view power, std::string_view brightness) {
    if (read_number(power, 1) != 0) return 0;
    int level = read_number(brightness, 0);
    level = model.rgb565 ? level * 255 / RGB565_LEVEL_MAX : level * 255 / LED_DUTY_FULL;
    return std::clamp(level, 0, 255);
}

}  // namespace

bool read_view_state(const BOARD_MODEL& model, VIEW_STATE* state) {
    BOARD_FB_STATE fb{};
    if (!board_fb_get_state(&fb)) return false;
    BOARD_TOUCH_CAL cal{};
    state->halfturn = board_touch_get_calibration(&cal) && cal.halfturn;
    state->blanked = fb.blank != 0 || read_number(BOARD_FB_BLANK, 0) != 0;
    state->lamp_off = fb.lamp == 0;
    state->light = std::max(string_light(model, BOARD_BL_WHITE_POWER, BOARD_BL_WHITE_BRIGHTNESS),
                            string_light(model, BOARD_BL_RED_POWER, BOARD_BL_RED_BRIGHTNESS));
    return true;
}

int default_view_scale(const BOARD_MODEL& model) { return model.lcd_width > 640 ? 1 : 2; }

void make_view_picture(const BOARD_MODEL& model, const uint8_t* fb, const VIEW_STATE& state, int scale,
                       std::vector<uint8_t>* rgb) {
    const int w = model.lcd_width, h = model.lcd_height;
    const size_t row_bytes = 3 * static_cast<size_t>(w) * static_cast<size_t>(scale);
    rgb->assign(row_bytes * static_cast<size_t>(h) * static_cast<size_t>(scale), 0);
    const int light = state.blanked || state.lamp_off ? 0 : state.light;
    if (light == 0) return;
    auto dim = [light](uint8_t c) { return static_cast<uint8_t>(c * light / 255); };
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rgb->data() + static_cast<size_t>(y) * static_cast<size_t>(scale) * row_bytes;
        for (int x = 0; x < w; ++x) {
            // A turned LCD shows the frame memory's last pixel top left.
            const BOARD_RGB c = state.halfturn ? board_fb_pixel(model, fb, w - 1 - x, h - 1 - y)
                                               : board_fb_pixel(model, fb, x, y);
            const uint8_t px[3] = {dim(c.red), dim(c.green), dim(c.blue)};
            for (int i = 0; i < scale; ++i)
                std::copy(px, px + 3, row + 3 * (static_cast<size_t>(x) * static_cast<size_t>(scale) + static_cast<size_t>(i)));
        }
        for (int i = 1; i < scale; ++i) std::copy(row, row + row_bytes, row + static_cast<size_t>(i) * row_bytes);
    }
}

void window_to_lcd(const BOARD_MODEL& model, const VIEW_STATE& state, int scale, int wx, int wy, int* x, int* y) {
    const int w = model.lcd_width, h = model.lcd_height;
    int px = std::clamp(wx / scale, 0, w - 1);
    int py = std::clamp(wy / scale, 0, h - 1);
    if (state.halfturn) {
        px = w - 1 - px;
        py = h - 1 - py;
    }
    *x = px;
    *y = py;
}
