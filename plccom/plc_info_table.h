// Station table shared with the port threads and the driver plug-ins.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_port.h"

#ifndef PLC_IFACE_OLD
inline constexpr int PLC_INFO_NUM = PLC_INFO_MAX;
#endif

STATUS init_plc_info_table();
