// File write from the PC tool (command 128): the packets of one data file
// are collected, up to 16 at a time, in a staging area below the end of the
// memory-map block and handed as pieces (first, middle, last or whole file)
// to the data store's writer (store/file_write.h); each packet is answered
// with its block number and the response code the writer's detail code
// gives.
//
// Block numbers count down: the packets of one file carry descending
// numbers and the last packet carries 1. A packet whose number did not grow
// continues the file; a larger number starts a new one.
//
// Main loop only (transfer mode).
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Response codes of a file write beyond the dispatcher's.
inline constexpr uint8_t TOOL_RES_NO_ROOM = 23;
inline constexpr uint8_t TOOL_RES_TRUETYPE_MAX = 24;
inline constexpr uint8_t TOOL_RES_OTHER_HARDWARE = 48;
inline constexpr uint8_t TOOL_RES_SD_OTHER = 114;

// Piece marks handed to the writer (the block type).
inline constexpr uint8_t TOOL_BLOCK_MIDDLE = 0;
inline constexpr uint8_t TOOL_BLOCK_FIRST = 1;
inline constexpr uint8_t TOOL_BLOCK_LAST = 2;
inline constexpr uint8_t TOOL_BLOCK_WHOLE = 3;

// The staging area: the bytes just below sram_end_addr; 16 packets of at
// most 16376 data bytes.
inline constexpr uint32_t TOOL_STAGING_SIZE = 0x5000F;
inline constexpr int TOOL_STAGED_PACKETS = 16;
inline constexpr uint32_t TOOL_PACKET_DATA_MAX = 16376;

// Forgets any file being received.
void init_tool_fwrite();
// Command 128: serves one packet and builds the basic answer (echoed block
// number, com_response_code); 0.
int filewrite_process();
// The block type of the piece that ends with block number `blocknum`,
// updating the file flags.
uint8_t get_block_type(uint16_t blocknum);
// Hands the staged piece to the writer and sets com_response_code from its
// detail code; 0, or -1 when the piece was not stored.
int write_from_toolcom();
