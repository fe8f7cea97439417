// Host stand-in for the backup memory (MRAM) behind "/dev/mtd0".
//
// State file layout: the chip's 131,072 bytes, byte for byte; the panel
// reads and writes it with positioned I/O exactly as it does the MTD
// device on the board. A new file is a new chip: every byte 0xFF.
#pragma once

#include <cstddef>

constexpr size_t BOARD_MRAM_SIZE = 131072;

bool board_mram_create(bool replace);
