#include "kernel/utils.h"

#include "board/board_path.h"
#include "firmware/splash.h"
#include "kernel/message.h"
#include "kernel/model.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// ---- panel model code ---------------------------------------------------------

BYTE ZEF_model = 0;

void set_ZEF_model() { ZEF_model = model::zef_code; }

// ---- empty driver shims -------------------------------------------------------
// Calls of an earlier SD driver interface: the card is mounted and
// unmounted by the SD layer's watch thread (sdcard/sd_drv.h), so nothing
// is left for them to do.

void SD_INIT_DRIVER() {}
void SD_INIT_PORT() {}
void SD_DEINIT_PORT() {}
void SD_DEINIT_CARD() {}
void clear_midware_memory() {}
void set1ms_timer_init() {}
void init_fromdrv() {}
void init_lcdcdrv() {}
int set_contrast(int value) { return value; }
int start_sound(int arg) { return arg; }
int stop_sound(int arg) { return arg; }
void terminate_sound() {}

// ---- shims with an effect -----------------------------------------------------

int manufacturerID_fromdrv() { return flash_manufacturer_id; }

int chk_erasedata_fromdrv(const void* addr, DWORD len) {
    auto p = static_cast<const BYTE*>(addr);
    for (DWORD i = 0; i < len; ++i) {
        if (p[i] != 0xFF) return 1;
    }
    return 0;
}

int get_errno() { return errno; }

DWORD max(DWORD a, DWORD b) { return a > b ? a : b; }
DWORD min(DWORD a, DWORD b) { return a < b ? a : b; }

// ---- old file interface on POSIX ----------------------------------------------

BOOL pc_init() { return TRUE; }

void pc_gdone(DSTAT* /*stat*/) {}

BOOL pc_isdir(const char* path) {
    struct stat st {};
    return ::stat(board_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

BOOL pc_mkdir(const char* path) { return ::mkdir(board_path(path).c_str(), 0777) == 0 ? TRUE : FALSE; }

BOOL pc_set_cwd(const char* path) { return ::chdir(board_path(path).c_str()) == 0 ? TRUE : FALSE; }

BOOL pc_unlink(const char* path) {
    if (::unlink(board_path(path).c_str()) != 0) return FALSE;
    // The user splash picture is gone: the default one goes back into the
    // active splash area.
    if (std::strcmp(path, user_splash_path) == 0) image_splash_def_write();
    return TRUE;
}

namespace {

bool clean_dir(const std::string& dir);

// Deletes one path: a directory with all it holds, anything else unlinked.
// A symbolic link is removed itself and never followed, so that a link
// inside the tree cannot lead the deletion out of it.
bool delete_path(const std::string& path) {
    std::string host = board_path(path);
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) {
        PUT_ERRNO_MESSAGE("stat");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(host.c_str()) != 0) {
            PUT_ERRNO_MESSAGE("unlink");
            return false;
        }
        return true;
    }
    if (!clean_dir(path)) return false;
    if (::rmdir(host.c_str()) != 0) {
        PUT_RET_MESSAGE("rmdir", errno);
        return false;
    }
    return true;
}

// Deletes everything inside `dir`; stops at the first failure.
bool clean_dir(const std::string& dir) {
    DIR* d = ::opendir(board_path(dir).c_str());
    if (d == nullptr) return false;
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string path = dir + "/" + e->d_name;
        // A name cut to fit would name some other file.
        if (path.size() > size_t(pc_path_max)) {
            put_message("pc_deltree: path too long [%s/%.20s...]", dir.c_str(), e->d_name);
            ok = false;
            break;
        }
        if (!delete_path(path)) {
            ok = false;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

BOOL pc_deltree(const char* dir) {
    if (!clean_dir(dir)) return FALSE;
    return ::rmdir(board_path(dir).c_str()) == 0 ? TRUE : FALSE;
}

int32_t pc_free(const char* path, DWORD* total_blocks, DWORD* free_blocks, DWORD* block_size) {
    struct statvfs vfs {};
    if (::statvfs(board_path(path).c_str(), &vfs) != 0) {
        *total_blocks = 0;
        *free_blocks = 0;
        *block_size = 0;
        return -1;
    }
    auto to_dword = [](uint64_t v) { return v > UINT32_MAX ? DWORD(UINT32_MAX) : DWORD(v); };
    *total_blocks = to_dword(vfs.f_blocks);
    *free_blocks = to_dword(vfs.f_bfree);
    *block_size = to_dword(vfs.f_frsize);
    // A card with more than 2 GiB free must not look full (or failed).
    uint64_t bytes = uint64_t(vfs.f_bfree) * uint64_t(vfs.f_frsize);
    return bytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
}

// ---- numbers and text ---------------------------------------------------------

namespace {

// Eight nibbles, each times its power of ten; digits above 9 are not checked
// and count with their value.
DWORD bcd_to_bin(DWORD bcd) {
    DWORD bin = 0;
    for (int shift = 28; shift >= 0; shift -= 4) bin = bin * 10 + ((bcd >> shift) & 0x0F);
    return bin;
}

// The value's last eight decimal digits as packed BCD.
DWORD bin_to_bcd(DWORD bin) {
    DWORD bcd = 0;
    for (int shift = 0; shift < 32; shift += 4) {
        bcd |= (bin % 10) << shift;
        bin /= 10;
    }
    return bcd;
}

}  // namespace

DWORD addBCDasm(BYTE mode, DWORD value, DWORD addend) {
    DWORD limit = (mode == 5 || mode == 6) ? 9999u : 99999999u;
    DWORD a = bcd_to_bin(addend);
    DWORD sum = bcd_to_bin(value) + a;
    // Past the limit the count starts again from where the addend would have
    // taken it from 0: 9998 + 5 gives 4 in four digits.
    DWORD result = sum > limit ? a - 1 : sum;
    return bin_to_bcd(result);
}

DWORD subBCDasm(BYTE mode, DWORD value, DWORD subtrahend) {
    int64_t modulus = (mode == 13 || mode == 14) ? 10000 : 100000000;
    int64_t s = bcd_to_bin(subtrahend);
    int64_t diff = int64_t(bcd_to_bin(value)) - s;
    // Below zero the answer is modulus - subtrahend: 3 - 5 gives 9995.
    int64_t result = diff < 0 ? modulus - s : diff;
    return bin_to_bcd(static_cast<DWORD>(result));
}

void itoa(int32_t value, char* dst, int base) {
    if (base < 2) {
        // Base 0 would divide by zero and base 1 never end.
        dst[0] = '\0';
        return;
    }
    DWORD v = static_cast<DWORD>(value);
    DWORD b = static_cast<DWORD>(base);
    int digits = 1;
    for (DWORD rest = v; rest >= b; rest /= b) ++digits;
    dst[digits] = '\0';
    for (int i = digits - 1; i >= 0; --i) {
        DWORD d = v % b;
        dst[i] = static_cast<char>(d + (d > 9 ? 55 : '0'));
        v /= b;
    }
}

char* strlwr(char* str) {
    for (char* p = str; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return str;
}

char* strupr(char* str) {
    for (char* p = str; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return str;
}
