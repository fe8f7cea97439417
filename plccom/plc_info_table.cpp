// The station table the PLC port, the send side and the plug-ins share.
#include "plccom/plc_port.h"

#ifndef PLC_IFACE_OLD
extern "C" {
PLC_INFO_TABLE plc_info_table{};
}
#endif
