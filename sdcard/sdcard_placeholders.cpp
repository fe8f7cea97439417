// PLACEHOLDERS: stand-ins for SD-card services that are not built yet. They
// do nothing visible; each is removed when the real service lands.
#include "sdcard/sdcard_placeholders.h"

BOOL is_not_sdcopy(void) { return 1; }
BOOL is_exist_sd_card(void) { return 0; }
int write_sound_sd(const BYTE* /*bytes*/, uint32_t /*count*/, BYTE /*flags*/, WORD /*number*/) { return -1; }
