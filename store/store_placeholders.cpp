// PLACEHOLDERS: stand-ins for data-store services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "kernel/device_links.h"

// PLACEHOLDERS (data store): nothing is loaded or deleted, no settings file
// exists.
void load_from_program() {}
int from_manufacturerID = 0;
