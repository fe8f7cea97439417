// PLACEHOLDERS: stand-ins for data-store services that are not built yet
// (loading and refreshing the configuration, the basic-communication
// areas). They do nothing visible; each is removed when the real service
// lands.
#include "kernel/screen_links.h"
#include "store/machine_config.h"
#include "store/store_placeholders.h"

// PLACEHOLDERS of data-store services the start-up and the main loop call;
// they do nothing and go away when the real code lands.
#include "store/basic_com.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/file_write.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "store/mram.h"
#include "store/own_config.h"
#include "store/true_type.h"
#include "store/watch_segment.h"
#include "store/countdown.h"
#include "kernel/device_links.h"







// PLACEHOLDERS (basic communication and backlight idle timer): the PLC does
// not control the backlight, no idle timer runs, nothing is switched.


// PLACEHOLDERS (data store): nothing is loaded or deleted, no settings file
// exists.
void load_from_program() {}
int from_manufacturerID = 0;


// TrueType numbering: not built; every new font would take number 0.

// PLACEHOLDERS (basic communication, paging, language): nothing is written
// to the PLC, no paging timer is armed.

// PLACEHOLDER (font file area): no double-byte font file is reachable;
// double-byte characters draw nothing.

// PLACEHOLDER (basic communication): the PLC never switches the touch beep
// off.
