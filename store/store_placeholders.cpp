// PLACEHOLDERS: stand-ins for data-store services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "store/machine_config.h"
#include "store/store_placeholders.h"

MACHINE_CONFIG machine_config;
BOOL is_vertical(void) { return 0; }
BOOL is_low_bat_flag_on = 0;
