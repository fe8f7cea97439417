// PLACEHOLDERS of the graphics subsystem, removed when the real code lands.
// They do nothing; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: no wait icon yet.
int draw_wait_icon() { return 0; }
int erase_wait_icon() { return 0; }
