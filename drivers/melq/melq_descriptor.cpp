// The descriptor of the MC protocol plug-in.
#include "melq.h"

extern "C" const uint16_t plc_driver_end = 1;

extern "C" const PLC_DRIVER plc_driver_info = {
    {PLC_DRV_MODEL_MELQ, 0, 0, 0},
    PLC_DRV_IF_VER,
    0x1100,
    "MEL Q(LINK)",
    {
        PLC_DRV_ENTRY(init_plc_driver),
        PLC_DRV_ENTRY(plc_drv_send),
        PLC_DRV_ENTRY(plc_drv_recv),
        PLC_DRV_ENTRY(plc_drv_timer),
        PLC_DRV_ENTRY(make_read_denbun),
        PLC_DRV_ENTRY(make_write_denbun),
        PLC_DRV_ENTRY(diff_plc_response_value),
        PLC_DRV_ENTRY(get_plc_response_value),
        PLC_DRV_ENTRY(is_valid_plc_message),
        PLC_DRV_ENTRY(is_error_response),
        PLC_DRV_ENTRY(get_response_errcode),
        PLC_DRV_ENTRY(get_plc_errcode),
        PLC_DRV_ENTRY(is_only_bit_device),
        nullptr,  // plain addressing: no address-width question
        PLC_DRV_ENTRY(make_read_denbun_v1_2),
        PLC_DRV_ENTRY(make_write_denbun_v1_2),
    },
    {{SIO_SPEED_9600, 0x81},
     {SIO_SPEED_19200, 0x81},
     {SIO_SPEED_38400, 0x81},
     {SIO_SPEED_57600, 0x81},
     {SIO_SPEED_115200, 0x81},
     {SIO_SPEED_END, 0}},
    0,   // byte order
    0,   // word order
    0,   // normal receive buffer
    26,  // word devices per frame
};
