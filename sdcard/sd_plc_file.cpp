// The PLC folder, its names, lists, checks, delete and read handle.
#include "sdcard/sd_plc_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/endian.h"
#include "kernel/utils.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_genemem.h"
#include "sysscreens/set_screen.h"

namespace {

// Works on the PLC program folder of the card or backup place: builds names, lists programs,
// projects and registers, checks file headers, deletes entries, and keeps one file open for
// reading. The lists enter the folder themselves; the checks, the project test and the delete use
// the name as given, so for a bare name the caller has to enter the folder first, for instance
// with cd_plc_data. The checks open a handle of their own and leave the shared plc_pcfd alone.
// That handle and the read buffer are set up by init_sd_plc_file_read.
PCFD plc_pcfd = -1;
uint8_t* work_file_read = nullptr;

// Indexed by comment type. A project's comments are a file inside its folder, hence the slash
// where the other types have a dot.
constexpr std::array<const char*, 3> comment_ext_dot = {".kpx", ".cmt", "/COMMENT.ZB0H"};
constexpr std::array<const char*, 3> comment_ext = {"kpx", "cmt", "COMMENT.ZB0H"};
constexpr const char* PROG_EXT = ".zb";
constexpr const char* REG_EXT = ".rg";
constexpr const char* ZB0H_AUTO = "AUTOEXEC.ZB0H";
constexpr const char* ZB0H_AUTO_SLASH = "/AUTOEXEC.ZB0H";

// ---- program-file check values ----
constexpr uint8_t ZB_MARK[4] = {'Z', 'B', 0, 0};
constexpr uint16_t ZB_DISCRIM_INFO = 0xFFFE;
constexpr uint16_t ZB_VERSION = 0x0100;
constexpr uint8_t ZB_ENTRY_VERSION = 0x10;
constexpr uint16_t ZB_TYPE_ZOR = 501;
constexpr int ZB_MNG_ENTRY_BYTES = 7;
constexpr int ZOR_MNG_ENTRY_BYTES = 8;
// The analysis of a download keeps 14 table entries and 3 positioning
// parts; a file with more cannot be downloaded.
constexpr uint16_t ZB_MNG_ENTRIES_MAX = 14;
constexpr uint32_t ZOR_ENTRIES_MAX = 3;
constexpr std::array<uint8_t, 29> zb_codes = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
                                              0x50, 0x60, 0x62, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76,
                                              0x77, 0x7D, 0x7E, 0xA0, 0xA1, 0xA4, 0xA5, 0xB0, 0xB1};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Keeps error class 8 as it was across a check that may fail silently.
class SdErrorKeep {
public:
    SdErrorKeep() : code_(get_sd_error_code()) {}
    // Runs on each way out of a check, after the file is closed, so a rejected file leaves no
    // error behind.
    ~SdErrorKeep() { set_sd_error_code(code_); }
    SdErrorKeep(const SdErrorKeep&) = delete;
    SdErrorKeep& operator=(const SdErrorKeep&) = delete;

private:
    uint16_t code_;
};

// A whole read of n bytes at offset.
bool read_exact(PCFD fd, long offset, uint8_t* buf, uint32_t n) {
    if (file_seek(fd, offset, SEEK_SET) != OK) return false;
    uint32_t got = 0;
    // A read may return fewer bytes than asked, so the loop goes on from where it stopped. End of
    // file (0) and an error both fail the whole read, and buf may then be partly filled.
    while (got < n) {
        long r = read_sd_file(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<uint32_t>(r);
    }
    return true;
}

bool zb_code_known(uint8_t code) {
    for (uint8_t c : zb_codes) {
        if (c == code) return true;
    }
    return false;
}

// The positioning-configuration table at data_seek: every part of type 1, 2
// or 3 has version 0x10.
bool zor_table_ok(PCFD fd, uint32_t data_seek) {
    uint8_t count_le[4];
    if (!read_exact(fd, static_cast<long>(data_seek), count_le, 4)) return false;
    const uint32_t count = get_le32(count_le);
    // Tested before the loop, so a damaged count cannot set off a long run of reads. The 8-byte
    // entries follow the count: the third begins at data_seek + 4 + 2 * 8 = data_seek + 20.
    if (count > ZOR_ENTRIES_MAX) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[ZOR_MNG_ENTRY_BYTES];
        if (!read_exact(fd, static_cast<long>(data_seek + 4 + i * ZOR_MNG_ENTRY_BYTES), e, sizeof e)) return false;
        const uint16_t type = get_le16(e);
        if (type >= 1 && type <= 3 && get_le16(e + 2) != ZB_ENTRY_VERSION) return false;
    }
    return true;
}

