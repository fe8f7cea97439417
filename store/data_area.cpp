// The variable area: table rebuild, storing files while running, clearing.
#include "store/data_area.h"

#include "board/board_path.h"
#include "graphics/mark.h"
#include "kernel/endian.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/utils.h"
#include "recipe/plc_file.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "store/own_config.h"
#include "store/true_type.h"
#include "sysscreens/sysmenu.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

FROM_DATA_MNG from_data_mng;
int from_errcd = FROM_ERR_NONE;

namespace {

constexpr const char* SHIPMENT_FILE_NAME = "01-60-00000000";
constexpr size_t ERASE_PATH_BUF = 256;

// The first bytes of the file being written (its header and, for a sound,
// the sound's own number in bytes 14-15), gathered over its blocks.
BYTE head_bytes[16];
uint32_t head_fill = 0;

BYTE* area_end() {
    if (from_bank_info[0].top_addr == nullptr) return nullptr;
    return from_bank_info[0].top_addr + from_data_mng.total_size;
}

void put_end_mark(BYTE* at) {
    BYTE* end = area_end();
    if (at != nullptr && end != nullptr && at <= end - 2) {
        at[0] = 0xFF;
        at[1] = 0xFF;
    }
}

void end_open_write() {
    from_data_mng.acrs_bank = 1;
    from_data_mng.head_addr = nullptr;
    from_data_mng.data_size = 0;
    head_fill = 0;
}

// Enters a completed file into the table of its kind.
void register_written_file() {
    BYTE* address = from_data_mng.head_addr;
    const BYTE* head = head_bytes;
    WORD number = get_be16(head + 12);
    switch (head[9]) {
        case FILECODE_PLCFILE:
            set_plc_file_address(number, address);
            break;
        case FILECODE_TRUETYPE:
            // A new font takes the next free font number, whatever its header says.
            set_true_type_address(get_next_true_type_num(), address);
            break;
        case FILECODE_SOUND:
            if (head_fill >= 16) set_sound_address(get_be16(head + 14), address);
            break;
        case FILECODE_BASE:
            set_screen_address(number, address);
            break;
        default:
            break;
    }
}

bool is_protected_file(const char* name) {
    BYTE location, code;
    WORD number;
    if (!parse_data_filename(name, &location, &code, &number)) return false;
    if (code == FILECODE_USERSETLCD) return true;
    return code == FILECODE_BASE &&
           (number == FILENUM_SCREEN_PASSWD || number == FILENUM_IP_ADDR || number == FILENUM_UNIT_NUM);
}

bool is_erase_candidate(const char* name, WORD is_completely) {
    if (std::strcmp(name, SHIPMENT_FILE_NAME) == 0) return false;
    return is_completely || !is_protected_file(name);
}

}  // namespace

// ---- tables ----------------------------------------------------------------------------

void init_from_data() {
    init_from_mng_table();
    create_address_table();
}

void init_from_mng_table() {
    from_bank_enabled(from_bank_info[0].bank_num);
    int64_t total = 0;
    for (const FROM_BANK_INFO& bank : from_bank_info) {
        if (bank.top_addr == nullptr) break;
        total += bank.end_addr - bank.top_addr + 1;
    }
    from_data_mng.total_size = int32_t(total);
    from_data_mng.avail_size = int32_t(total);
    from_data_mng.head_addr = nullptr;
    from_data_mng.data_size = 0;
    from_data_mng.acrs_bank = 1;
    head_fill = 0;
}

void create_address_table() {
    clear_address_table();
    restore_address_table();
}

void clear_address_table() {
    clear_screen_addr();
    machine_info.screen_cnt = 0;
    init_sound_addr();
    init_flow_addr();
    init_variable_file_addr();
    init_data_log_addr();
    init_plc_file_addr();
    init_true_type_addr();
    from_data_mng.valid_size = 0;
}

void restore_address_table() {
    FROM_DATA_MNG& m = from_data_mng;
    init_next_use_true_type();
    from_bank_enabled(from_bank_info[0].bank_num);
    BYTE* p = from_bank_info[0].top_addr;
    m.curr_size = 0;
    m.acrs_bank = 1;
    m.invalid_bank = from_bank_index;
    m.invalid_addr = nullptr;
    m.invalid_size = 0;
    BYTE* end = area_end();
    while (p != nullptr && m.curr_size <= m.total_size) {
        if (end - p < FILE_HEADER_SIZE) break;
        if (uint64_t(g_user_area_usage) < uint64_t(m.curr_size) + FILE_HEADER_SIZE) break;
        uint64_t valid = get_header_valid_length(p);
        // Stored bytes are outside input: a file must hold its header, lie
        // inside its whole length and end inside the area.
        if (valid > uint64_t(m.total_size) || valid < FILE_HEADER_SIZE || valid > get_header_whole_length(p) ||
            valid > uint64_t(end - p))
            break;
        WORD number = get_header_file_number(p);
        bool known = true;
        switch (p[9]) {
            case FILECODE_BASE:
                set_screen_address(number, p);
                break;
            case FILECODE_FLOW:
                set_flow_address(p);
                break;
            case FILECODE_OTHER:
                break;
            case FILECODE_SOUND:
                set_sound_address(number, p);
                break;
            case FILECODE_PLCFILE:
                set_plc_file_address(number, p);
                break;
            case FILECODE_DATALOG:
                set_data_log_address(p);
                break;
            case FILECODE_TRUETYPE:
                set_true_type_address(number, p);
                set_used_true_type_num(number);
                break;
            case FILECODE_VARIABLE:
                set_variable_file_address(p);
                break;
            default:
                known = false;
                break;
        }
        if (!known) break;
        m.valid_size += int32_t(valid);
        p += valid;
        m.curr_size += int32_t(valid);
    }
    add_next_use_true_type();
    m.curr_bank = 0;
    m.curr_addr = p;
    m.avail_size = m.total_size - m.curr_size;
}

