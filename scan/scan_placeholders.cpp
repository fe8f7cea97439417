// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "kernel/screen_links.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "scan/scanning.h"

// PLACEHOLDERS of the scan runtime the screen change calls: no input runs.
BOOL is_first_device_reading = FALSE;

