// The machine configuration record and the panel's orientation.
#include "store/machine_config.h"

#include <cstring>

#include "graphics/mark.h"
#include "kernel/diag.h"
#include "kernel/draw_display.h"
#include "kernel/lcd.h"
#include "kernel/qv_error.h"
#include "kernel/touch.h"
#include "parts/flowdisplay.h"

MACHINE_CONFIG machine_config;
std::mutex machine_config_lock;
INDEX_REFDEV mc_index_refdev;
BOOL is_vertical_type;

namespace {
// Panel model code of the vertical-mount variant of this build.
#if PANEL_MODEL == MODEL_QV320
constexpr uint8_t vertical_model_code = 201;
#elif PANEL_MODEL == MODEL_QV310
constexpr uint8_t vertical_model_code = 186;
#else
constexpr uint8_t vertical_model_code = 177;
#endif
}  // namespace

void clear_machine_config(void) {
    std::memset(&machine_config, 0, sizeof(machine_config));
}

BOOL is_vertical_model(void) {
    return machine_config.basic_config.hmx_model == vertical_model_code ? TRUE : FALSE;
}

BOOL is_vertical(void) {
    return is_vertical_type;
}

void set_vertical_type(BOOL flag) {
#if PANEL_MODEL == MODEL_QV350
    // The QV350 turns the LCD itself for the new orientation first.
    lcd_halfturn_setting(is_lcd_halfturn, flag);
#endif
    is_vertical_type = flag;
    set_flow_draw_rect();
    set_default_icon_rect();
    set_systemmenu_point();
    set_error_rect();
    set_put_rect();
}
