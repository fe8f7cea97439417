// Timed pop-up message screens.
#pragma once

#include "kernel/types.h"

STATUS init_screen_message();
