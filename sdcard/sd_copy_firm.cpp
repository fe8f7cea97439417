// The firmware file of a screen-data folder: whether the panel takes it on
// a card-to-panel copy, and the firmware file made from the running
// firmware written into the folder of a panel-to-card copy.
#include <cerrno>
#include <cstdio>
#include <string>

#include "board/board_card.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_file.h"
#include "firmware/firm_update.h"
#include "kernel/device_links.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_screen_copy.h"
#include "store/own_config.h"

namespace {

struct FirmCopyTable {
    uint16_t sd_firm_err = 0;
    uint16_t is_firm_to_sd = 0;
    PCFD fd_sd = -1;
    // The current card folder of the file being written, for its deletion.
    std::string firm_path;
};
FirmCopyTable f;

// Closes and deletes the file being written (a completed one too).
void abandon_firm_file() {
    if (f.is_firm_to_sd != 0 && f.fd_sd >= 0) write_to_data_repair(f.fd_sd, f.firm_path.c_str());
    f.fd_sd = -1;
    f.is_firm_to_sd = 0;
}

}  // namespace

STATUS init_sd_copy_firm() {
    f = FirmCopyTable{};
    return 0;
}

BOOL is_err_copy_firm() { return f.sd_firm_err != 0 ? TRUE : FALSE; }

BOOL is_copy_firmware(WORD* copy_version, WORD* copy_hw_version) {
    f.sd_firm_err = 0;
    std::string name;
    if (!find_sd_name_nocase(SD_FIRMWARE_NAME, &name)) return FALSE;
    auto error = []() {
        f.sd_firm_err = 1;
        set_sd_error_code(SD_ERR_READ);
        return FALSE;
    };
    if (read_firm_file_hdr(sd_full_path(name.c_str()).c_str()) != 0) return error();
    *copy_version = get_firm_file_version();
    if (*copy_version == 0) return error();
    *copy_hw_version = get_firm_file_hw_version();
    if (*copy_hw_version == 0) return error();
    if (find_sd_name_nocase(SD_FORCE_FILE_NAME, &name)) {
        set_update_force_flag(1);
        beep_touch();
        return TRUE;
    }
    set_update_force_flag(0);
    return *copy_version != get_firm_version() ? TRUE : FALSE;
}

STATUS is_copy_firmware_err() { return chdir_sd(SD_QVDATA_FOLDER) == 0 ? 0 : -1; }

STATUS set_firm_to_sd_err() {
    set_sd_error_code(errno == ENOSPC ? SD_ERR_FULL : SD_ERR_WRITE);
    return 0;
}

uchar prepare_copy_to_sd_firm(const char* file_name) {
    const int r = create_firm_hdr();
    if (r == 1) {
        set_firm_to_sd_err();
        return 1;
    }
    if (r == 0) return 0;
    abandon_firm_file();
    if (open_sd_file_write(file_name, &f.fd_sd) != 0) {
        f.fd_sd = -1;
        set_firm_to_sd_err();
        return 1;
    }
    f.firm_path = sd_full_path(file_name);
    f.is_firm_to_sd = 1;
    return 2;
}

uchar copy_to_sd_firm() {
    uint32_t size = 0;
    const int r = create_firm_data(sound_data_buf, SOUND_DATA_BUF_SIZE, &size, 0);
    if (r == 1 || write_to_data(f.fd_sd, sound_data_buf, size) != 0) {
        set_firm_to_sd_err();
        return 1;
    }
    return static_cast<uchar>(r);
}

uchar prepare_copy_qv_to_sd_firm() { return prepare_copy_to_sd_firm(SD_FIRMWARE_NAME); }

uchar copy_qv_to_sd_firm() {
    const uchar r = copy_to_sd_firm();
    if (r == 1) {
        abandon_firm_file();
        return 1;
    }
    if (r == 2) {
        // The completed file is closed here, so that no later abandon can
        // close a descriptor that belongs to another file by then.
        const STATUS closed = close_sd_file(f.fd_sd, SD_ERR_WRITE);
        f.fd_sd = -1;
        f.is_firm_to_sd = 0;
        return closed == 0 ? 2 : 1;
    }
    return 0;
}

STATUS cancel_copy_to_sd_firm() {
    if (f.is_firm_to_sd != 0) {
        uint32_t size = 0;
        create_firm_data(sound_data_buf, SOUND_DATA_BUF_SIZE, &size, 1);
        abandon_firm_file();
    }
    return 0;
}

int get_firm_pcfd() { return f.fd_sd; }
