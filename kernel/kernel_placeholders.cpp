// PLACEHOLDERS of the runtime kernel used by the data store, removed when the
// real code lands. They do nothing; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: error box.
errcd_t err_code_table[ERROR_CLASS_NUM];
WORD alarming_error = 0;
int put_various_error() { return -1; }
int clear_various_error(int) { return 0; }

// PLACEHOLDER: backlight.
BYTE machine_info_backlightcolor = 1;
BOOL machine_info_backlightblink = 0;
BYTE machine_info_brightness = 0;
int set_backlight(uchar) { return 0; }
int set_brightness(int) { return 0; }
