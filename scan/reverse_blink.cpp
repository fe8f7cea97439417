// The rule that turns a draw code and the blink phase into a draw state.
#include "scan/reverse_blink.h"

uint8_t get_blink_draw_status(uint8_t code, uint8_t blink_status) {
    if (blink_status == 1) return code == 0 || code == 2 || code == 4 ? DRAW_STATE_NORMAL : DRAW_STATE_REVERSED;
    if (code == 0) return DRAW_STATE_NORMAL;
    if (code == 2 || code == 3) return DRAW_STATE_HIDDEN;
    return DRAW_STATE_REVERSED;
}
