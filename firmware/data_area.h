// The eMMC data partition "/dev/mmcblk0p7" that partlift mounts on
// "/qv/data" before the application starts: whether it is mounted and
// sound, and formatting it for the factory self-test; and the background
// jobs (firmware-file creation, self-test, backlight test), each a
// detached thread that reports through its own result variables.
#pragma once

#include "kernel/types.h"

// Mount point of the data partition.
inline constexpr const char* DATA_AREA_MOUNT = "/qv/data";

// 1 when the data partition is mounted on "/qv/data" (another device than
// "/qv") with a sound ext4 file system, else 0. It only answers: nothing is
// unmounted here. Main loop and background jobs.
int data_area_is_mounted();
// 0 when the eMMC device is exactly 0x76000000 bytes, 1 otherwise or when
// its size cannot be read.
int check_emmc_size();
// Formats and mounts the data partition unless it is already sound, then
// makes its folders "user", "system" and "backup". Refuses (-1) on an eMMC
// of any other size without touching the partition. 0 or -1. Runs in a
// background job.
STATUS init_data_area();
// Runs func(arg) in a new detached thread with the worker stack size; 0, or
// -1 after reporting the failure.
int exec_backgraound(void* (*func)(void*), void* arg);