// ---- storing while running ---------------------------------------------------------------

void abort_writescntofrom() {
    FROM_DATA_MNG& m = from_data_mng;
    if (m.acrs_bank == 0 && m.head_addr != nullptr && m.curr_addr != nullptr) {
        int32_t taken = int32_t(m.curr_addr - m.head_addr);
        m.curr_addr = m.head_addr;
        m.curr_size -= taken;
        m.avail_size += taken;
        put_end_mark(m.curr_addr);
    }
    end_open_write();
}

int writescntofrom(const BYTE* bytes, uint32_t n, BYTE flags, WORD number) {
    FROM_DATA_MNG& m = from_data_mng;
    from_errcd = FROM_ERR_NONE;
    // The image was given up (a firmware file's creation, a card copy):
    // nothing enters it, nor is a file begun before kept in it, until it is
    // loaded again.
    if (free_user_data) {
        from_errcd = FROM_ERR_FAILED;
        end_open_write();
        return -1;
    }
    if (!(flags & BLOCK_LAST) && (n & 1)) return -1;
    if (flags & BLOCK_FIRST) {
        abort_writescntofrom();
        m.acrs_bank = 0;
        if (n < uint32_t(FILE_HEADER_SIZE) || m.curr_addr == nullptr) {
            from_errcd = FROM_ERR_FAILED;
            end_open_write();
            return -1;
        }
        uint64_t whole = get_header_whole_length(bytes);
        uint64_t valid = get_header_valid_length(bytes);
        if (!is_sane_file_header(bytes)) {
            from_errcd = FROM_ERR_FAILED;
            end_open_write();
            return -1;
        }
        // The valid part goes into the image behind the files already there.
        if (uint64_t(m.total_size) < whole || valid > uint64_t(std::max<int32_t>(m.avail_size, 0))) {
            put_message("file size error (0x%lX)", static_cast<unsigned long>(get_be32(bytes)));
            from_errcd = FROM_ERR_NO_ROOM;
            end_open_write();
            return -1;
        }
        std::memcpy(&m.head, bytes, FILE_HEADER_SIZE);
        m.head_bank = m.curr_bank;
        m.head_addr = m.curr_addr;
        m.data_size = 0;
        head_fill = 0;
    } else if (m.acrs_bank != 0 || m.head_addr == nullptr) {
        // A block of no file that is being written.
        from_errcd = FROM_ERR_FAILED;
        return -1;
    }
    const uint64_t whole = get_header_whole_length(&m.head);
    const uint64_t valid = get_header_valid_length(&m.head);
    const uint64_t received = uint64_t(uint32_t(m.data_size)) + n;
    // The blocks must add up to the length the header announced.
    if (received > whole || ((flags & BLOCK_LAST) && received != whole)) {
        put_message("file size error (0x%lX)", static_cast<unsigned long>(whole - 4));
        from_errcd = FROM_ERR_FAILED;
        abort_writescntofrom();
        return -1;
    }
    while (head_fill < sizeof head_bytes && head_fill < received) {
        head_bytes[head_fill] = bytes[head_fill - uint32_t(m.data_size)];
        ++head_fill;
    }
    if (n != 0) {
        if (write_from_block(m.curr_addr, bytes, n, flags) == 0) {
            put_message("write error (2) : 0x%p 0x%lX", static_cast<void*>(m.curr_addr),
                        static_cast<unsigned long>(n));
            from_errcd = FROM_ERR_FAILED;
            abort_writescntofrom();
            return -1;
        }
        // The part of the block inside the file's valid length enters the image.
        uint64_t done = uint32_t(m.data_size);
        if (done < valid) {
            uint32_t copy = uint32_t(std::min<uint64_t>(n, valid - done));
            std::memcpy(m.head_addr + done, bytes, copy);
            m.curr_addr += copy;
            m.curr_size += int32_t(copy);
            m.avail_size -= int32_t(copy);
        }
        m.data_size += int32_t(n);
    }
    if (flags & BLOCK_LAST) {
        register_written_file();
        put_end_mark(m.curr_addr);
        m.valid_size += int32_t(get_be32(m.head.file_bytes) + 4);
        WORD code = m.head.file_code;
        end_open_write();
        if (code == FILECODE_BASE && number == FILENUM_SECURITY) {
            char work[DATA_FILENAME_BUF + 8];
            std::snprintf(work, sizeof work, "%s/%02X-%02X-00%06X-WORK", QV_USER_DIR, LOCATION_USER, code,
                          unsigned(number));
            if (::rename(board_path(work).c_str(), board_path(get_filename(1, code, number)).c_str()) != 0) {
                put_message("rename = [%s] Line = [%d] dest = [0x%08x]", "writescntofrom", __LINE__,
                            unsigned(number));
                return -1;
            }
        }
    }
    return 0;
}

