// PLACEHOLDERS: stand-ins for kernel services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "kernel/screen_links.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/kernel_placeholders.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"


void restart(int /*is_sys_copy*/) {}
void set_error_rect(void) {}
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


// Diagnostics.
int pause_plc(const char*) { return 0; }
void set_put_rect() {}




// Error box.
errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
STATUS init_qv_error() { return OK; }
STATUS put_various_error() { return OK; }





RECT err_rect;
RECT verr_rect;
STATUS redraw_error_code() { return OK; }


// PLACEHOLDER (diagnostics): no key click.
int beep_touch() { return 0; }

// PLACEHOLDER (error box): nothing to clear.
STATUS clear_various_error(int) { return OK; }

// PLACEHOLDER (graph value sizes): every type gives 0 bytes.
int get_graph_datasize(int) { return 0; }
// PLACEHOLDERS (error box): no error is shown, nothing to clear.
STATUS clear_error_code() { return OK; }
STATUS clear_error_code_forced() { return OK; }
STATUS clear_error_change_screen() { return OK; }
// PLACEHOLDERS of the screen change's in-place redraw and keyboard return:
// nothing is redrawn, no keyboard window was opened from a screen.
#include "kernel/change_screen.h"
