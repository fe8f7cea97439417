// PLACEHOLDERS: stand-ins for graphics services that are not built yet. They
// do nothing visible; each is removed when the real service lands.

// PLACEHOLDERS of graphics services the start-up calls; they do nothing and
// go away when the real code lands.
#include "graphics/canvas.h"
#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"

STATUS init_qv_canvas() { return OK; }
STATUS init_redraw_control() { return OK; }
STATUS init_screen_message() { return OK; }
STATUS set_default_icon_rect() { return OK; }
