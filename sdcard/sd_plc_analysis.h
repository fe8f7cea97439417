// Analysis of a program source (ZB program file or project folder) before a
// download, and the protection settings of a project file. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

inline constexpr int ZB0H_PASSWORD_BYTES = 32;

// The project file of the source being downloaded carries a password, a
// download limit, a no-upload setting.
BOOL is_zb0hfile_exsist_password();
// Copies the project's 32 password bytes.
void get_zb0hfile_password(uint8_t* buffer);
BOOL is_zb0hfile_limit_setting();
BOOL is_zb0hfile_no_upload_setting();
