// Sound: the sound device watcher and the sound start.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_sound_device(uchar* entry);  // 0x2F
STATUS play_sound_data(uchar* entry);  // 0xA4