uint32_t write_local_from(BYTE* address, const BYTE* bytes, uint32_t n) {
    uint32_t written = write_from_ex(address, bytes, n);
    if (written == 0) return 0;
    from_errcd = FROM_ERR_NONE;
    from_data_mng.curr_size += int32_t(written);
    from_data_mng.data_size += int32_t(written);
    from_data_mng.avail_size -= int32_t(written);
    if (from_data_mng.curr_addr != nullptr) from_data_mng.curr_addr += written;
    return written;
}

BYTE* read_local_from(BYTE* address, BYTE* /*buffer*/, uint32_t /*n*/, int /*flag*/) { return address; }

// ---- re-initialising and clearing -------------------------------------------------------

void init_all_from_data() {
    init_machine_config();
    init_shipment_data();
    init_usersetlcd_data();
    init_flow_data();
    init_passwd_data();
    init_font_data();
    init_own_config_data();
    init_ip_addr_data();
    init_unit_num_data();
    init_recipe_data();
    init_wrdev_data();
    init_security_data();
    init_data_log_data();
    init_true_type_data();
    init_plc_moni_setting_data();
    init_variable_file_data();
    init_from_data();
    init_menu();
}

namespace {

int erase_data_folders(WORD is_completely, WORD is_plcbackup, bool show) {
    static const char* const data_folders[] = {QV_USER_DIR, QV_SYSTEM_DIR};
    static const char* const backup_folders[] = {QV_BACKUP_DIR};
    const char* const* folders = is_plcbackup ? backup_folders : data_folders;
    const int folder_count = is_plcbackup ? 1 : 2;
    for (int f = 0; f < folder_count; ++f) {
        struct dirent** list = nullptr;
        int count = list_data_folder(folders[f], &list);
        if (count < 0) {
            put_call_error("scandir", "erase_all_from_data", __LINE__, "errno", errno);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const char* name = list[i]->d_name;
            if (!is_erase_candidate(name, is_completely)) continue;
            char path[ERASE_PATH_BUF];
            int len = std::snprintf(path, sizeof path, "%s/%s", folders[f], name);
            if (len < 0 || size_t(len) >= sizeof path) continue;
            if (show) erase_action();
            // A link is deleted itself, never followed out of the folder.
            struct stat st {};
            if (::lstat(board_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                pc_deltree(path);
            else
                pc_unlink(path);
        }
        free_data_folder_list(list, count);
    }
    ::sync();
    if (show) erase_action_end();
    return 0;
}

}  // namespace

int erase_all_from_data(WORD is_completely, WORD is_plcbackup) {
    return erase_data_folders(is_completely, is_plcbackup, true);
}

int erase_data_files(WORD is_completely) { return erase_data_folders(is_completely, 0, false); }

uint64_t erase_all_from_data_size(WORD is_completely) {
    struct dirent** list = nullptr;
    int count = list_data_folder(QV_USER_DIR, &list);
    if (count < 0) {
        put_call_error("scandir", "erase_all_from_data_size", __LINE__, "errno", errno);
        return 0;
    }
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const char* name = list[i]->d_name;
        if (!is_erase_candidate(name, is_completely)) continue;
        char path[ERASE_PATH_BUF];
        int len = std::snprintf(path, sizeof path, "%s/%s", QV_USER_DIR, name);
        if (len < 0 || size_t(len) >= sizeof path) continue;
        struct stat st {};
        if (::stat(board_path(path).c_str(), &st) != 0) {
            put_call_error("stat", "erase_all_from_data_size", __LINE__, "ret", errno);
            continue;
        }
        total += uint64_t(st.st_size);
    }
    free_data_folder_list(list, count);
    return total;
}

int is_erased_all_from() {
    change_machine_config_bank();
    return (!is_exist_machine_config() || is_default_machine_config()) ? 1 : 0;
}

void erase_action() {
    if (machine_info.run_mode != RUNMODE_INITIAL) {
        draw_wait_icon();
        return;
    }
    // Before any screen the backlight blinks once per deleted entry.
#if PANEL_MODEL != MODEL_QV350
    if (machine_info_backlightcolor != 1) {
        machine_info_backlightcolor = 1;
        set_brightness(machine_info_brightness);
        if (machine_info.backlight_on) set_backlight(1);
    }
    machine_info_backlightblink = curr_screen.backlightblink;
#endif
    set_backlight(machine_info.backlight_on ? 0 : 1);
}

void erase_action_end() {
    if (machine_info.run_mode != RUNMODE_INITIAL)
        erase_wait_icon();
    else
        set_backlight(1);
}
