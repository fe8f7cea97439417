// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing visible; nothing here is the feature.
#include "firmware/firmware_placeholders.h"
#include "firmware/splash.h"

// PLACEHOLDER: the splash areas are not built yet; nothing is written.
int image_splash_def_write() { return -1; }

// PLACEHOLDERS: splash state and the program's byte cipher.
STATUS check_splash(BYTE /*use_splash*/) { return OK; }
void init_cipherkey(const BYTE* /*key*/) {}
void init_cipherkey_def(void) {}
void decrypt_data(BYTE* /*destination*/, const BYTE* /*source*/, int /*n*/) {}

// PLACEHOLDER: the host board has no separate data partition to check; the
// data folders are treated as mounted so that stored files load.
int data_area_is_mounted(void) { return 1; }
// PLACEHOLDER: no raw eMMC area yet; nothing is written.
int image_write(uint32_t /*offset*/, const void* /*data*/, uint32_t /*length*/) { return -1; }
// PLACEHOLDER: the receivers are not built yet; nothing is stored (code 32).
int toolcom_recv_firmware(const BYTE* /*bytes*/, uint32_t /*count*/, BYTE /*flags*/) { return 32; }
int toolcom_recv_plcdriver(const BYTE* /*bytes*/, uint32_t /*count*/, BYTE /*flags*/) { return 32; }
