// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "compiler/compiler_placeholders.h"

int is_version_NG;
