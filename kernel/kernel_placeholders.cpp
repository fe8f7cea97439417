// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/screen_links.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/kernel_placeholders.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"


// PLACEHOLDERS of kernel services that other work builds; each goes away
// when the real code lands. Apart from the few marked "minimal working
// form" (without which the start-up and the main loop cannot run at all),
// they do nothing and report nothing; none of this is the feature.
#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/change_screen.h"
#include "kernel/draw_display.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/startup_screen.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/buzzer.h"

#include "kernel/device_links.h"













// PLACEHOLDER (diagnostics): no key click.

// PLACEHOLDER (error box): nothing to clear.

// PLACEHOLDER (graph value sizes): every type gives 0 bytes.
// PLACEHOLDERS (error box): no error is shown, nothing to clear.
// PLACEHOLDERS of the screen change's in-place redraw and keyboard return:
// nothing is redrawn, no keyboard window was opened from a screen.
#include "kernel/change_screen.h"
// PLACEHOLDER (flush and backlight): the backlight request is not kept.
void post_backlight_on(int) {}
