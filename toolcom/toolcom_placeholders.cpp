// PLACEHOLDERS of the PC-tool link subsystem, removed when the real code
// lands. They do nothing and report failure; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: no driver files are looked at yet.
BOOL is_exist_plc_driver_file(WORD) { return 0; }
