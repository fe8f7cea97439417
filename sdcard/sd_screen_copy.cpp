#include "sdcard/sd_screen_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_path.h"
#include "firmware/firm_file.h"
#include "firmware/splash.h"
#include "kernel/device_links.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "store/file_list.h"
#include "toolcom/toolcom.h"

namespace {

constexpr BYTE DRIVER_LOCATION_CODE = 1;
constexpr BYTE DRIVER_CODE = 0x51;
constexpr BYTE SPLASH_FILE_CODE = 0x05;
constexpr int QVDATA_HEADER_READ = 90;
constexpr int VERIFY_PIECE = 256;
constexpr WORD DRIVER_NUMBER_END = 256;

// Copy stages of the panel-to-card copy and of its verification.
constexpr int STAGE_IDLE = 0;
constexpr int STAGE_DRIVER_FIRST = 1;
constexpr int STAGE_DRIVER_NEXT = 2;
constexpr int STAGE_FIRM_PREPARE = 3;
constexpr int STAGE_FIRM_COPY = 4;
constexpr int STAGE_VERIFY_START = 5;
constexpr int STAGE_VERIFY = 6;
constexpr int STAGE_USER_FILES = 7;
constexpr int STAGE_VERIFY_TAKE = 8;
constexpr int STAGE_VERIFY_USER = 9;
constexpr int STAGE_DONE = 10;

struct CopyTable {
    uint16_t is_sdcopying = 0;
    uint16_t plc_driver_written = 0;
    // Card to panel: the scanned entries of the chosen folder (with whether
    // each goes into the panel) and the next one.
    std::vector<FILE_LIST> file_list;
    std::vector<bool> file_taken;
    size_t next_file = 0;
    // The staged files have replaced the panel's project.
    bool switched = false;
    DSTAT statobj{};
    // Panel to card.
    char target_folder[SD_FOLDER_NAME_MAX + 1] = {};
    char rename_folder[SD_FOLDER_NAME_MAX + 1] = {};
    uint16_t is_over_write = 0;
    int sd_copy_stage = STAGE_IDLE;
    int verify_stage = STAGE_VERIFY_TAKE;
    FILE_LIST* user_list = nullptr;
    WORD user_count = 0;
    WORD user_next = 0;
    WORD driver_number = 0;
    FILE_LIST* verify_list = nullptr;
    WORD verify_count = 0;
    WORD verify_next = 0;
    WORD verify_driver = 0;
};
CopyTable t;
char name_buffer[16];

int hex_value(const char* s, int digits) {
    int v = 0;
    for (int i = 0; i < digits; ++i) {
        const int c = static_cast<unsigned char>(s[i]);
        if (!std::isxdigit(c)) return -1;
        v = v * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return v;
}

// Location, file code and (16-bit) number of a name LL-CC-00NNNNNN; false
// when the name does not read so.
bool parse_data_name(const char* name, BYTE* location, BYTE* code, WORD* number) {
    if (std::strlen(name) < 14 || name[2] != '-' || name[5] != '-') return false;
    const int l = hex_value(name, 2);
    const int c = hex_value(name + 3, 2);
    const int hi = hex_value(name + 6, 4);
    const int lo = hex_value(name + 10, 4);
    if (l < 0 || c < 0 || hi < 0 || lo < 0) return false;
    *location = static_cast<BYTE>(l);
    *code = static_cast<BYTE>(c);
    *number = static_cast<WORD>(lo);
    return true;
}

bool is_driver(BYTE location, BYTE code) { return location == DRIVER_LOCATION_CODE && code == DRIVER_CODE; }

const char* panel_data_path(const char* name, BYTE location, char* buffer, size_t size) {
    std::snprintf(buffer, size, location == DRIVER_LOCATION_CODE ? "/qv/data/system/%s" : "/qv/data/user/%s", name);
    return buffer;
}

bool equal_nocase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// A card driver file is loaded as code once stored: its data-file header
// must name a driver and describe exactly the library behind it.
bool is_sane_driver_file(PCFD fd, uint64_t card_size) {
    if (card_size <= static_cast<uint64_t>(FILE_HEADER_SIZE)) return false;
    FILE_HEADER head{};
    if (::pread(fd, &head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    return head.location_code == DRIVER_LOCATION_CODE && head.file_code == DRIVER_CODE &&
           get_header_whole_length(&head) == card_size - FILE_HEADER_SIZE;
}

void free_user_list() {
    if (t.user_list != nullptr) {
        std::free(t.user_list);
        t.user_list = nullptr;
        init_file_info();
    }
    t.user_count = 0;
    t.user_next = 0;
}

void free_verify_list() {
    if (t.verify_list != nullptr) {
        std::free(t.verify_list);
        t.verify_list = nullptr;
        init_file_info();
    }
    t.verify_count = 0;
    t.verify_next = 0;
}

}  // namespace

// ---- names ------------------------------------------------------------------------------

const char* get_sd_config_filename() {
    std::snprintf(name_buffer, sizeof name_buffer, "%02X-%02X-00%06X", 2u, 4u, 0u);
    return name_buffer;
}
const char* get_sd_firmware_filename() { return SD_FIRMWARE_NAME; }
const char* get_sd_plcdrv_filename(WORD number) {
    std::snprintf(name_buffer, sizeof name_buffer, "%02X-%02X-00%06X", 1u, 0x51u, unsigned{number});
    return name_buffer;
}
const char* get_sd_sound_filename(WORD number) {
    std::snprintf(name_buffer, sizeof name_buffer, "%02X-%02X-00%06X", 2u, 0x06u, unsigned{number});
    return name_buffer;
}
const char* get_catqdfolder(int* length) {
    static constexpr char folder[] = "/mnt/card/qv_data/";
    *length = static_cast<int>(sizeof folder);
    return folder;
}

BOOL is_data_file_name(const char* name) {
    if (std::strlen(name) != 14 || name[6] != '0' || name[7] != '0') return FALSE;
    BYTE l = 0, c = 0;
    WORD n = 0;
    return parse_data_name(name, &l, &c, &n) ? TRUE : FALSE;
}

bool find_sd_name_nocase(const char* name, std::string* found) {
    std::vector<std::string> names;
    if (list_sd_folder(get_sd_cwd().c_str(), &names) != 0) return false;
    for (const std::string& n : names) {
        if (equal_nocase(n.c_str(), name)) {
            *found = n;
            return true;
        }
    }
    return false;
}

// ---- state ------------------------------------------------------------------------------

STATUS init_sd_copy() {
    t.is_sdcopying = 0;
    t.plc_driver_written = 0;
    t.file_list.clear();
    t.file_taken.clear();
    t.next_file = 0;
    t.switched = false;
    return init_sd_copy_to_sd();
}
BOOL is_not_sdcopy() { return t.is_sdcopying == 0 ? TRUE : FALSE; }
void init_sd_drvcopy() { t.plc_driver_written = 0; }
BOOL is_plcdrv_written() { return t.plc_driver_written != 0 ? TRUE : FALSE; }

// ---- card to panel ------------------------------------------------------------------------

BOOL is_copy_data_backup(const char* name) {
    return std::strncmp(name, "BAK__", 5) == 0 && std::strlen(name) == 8 ? TRUE : FALSE;
}

BOOL is_my_qvdata(const char* path) {
    uchar head[QVDATA_HEADER_READ] = {};
    PCFD fd = -1;
    if (open_sd_file_read(path, &fd) != 0) return FALSE;
    // The configuration may be shorter than 90 bytes: only what was read
    // decides, and a model byte beyond it means another model.
    const long got = ::read(fd, head, sizeof head);
    board_card_close(fd);
    if (got <= 22) return FALSE;
    const size_t at = 24u + head[22];
    if (at >= static_cast<size_t>(got)) return FALSE;
    const uint8_t code = head[at];
    return code == model::zef_code || code == (model::zef_code | 0x80) ? TRUE : FALSE;
}

BOOL is_able_to_copy(const char* folder) {
    std::string path = std::string(folder) + "/" + get_sd_config_filename();
    if (!is_exist_sd_file(path.c_str())) return FALSE;
    return is_my_qvdata(path.c_str());
}

STATUS get_sd_scr_list(SD_LIST* list) {
    list->list_num = 0;
    if (!is_exist_sd_file(SD_QVDATA_FOLDER)) return 0;
    if (chdir_sd(SD_QVDATA_FOLDER) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    std::vector<std::string> names;
    if (list_sd_folder(SD_QVDATA_FOLDER, &names) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    for (const std::string& name : names) {
        if (list->list_num >= SD_FOLDER_NAME_MAX) break;
        const std::string path = std::string(SD_QVDATA_FOLDER) + "/" + name;
        struct stat st {};
        if (::stat(board_path(path.c_str()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (is_copy_data_backup(name.c_str())) continue;
        // A row holds 16 characters: a longer name could not be chosen back.
        if (name.size() > SD_FOLDER_NAME_MAX) continue;
        if (!is_able_to_copy(path.c_str())) continue;
        std::memset(list->list[list->list_num], 0, SD_LIST_NAME_BYTES);
        std::memcpy(list->list[list->list_num], name.data(), name.size());
        ++list->list_num;
    }
    return 0;
}

STATUS load_sd_src_list() { return get_sd_scr_list(sd_list); }

STATUS set_sd_read_folder(const char* folder_name) {
    if (chdir_sd(SD_QVDATA_FOLDER) != 0 || chdir_sd(folder_name) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    return 0;
}

BOOL check_rom_mngfile(const char* filename) {
    BYTE l = 0, c = 0;
    WORD n = 0;
    if (!parse_data_name(filename, &l, &c, &n)) return FALSE;
    return is_rom_mngarea(l, c, n) ? TRUE : FALSE;
}

BOOL get_sd_ram_filesize(const char* filename, uint32_t* enablesize) {
    const char* at = std::strstr(filename, "02-");
    BYTE l = 0, c = 0;
    WORD n = 0;
    if (at == nullptr || !parse_data_name(at, &l, &c, &n) || !is_user_area(l, c, n)) return FALSE;
    char path[SD_PATH_MAX];
    std::snprintf(path, sizeof path, "%s/", get_sd_cwd().c_str());
    uint32_t whole = 0, valid = 0;
    if (!get_SD_filesize(path, sizeof path, l, c, n, &whole, &valid)) return FALSE;
    *enablesize = valid + 8;
    return TRUE;
}

namespace {

// ---- staging and the switch ----------------------------------------------------------------
//
// The card's files go into a staging folder on the data file system, one
// per step; the panel's own data folders stay as they are until every file
// is in and checked. Then the switch replaces the project in one decision:
// the marker file, written whole under another name and renamed into
// place, says that the staged project is to be taken. Phase 1: the old
// project's files are erased; phase 2 (the marker rewritten): the staged
// files are moved into the data folders. Both phases can be run again, so
// a start after a cut completes a decided switch; a staging without the
// marker was cut before the switch and is dropped, the old project kept.

constexpr const char* STAGE_SUBDIRS[2] = {"user", "system"};
constexpr const char* PANEL_DIRS[2] = {QV_USER_DIR, QV_SYSTEM_DIR};
constexpr BYTE SWITCH_ERASE = 1;
constexpr BYTE SWITCH_MOVE = 2;
constexpr BYTE SWITCH_MAGIC[4] = {'S', 'W', 'C', 'P'};
constexpr const char* STAGE_CONFIG_FILE = "user/02-04-00000000";

std::string stage_path(const char* sub, const char* name = nullptr) {
    std::string p = std::string(QV_COPY_STAGE_DIR) + "/" + sub;
    if (name != nullptr) p += std::string("/") + name;
    return p;
}

bool host_exists(const std::string& panel_path) {
    struct stat st {};
    return ::lstat(board_path(panel_path.c_str()).c_str(), &st) == 0;
}

// The folder's own entry and what it holds reach the disk.
void sync_folder(const char* panel_dir) {
    const int fd = ::open(board_path(panel_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The marker's phase; 0 when there is none (or it is not a marker).
BYTE read_switch_mark() {
    COPY_SWITCH_MARK m{};
    const int fd = ::open(board_path(QV_COPY_SWITCH_MARK).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, &m, sizeof m);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof m) || std::memcmp(m.magic, SWITCH_MAGIC, sizeof m.magic) != 0) return 0;
    return m.phase == SWITCH_ERASE || m.phase == SWITCH_MOVE ? m.phase : 0;
}

// Writes the marker whole under a work name and renames it into place, so
// that a cut leaves either the old marker or the new one.
bool write_switch_mark(BYTE phase) {
    COPY_SWITCH_MARK m{};
    std::memcpy(m.magic, SWITCH_MAGIC, sizeof m.magic);
    m.phase = phase;
    const std::string work = std::string(QV_COPY_SWITCH_MARK) + ".work";
    const int fd = ::open(board_path(work.c_str()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        put_message("open  func = [%s] Line = [%d] errno = [%s]", "write_switch_mark", __LINE__, std::strerror(errno));
        return false;
    }
    const bool ok = ::write(fd, &m, sizeof m) == static_cast<ssize_t>(sizeof m) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(board_path(work.c_str()).c_str(), board_path(QV_COPY_SWITCH_MARK).c_str()) != 0) {
        put_message("write  func = [%s] Line = [%d] errno = [%s]", "write_switch_mark", __LINE__, std::strerror(errno));
        return false;
    }
    sync_folder(QV_DATA_DIR);
    return true;
}

void drop_copy_stage() {
    if (host_exists(QV_COPY_STAGE_DIR)) pc_deltree(QV_COPY_STAGE_DIR);
    ::unlink(board_path((std::string(QV_COPY_SWITCH_MARK) + ".work").c_str()).c_str());
}

// An empty staging folder with its two sub-folders.
bool start_copy_stage() {
    drop_copy_stage();
    if (!pc_mkdir(QV_COPY_STAGE_DIR)) return false;
    for (const char* sub : STAGE_SUBDIRS)
        if (!pc_mkdir(stage_path(sub).c_str())) return false;
    return true;
}

// Phase 2: every staged file into its data folder (an existing name is
// replaced by the rename itself); false when one stays behind.
bool move_staged_files() {
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> names;
        if (list_sd_folder(stage_path(STAGE_SUBDIRS[i]).c_str(), &names) != 0) continue;
        for (const std::string& name : names) {
            const std::string from = stage_path(STAGE_SUBDIRS[i], name.c_str());
            const std::string to = std::string(PANEL_DIRS[i]) + "/" + name;
            if (::rename(board_path(from.c_str()).c_str(), board_path(to.c_str()).c_str()) != 0) {
                put_message("rename  func = [%s] Line = [%d] errno = [%s]", "move_staged_files", __LINE__,
                            std::strerror(errno));
                ok = false;
            }
        }
        sync_folder(PANEL_DIRS[i]);
    }
    return ok;
}

// The user splash picture: due when the new project brings one (the old
// one was erased with its project), else the default picture.
void mark_splash_after_switch() {
    std::vector<std::string> names;
    bool user_splash = false;
    if (list_sd_folder(QV_USER_DIR, &names) == 0) {
        for (const std::string& name : names) {
            BYTE l = 0, c = 0;
            WORD n = 0;
            if (parse_data_name(name.c_str(), &l, &c, &n) && l == LOCATION_USER && c == SPLASH_FILE_CODE)
                user_splash = true;
        }
    }
    write_splash_state(user_splash ? SPLASH_STATE_USER_DUE : SPLASH_STATE_DEFAULT_DUE);
}

// Carries a decided switch out from `phase`; false when a staged file could
// not be moved (the marker stays: the next start tries again).
bool apply_copy_switch(BYTE phase) {
    if (phase == SWITCH_ERASE) {
        // Only a staging that holds a configuration can replace a project.
        if (!host_exists(std::string(QV_COPY_STAGE_DIR) + "/" + STAGE_CONFIG_FILE)) {
            put_message("card copy: staged project incomplete, old one kept\n");
            drop_copy_stage();
            ::unlink(board_path(QV_COPY_SWITCH_MARK).c_str());
            sync_folder(QV_DATA_DIR);
            return false;
        }
        erase_data_files(0);
        // The stored PLC selection belonged to the old project.
        if constexpr (PANEL_MODEL != MODEL_QV350) ClearSelectPLC();
        if (!write_switch_mark(SWITCH_MOVE)) return false;
    }
    if (!move_staged_files()) return false;
    mark_splash_after_switch();
    drop_copy_stage();
    ::sync();
    ::unlink(board_path(QV_COPY_SWITCH_MARK).c_str());
    sync_folder(QV_DATA_DIR);
    return true;
}

// A card file's head must name the file and describe its length exactly.
bool card_file_matches_header(const char* name, BYTE location, BYTE code, uint64_t size) {
    PCFD fd = -1;
    if (open_sd_file_read(name, &fd) != 0) return false;
    bool ok;
    if (is_driver(location, code)) {
        // Driver names end below 256 and the header must describe the library.
        WORD number = 0;
        BYTE l = 0, c = 0;
        ok = parse_data_name(name, &l, &c, &number) && std::strncmp(name + 6, "000000", 6) == 0 &&
             number < DRIVER_NUMBER_END && is_sane_driver_file(fd, size);
    } else {
        FILE_HEADER head{};
        ok = size >= static_cast<uint64_t>(FILE_HEADER_SIZE) &&
             ::pread(fd, &head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
             head.location_code == location && head.file_code == code &&
             get_be32(head.file_number) == static_cast<uint32_t>(hex_value(name + 6, 8)) &&
             get_header_whole_length(&head) == size && is_sane_file_header(&head);
    }
    board_card_close(fd);
    return ok;
}

// A data file the panel has a place for: a PLC driver, or a file code and
// number of the data image's file table, of the system (1) or user (2)
// location.
bool is_known_data_file(BYTE location, BYTE code, WORD number) {
    if (is_driver(location, code)) return true;
    return (location == LOCATION_SYSTEM || location == LOCATION_USER) && find_nand_file_row(code, number) >= 0;
}

// The first step's scan of the chosen folder and its checks; nothing on the
// panel changes before all of them passed. Every file that goes into the
// panel has a head that names it and its exact length, and the room check
// counts every byte that will be written. A data file the panel has no
// place for refuses the copy; entries that are no data files (the firmware
// file, the force file, notes) stay on the card, named in the log.
STATUS scan_and_check_folder() {
    std::vector<std::string> names;
    if (list_sd_folder(get_sd_cwd().c_str(), &names) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    t.file_list.clear();
    t.file_taken.clear();
    t.next_file = 0;
    uint64_t rom_total = 0;
    uint64_t ram_total = 0;
    for (const std::string& name : names) {
        FILE_LIST rec{};
        std::snprintf(rec.d_name, sizeof rec.d_name, "%s", name.c_str());
        struct stat st {};
        bool regular = false;
        if (::stat(board_path(sd_full_path(name.c_str()).c_str()).c_str(), &st) != 0) {
            put_message("stat  func = [%s] Line = [%d] ret = [%s]", "copy_sd_to_qv", __LINE__, std::strerror(errno));
        } else if (S_ISREG(st.st_mode)) {
            regular = true;
            rec.st_size = static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
        }
        bool take = false;
        BYTE location = 0, code = 0;
        WORD number = 0;
        if (equal_nocase(rec.d_name, SD_FIRMWARE_NAME)) {
            // The firmware update installs it.
        } else if (!regular || !is_data_file_name(rec.d_name) || !parse_data_name(rec.d_name, &location, &code, &number)) {
            put_message("card copy: %s not a data file, left on card\n", rec.d_name);
        } else if (!is_known_data_file(location, code, number)) {
            // Part of a project this panel cannot take: the whole of it stays
            // on the card.
            put_message("card copy: %s unknown file code, copy refused\n", rec.d_name);
            set_sd_error_code(SD_ERR_COPY);
            return -1;
        } else if (!card_file_matches_header(rec.d_name, location, code, static_cast<uint64_t>(st.st_size))) {
            put_message("card copy: %s length or header wrong, refused\n", rec.d_name);
            set_sd_error_code(SD_ERR_COPY);
            return -1;
        } else {
            take = true;
            rom_total += static_cast<uint64_t>(st.st_size) - (is_driver(location, code) ? FILE_HEADER_SIZE : 0);
            uint32_t valid = 0;
            if (get_sd_ram_filesize(rec.d_name, &valid)) ram_total += valid;
        }
        t.file_list.push_back(rec);
        t.file_taken.push_back(take);
    }
    // The staged project stands beside the old one until the switch: the
    // room needed is the whole of what is written.
    if (ram_total > SD_COPY_RAM_MAX || rom_total > SD_COPY_ROM_MAX) {
        put_message("card copy: %llu bytes (%llu) do not fit the panel\n",
                    static_cast<unsigned long long>(rom_total), static_cast<unsigned long long>(ram_total));
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    return 0;
}

// The staged files are the project this panel needs, then the switch.
STATUS switch_to_staged_project() {
    const std::string config = std::string(QV_COPY_STAGE_DIR) + "/" + STAGE_CONFIG_FILE;
    if (!host_exists(config) || is_my_qvdata(config.c_str()) != TRUE) {
        put_message("card copy: no configuration for this panel, refused\n");
        set_sd_error_code(SD_ERR_COPY);
        return -1;
    }
    ::sync();
    for (const char* sub : STAGE_SUBDIRS) sync_folder(stage_path(sub).c_str());
    if (!write_switch_mark(SWITCH_ERASE)) {
        set_sd_error_code(SD_ERR_COPY);
        return -1;
    }
    t.switched = true;
    // Decided: the next start initialises backup memory as after a new
    // project. Not before: a copy that ends earlier keeps the old project
    // and with it the held device values, alarm histories and logging rings.
    set_system_initial();
    if (!apply_copy_switch(SWITCH_ERASE)) {
        // The switch is decided: the next start completes it.
        set_sd_error_code(SD_ERR_COPY);
        return -1;
    }
    return 0;
}

// A failed or cut copy before the switch: the staging goes, the panel's
// project stays.
STATUS fail_copy_to_qv() {
    if (!t.switched) drop_copy_stage();
    t.file_list.clear();
    t.file_taken.clear();
    t.next_file = 0;
    return -1;
}

}  // namespace

STATUS copy_sd_to_qv(int write_mode) {
    if (write_mode == 1) {
        t.switched = false;
        // A refused folder leaves the panel's project, loaded or stored, as it was.
        if (scan_and_check_folder() != 0) return -1;
        if (!start_copy_stage()) {
            set_sd_error_code(SD_ERR_WRITE);
            return fail_copy_to_qv();
        }
        // One step per entry of the folder as it was scanned.
        set_sd_file_datanum(static_cast<WORD>(std::min<size_t>(t.file_list.size(), 0xFFFF)));
    }
    free_user_area();
    if (t.switched) {
        set_sd_file_datanum(0);
        return 0;
    }
    if (t.next_file < t.file_list.size()) {
        const size_t i = t.next_file++;
        const FILE_LIST& rec = t.file_list[i];
        std::memset(&t.statobj, 0, sizeof t.statobj);
        std::memcpy(t.statobj.filename, rec.d_name, sizeof t.statobj.filename - 1);
        t.statobj.fsize = static_cast<DWORD>(rec.st_size);
        dec_sd_file_datanum();
        if (t.file_taken[i] && read_file_write(&t.statobj) != 0) return fail_copy_to_qv();
    }
    if (t.next_file < t.file_list.size()) return 0;
    // The last entry is in: the staged project replaces the panel's.
    if (switch_to_staged_project() != 0) return fail_copy_to_qv();
    set_sd_file_datanum(0);
    return 0;
}

STATUS read_file_write(DSTAT* statobj) {
    t.is_sdcopying = 1;
    PCFD in = -1;
    PCFD out = -1;
    auto fail = [&]() {
        t.is_sdcopying = 0;
        if (in >= 0) close_sd_file(in, SD_ERR_READ);
        if (out >= 0) close_sd_file(out, SD_ERR_WRITE);
        return -1;
    };
    if (open_sd_file_read(statobj->filename, &in) != 0) {
        put_message("open_sd_file_read  func = [%s] Line = [%d] ", "read_file_write", __LINE__);
        return fail();
    }
    BYTE location = 0, code = 0;
    WORD number = 0;
    if (!parse_data_name(statobj->filename, &location, &code, &number)) {
        set_sd_error_code(SD_ERR_READ);
        return fail();
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        put_message("fstat  func = [%s] Line = [%d] errno = [%s]", "read_file_write", __LINE__, std::strerror(errno));
        set_sd_error_code(SD_ERR_READ);
        return fail();
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // The file the scan checked: a card that changed meanwhile is refused.
    if (size != statobj->fsize) {
        set_sd_error_code(SD_ERR_COPY);
        return fail();
    }
    if (is_driver(location, code)) {
        if (::lseek(in, FILE_HEADER_SIZE, SEEK_SET) < 0) {
            put_message("lseek  func = [%s] Line = [%d] errno = [%s]", "read_file_write", __LINE__, std::strerror(errno));
            set_sd_error_code(SD_ERR_READ);
            return fail();
        }
        size -= FILE_HEADER_SIZE;
    }
    // Into the staging folder of the data file system.
    const std::string dest = stage_path(location == DRIVER_LOCATION_CODE ? "system" : "user", statobj->filename);
    if (open_sd_file_write(dest.c_str(), &out) != 0) return fail();
    uint64_t left = size;
    while (left > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, SD_CHUNK_MAX));
        if (filecopy(out, in, nullptr, piece) != 0) {
            if (piece == SD_CHUNK_MAX) {
                put_message("sendfile  func = [%s] Line = [%d] error = [%s]", "read_file_write", __LINE__, std::strerror(errno));
            } else {
                put_message("filecopy  func = [%s] Line = [%d] ", "read_file_write", __LINE__);
            }
            set_sd_error_code(SD_ERR_COPY);
            return fail();
        }
        left -= piece;
    }
    struct stat written {};
    if (::fstat(out, &written) != 0 || static_cast<uint64_t>(written.st_size) != size) {
        set_sd_error_code(SD_ERR_COPY);
        return fail();
    }
    const STATUS a = close_sd_file(in, SD_ERR_READ);
    in = -1;
    const STATUS b = close_sd_file(out, SD_ERR_WRITE);
    out = -1;
    t.is_sdcopying = 0;
    return a == 0 && b == 0 ? 0 : -1;
}

void cancel_sd_to_qv() {
    // A copy ended before its switch leaves nothing staged behind.
    if (!t.switched) drop_copy_stage();
    t.file_list.clear();
    t.file_taken.clear();
    t.next_file = 0;
}

int finish_sd_copy_switch() {
    const BYTE phase = read_switch_mark();
    if (phase != 0) {
        put_message("card copy: switch completed at start\n");
        return apply_copy_switch(phase) ? 1 : -1;
    }
    // A marker that cannot be read decided nothing.
    ::unlink(board_path(QV_COPY_SWITCH_MARK).c_str());
    if (!host_exists(QV_COPY_STAGE_DIR)) return 0;
    put_message("card copy: cut before its switch, old project kept\n");
    drop_copy_stage();
    sync_folder(QV_DATA_DIR);
    return -1;
}

// ---- panel to card ------------------------------------------------------------------------

STATUS init_sd_copy_to_sd() {
    free_user_list();
    free_verify_list();
    t.sd_copy_stage = STAGE_IDLE;
    t.verify_stage = STAGE_VERIFY_TAKE;
    t.is_over_write = 0;
    return 0;
}
void set_over_write() { t.is_over_write = 1; }
void clear_over_write() { t.is_over_write = 0; }
BOOL get_is_over_write() { return t.is_over_write != 0 ? TRUE : FALSE; }
int get_sd_copy_stage() { return t.sd_copy_stage; }

BOOL is_same_foldername(const char* folder_name) {
    struct stat st {};
    const std::string path = sd_full_path(folder_name);
    return ::stat(board_path(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

STATUS set_sd_write_folder(const char* folder_name) {
    if (chdir_mkdir(SD_QVDATA_FOLDER) == MKDIR_CHDIR_NG) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    // The name stays inside the screen-data folder.
    if (std::strlen(folder_name) > SD_FOLDER_NAME_MAX || std::strchr(folder_name, '/') != nullptr ||
        std::strcmp(folder_name, ".") == 0 || std::strcmp(folder_name, "..") == 0 || folder_name[0] == '\0') {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    std::snprintf(t.target_folder, sizeof t.target_folder, "%s", folder_name);
    // A new copy has no backup until its own first step makes one.
    t.rename_folder[0] = '\0';
    return 0;
}

const char* get_target_folder() { return t.target_folder; }
const char* get_rename_folder() { return t.rename_folder; }

STATUS set_rename_folder(const char* name) {
    char renamed[SD_PATH_MAX] = {};
    if (sd_rename(name, "BAK__%03x", 4095, renamed, sizeof renamed) != 0) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    const char* base = std::strrchr(renamed, '/');
    const char* backup = base != nullptr ? base + 1 : renamed;
    const size_t n = std::min(std::strlen(backup), sizeof t.rename_folder - 1);
    std::memcpy(t.rename_folder, backup, n);
    t.rename_folder[n] = '\0';
    return 0;
}

STATUS remove_folder(const char* folder) {
    if (chdir_sd(SD_QVDATA_FOLDER) != 0) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    if (folder[0] == '\0' || std::strchr(folder, '/') != nullptr || std::strcmp(folder, "..") == 0 ||
        std::strcmp(folder, ".") == 0) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    return rmdir_sd(folder);
}

STATUS copy_qv_to_sd_prepare() {
    t.rename_folder[0] = '\0';
    if (t.is_over_write != 0 && set_rename_folder(t.target_folder) != 0) return -1;
    if (chdir_mkdir(t.target_folder) == MKDIR_CHDIR_NG) return -1;
    return 0;
}

STATUS copy_qv_to_sd_plcdrv(WORD file_num) { return write_file_sd(get_sd_plcdrv_filename(file_num), nullptr, 0); }

STATUS copy_qv_to_sd() {
    auto error = [&]() {
        free_user_list();
        t.sd_copy_stage = STAGE_IDLE;
        return -1;
    };
    for (;;) {
        switch (t.sd_copy_stage) {
        case STAGE_IDLE:
            free_user_list();
            t.sd_copy_stage = STAGE_USER_FILES;
            if (copy_qv_to_sd_prepare() != 0) return error();
            get_file_info(&t.user_list, &t.user_count);
            if (t.user_list == nullptr) t.user_count = 0;
            t.user_next = 0;
            continue;
        case STAGE_USER_FILES:
            if (t.user_next < t.user_count) {
                if (write_file_sd(t.user_list[t.user_next].d_name, nullptr, 0) != 0) return error();
                ++t.user_next;
                dec_sd_file_datanum();
                return 0;
            }
            t.sd_copy_stage = STAGE_DRIVER_FIRST;
            continue;
        case STAGE_DRIVER_FIRST:
            t.sd_copy_stage = STAGE_DRIVER_NEXT;
            t.driver_number = 0;
            if (is_exist_plc_driver_file(0)) {
                if (copy_qv_to_sd_plcdrv(0) != 0) return error();
                dec_sd_file_datanum();
                return 0;
            }
            continue;
        case STAGE_DRIVER_NEXT: {
            const WORD next = search_next_plc_driver(t.driver_number);
            if (next != SEARCH_NONE && next > t.driver_number && next < DRIVER_NUMBER_END) {
                t.driver_number = next;
                if (copy_qv_to_sd_plcdrv(next) != 0) return error();
                dec_sd_file_datanum();
                return 0;
            }
            t.sd_copy_stage = STAGE_FIRM_PREPARE;
            continue;
        }
        case STAGE_FIRM_PREPARE: {
            const uchar r = prepare_copy_qv_to_sd_firm();
            if (r == 1) return error();
            if (r == 2) t.sd_copy_stage = STAGE_FIRM_COPY;
            return 0;
        }
        case STAGE_FIRM_COPY: {
            const uchar r = copy_qv_to_sd_firm();
            if (r == 1) return error();
            if (r == 2) t.sd_copy_stage = STAGE_VERIFY_START;
            return 0;
        }
        case STAGE_VERIFY_START:
            init_sd_verify();
            t.sd_copy_stage = STAGE_VERIFY;
            continue;
        case STAGE_VERIFY: {
            const int r = sd_verify();
            if (r == 2) return error();
            if (r == 1) {
                t.sd_copy_stage = STAGE_DONE;
                dec_sd_file_datanum();
            }
            return 0;
        }
        default:
            return 0;
        }
    }
}

STATUS init_sd_verify() {
    free_verify_list();
    t.verify_stage = STAGE_VERIFY_TAKE;
    return 0;
}

int get_verify_firm_cnt() { return 1; }

int sd_verify() {
    auto error = [&]() {
        free_verify_list();
        t.verify_stage = STAGE_VERIFY_TAKE;
        return 2;
    };
    for (;;) {
        switch (t.verify_stage) {
        case STAGE_VERIFY_TAKE:
            // The list of the copy is built afresh for the comparison.
            // The copy's user-file list passes to the verification.
            free_verify_list();
            if (t.user_list != nullptr) {
                t.verify_list = t.user_list;
                t.verify_count = t.user_count;
                t.user_list = nullptr;
                t.user_count = 0;
            } else {
                get_file_info(&t.verify_list, &t.verify_count);
                if (t.verify_list == nullptr) t.verify_count = 0;
            }
            t.verify_stage = STAGE_VERIFY_USER;
            continue;
        case STAGE_VERIFY_USER:
            if (t.verify_next < t.verify_count) {
                if (sd_verify_file(t.verify_list[t.verify_next].d_name) != 0) return error();
                ++t.verify_next;
                return 0;
            }
            free_verify_list();
            t.verify_stage = STAGE_DRIVER_FIRST;
            continue;
        case STAGE_DRIVER_FIRST:
            t.verify_stage = STAGE_DRIVER_NEXT;
            t.verify_driver = 0;
            if (is_exist_plc_driver_file(0)) {
                if (sd_verify_file(get_sd_plcdrv_filename(0)) != 0) return error();
                return 0;
            }
            continue;
        case STAGE_DRIVER_NEXT: {
            const WORD next = search_next_plc_driver(t.verify_driver);
            if (next != SEARCH_NONE && next > t.verify_driver && next < DRIVER_NUMBER_END) {
                t.verify_driver = next;
                if (sd_verify_file(get_sd_plcdrv_filename(next)) != 0) return error();
                return 0;
            }
            t.verify_stage = STAGE_FIRM_PREPARE;
            return 0;
        }
        case STAGE_FIRM_PREPARE:
            t.verify_stage = STAGE_FIRM_COPY;
            return 0;
        case STAGE_FIRM_COPY:
            t.verify_stage = STAGE_DONE;
            return 1;
        default:
            return error();
        }
    }
}

int fdiff(const char* fname1, const char* fname2, uchar location_code, uchar file_code, WORD) {
    struct stat card {};
    struct stat panel {};
    if (::stat(board_path(sd_full_path(fname1).c_str()).c_str(), &card) != 0) return -1;
    if (::stat(board_path(fname2).c_str(), &panel) != 0) return -2;
    off_t card_size = card.st_size;
    off_t skip = 0;
    if (is_driver(location_code, file_code)) {
        skip = FILE_HEADER_SIZE;
        card_size -= FILE_HEADER_SIZE;
    }
    if (card_size != panel.st_size) return 1;
    const int a = ::open(board_path(sd_full_path(fname1).c_str()).c_str(), O_RDONLY);
    if (a < 0) return -3;
    if (::lseek(a, skip, SEEK_SET) < 0) {
        ::close(a);
        return -4;
    }
    const int b = ::open(board_path(fname2).c_str(), O_RDONLY);
    if (b < 0) {
        ::close(a);
        return -5;
    }
    int result = 0;
    for (;;) {
        char pa[VERIFY_PIECE];
        char pb[VERIFY_PIECE];
        const ssize_t na = ::read(a, pa, sizeof pa);
        const ssize_t nb = ::read(b, pb, sizeof pb);
        if (na <= 0 || nb <= 0) {
            // A read error on one side is no proof of equality.
            if (na < 0 || nb < 0 || na != nb) result = 2;
            break;
        }
        if (na != nb || std::memcmp(pa, pb, static_cast<size_t>(na)) != 0) {
            result = 2;
            break;
        }
    }
    ::close(a);
    ::close(b);
    return result;
}

STATUS sd_verify_file(const char* filename) {
    BYTE location = 0, code = 0;
    WORD number = 0;
    if (!parse_data_name(filename, &location, &code, &number)) {
        put_message("error seq(fdiff)  func = [%s] Line = [%d] ", "sd_verify_file", __LINE__);
        return -1;
    }
    char panel[SD_PATH_MAX];
    const int r = fdiff(filename, panel_data_path(filename, location, panel, sizeof panel), location, code, number);
    if (r == 0) return 0;
    if (r == 1) {
        put_message("size diff  func = [%s] Line = [%d] ", "sd_verify_file", __LINE__);
    } else if (r == 2) {
        put_message("data diff  func = [%s] Line = [%d] ", "sd_verify_file", __LINE__);
    } else {
        put_message("error seq(fdiff)  func = [%s] Line = [%d] ", "sd_verify_file", __LINE__);
    }
    return -1;
}
