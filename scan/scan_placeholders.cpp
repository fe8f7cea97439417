// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "kernel/screen_links.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "scan/scanning.h"

// PLACEHOLDERS of the scan runtime the screen change calls: no input runs.
BOOL is_first_device_reading = FALSE;
STATUS start_input_send_event() { return OK; }

// PLACEHOLDERS of the part handlers of the scan-function table: each entry
// they are given is left as it is, and nothing is drawn or written.
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_complete.h"
#include "scan/scan_alarmlist.h"
#include "scan/scan_common.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_linegraph.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_flowdisplay.h"
#include "scan/scan_basic_com.h"
#include "scan/scan_custom_parts.h"
#include "scan/scan_lang.h"
#include "scan/scan_sound_play.h"
#include "scan/scan_data_logging.h"
#include "scan/scan_wrdev.h"
#include "scan/scan_backlight.h"

STATUS input_data_push(uchar*) { return OK; }
STATUS reflect_touch_data(uchar*) { return OK; }
STATUS on_trig_touch(uchar*) { return OK; }
STATUS input_data_com(uchar*) { return OK; }
STATUS reflect_input_key(uchar*) { return OK; }
STATUS draw_inputting_data(uchar*) { return OK; }

