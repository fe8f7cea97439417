/*
 * Creates the backup memory's state file, filled with 0xFF bytes.
 */
#include "board/board_mram.h"

#include "board/board_devices.h"

bool board_mram_create(bool replace) {
    return board_create_state_file("/dev/mtd0", BOARD_MRAM_SIZE, 0xFF, replace);
}
