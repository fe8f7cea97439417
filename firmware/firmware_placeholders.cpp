// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing and report failure; nothing here is the feature.
#include "firmware/splash.h"
#include "kernel/device_links.h"

// PLACEHOLDER: the splash areas are not built yet; nothing is written.
int image_splash_def_write() { return -1; }

// PLACEHOLDER: the raw eMMC areas are not read yet.
int image_read(uint32_t /*offset*/, void* /*data*/, size_t /*size*/) { return -1; }
// PLACEHOLDER: the FTP configuration is not built yet.
int ftp_init_inetd_config() { return 0; }
// PLACEHOLDER: no shipping update.
STATUS firmupdate_shipment() { return 0; }
