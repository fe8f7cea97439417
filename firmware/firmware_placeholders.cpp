// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing visible and report failure where they answer; nothing
// here is the feature.
#include "firmware/emmc_record.h"
#include "firmware/factory_test.h"
#include "firmware/firm_update.h"
#include "kernel/device_links.h"

// Factory test.
BOOL is_background_test_complete() { return FALSE; }
// Shipping-mode update from the card: nothing to install.
STATUS firmupdate_shipment() { return 0; }




