// PLACEHOLDERS of the SD-card subsystem, removed when the real code lands.
// They do nothing and report failure; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: no SD-to-panel copy runs and no card is known.
BOOL is_not_sdcopy() { return 1; }
BOOL is_exist_sd_card() { return 0; }
int write_sound_sd(const BYTE*, uint32_t, BYTE, WORD) { return -1; }
