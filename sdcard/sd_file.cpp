// File primitives of the SD card.
#include "sdcard/sd_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "board/board_card.h"
#include "board/board_path.h"
#include "kernel/message.h"
#include "kernel/utils.h"
#include "sdcard/sd_drv.h"
#include "store/data_file.h"

namespace {
// Source lines named by the diagnostics.
constexpr int LINE_MALLOC = 1;
constexpr int LINE_READ = 2;
constexpr int LINE_WRITE = 3;
constexpr int LINE_WRITE0 = 4;
// Shared by both seek failures in filecopy, so the number tells the kind of failure and the text
// beside it names the function.
constexpr int LINE_LSEEK = 5;
constexpr int LINE_OPEN_SOURCE = 6;
constexpr int LINE_FSTAT = 7;
constexpr int LINE_HEADER = 8;
constexpr int LINE_FILECOPY = 9;
constexpr int LINE_TEST_WRITE = 10;

// Location and file code of a PLC driver file.
constexpr int DRIVER_LOCATION = 1;
constexpr int DRIVER_FILE_CODE = 0x51;

// Absolute and already normalised: it starts as the mount point and later takes only results of
// sd_full_path. The string is allocated once and never destroyed, so it stays usable while other
// static objects are torn down.
std::string& sd_cwd = *new std::string(SD_MOUNT_POINT);

// The character after the prefix must be a slash or the end of the path: "/mnt/card" and
// "/mnt/card/LOG" match, "/mnt/card2" does not. Callers pass paths from sd_full_path, so ".."
// components are already gone.
bool is_card_path(std::string_view path) {
    std::string_view m = SD_MOUNT_POINT;
    return path.compare(0, m.size(), m) == 0 && (path.size() == m.size() || path[m.size()] == '/');
}

// A card path while no card is mounted: the bare mount-point folder must
// not be taken for the card.
bool is_card_gone(const std::string& path) { return is_card_path(path) && sd_exist_status != SD_STATUS_MOUNTED; }

// The code of a failed write, create or rename: a full card when the system
// says so or when the free-space check shows that it could not fit.
void store_write_failure(int err, const long* size) {
    // ENOSPC settles the code at once; only other errors cost a look at the free space. The error
    // number comes in as an argument because the calls made here may change errno.
    if (err == ENOSPC || check_sd_full_error(size) == -1)
        set_sd_error_code(SD_ERR_FULL);
    else
        set_sd_error_code(SD_ERR_WRITE);
}

// Checks a path for a change (create, write, rename, delete): 0, or -1 with
// errno.
int check_change(const std::string& path) {
    // Panel paths outside the card, such as "/qv/data/user", pass this test even when no card is
    // mounted.
    if (is_card_gone(path)) {
        errno = ENODEV;
        return -1;
    }
    return board_card_check_write(path.c_str());
}

int check_read(const std::string& path) {
    if (is_card_gone(path)) {
        errno = ENODEV;
        return -1;
    }
    return board_card_check_read(path.c_str());
}

// False means either that nothing is there or that the entry is not a folder; callers that go on
// to create the folder let mkdir tell the two apart.
bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(board_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Common path of the three open functions. The variable r first carries the result of the path
// check and then the descriptor, so one test for a negative value covers both failures, and errno
// still belongs to the step that failed.
STATUS open_with(const char* name, int flags, mode_t mode, PCFD* fd, bool writing) {
    std::string path = sd_full_path(name);
    int r = writing ? check_change(path) : check_read(path);
    if (r == 0) r = board_card_open(path.c_str(), flags, mode);
    if (r < 0) {
        if (writing)
            store_write_failure(errno, nullptr);
        else
            set_sd_error_code(SD_ERR_READ);
        *fd = -1;
        return -1;
    }
    *fd = r;
    // Set as soon as the file is open, since creating or truncating has already changed the card
    // even if no byte follows.
    if (writing) is_sd_file_modified = 1;
    return OK;
}

bool contains(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

// Stores the highest byte first whatever the processor's byte order: 0x000003E8 becomes 00 00 03
// E8.
void put_be32(BYTE* p, uint32_t v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}
}  // namespace

void init_sd_file() { sd_cwd = SD_MOUNT_POINT; }

const std::string& get_sd_cwd() { return sd_cwd; }

// Works on the text alone and does not look at the file system. With "/mnt/card/LOG" as current
// directory, "../A//./B" gives "/mnt/card/A/B"; an empty or null name gives the current directory
// itself. The card test relies on this form.
std::string sd_full_path(const char* name) {
    std::string joined = (name != nullptr && name[0] == '/') ? std::string(name) : sd_cwd + "/" + (name ? name : "");
    // These views point into joined, which must therefore stay unchanged until the result has been
    // put together.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../A" becomes "/A".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? "/" : out;
}

BOOL is_exist_sd_file(const char* path) {
    std::string full = sd_full_path(path);
    if (check_read(full) != 0) return FALSE;
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // name. A path that may not be read answers FALSE, and no error code is stored here.
    return ::lstat(board_path(full).c_str(), &st) == 0 ? TRUE : FALSE;
}

STATUS chdir_sd(const char* dir) {
    if (sd_power_down() != 0) return -1;
    std::string full = sd_full_path(dir);
    if (check_read(full) != 0 || !is_dir(full)) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    // Reached only after every check has passed, so a failed change leaves the former directory in
    // force.
    sd_cwd = full;
    return OK;
}

// Enters the folder when it exists and otherwise creates it first. Only the last component is
// created, so a missing parent folder makes the call fail. The current directory changes only on
// the two successful results.
STATUS_MKDIR_CHDIR chdir_mkdir(const char* dir) {
    if (sd_power_down() != 0) return MKDIR_CHDIR_NG;
    std::string full = sd_full_path(dir);
    if (check_read(full) != 0) {
        store_write_failure(errno, nullptr);
        return MKDIR_CHDIR_NG;
    }
    // Tested before the write check, so an existing folder can be entered without asking whether
    // the card takes writes.
    if (is_dir(full)) {
        sd_cwd = full;
        return CHDIR_OK;
    }
    if (check_change(full) != 0 || ::mkdir(board_path(full).c_str(), 0777) != 0) {
        store_write_failure(errno, nullptr);
        return MKDIR_CHDIR_NG;
    }
    is_sd_file_modified = 1;
    if (!is_dir(full)) {
        store_write_failure(errno, nullptr);
        return MKDIR_CHDIR_NG;
    }
    sd_cwd = full;
    return MKDIR_OK;
}

STATUS_MKDIR_CHDIR mkdir_sd(const char* dir) {
    if (sd_power_down() != 0) return MKDIR_CHDIR_NG;
    std::string full = sd_full_path(dir);
    if (check_read(full) != 0) {
        store_write_failure(errno, nullptr);
        return MKDIR_CHDIR_NG;
    }
    if (is_dir(full)) return CHDIR_OK;
    // A plain file of the same name also arrives here, because is_dir is false for it; mkdir then
    // fails with EEXIST and the caller gets MKDIR_CHDIR_NG.
    if (check_change(full) != 0 || ::mkdir(board_path(full).c_str(), 0777) != 0) {
        store_write_failure(errno, nullptr);
        return MKDIR_CHDIR_NG;
    }
    is_sd_file_modified = 1;
    return MKDIR_OK;
}

STATUS list_sd_folder(const char* dir, std::vector<std::string>* names) {
    names->clear();
    std::string full = sd_full_path(dir);
    // The folder is opened only when the read check passes; a refused path and a failed opendir
    // both end as a null handle and share the error branch. The list was cleared before, so it is
    // empty after a failure.
    DIR* d = check_read(full) == 0 ? ::opendir(board_path(full).c_str()) : nullptr;
    if (d == nullptr) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names->emplace_back(e->d_name);
    }
    ::closedir(d);
    return OK;
}

STATUS get_sd_file_mtime(const char* path, DATETIME* out) {
    std::string full = sd_full_path(path);
    struct stat st {};
    if (check_read(full) != 0 || ::stat(board_path(full).c_str(), &st) != 0) return -1;
    struct tm t {};
    if (::gmtime_r(&st.st_mtime, &t) == nullptr) return -1;
    out->tm_sec = static_cast<uint8_t>(t.tm_sec);
    out->tm_min = static_cast<uint8_t>(t.tm_min);
    out->tm_hour = static_cast<uint8_t>(t.tm_hour);
    out->tm_mday = static_cast<uint8_t>(t.tm_mday);
    // struct tm counts months from 0 and years from 1900, while the result holds months 1 to 12
    // and two-digit years: March 2024 arrives as 2 and 124 and is stored as 3 and 24.
    out->tm_mon = static_cast<uint8_t>(t.tm_mon + 1);
    out->tm_year = static_cast<uint8_t>(t.tm_year % 100);
    out->tm_wday = 0;
    return OK;
}

STATUS rmdir_sd(const char* dir) {
    if (sd_power_down() != 0) return -1;
    std::string full = sd_full_path(dir);
    // pc_deltree is handed the panel path itself, whereas the direct system calls in this group
    // get the path mapped by board_path.
    if (check_change(full) != 0 || !pc_deltree(full.c_str())) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    is_sd_file_modified = 1;
    return OK;
}

STATUS delete_file(const char* path) {
    if (sd_power_down() != 0) return -1;
    std::string full = sd_full_path(path);
    if (check_change(full) != 0 || ::unlink(board_path(full).c_str()) != 0) return -1;
    is_sd_file_modified = 1;
    return OK;
}

STATUS sd_mv(const char* source, const char* destination) {
    if (sd_power_down() != 0) return -1;
    std::string from = sd_full_path(source);
    std::string to = sd_full_path(destination);
    // Both ends are checked because either may lie on the card. The tests stop at the first
    // failure, so errno describes that one. rename replaces an existing destination file, so a
    // caller that must not overwrite has to test the name first, as sd_rename does.
    if (check_change(from) != 0 || check_change(to) != 0 ||
        ::rename(board_path(from).c_str(), board_path(to).c_str()) != 0) {
        store_write_failure(errno, nullptr);
        return -1;
    }
    is_sd_file_modified = 1;
    return OK;
}

STATUS open_sd_file_write(const char* name, PCFD* fd) {
    if (sd_power_down() != 0) return -1;
    // O_TRUNC empties an existing file at once, and O_SYNC makes each write wait until the data
    // has been passed to the device. A power refusal returns before fd is set, which is why
    // callers here start it at -1.
    return open_with(name, O_RDWR | O_CREAT | O_TRUNC | O_SYNC, 0222, fd, true);
}

STATUS open_sd_file_append_write(const char* name, PCFD* fd) {
    if (sd_power_down() != 0) return -1;
    // Without O_CREAT a missing file is an error, so the file must have been created earlier; the
    // mode is then without effect.
    return open_with(name, O_RDWR | O_APPEND | O_SYNC, 0, fd, true);
}

// Does not ask sd_power_down, so reading is still possible while writes are refused.
STATUS open_sd_file_read(const char* name, PCFD* fd) { return open_with(name, O_RDONLY, 0, fd, false); }

long read_sd_file(PCFD fd, void* buffer, DWORD n) {
    ssize_t r = board_card_read(fd, buffer, n);
    // End of file counts as a failure too, so a caller has to know from the size when to stop and
    // must not read on until 0 comes back.
    if (r <= 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    return static_cast<long>(r);
}

STATUS close_sd_file(PCFD fd, uint16_t code) {
    if (board_card_close(fd) != 0) {
        // Passing 0 leaves the code already held in error class 8 untouched.
        if (code != 0) set_sd_error_code(code);
        return -1;
    }
    return OK;
}

STATUS file_seek(PCFD fd, long offset, int origin) {
    if (board_card_lseek(fd, offset, origin) < 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    return OK;
}

DWORD get_opened_file_size(PCFD fd) {
    struct stat st {};
    // An error and an empty file both give 0, so the result alone cannot tell them apart.
    if (::fstat(fd, &st) != 0) return 0;
    return static_cast<DWORD>(st.st_size);
}

DWORD get_sd_file_size(const char* path) {
    std::string full = sd_full_path(path);
    struct stat st {};
    if (check_read(full) != 0 || ::stat(board_path(full).c_str(), &st) != 0) return 0;
    return static_cast<DWORD>(st.st_size);
}

// The extension is given without its dot: "LOG.csv" with "bak" becomes "LOG.bak", and a name
// without a dot comes back unchanged. The next call overwrites the buffer, so a result needed
// longer must be copied.
char* get_replace_extension(const char* name, const char* extension) {
    static char buffer[257];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    char* dot = std::strrchr(buffer, '.');
    if (dot != nullptr) {
        // Space left after the dot, terminating zero included: for "LOG.csv" the dot has index 3,
        // leaving 257 - 4 = 253 bytes.
        size_t room = sizeof buffer - static_cast<size_t>(dot + 1 - buffer);
        std::snprintf(dot + 1, room, "%s", extension);
    }
    return buffer;
}

STATUS write_to_data_repair(PCFD fd, const char* name) {
    if (sd_power_down() != 0) return -1;
    // The descriptor is closed before the name is removed, and the caller must not use it again
    // afterwards. The results of the close and the delete do not affect the OK returned.
    board_card_close(fd);
    std::string full = sd_full_path(name);
    if (check_change(full) == 0) ::unlink(board_path(full).c_str());
    is_sd_file_modified = 1;
    return OK;
}

STATUS write_to_data(PCFD fd, const uchar* buffer, DWORD size) {
    if (sd_power_down() != 0) return -1;
    // Set before the first write, because a write that fails half-way may already have changed the
    // file.
    is_sd_file_modified = 1;
    DWORD done = 0;
    while (done < size) {
        DWORD chunk = std::min<DWORD>(size - done, SD_CHUNK_MAX);
        ssize_t n = board_card_write(fd, buffer + done, chunk);
        // Anything but the full chunk is a failure; unlike filecopy, this function does not write
        // the remainder again.
        if (n != static_cast<ssize_t>(chunk)) {
            // A short write names no error: the free-space check decides.
            int err = n < 0 ? errno : 0;
            long need = static_cast<long>(chunk);
            store_write_failure(err, &need);
            return -1;
        }
        done += chunk;
    }
    return OK;
}

// A size of 40000 is read as 32768 and then 7232 bytes. A file of exactly 32768 bytes would fail
// on the second chunk, since read_sd_file treats end of file as an error. The buffer must have
// room for the whole size.
STATUS read_file_sd(const char* name, uchar* buffer, DWORD size) {
    PCFD fd = -1;
    if (open_sd_file_read(name, &fd) != 0) return -1;
    DWORD done = 0;
    while (done < size) {
        DWORD chunk = std::min<DWORD>(size - done, SD_CHUNK_MAX);
        long n = read_sd_file(fd, buffer + done, chunk);
        if (n < 0) {
            board_card_close(fd);
            return -1;
        }
        // A short chunk ends the file: what it held is taken as read.
        done += chunk;
    }
    return close_sd_file(fd, SD_ERR_READ);
}

STATUS filecopy(int out_fd, int in_fd, off_t* offset, size_t count) {
    // The buffer takes the whole count, so large files should be passed in pieces, as
    // write_file_sd does. The nothrow form returns null instead of throwing, which the next test
    // depends on; a count of 0 still allocates one byte.
    std::unique_ptr<uchar[]> buf(new (std::nothrow) uchar[count == 0 ? 1 : count]);
    if (!buf) {
        put_message("malloc  func = [%s] Line = [%d] ", "filecopy", LINE_MALLOC);
        return -1;
    }
    off_t former = 0;
    if (offset != nullptr) {
        // Remembers where the input stood so that it can be put back after the copy. A failure
        // during the copy returns without restoring it and leaves *offset as it was.
        former = board_card_lseek(in_fd, 0, SEEK_CUR);
        if (former < 0 || board_card_lseek(in_fd, *offset, SEEK_SET) < 0) {
            put_message("lseek  func = [%s] Line = [%d] errno = [%s]", "filecopy", LINE_LSEEK, std::strerror(errno));
            return -1;
        }
    }
    size_t written = 0;
    while (written < count) {
        ssize_t n = board_card_read(in_fd, buf.get(), count - written);
        if (n < 0) {
            put_message("read  func = [%s] Line = [%d] errno = [%s]", "filecopy", LINE_READ, std::strerror(errno));
            return -1;
        }
        // End of input ends the copy with OK even if fewer than count bytes were copied; *offset,
        // when given, shows how far it came.
        if (n == 0) break;
        // A short write is progress: the rest of the piece is written
        // again, so that no byte read is lost.
        size_t have = static_cast<size_t>(n);
        size_t put = 0;
        while (put < have) {
            ssize_t w = board_card_write(out_fd, buf.get() + put, have - put);
            if (w < 0) {
                put_message("write  func = [%s] Line = [%d] errno = [%s]", "filecopy", LINE_WRITE,
                            std::strerror(errno));
                return -1;
            }
            // A write that makes no progress is treated as an error, otherwise this loop could
            // repeat without end.
            if (w == 0) {
                put_message("write 0byte!! func = [%s] Line = [%d] errno = [%s]", "filecopy", LINE_WRITE0,
                            std::strerror(errno));
                return -1;
            }
            put += static_cast<size_t>(w);
        }
        written += have;
    }
    if (offset != nullptr) {
        // The reached position has to be read before the seek back, which would destroy it.
        off_t reached = board_card_lseek(in_fd, 0, SEEK_CUR);
        if (reached < 0 || board_card_lseek(in_fd, former, SEEK_SET) < 0) {
            put_message("lseek  func = [%s] Line = [%d] errno = [%s]", "filecopy", LINE_LSEEK, std::strerror(errno));
            return -1;
        }
        *offset = reached;
    }
    return OK;
}

// Only the test file uses buff and size; for any other name the contents come from the panel's own
// data folder.
STATUS write_file_sd(const char* file_name, const uchar* buff, DWORD size) {
    if (std::strstr(file_name, SD_TEST_FILE) != nullptr) {
        PCFD fd = -1;
        if (open_sd_file_write(file_name, &fd) != 0) return -1;
        if (write_to_data(fd, buff, size) != 0) {
            put_message("write_to_data NG  func = [%s] Line = [%d] ", "write_file_sd", LINE_TEST_WRITE);
            board_card_close(fd);
            return -1;
        }
        return close_sd_file(fd, SD_ERR_WRITE);
    }
    // A bare data-file name LL-CC-00NNNNNN: its location and file code.
    unsigned location = 0;
    unsigned code = 0;
    // Two hexadecimal fields must be found: "01-51-00000003" gives location 1 and code 0x51.
    // Refusing a slash keeps the name inside the data folder chosen below and inside the current
    // directory on the output side.
    if (std::strchr(file_name, '/') != nullptr || std::sscanf(file_name, "%2x-%2x-", &location, &code) != 2) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    char source[SD_PATH_MAX];
    std::snprintf(source, sizeof source, location == DRIVER_LOCATION ? "/qv/data/system/%s" : "/qv/data/user/%s",
                  file_name);
    PCFD in = -1;
    if (open_sd_file_read(source, &in) != 0) {
        put_message("open_sd_file_read NG  func = [%s] Line = [%d] ", "write_file_sd", LINE_OPEN_SOURCE);
        return -1;
    }
    PCFD out = -1;
    if (open_sd_file_write(file_name, &out) != 0) {
        board_card_close(in);
        return -1;
    }
    // Stores no code of its own, so each caller of it relies on the failed step, or on a call just
    // before, to have set error class 8.
    auto fail = [&]() {
        board_card_close(in);
        board_card_close(out);
        return -1;
    };
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        put_message("fstat  func = [%s] Line = [%d] errno = [%s]", "write_file_sd", LINE_FSTAT, std::strerror(errno));
        set_sd_error_code(SD_ERR_READ);
        return fail();
    }
    uint64_t source_size = static_cast<uint64_t>(st.st_size);
    // The header must go out before the copy loop, because the output is written strictly in
    // sequence; the other data files are copied without one.
    if (location == DRIVER_LOCATION && code == DRIVER_FILE_CODE) {
        FILE_HEADER head{};
        put_be32(head.file_bytes, static_cast<uint32_t>(source_size - 4));
        put_be32(head.enable_file_bytes, static_cast<uint32_t>(source_size - 8));
        head.location_code = DRIVER_LOCATION;
        head.file_code = DRIVER_FILE_CODE;
        if (write_to_data(out, reinterpret_cast<const uchar*>(&head), sizeof head) != 0) {
            put_message("write_to_data error  func = [%s] Line = [%d] ", "write_file_sd", LINE_HEADER);
            return fail();
        }
    }
    // Counts source bytes only, not the header: 70000 bytes go out as pieces of 32768, 32768 and
    // 4464.
    uint64_t left = source_size;
    while (left > 0) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(left, SD_CHUNK_MAX));
        if (filecopy(out, in, nullptr, piece) != 0) {
            put_message("filecopy  func = [%s] Line = [%d] ", "write_file_sd", LINE_FILECOPY);
            // filecopy only prints messages and stores no code, so the code for the failed copy is
            // set here.
            set_sd_error_code(SD_ERR_COPY);
            return fail();
        }
        left -= piece;
    }
    is_sd_file_modified = 1;
    if (close_sd_file(in, SD_ERR_READ) != 0) {
        // The output still has to be closed when closing the input fails, or its descriptor would
        // stay open.
        board_card_close(out);
        return -1;
    }
    return close_sd_file(out, SD_ERR_WRITE);
}

