// PLACEHOLDERS of the PC-tool link and slave protocols; they do nothing and
// go away when the real code lands.
#include "kernel/screen_links.h"
#include "plcutil/plcutil.h"
#include "toolcom/toolcom.h"

BOOL is_communicating_through() { return FALSE; }
// PLACEHOLDER (through mode): a PLC-protocol frame from the tool port is
// dropped unanswered; no multi-panel exchange runs.
void init_tool_through() {}
int through_plc() {
    uint8_t kind = tool_take_received();
    if (kind >= 2 && kind <= 4) tool_release_frame();
    return 0;
}
int is_multi_through_timeup() { return 0; }
// PLACEHOLDERS of PC-tool link services that other work builds; each goes
// away when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

// PLACEHOLDER (pass-through): no pass-through.
THROUGH_STAT through_run_mode = THROUGH_MODE_NONE;

