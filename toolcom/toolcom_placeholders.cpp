// PLACEHOLDERS: stand-ins for PC-tool link services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "toolcom/toolcom_placeholders.h"

BOOL is_exist_plc_driver_file(WORD /*number*/) { return 0; }
