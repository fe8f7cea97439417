// Data files and the data image.
#pragma once

#include "kernel/types.h"

STATUS init_frame_address();
