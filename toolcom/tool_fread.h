// File read, file information and file list for the PC tool.
//
// Commands 130 (a file's information part) and 131 (the whole file) read a
// stored data file back in blocks of 16375 bytes, in transfer mode. The
// bytes sent are the 4-byte big-endian length L at the start of what is
// read, and the L bytes behind it; the first answer carries the number of
// blocks, and the block numbers count down to 1 (the rest). A request with
// the block number last answered (or smaller) asks for the next block; a
// larger one repeats the block last answered.
//
// Command 132 answers whether a file is stored, the bytes of its
// information block and the next stored number of its kind; command 133 is
// one step of the list of stored files, kind by kind. Both run in any mode.
// Requests carry the file code in byte 8 and the file number (big-endian,
// low 16 bits used) in bytes 9-12.
//
// Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Data bytes of a full block, and its answer's length field (0x3FFB).
inline constexpr uint32_t TOOL_READ_BLOCK_SIZE = 16375;

// The kind that ends the list of command 133.
inline constexpr uint8_t TOOL_LIST_END = 0xFF;

// The file reference of a request: file code at byte 8, the number at
// bytes 9-12 (13 bytes before the block check).
inline constexpr int TOOL_FILE_CODE_AT = 8;
inline constexpr int TOOL_FILE_NUMBER_AT = 9;
inline constexpr uint32_t TOOL_FILE_REF_BYTES = 13;
// The low 16 bits of the request's file number.
WORD tool_request_number();
// The number a file of that code and number is stored under: the menu font
// is kept under the first font number (0xEE30) whatever number it has.
WORD tool_stored_number(uint8_t file_code, WORD number);

// Commands 130 and 131.
int fileread_process(uint8_t command);
// Opens the file to read and finds how much to send (*length: L, the bytes
// behind the 4-byte length); 0, or -1 with nothing open.
int open_read_file_size(uint8_t file_code, uint32_t* length, uint8_t command);
// One seek and the read of `size` bytes; 0, or -1 when the file ends first
// or a call fails.
int read_eMMC_tool_read(int fd, uint32_t pos, uint32_t size, uint8_t* buffer);
// Builds the answer of one block (block 1: the last one, `length` bytes;
// another: 16375 bytes); for a fresh last block of a sound file kept on the
// SD card the card's sound read is closed. 0, or -1 when that close failed.
int make_res_file_read(uint16_t blocknum, const uint8_t* data, uint32_t length, uint8_t file_code, bool repeat,
                       uint16_t* prev_blocknum);

// Command 132 and command 133.
int fileinforead_process();
int filesequential_process();

// The read state: commands 6 and 32 close an open read file through these.
void init_readfile_descriptor();
void set_readfile_descriptor(int fd);
int get_readfile_descriptor();
void init_readfile_pos();
void set_readfile_pos(uint32_t pos);
uint32_t get_readfile_pos();
// Forgets a read in progress and closes its file.
void init_tool_fread();