STATUS sd_rename(const char* target, const char* format, WORD max_num, char* rename_path, size_t rename_size) {
    // max_num is included, so 2 allows the three names for 0, 1 and 2. The counter is wider than
    // WORD, so the loop also ends when max_num is 0xFFFF.
    for (unsigned i = 0; i <= max_num; ++i) {
        std::snprintf(rename_path, rename_size, format, i, i);
        // The existence test comes first because sd_mv would replace a file of that name. A failed
        // rename moves on to the next number, and if none succeeds the final 0x1001 replaces the
        // code sd_mv stored.
        if (!is_exist_sd_file(rename_path) && sd_mv(target, rename_path) == OK) return OK;
    }
    set_sd_error_code(SD_ERR_WRITE);
    return -1;
}

WORD get_sd_exist_filenum(const char*, const char* search_format) {
    enum { CSV, CURRENT_BAK, QSD, ALARM0, ALARM1 } kind;
    // The pattern is compared as a whole and merely selects a rule; it is not a wildcard, so
    // "*.csv" would be unknown.
    if (std::strcmp(search_format, ".csv") == 0)
        kind = CSV;
    else if (std::strcmp(search_format, "(-----CURRENT BAK") == 0)
        kind = CURRENT_BAK;
    else if (std::strcmp(search_format, ".qsd") == 0)
        kind = QSD;
    else if (std::strcmp(search_format, "alarm0") == 0)
        kind = ALARM0;
    else if (std::strcmp(search_format, "alarm1") == 0)
        kind = ALARM1;
    else {
        set_sd_error_code(SD_ERR_READ);
        return 0xFFFF;
    }
    if (check_read(sd_cwd) != 0) return 0xFFFF;
    DIR* d = ::opendir(board_path(sd_cwd).c_str());
    if (d == nullptr) return 0xFFFF;
    WORD count = 0;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        bool csv = contains(n, ".csv");
        bool counted = false;
        switch (kind) {
        case CSV: counted = csv; break;
        case CURRENT_BAK: counted = csv && contains(n, "(-----CURRENT BAK"); break;
        case QSD: counted = true; break;
        // All three parts must occur in the name: "alarm0_(TRG).csv" counts, while
        // "alarm0_(-----CURRENT BAK).csv" counts only for the ".csv" and CURRENT BAK patterns
        // among the CSV rules. The comparison is case-sensitive.
        case ALARM0: counted = csv && contains(n, "alarm0") && contains(n, "TRG).csv"); break;
        case ALARM1: counted = csv && contains(n, "alarm1") && contains(n, "TRG).csv"); break;
        }
        if (counted) ++count;
    }
    ::closedir(d);
    return count;
}
