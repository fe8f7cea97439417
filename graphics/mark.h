// Plot marks, icons, fill patterns and frames.
#pragma once

#include "kernel/types.h"

// Default position of the battery icon for the current orientation.
STATUS set_default_icon_rect();
