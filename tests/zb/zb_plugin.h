// Loads a ZANTOCOL plug-in of this model's interface generation and hands
// out its slots.
#pragma once

#include "drvsupport/drv_plugin.h"

using ZbPlugin = DrvPlugin;
