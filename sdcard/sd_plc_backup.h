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

// ---- upload targets and their backups (current directory: the PLC folder) ----
// The targets' record (program upload) or the register target only.
STATUS init_sd_plc_write();
STATUS init_sd_register_write();
// name + ".zb" and its comment files, or the project folder of a ZB7 PLC.
STATUS set_plc_write_target(const char* name);
const char* get_plc_write_target_zb();
const char* get_plc_write_target_kpx(int type);
const char* get_plc_register_rename_target();
// Move the existing files to the next free backup names, put them back.
STATUS rename_plc_files();
STATUS rename_register_files();
STATUS restore_rename_files();
STATUS restore_rename_register_files();
// Undo a failed or cancelled program upload (delete what it wrote, restore
// the backups when overwriting); -1 at the first failure.
STATUS cancel_sd_plc_write();
