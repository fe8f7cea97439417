// PLACEHOLDERS of recipe and PLC-file services; they do nothing and go away
// when the real code lands.
#include "kernel/screen_links.h"
#include "recipe/plc_file.h"
