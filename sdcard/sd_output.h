// The single-bit outputs that SD work drives in the PLC or the panel: a
// flag written to a configured device, as the bit itself when the device is
// a bit, or as the word 0/1 when it is a word. The SD error output (device
// `error` of the SD settings) goes on when SD work fails and off when the
// error is cleared and at start-up. Main loop only.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

// Writes flag (0/1) to dev; the write's result.
STATUS write_sd_output_flag(const PLC_DEVICE& dev, int flag);
