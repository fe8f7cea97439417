// PLACEHOLDERS: stand-ins for objects of the system screens that are not
// built yet. Each is removed when the real object lands.
#include "kernel/screen_links.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

// PLACEHOLDERS of system-screen and security services; they do nothing and
// go away when the real code lands.
#include "sysscreens/sysmenu.h"
#include "kernel/endian.h"
#include "store/data_address.h"

// PLACEHOLDER (system-menu file): no menu file ships with a prepared root
// yet; without one the two transfer screens of the PC-tool link are
// registered as empty screens, so that a transfer from the PC tool can
// still put the panel into transfer mode.
namespace {
BYTE transfer_screen_records[2][512];
}
int register_missing_menu_screens() {
    const WORD numbers[2] = {0xE100, 0xE101};
    for (int i = 0; i < 2; ++i) {
        BYTE* rec = transfer_screen_records[i];
        put_be32(rec, sizeof transfer_screen_records[i] - 4);
        put_be32(rec + 4, sizeof transfer_screen_records[i] - 8);
        rec[8] = 1;
        rec[9] = 0x00;
        put_be16(rec + 12, numbers[i]);
        set_screen_address(numbers[i], rec);
    }
    return 0;
}

// PLACEHOLDERS of system-screen and security services that other work
// builds; each goes away when the real code lands. None of this is the
// feature.
#include "kernel/device_links.h"

// PLACEHOLDERS of the system screens' scan handlers: wake-up and button
// functions do nothing until the system screens are built.
#include "sysscreens/sysscreen_func.h"

STATUS wakeup_sd_test(uchar*) { return OK; }


