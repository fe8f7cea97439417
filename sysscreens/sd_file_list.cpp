// The file list's wake-up handler (0x1006). One step per scan pass, the
// entry kept active until the last: load the list of the category, clear
// the screen's message device, wait until its message part has drawn, then
// let the widget take touches and select the first row.
#include "sysscreens/sd_file_list.h"

#include <algorithm>
#include <array>

#include "kernel/qv_error.h"
#include "parts/alarmlist.h"
#include "scan/scan_common.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

uint8_t sd_menu_status = 0;

namespace {

constexpr uint8_t MESSAGE_NOT_DRAWN = 255;
// Categories whose list opens without a selected row: the deletions.
constexpr WORD SD_CATEGORY_DELETE_PROGRAM = 2;
constexpr WORD SD_CATEGORY_DELETE_SCREEN_DATA = 3;
constexpr WORD SD_CATEGORY_DELETE_BACKUP_PROGRAM = 8;
constexpr WORD SD_CATEGORY_DELETE_REGISTER = 9;

void raise_sd_error() {
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
}

STATUS load_list(WORD category) {
    switch (category) {
    case SD_CATEGORY_DELETE_PROGRAM:
    case SD_CATEGORY_PLC_DOWNLOAD:
    case SD_CATEGORY_DELETE_BACKUP_PROGRAM:
        return load_sd_plc_list();
    case SD_CATEGORY_PLC_FILE:
        return load_plc_file_list();
    case SD_CATEGORY_REGISTER_DOWNLOAD:
    case SD_CATEGORY_DELETE_REGISTER:
        return load_sd_register_list();
    default:
        return load_sd_src_list();
    }
}

bool opens_without_selection(WORD category) {
    return category == SD_CATEGORY_DELETE_PROGRAM || category == SD_CATEGORY_DELETE_SCREEN_DATA ||
           category == SD_CATEGORY_DELETE_BACKUP_PROGRAM || category == SD_CATEGORY_DELETE_REGISTER;
}

// The entry's message device back to 0, as many bytes as the entry names.
void clear_message_device(const uchar* entry) {
    REFERENCE_DEVICE ref = get_entry_device(entry);
    if (ref.Byte_Device == 0) return;
    std::array<uchar, 256> zero{};
    set_write_device_(&ref.device, std::min<int>(ref.Byte_Device, int(zero.size())), 0, zero.data(), FALSE, FALSE);
}

}  // namespace

STATUS wakeup_select_file(uchar* entry) {
    const WORD category = get_sd_category();
    switch (sd_menu_status) {
    case 0:
        sd_menu_status = 1;
        break;
    case 1:
        if (get_backup_location() == 1 || is_exist_sd_card()) {
            if (load_list(category) == OK)
                clear_various_error(ERR_CLASS_SD);
            else
                raise_sd_error();
        } else {
            raise_sd_error();
        }
        sd_menu_status = 2;
        break;
    case 2:
        clear_message_device(entry);
        custom_rep_num = MESSAGE_NOT_DRAWN;
        sd_menu_status = 3;
        break;
    default:
        // The PLC-file list has no message part to wait for.
        if (category != SD_CATEGORY_PLC_FILE && custom_rep_num == MESSAGE_NOT_DRAWN) break;
        set_touch_sd_list();
        if (!opens_without_selection(category)) refresh_alarmlist_sd(1);
        if (category == SD_CATEGORY_PLC_FILE) alarmlist_draw(1, 1);
        return OK;
    }
    set_scan_active(entry);
    return OK;
}
