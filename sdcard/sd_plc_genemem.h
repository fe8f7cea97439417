// The panel's copy of the PLC's general-memory management table: the 512
// bytes at general-memory address 0 that name the comment blocks. The
// record is little-endian as it lies in the PLC. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"


constexpr int GENEMEM_TBL_SIZE = 512;
constexpr uint16_t GENEMEM_HEAD_VALID = 0x55AA;
constexpr uint16_t GENEMEM_HEAD_WRITING = 0x0001;
constexpr int GENEMEM_BLOCKS = 16;

typedef struct _BLOCK_INFO {
    char Name[8];         // kind of the block, NUL-padded; first byte 0: free
    uint8_t StOffset[4];  // first byte address, little-endian
    uint8_t EdOffset[4];  // last byte address (included), little-endian
} PACKED BLOCK_INFO;
static_assert(sizeof(BLOCK_INFO) == 16);

typedef struct _BLOCK_MANAGEMENT_TABLE {
    uint8_t Head[2];
    uint8_t PlcType[2];
    uint8_t Ver[2];
    uint8_t DevSize[4];
    uint8_t DevType[2];
    char Comment[41];
    char Author[11];
    uint8_t Year, Month, Day, Hour, Minute, Second;
    uint8_t Filler1[10];
    BLOCK_INFO BlockInfo[GENEMEM_BLOCKS];
    uint8_t Filler2[174];
    uint8_t CheckSum[2];
} PACKED BLOCK_MANAGEMENT_TABLE;
static_assert(sizeof(BLOCK_MANAGEMENT_TABLE) == GENEMEM_TBL_SIZE);

// Comment types (block names "ZBWIN30E", "COMMENT", "CMNTLX5").
constexpr uint8_t KPX_TYPE_KPX = 0;
constexpr uint8_t KPX_TYPE_CMT = 1;
constexpr uint8_t KPX_TYPE_PROJECT = 2;

// State of the PLC's general memory for the comment files.
typedef enum _GENEMEM_STATE : int32_t {
    GENEMEM_OK = 0,
    GENEMEM_INCORRECT = 1,  // the table is not valid
    GENEMEM_NO_DATA = 2,    // no comment block of the types asked for
    GENEMEM_NO_MEM = 3,     // the PLC has no general memory
    GENEMEM_FULL = 4,       // the comments do not fit
} GENEMEM_STATE;

// Takes the 512-byte copy from SD-PLC work memory. OK, NG without room.
STATUS init_sd_plc_genemem_info();
// The copy; null before init_sd_plc_genemem_info.
uint8_t* get_genemem_info_area();
void set_genemen_tblwriting();
void set_genemen_tblwritten();
// Recomputes CheckSum: XOR of the 255 little-endian words before it.
void set_genemem_tblsum();
// 1 when Head is 0x55AA and CheckSum matches.
int IsGeneMemCorrect();
// Table slot of the type's index-th block (table order), 255 when none.
uint8_t get_genemem_kpxblocknum(uint8_t type, int index);
// Byte length of each block of a type, in table order, and their number.
void get_kpxhead_info(uint8_t type, uint32_t sizes[GENEMEM_BLOCKS], int* count);
// First and last byte address of a slot.
void get_genemem_kpxaddr(uint8_t slot, uint32_t* start, uint32_t* end);
// The type has at least one block.
BOOL IsHaveKPXData(uint8_t type);

// Resets the copy to a fresh table of the connected PLC (its type, general-
// memory type and size), Head 0x55AA, no block, checksum last.
void init_genemem_info_area();
// Reserves size bytes for a comment type: its old blocks are cleared and
// the free gaps are taken in slot order. A gap of no bytes gives a block of
// zero length (start one past its end), which holds nothing. 0 with Head
// 0x0001 and a new checksum, or GENEMEM_FULL (the slots assigned so far
// stay).
GENEMEM_STATE set_genemem_kpxtbl(uint8_t type, uint32_t size);
// The upload's table for comment_size bytes of project comments: every slot
// cleared, type 2 reserved (Head kept), checksum, and the 512 bytes put at
// the start of the upload file buffer. OK, or NG when the bytes do not fit
// or no buffer is to be had.
STATUS write_genemem_info(uint32_t comment_size);

// ---- slots ----
// The slot's 8 name bytes are the type's name (no terminator compared).
BOOL is_genemem_kpx_area(uint8_t type, uint8_t slot);
BOOL is_genemem_empty_area(uint8_t slot);
uint32_t get_genemem_startaddr(uint8_t slot);
uint32_t get_genemem_endaddr(uint8_t slot);
// DevSize of the copy.
uint32_t get_genemem_size();
void clr_genemem_tblblk(uint8_t slot);
void set_genemem_block_ident(uint8_t type, uint8_t slot);
void set_genemem_blockoffset(uint8_t slot, uint32_t start, uint32_t end);
// General-memory bytes of a status size in KiB.
uint32_t conv_genemen_size(uint32_t kib);
