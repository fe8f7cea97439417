// Lamps, messages and the switch-state watcher: the handlers that follow a
// lamp's or message's devices and draw it, watch a switch's lamp device
// and sound a touch.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_switch_device(uchar* entry);  // 0x0D, 0x0E
STATUS chk_lamp_message_dev(uchar* entry);  // 0x10
STATUS sound_touch(uchar* entry);  // 0x97
STATUS draw_lamp_message(uchar* entry);  // 0xA3
