// Storing incoming data files block by block.
//
// The PC-tool link hands over one block at a time (set_write_file_from, then
// write_file_from, then get_writefile_detailcode). On the first block the
// file's header is read, what the file replaces is prepared and its room is
// checked; each block then goes to the store of the file's kind.
//
// The record of the file being written is shared: the write-through layer,
// the room check and several kind-specific writers read it, and writers that
// create files of their own set it before they write.
#pragma once

#include "kernel/types.h"

#include <cstdint>

// Detail codes of the last write_file_from.
inline constexpr BYTE WRITEFILE_DETAIL_STORED = 0;
inline constexpr BYTE WRITEFILE_DETAIL_NOT_STORED = 1;
inline constexpr BYTE WRITEFILE_DETAIL_DATALOG = 3;      // data-logging setting stored
inline constexpr BYTE WRITEFILE_DETAIL_CONFIG = 4;       // configuration block stored
inline constexpr BYTE WRITEFILE_DETAIL_NO_ROOM = 5;
inline constexpr BYTE WRITEFILE_DETAIL_NO_SD = 6;
inline constexpr BYTE WRITEFILE_DETAIL_SD_WRITE = 7;
inline constexpr BYTE WRITEFILE_DETAIL_TRUETYPE_MAX = 8;
// Codes of the firmware and PLC-driver receivers, passed through.
inline constexpr BYTE WRITEFILE_DETAIL_RECV_SHORT = 64;

// SD-card error codes that decide the detail of a failed sound file.
inline constexpr errcd_t SD_ERROR_NO_CARD = 0x1000;
inline constexpr errcd_t SD_ERROR_CARD_FULL = 0x1002;

STATUS init_write_file_from();
// Records the block: the caller keeps the buffer valid until write_file_from
// returns. Flags: bit 0 first block, bit 1 last block.
void set_write_file_from(const BYTE* buffer, uint32_t size, BYTE flags);
STATUS write_file_from();
BYTE get_writefile_detailcode();

BYTE get_writefile_filecode();
void set_writefile_filecode(BYTE code);
WORD get_writefile_src_num();
void set_writefile_src_num(WORD number);
BYTE get_writefile_location_code();
void set_writefile_location_code(BYTE location);
uint32_t get_writefile_allsize();
void set_writefile_allsize(uint32_t size);
uint32_t get_writefile_validsize();
void set_writefile_validsize(uint32_t size);
BOOL get_writefile_first_flg();
void set_writefile_first_flg(BOOL flag);
