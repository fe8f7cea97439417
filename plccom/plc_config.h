// Active link settings that the driver plug-ins read (PLC_CONFIG is defined
// with the other records shared with the plug-ins).
#pragma once

#include "plccom/plc_port.h"
#include "plcutil/plcutil.h"
