// Station table shared with the port threads and the driver plug-ins (the
// members the start-up and the port timer use).
#pragma once

#include "kernel/types.h"

inline constexpr int PLC_INFO_NUM = 65;  // 64 network stations and the serial one

typedef struct _PLC_INFO_DATA {
    uint8_t plc_num;  // driver slot 0-3, 255 none
} PLC_INFO_DATA;

typedef struct _PLC_INFO_TABLE {
    volatile uint8_t cur_plc_index;
    volatile uint8_t req_plc_index;
    PLC_INFO_DATA plc_info[PLC_INFO_NUM];
} PLC_INFO_TABLE;

extern PLC_INFO_TABLE plc_info_table;

STATUS init_plc_info_table();
