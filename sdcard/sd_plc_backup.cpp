// Backup names of the PLC folder.
#include "sdcard/sd_plc_backup.h"

#include <cstring>

namespace {

// Judges by prefix and length alone: "BAK__000.zb" passes with 11 characters, the digits go
// unchecked, and null gives false before any read.
bool is_bak_name(const char* name) {
    return name != nullptr && std::strncmp(name, PLC_BAK_PREFIX, std::strlen(PLC_BAK_PREFIX)) == 0 &&
           std::strlen(name) == PLC_BAK_NAME_LEN;
}

}  // namespace

BOOL is_bak_plc_file(const char* name) { return is_bak_name(name) ? TRUE : FALSE; }
BOOL is_bak_register_file(const char* name) { return is_bak_name(name) ? TRUE : FALSE; }
