// PLACEHOLDERS: stand-ins for objects of the device access and PLC
// communication side that are not built yet. Each is removed when the real
// object lands.
#include "plccom/plccom_placeholders.h"

struct _PLC_CONFIG* com_config;
BOOL is_zb7_mode;
uint16_t rs485_wait_msec;
const BYTE* plc_option;
