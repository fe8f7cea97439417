// The descriptor of the ZANTOCOL7 plug-in being built. The plain build for
// the QV310/QV320 interface also fills the station-table request slots: its
// panels call them for every range of a driver slot other than 0, and the
// file may be loaded into any slot there.
#include "zb7.h"

#ifdef ZB7_LINK
#define ZB7_MODEL PLC_DRV_MODEL_ZB7_LINK
#define ZB7_VERSION 0x1100
#define ZB7_NAME "KestrimZB7 QV Link"
#else
#define ZB7_MODEL PLC_DRV_MODEL_ZB7
#define ZB7_VERSION 0x1010
#define ZB7_NAME "Kestrim ZB7"
#endif

extern "C" const uint16_t plc_driver_end = 1;

extern "C" const PLC_DRIVER plc_driver_info = {
    {ZB7_MODEL, 0, 0, 0},
    PLC_DRV_IF_VER,
    ZB7_VERSION,
    ZB7_NAME,
    {
        PLC_DRV_COMMON_SLOTS,
        PLC_DRV_ENTRY(get_device_addr_bitcnt),
#ifndef PLC_IFACE_OLD
        PLC_DRV_ENTRY(make_read_denbun_v1_2),
        PLC_DRV_ENTRY(make_write_denbun_v1_2),
#endif
    },
    PLC_DRV_SPEEDS_9600_TO_115200(0x81),
    0,   // byte order
    0,   // word order
    1,   // receive into the large buffer
    26,  // word devices per frame
};
