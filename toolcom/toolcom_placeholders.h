// PC-tool link services the data store calls that are not built yet; their
// stand-in definitions are in toolcom_placeholders.cpp.
#pragma once

#include "kernel/types.h"

// True when the data file of a PLC driver (code 0x51) with that number exists
// and is not a directory.
BOOL is_exist_plc_driver_file(WORD number);
