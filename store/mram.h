// Backup memory (MRAM).
#pragma once

#include "kernel/types.h"

inline constexpr WORD FIRST_STARTUP_DONE = 0x6996;
inline constexpr WORD FIRST_STARTUP_CLEAR = 0xA55A;

// First-start marker as read from backup memory at start.
extern WORD first_startup;
STATUS write_first_startup(WORD marker);
