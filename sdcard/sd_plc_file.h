// The PLC folder: where PLC programs, their comments and register files
// live (the card's "/mnt/card/plc_data", or the panel's backup folder
// "/qv/data/backup/plc_data" when the backup location is 1), the names of
// what it holds, the lists the SD menu offers, the checks of a program file
// or project folder, the delete of a program, and the one read handle
// through which a download reads its source.
//
// Names are relative to the SD layer's current directory (sd_file.h). A
// check that refuses a file leaves error class 8 as it was. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"

inline constexpr const char* PLC_FOLDER_CARD = "/mnt/card/plc_data";
inline constexpr const char* PLC_FOLDER_BACKUP = "/qv/data/backup/plc_data";
// Longest program or register name.
inline constexpr size_t PLC_NAME_MAX = 16;
// A listed file's full name (extension included) is shorter than this.
inline constexpr size_t PLC_LIST_FILE_NAME_LIMIT = 20;
// Bytes of the download's read buffer.
inline constexpr uint32_t PLC_FILE_READ_BYTES = 32768;
// Checks of a project file: its deciphered header carries this word at 124.
inline constexpr uint16_t ZB0H_HEADER_CHECKCODE = 0xA55A;
inline constexpr int ZB0H_HEADER_BYTES = 128;
inline constexpr int ZB_HEADER_BYTES = 17;

// List kinds of a program list.
inline constexpr uchar PLC_LIST_KIND_PROGRAM = 0;
inline constexpr uchar PLC_LIST_KIND_PROJECT = 1;

// ---- names ----
const char* get_strplcfolder();
// Into the PLC folder, made when missing. OK, or NG.
STATUS cd_plc_data();
// ".kpx", ".cmt", "/COMMENT.ZB0H" by comment type 0, 1, 2.
const char* get_pro_comment_ext_dot(uint8_t type);
// "kpx", "cmt", "COMMENT.ZB0H" (to replace an extension).
const char* get_pro_comment_ext(uint8_t type);
const char* get_prog_ext();
const char* get_reg_ext();
const char* get_zb0h_auto_filename();
const char* get_zb0h_auto_filename_slash();
// The program name (the automatic download's while one runs, else the SD
// menu's target) with the type's dotted extension, cut to size bytes.
void make_comment_filename(uint8_t type, char* out, size_t size);
// 1 when none of the source's comment files exists, else 0 (enters the PLC
// folder first).
int is_only_prog();

// ---- checks (0 usable, -1 refused) ----
int check_plc_prog_file(const char* name);
int check_plc_zb0h_file(const char* name);
// A folder of the PLC folder (not a backup name, at most PLC_NAME_MAX
// characters) that holds an "AUTOEXEC.ZB0H" passing its check.
BOOL is_plc_project_folder(const char* name);

// ---- lists (at most 64 entries) ----
// Program files (kind 0) and project folders (kind 1). A missing PLC folder
// is an empty list; a folder that cannot be read gives NG with 0x1003.
STATUS get_sd_plc_list(SD_LIST* list);
STATUS get_sd_register_list(SD_LIST* list);

// Deletes a program: the project folder (file type 1), or the ".zb" file
// with its ".kpx" and ".cmt" comments. A name that is not one entry of the
// folder is refused. NG at the first failure.
STATUS remove_plc_files(const char* name, uchar file_type);

// ---- the read handle ----
// Closed handle and the read buffer from SD-PLC work memory.
STATUS init_sd_plc_file_read();
uint8_t* get_plc_file_read_buf();
STATUS open_plc_file(const char* name);
// A failed close stores 0x1003.
STATUS close_plc_file();
// Closes without storing an error (the first code of a failure stays).
STATUS close_plc_file_err();
// Bytes read, or -1.
long read_plc_file(uint32_t size, void* buffer);
// From the file start.
STATUS plc_file_seek(long offset);
long read_plc_file_seek(uint32_t size, long offset, void* buffer);
BOOL is_sd_plc_file_open();
