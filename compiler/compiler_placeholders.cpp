// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "compiler/compiler_placeholders.h"

int is_version_NG;
// PLACEHOLDERS of the screen and data compiler's start-up builders; they do
// nothing and go away when the real code lands.
#include "compiler/scantable_build.h"

STATUS init_custom_parts_module() { return OK; }
STATUS init_global_scantable() { return OK; }
STATUS init_file_data() { return OK; }
