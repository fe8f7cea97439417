// Backup names of the PLC folder: an upload that would overwrite a program,
// project folder or register file first renames it "BAK__" and three
// hexadecimal digits ("BAK__000.zb", "BAK__01f_0H", "BAK__000.rg"). Pure.
#pragma once

#include "kernel/types.h"

inline constexpr const char* PLC_BAK_PREFIX = "BAK__";
// Characters of a backup name of a program file, project folder or register
// file (a comment backup has 12 and is not one).
inline constexpr size_t PLC_BAK_NAME_LEN = 11;

// The name begins with "BAK__" and has exactly 11 characters.
BOOL is_bak_plc_file(const char* name);
BOOL is_bak_register_file(const char* name);
