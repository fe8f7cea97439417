// Active link settings that the driver plug-ins read.
#pragma once

#include "store/machine_config.h"

typedef struct _PLC_CONFIG {
    BASIC_INFO basic;
    PORT_PARAM com_port;
    PORT_PARAM tool_port;
} PACKED PLC_CONFIG;
static_assert(sizeof(PLC_CONFIG) == sizeof(BASIC_INFO) + 22);

extern PLC_CONFIG* com_config;
