// PLACEHOLDERS of the system screens and security subsystem, removed when the
// real code lands. They do nothing and report failure; nothing here is the
// feature.
#include "store/data_store_links.h"

// PLACEHOLDER: no operator-password file handling yet.
void remove_security_work_file() {}
void init_security_data() {}
// PLACEHOLDER: no system-menu file loader yet.
int init_menu() { return -1; }
