// Firmware and network services that the configuration decoder calls and
// that are not built yet; their stand-in definitions are in
// firmware_placeholders.cpp.
#pragma once

#include "kernel/types.h"

STATUS check_splash(BYTE use_splash);       // align the eMMC splash state with the project
void init_cipherkey(const BYTE* key);       // load a 16-byte key into the program's byte cipher
void init_cipherkey_def(void);              // load the cipher's default key
void decrypt_data(BYTE* destination, const BYTE* source, int n);

// Used by the data store.
int data_area_is_mounted(void);             // 1 when "/qv/data" is the mounted data partition
int image_write(uint32_t offset, const void* data, uint32_t length);  // raw eMMC write; 0 or -1
// Receivers of the firmware file and of a PLC driver file from the PC tool:
// 0, or their error code (32, 48, 64).
int toolcom_recv_firmware(const BYTE* bytes, uint32_t count, BYTE flags);
int toolcom_recv_plcdriver(const BYTE* bytes, uint32_t count, BYTE flags);
