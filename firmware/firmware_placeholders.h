// Firmware and network services that the configuration decoder calls and
// that are not built yet; their stand-in definitions are in
// firmware_placeholders.cpp.
#pragma once

#include "kernel/types.h"

STATUS check_splash(BYTE use_splash);       // align the eMMC splash state with the project
void init_cipherkey(const BYTE* key);       // load a 16-byte key into the program's byte cipher
void init_cipherkey_def(void);              // load the cipher's default key
void decrypt_data(BYTE* destination, const BYTE* source, int n);
