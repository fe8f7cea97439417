// PLACEHOLDERS of PC-tool link services that other work builds; each goes
// away when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

// PLACEHOLDER (USB tool port): not opened.
STATUS init_usbc() { return 0; }
