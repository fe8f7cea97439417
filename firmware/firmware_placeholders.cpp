// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing and report failure; nothing here is the feature.
#include "firmware/splash.h"

// PLACEHOLDER: the splash areas are not built yet; nothing is written.
int image_splash_def_write() { return -1; }

// ---- used by the data store ------------------------------------------------------
#include "store/data_store_links.h"

// PLACEHOLDER: the host board has no separate data partition to check; the
// data folders are treated as mounted so that stored files load.
int data_area_is_mounted() { return 1; }
// PLACEHOLDER: no raw eMMC area yet; nothing is written.
int image_write(uint32_t, const void*, uint32_t) { return -1; }
// PLACEHOLDER: the receivers are not built yet; nothing is stored (code 32).
int toolcom_recv_firmware(const BYTE*, uint32_t, BYTE) { return 32; }
int toolcom_recv_plcdriver(const BYTE*, uint32_t, BYTE) { return 32; }
