// PLACEHOLDERS: stand-ins for services of the device access and PLC
// communication side that are not built yet. Each is removed when the real
// service lands.
#include "plccom/plccom_placeholders.h"

int setup_plc_drv(const char* /*path*/) { return -1; }
