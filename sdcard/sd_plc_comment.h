// Comment files of a download that go into the PLC's general memory: the
// ".kpx" (type 0) and ".cmt" (type 1) files beside a ZB program file and
// the project comment file "COMMENT.ZB0H" (type 2, its 512-byte table copy
// skipped). Measures them, takes their division into general-memory blocks
// from the management table and reads them block by block, through the
// PLC folder's one read handle, into the download's send buffer.
// Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_genemem.h"

inline constexpr int KPX_TYPE_COUNT = 3;
// The project comment file begins with a copy of the management table.
inline constexpr int32_t KPX_PROJECT_TABLE_BYTES = 512;

struct KPX_FILE_INFO {
    char file_name[ZB_SOURCE_NAME_BYTES];
    int32_t kpx_total_size;
    int32_t block_size[GENEMEM_BLOCKS];
    uint16_t block_num;
};

// The three records and their names, phases 0 (records from SD-PLC work
// memory). OK, NG without room.
STATUS init_sd_plc_analysis_kpx();
// Bytes to send (0 for a missing file, negative for a project comment file
// shorter than its table); enters the PLC folder first.
int32_t get_comment_size_kpx(uint8_t type);
void set_genemem_div_size(uint8_t type);
uint16_t get_genemem_div_num(uint8_t type);
int32_t get_genemem_div_size(uint8_t type, int index);
// The next portion (at most the block size of the download) of block
// `index` of the type.
PLC_FILE_RESULT create_comment_file_kpx(uint8_t type, int index, uint8_t* buffer, uint32_t* size);
