// PLC program upload control: the set-up of every module of an upload, its
// step count for the SD copy screen's progress, one step per call of the
// SD menu's copy loop, and the comment message shown when it ends.
// Main loop only; a step holds the main loop for one exchange with the PLC.
#pragma once

#include "kernel/types.h"

// Work memory, control record, transport, file writer and targets set up;
// 0, or -1.
STATUS init_upload_modules();
// Steps of the upload (also stored as the remaining step count); 0xFFFF
// (-1) when they cannot be counted.
WORD get_upload_cnt();
// One step: 0, or -1 on failure (the PLC's or the file's code in class 8).
int upload_plc();
// The system-menu word 57 value of the comment message after an upload.
WORD get_comment_upload_mes();
