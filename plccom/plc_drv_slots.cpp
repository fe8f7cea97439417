// The table of loaded PLC drivers and the active driver's modes.
#include "drivers/plc_driver.h"

extern "C" {
const PLC_DRIVER* plc_driver_info[PLC_DRV_SLOTS] = {};
void* dl_handle[PLC_DRV_SLOTS] = {};
}
int plc_drv_idx = 0;
BOOL is_zb7_mode = FALSE;
BOOL is_device_table_new = FALSE;
