// The host board's description of the model under test (sizes, devices,
// straps), as the board stand-ins use it.
#pragma once

#include "board/board_models.h"
#include "kernel/model.h"

inline const BOARD_MODEL& this_model = *board_model_of(PANEL_MODEL);
