// Canvas compositor.
#pragma once

#include "kernel/types.h"

STATUS init_qv_canvas();
