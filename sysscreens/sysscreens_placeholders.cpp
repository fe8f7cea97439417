// PLACEHOLDERS: stand-ins for objects of the system screens that are not
// built yet. Each is removed when the real object lands.
#include "sysscreens/sysscreens_placeholders.h"

BYTE write_userset_brightness;
BYTE write_userset_contrast_brightness_flag;

void remove_security_work_file(void) {}
int init_menu(void) { return -1; }
void init_security_data(void) {}
