// Language: the watcher of the language device.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_lang_value(uchar* entry);  // 0x2E
