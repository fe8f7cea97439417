// Input cursor handler (scan code 0x7E).
#include "scan/scan_cursor.h"

#include "scan/scan_reverse_blink.h"
#include "scan/scan_table.h"

// The cursor entry runs at every blink-timer walk while its part is being
// entered; the input drawing it wakes shows the cursor in the blink-on
// phase only.
STATUS operate_cursor(uchar* entry) {
    set_scan_active(get_link_entry(entry, offsetof(REVERSE_CONTROL, Address_Table)));
    return OK;
}
