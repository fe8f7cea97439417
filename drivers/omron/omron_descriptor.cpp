// The descriptor of the Host Link plug-in: 7 data bits, even parity.
#include "omron.h"

extern "C" const uint16_t plc_driver_end = 1;

extern "C" const PLC_DRIVER plc_driver_info = {
    {PLC_DRV_MODEL_OMRON, 0, 0, 0},
    PLC_DRV_IF_VER,
    0x1100,
    "OMRON CS/CJ/CP",
    {
        PLC_DRV_COMMON_SLOTS,
        nullptr,  // plain addressing: no address-width question
        PLC_DRV_ENTRY(make_read_denbun_v1_2),
        PLC_DRV_ENTRY(make_write_denbun_v1_2),
    },
    PLC_DRV_SPEEDS_9600_TO_115200(0x02),
    0,   // byte order
    0,   // word order
    0,   // normal receive buffer
    10,  // word devices per frame
};
