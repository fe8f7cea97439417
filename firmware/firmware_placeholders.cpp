// PLACEHOLDERS: stand-ins for firmware and network services that are not
// built yet. They do nothing visible; each is removed when the real service
// lands.
#include "firmware/firmware_placeholders.h"

STATUS check_splash(BYTE /*use_splash*/) { return OK; }
void init_cipherkey(const BYTE* /*key*/) {}
void init_cipherkey_def(void) {}
void decrypt_data(BYTE* /*destination*/, const BYTE* /*source*/, int /*n*/) {}
