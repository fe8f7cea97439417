// PLACEHOLDERS: stand-ins for graphics services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "graphics/graphics_placeholders.h"

void set_default_icon_rect(void) {}
int draw_wait_icon(void) { return 0; }
int erase_wait_icon(void) { return 0; }
