/*
 * Keeps the flash-write state that init_write_firmware resets; init_write_prog blanks the work
 * area and returns NG until a start address is set.
 */
#include "toolcom/tool_firmwork.h"

#include "board/board_path.h"
#include "store/data_file.h"
#include "store/own_config.h"
#include "toolcom/toolcom.h"

#include <sys/stat.h>

#include <cstring>

BYTE* write_firm_work = nullptr;
uint32_t work_area_size[3] = {0, 0, 0};
BYTE reset_after_write = 0;
uint32_t plcdrv_prog_size = PLCDRV_PROG_SIZE;
BOOL write_prog_first = FALSE;

STATUS init_write_firmware() {
    reset_after_write = 0;
    // File reads keep their repeat block in this same buffer, so blanking the work area overwrites
    // it.
    write_firm_work = sound_data_buf;
    work_area_size[0] = SOUND_DATA_BUF_SIZE;
    work_area_size[1] = 8192;
    work_area_size[2] = 0;
    plcdrv_prog_size = PLCDRV_PROG_SIZE;
    write_prog_first = FALSE;
    return OK;
}

STATUS set_write_firm_work_head(BYTE* head) {
    write_firm_work = head;
    return OK;
}

STATUS set_reset_after_write() {
    reset_after_write = 1;
    return OK;
}

STATUS init_write_prog() {
    if (write_firm_work == nullptr) return NG;
    // The size does not follow set_write_firm_work_head: a new head needs work_area_size[0] bytes
    // behind it.
    std::memset(write_firm_work, 0xFF, work_area_size[0]);
    write_prog_first = TRUE;
    return OK;
}

BOOL is_exist_plc_driver_file(WORD file_no) {
    struct stat st {};
    const std::string path = board_path(get_filename(1, FILECODE_PLCDRIVER, file_no));
    // A failed stat, as for a missing file, gives FALSE, and so does a directory.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? TRUE : FALSE;
}
