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