// Checks the fixed header fields, then walks the table of 7-byte entries the header points to:
// type at 0, version at 2, data position at 3. The third entry begins at info_seek + 14. Types
// outside 1 to 4 and ZB_TYPE_ZOR pass unchecked, and so does a table without entries.
bool zb_file_ok(PCFD fd) {
    uint8_t h[ZB_HEADER_BYTES];
    if (!read_exact(fd, 0, h, sizeof h)) return false;
    if (std::memcmp(h, ZB_MARK, sizeof ZB_MARK) != 0 || get_le16(h + 4) != ZB_DISCRIM_INFO || get_le16(h + 6) != ZB_VERSION ||
        !zb_code_known(h[8])) {
        return false;
    }
    const uint32_t info_seek = get_le32(h + 11);
    const uint16_t info_num = get_le16(h + 15);
    if (info_num > ZB_MNG_ENTRIES_MAX) return false;
    for (uint16_t i = 0; i < info_num; ++i) {
        uint8_t e[ZB_MNG_ENTRY_BYTES];
        if (!read_exact(fd, static_cast<long>(info_seek) + i * ZB_MNG_ENTRY_BYTES, e, sizeof e)) return false;
        const uint16_t type = get_le16(e);
        const bool checked = (type >= 1 && type <= 4) || type == ZB_TYPE_ZOR;
        if (checked && e[2] != ZB_ENTRY_VERSION) return false;
        if (type == ZB_TYPE_ZOR && !zor_table_ok(fd, get_le32(e + 3))) return false;
    }
    return true;
}

bool is_entry_dir(const std::string& name) { return pc_isdir(sd_full_path(name.c_str()).c_str()) == TRUE; }

// One entry name of a folder: no path, not "." or "..".
bool is_plain_name(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

void list_add(SD_LIST* list, int* n, const std::string& name, uchar kind) {
    // The caller makes sure *n is below SD_LIST_MAX. Clearing the slot and copying at most
    // SD_LIST_NAME_BYTES - 1 characters keeps the stored name terminated; a longer one is cut.
    std::memset(list->list[*n], 0, SD_LIST_NAME_BYTES);
    std::memcpy(list->list[*n], name.data(), std::min(name.size(), static_cast<size_t>(SD_LIST_NAME_BYTES - 1)));
    list->file_type[*n] = kind;
    ++*n;
}

// Names of the PLC folder's entries after entering it. A folder that is
// not there while the place it belongs in is (a card without one) gives
// false with *missing set and error class 8 as it was; any other failure
// false with 0x1003.
bool enter_plc_folder(std::vector<std::string>* names, bool* missing) {
    *missing = false;
    const std::string folder = get_strplcfolder();
    // Saved before chdir_sd, which may set a code of its own, so that a missing folder can be
    // reported without one.
    const uint16_t code = get_sd_error_code();
    if (chdir_sd(folder.c_str()) == OK && list_sd_folder(".", names) == OK) return true;
    const std::string parent = folder.substr(0, folder.rfind('/'));
    if (is_exist_sd_file(folder.c_str()) == FALSE && is_exist_sd_file(parent.c_str()) == TRUE) {
        set_sd_error_code(code);
        *missing = true;
        return false;
    }
    set_sd_error_code(SD_ERR_READ);
    return false;
}

// *ok: the project folder holds an "AUTOEXEC.ZB0H" that passes its check.
// False when the folder cannot be read.
bool check_project_folder(const std::string& dir, bool* ok) {
    *ok = false;
    std::vector<std::string> inner;
    if (list_sd_folder(dir.c_str(), &inner) != OK) return false;
    for (const std::string& e : inner) {
        // A file that fails the check does not end the search; the first one that passes does. An
        // unreadable folder is told apart by the return value, not by *ok.
        if (contains(e, ZB0H_AUTO) && check_plc_zb0h_file((dir + "/" + e).c_str()) == 0) {
            *ok = true;
            break;
        }
    }
    return true;
}

}  // namespace

// ---- names ----

const char* get_strplcfolder() { return get_backup_location() == 1 ? PLC_FOLDER_BACKUP : PLC_FOLDER_CARD; }

