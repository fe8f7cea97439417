// PLACEHOLDERS: stand-ins for data-store services that are not built yet
// (loading and refreshing the configuration). They do nothing visible; each
// is removed when the real service lands.
#include "store/machine_config.h"

BYTE* get_machine_config_address(void) { return nullptr; }
STATUS write_machine_config_to_ftp_config(int /*firm_update_flg*/) { return OK; }
