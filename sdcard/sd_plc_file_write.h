// Writing of an uploaded PLC program, its comments and registers to the PLC
// folder through one 32,768-byte buffer: the buffered output file, the ZB
// program file (or ZB7 project file) assembled phase by phase from the
// PLC's portions, and the comment files. The current directory is the PLC
// folder throughout. Main loop only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kernel/types.h"
#include "sdcard/sd_plc_analysis.h"

inline constexpr uint32_t PLC_FILE_WRITE_BUF_BYTES = 32768;
// Byte counts the PLC reports for an upload (head of a program read,
// system registers, program 1, program 2, machine data, configuration data,
// ZOR parts 1-3).
inline constexpr int ZB_UPLOAD_SIZES = 9;

// ---- the buffered output file (one at a time) ----
STATUS init_sd_plc_file_write();
STATUS open_plc_file_write(const char* name);
BOOL is_plc_file_opened();
// A place for size bytes (at most 32,768) in the buffer, flushed first when
// fewer bytes are free; null when the flush failed or no file is open. The
// bytes reach the file at the next flush.
uint8_t* get_buffer_plc_file(uint32_t size);
STATUS flush_buffer_plc_file();
// Flushes, finishes a ZB7 project file when is_program_file is 1, closes.
// The file is written under a temporary name beside its target (see
// get_plc_file_temp_name) and takes the target name only here, after its
// last byte is on the card: a failed write never leaves a half-written file
// under the name the operator chose.
STATUS close_plc_file_write(int is_program_file);
// Closes the open file without keeping it (its temporary file is deleted,
// the buffer emptied); no error is stored for the close.
STATUS discard_plc_file_write();
// The temporary name a file of the PLC folder is written under until it is
// complete: the same folder, the name's extension replaced by "up~" (no
// list of the PLC folder shows it).
std::string get_plc_file_temp_name(const std::string& full_path);

// ---- the ZB program file or ZB7 project file ----
STATUS init_sd_plc_write_zb();
// The run-phase list once the sizes are known (through prepare_sd_plc_write
// when the upload's steps are counted).
STATUS prepare_sd_plc_write();
void set_run_phase_zb_rom();
// The run-phase list as built, up to and including its end code 19.
std::span<const int> get_run_phase_zb_rom();
// One received portion; is_all_recv is 1 when the PLC read sequence has
// delivered its last byte. PLC_FILE_CONTINUE, PLC_FILE_COMPLETE or
// PLC_FILE_ERROR.
PLC_FILE_RESULT write_rom_file(const uint8_t* data, int32_t size, BOOL is_all_recv);
BOOL is_plc_have_second_prog_area();
// Program areas of the PLC (1 or 2), taken when the run-phase list is built.
uint16_t get_zb_file_prog_cnt();
// The nine byte counts (ZB_UPLOAD_SIZES), filled by GetROMFileSize or, for a
// ZB7 PLC, by the upload control.
uint32_t* get_zb_file_rom_size_addr();

// ---- comment files (types 0 ".kpx", 1 ".cmt", 2 project comments) ----
STATUS init_sd_plc_write_kpx();
// The type's block sizes (16 entries), filled by GetKPXFileSize.
uint32_t* get_kpx_file_size_addr(int type);
void set_kpx_block_num_upload(int type, uint16_t num);
uint16_t get_kpx_block_num_upload(int type);
// 0 the block is complete, 1 it continues, 2 error.
int write_comment_file_kpx(int type, int block, const uint8_t* data, int32_t size);