STATUS cd_plc_data() { return chdir_mkdir(get_strplcfolder()) == MKDIR_CHDIR_NG ? NG : OK; }

const char* get_pro_comment_ext_dot(uint8_t type) { return comment_ext_dot[type < 3 ? type : 0]; }
const char* get_pro_comment_ext(uint8_t type) { return comment_ext[type < 3 ? type : 0]; }
const char* get_prog_ext() { return PROG_EXT; }
const char* get_reg_ext() { return REG_EXT; }
const char* get_zb0h_auto_filename() { return ZB0H_AUTO; }
const char* get_zb0h_auto_filename_slash() { return ZB0H_AUTO_SLASH; }

void make_comment_filename(uint8_t type, char* out, size_t size) {
    if (size == 0) return;
    // An automatic download takes its own program name, any other the SD menu's target. LINE1
    // becomes LINE1.kpx, or LINE1/COMMENT.ZB0H for a project. A result longer than the buffer is
    // cut and still terminated.
    const char* name = is_auto_download_status() != FALSE ? get_autocopy_zb_name() : get_sd_target_filename();
    std::snprintf(out, size, "%s%s", name != nullptr ? name : "", get_pro_comment_ext_dot(type));
}

// Gives 1 when no comment file goes with the program, and also when the folder cannot be entered.
// The .cmt file is looked for only at backup location 1, the same choice the download makes when
// it counts comments. The PLC folder stays the current folder afterwards.
int is_only_prog() {
    if (cd_plc_data() != OK) return 1;
    std::vector<uint8_t> types;
    if (get_sd_target_filetype() == PLC_LIST_KIND_PROJECT) {
        types = {KPX_TYPE_PROJECT};
    } else {
        types = {KPX_TYPE_KPX};
        if (get_backup_location() == 1) types.push_back(KPX_TYPE_CMT);
    }
    for (uint8_t t : types) {
        char name[SD_PATH_MAX];
        make_comment_filename(t, name, sizeof name);
        if (is_exist_sd_file(name) == TRUE) return 0;
    }
    return 1;
}

// ---- checks ----

int check_plc_prog_file(const char* name) {
    if (name == nullptr || is_bak_plc_file(name) == TRUE) return -1;
    SdErrorKeep keep;
    PCFD fd = -1;
    if (open_sd_file_read(name, &fd) != OK) return -1;
    const bool ok = zb_file_ok(fd);
    const bool closed = close_sd_file(fd, 0) == OK;
    return ok && closed ? 0 : -1;
}

int check_plc_zb0h_file(const char* name) {
    if (name == nullptr) return -1;
    SdErrorKeep keep;
    PCFD fd = -1;
    if (open_sd_file_read(name, &fd) != OK) return -1;
    uint8_t h[ZB0H_HEADER_BYTES];
    // The order is fixed: the header is decrypted in place, and the check code at offset 124 can
    // be compared only afterwards. The chain stops at the first failure, so a file too short for
    // the header is not decrypted.
    bool ok = read_exact(fd, 0, h, sizeof h) && AesDecrypt(get_aes_fix_key(AES_KEY_PROJECT), h, sizeof h) == 0 &&
              get_le16(h + 124) == ZB0H_HEADER_CHECKCODE;
    const bool closed = close_sd_file(fd, 0) == OK;
    return ok && closed ? 0 : -1;
}

BOOL is_plc_project_folder(const char* name) {
    // Applies the same name limits to a folder as get_sd_plc_list, before the card is read. An
    // unreadable folder gives FALSE, like one that is no project.
    if (!is_plain_name(name) || std::strlen(name) > PLC_NAME_MAX || is_bak_plc_file(name) == TRUE) return FALSE;
    bool ok = false;
    return check_project_folder(name, &ok) && ok ? TRUE : FALSE;
}

// ---- lists ----

