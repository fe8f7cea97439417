// PLACEHOLDERS of SD-card services that other work builds; each goes away
// when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

// PLACEHOLDER (SD reading message): no reader wants it.
uint16_t msg_sd_read_status = 0;
