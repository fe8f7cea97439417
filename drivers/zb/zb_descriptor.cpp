// The descriptor of the ZANTOCOL plug-in being built.
#include "zb.h"

#ifdef ZB_LINK
#define ZB_MODEL PLC_DRV_MODEL_ZB_LINK
#define ZB_VERSION 0x1100
#define ZB_NAME "Kestrim-ZB QV Link"
#else
#define ZB_MODEL PLC_DRV_MODEL_ZB
#define ZB_VERSION 0x1110
#define ZB_NAME "Kestrim ZB"
#endif

extern "C" const uint16_t plc_driver_end = 1;

extern "C" const PLC_DRIVER plc_driver_info = {
    {ZB_MODEL, 0, 0, 0},
    PLC_DRV_IF_VER,
    ZB_VERSION,
    ZB_NAME,
    {
        PLC_DRV_COMMON_SLOTS,
        nullptr,  // plain addressing: no address-width question
#ifndef PLC_IFACE_OLD
        PLC_DRV_ENTRY(make_read_denbun_v1_2),
        PLC_DRV_ENTRY(make_write_denbun_v1_2),
#endif
    },
    PLC_DRV_SPEEDS_9600_TO_115200(0x81),
    0,   // byte order
    0,   // word order
    0,   // normal receive buffer
    26,  // word devices per frame
};