STATUS get_sd_plc_list(SD_LIST* list) {
    std::vector<std::string> names;
    bool missing = false;
    // A missing folder returns OK without writing list_num, so the count the caller put there
    // stands.
    if (!enter_plc_folder(&names, &missing)) return missing ? OK : NG;
    int n = 0;
    for (const std::string& e : names) {
        if (n >= SD_LIST_MAX) break;
        if (is_entry_dir(e)) {
            if (e.size() > PLC_NAME_MAX || is_bak_plc_file(e.c_str()) == TRUE) continue;
            bool ok = false;
            // An unreadable folder ends the whole list with NG, while a program file that fails
            // its check is merely left out.
            if (!check_project_folder(e, &ok)) return NG;
            if (ok) list_add(list, &n, e, PLC_LIST_KIND_PROJECT);
            continue;
        }
        if (!contains(e, PROG_EXT) || e.size() >= PLC_LIST_FILE_NAME_LIMIT) continue;
        if (check_plc_prog_file(e.c_str()) != 0) continue;
        // Stored without its extension, LINE1.zb as LINE1; remove_plc_files and
        // make_comment_filename add the extensions again.
        list_add(list, &n, e.substr(0, e.rfind('.')), PLC_LIST_KIND_PROGRAM);
    }
    list->list_num = static_cast<uint16_t>(n);
    return OK;
}

STATUS get_sd_register_list(SD_LIST* list) {
    std::vector<std::string> names;
    bool missing = false;
    if (!enter_plc_folder(&names, &missing)) return missing ? OK : NG;
    int n = 0;
    for (const std::string& e : names) {
        if (n >= SD_LIST_MAX) break;
        if (is_entry_dir(e) || contains(e, PROG_EXT) || contains(e, ".kpx") || contains(e, ".cmt") ||
            is_bak_register_file(e.c_str()) == TRUE) {
            continue;
        }
        if (!contains(e, REG_EXT) || e.size() >= PLC_LIST_FILE_NAME_LIMIT) continue;
        list_add(list, &n, e.substr(0, e.rfind('.')), 0);
    }
    list->list_num = static_cast<uint16_t>(n);
    return OK;
}

// ---- delete ----

STATUS remove_plc_files(const char* name, uchar file_type) {
    // The name comes from the card's listing: it may name one entry of the
    // folder and nothing above it.
    if (!is_plain_name(name)) return NG;
    if (file_type == PLC_LIST_KIND_PROJECT) return rmdir_sd(name);
    const std::string prog = std::string(name) + PROG_EXT;
    // The program file goes first. A failure at a comment file comes after that, so NG does not
    // mean that nothing was deleted.
    if (delete_file(prog.c_str()) != OK) {
        set_sd_error_code(SD_ERR_WRITE);
        return NG;
    }
    for (uint8_t t : {KPX_TYPE_KPX, KPX_TYPE_CMT}) {
        const std::string comment = get_replace_extension(prog.c_str(), get_pro_comment_ext(t));
        if (is_exist_sd_file(comment.c_str()) == FALSE) continue;
        if (delete_file(comment.c_str()) != OK) {
            set_sd_error_code(SD_ERR_WRITE);
            return NG;
        }
    }
    return OK;
}

// ---- the read handle ----

STATUS init_sd_plc_file_read() {
    // The old handle is dropped without a close, so a file still open has to be closed before this
    // call.
    plc_pcfd = -1;
    work_file_read = static_cast<uint8_t*>(sd_plc_mem_alloc(PLC_FILE_READ_BYTES));
    return work_file_read != nullptr ? OK : NG;
}

uint8_t* get_plc_file_read_buf() { return work_file_read; }

STATUS open_plc_file(const char* name) { return open_sd_file_read(name, &plc_pcfd); }

STATUS close_plc_file() {
    // Without an open file the result is OK, so closing twice does no harm. The handle is cleared
    // even if the close fails, which rules out a second try on it.
    if (plc_pcfd == -1) return OK;
    STATUS r = close_sd_file(plc_pcfd, SD_ERR_READ);
    plc_pcfd = -1;
    return r;
}

STATUS close_plc_file_err() {
    if (plc_pcfd == -1) return OK;
    STATUS r = close_sd_file(plc_pcfd, 0);
    plc_pcfd = -1;
    return r;
}

// A single read: unlike read_exact it does not go on after a short one, so the caller has to
// compare the returned length with size.
long read_plc_file(uint32_t size, void* buffer) { return read_sd_file(plc_pcfd, buffer, size); }

STATUS plc_file_seek(long offset) { return file_seek(plc_pcfd, offset, SEEK_SET); }

// A result of -1 also stands for a failed seek, in which case nothing was read into buffer.
long read_plc_file_seek(uint32_t size, long offset, void* buffer) {
    if (plc_file_seek(offset) != OK) return -1;
    return read_plc_file(size, buffer);
}

BOOL is_sd_plc_file_open() { return plc_pcfd != -1 ? TRUE : FALSE; }
