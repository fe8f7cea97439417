// File primitives of the SD card that every SD user calls: open, read,
// write, close, seek, size, existence, directory change and creation,
// rename, tree delete, counting, whole-file read and write, and the copy
// of a panel data file onto the card.
//
// Paths are panel paths: absolute, or relative to the SD layer's own
// current directory (chdir_sd, chdir_mkdir), which is an absolute path kept
// here (the process's current directory is never changed). A path below
// "/mnt/card" is refused while no card is mounted.
//
// No primitive shows an error: each stores one SD_ERROR_CODE in error class
// 8 and returns its failure value (sd_drv.h). Every write, create, rename,
// delete or directory change is refused with 0x1001 while power is failing.
// Main loop only.
#pragma once

#include "kernel/types.h"

#include <string>
#include <vector>
#include <sys/types.h>

// A descriptor of a file opened by these primitives.
typedef int PCFD;

// Longest SD path a caller's buffer holds (with its terminating zero).
inline constexpr size_t SD_PATH_MAX = 264;
// Transfers go in chunks of at most this many bytes.
inline constexpr uint32_t SD_CHUNK_MAX = 32768;

// Result of chdir_mkdir.
typedef enum _STATUS_MKDIR_CHDIR : int32_t {
    MKDIR_OK = 0,        // created and entered
    CHDIR_OK = 1,        // an existing directory entered
    MKDIR_CHDIR_NG = 2,  // failure
} STATUS_MKDIR_CHDIR;

// Resets the current directory to the card's mount point.
void init_sd_file();
// The SD layer's current directory (an absolute panel path).
const std::string& get_sd_cwd();
// The absolute panel path a name stands for: itself when absolute, else
// below the current directory; "." and ".." components are resolved.
std::string sd_full_path(const char* name);

BOOL is_exist_sd_file(const char* path);
STATUS chdir_sd(const char* dir);
STATUS_MKDIR_CHDIR chdir_mkdir(const char* dir);
STATUS rmdir_sd(const char* dir);
// Creates a folder (an existing one is taken as it is) without changing the
// current directory: MKDIR_OK created, CHDIR_OK it existed, MKDIR_CHDIR_NG
// with 0x1001 (0x1002 for a full card).
STATUS_MKDIR_CHDIR mkdir_sd(const char* dir);
// The names of a folder's entries ("." and ".." left out), in the order the
// file system lists them; -1 with 0x1003 when it cannot be read.
STATUS list_sd_folder(const char* dir, std::vector<std::string>* names);
// Modification time of a file (UTC calendar fields, weekday 0); -1 when it
// cannot be read (no code stored).
STATUS get_sd_file_mtime(const char* path, DATETIME* out);
// No code stored on failure.
STATUS delete_file(const char* path);
STATUS sd_mv(const char* source, const char* destination);
// Create or truncate (synchronous, mode 0222); append to an existing file;
// open for reading (read-only, so that a write-protected card stays
// readable).
STATUS open_sd_file_write(const char* name, PCFD* fd);
STATUS open_sd_file_append_write(const char* name, PCFD* fd);
STATUS open_sd_file_read(const char* name, PCFD* fd);
// The count read when above 0; end of file and errors store 0x1003 and
// answer -1.
long read_sd_file(PCFD fd, void* buffer, DWORD n);
// Stores `code` (unless 0) when the close fails.
STATUS close_sd_file(PCFD fd, uint16_t code);
STATUS file_seek(PCFD fd, long offset, int origin);
DWORD get_opened_file_size(PCFD fd);
DWORD get_sd_file_size(const char* path);
// The name with everything after its last '.' replaced by `extension`, in
// one static buffer of 257 bytes (cut to fit).
char* get_replace_extension(const char* name, const char* extension);
// After a failed write: closes the descriptor and deletes the file.
STATUS write_to_data_repair(PCFD fd, const char* name);
// Writes `size` bytes in chunks of at most 32768.
STATUS write_to_data(PCFD fd, const uchar* buffer, DWORD size);
// Reads `size` bytes of a file in chunks; each chunk must give at least one
// byte.
STATUS read_file_sd(const char* name, uchar* buffer, DWORD size);
// Copies `count` bytes from in_fd to out_fd through one heap buffer; with
// `offset` the input is read from there and its position put back, *offset
// receiving the position reached. A short write is completed, not lost.
STATUS filecopy(int out_fd, int in_fd, off_t* offset, size_t count);
// "/mnt/card/___test_.dat": writes `size` bytes of `buff` to it. Any other
// name is a bare panel data-file name LL-CC-00NNNNNN, copied from the
// panel's data folder into the current directory (a PLC driver file with a
// 14-byte data-file header in front).
STATUS write_file_sd(const char* file_name, const uchar* buff, DWORD size);
// Renames `target` to the first free name that `format` gives with i (passed
// twice) for i = 0..max_num; the name chosen is left in rename_path (of
// rename_size bytes). -1 (0x1001) when none is left.
STATUS sd_rename(const char* target, const char* format, WORD max_num, char* rename_path, size_t rename_size);
// Counts entries of the current directory that match one of the patterns
// ".csv", "(-----CURRENT BAK", ".qsd", "alarm0", "alarm1"; 0xFFFF when the
// directory cannot be read or the pattern is unknown (0x1003).
WORD get_sd_exist_filenum(const char* folder_name, const char* search_format);
