// Redraw regions.
#pragma once

#include "kernel/types.h"

STATUS init_redraw_control();
