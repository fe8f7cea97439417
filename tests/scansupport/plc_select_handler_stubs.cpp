// Stand-ins of the target-PLC selection and LAN unit screen handlers for
// the scan-runtime suites, which dispatch to them but test none of them
// (their own suite is tests/plcselect). Each does nothing; no target PLC
// is selected.
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysscreen_func.h"

SELECT_PLC_INFO select_plc = {255, 0};

STATUS wakeup_select_plc(uchar*) { return OK; }
STATUS push_select_plc_com(uchar*) { return OK; }
STATUS push_select_plc_lan(uchar*) { return OK; }
STATUS push_select_plc_esc(uchar*) { return OK; }
STATUS wakeup_search_plc(uchar*) { return OK; }
STATUS wakeup_unet_plc(uchar*) { return OK; }
STATUS push_search_plc_up(uchar*) { return OK; }
STATUS push_search_plc_down(uchar*) { return OK; }
STATUS push_search_plc_esc(uchar*) { return OK; }
STATUS push_search_plc_select(uchar*) { return OK; }
STATUS push_unet_plc_up(uchar*) { return OK; }
STATUS push_unet_plc_down(uchar*) { return OK; }
STATUS push_unet_plc_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_set(uchar*) { return OK; }
STATUS push_plc_menu_search(uchar*) { return OK; }
