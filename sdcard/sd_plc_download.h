// The PLC download phase machine: counts the steps of a program download
// in advance (the SD copy screen's progress), then sends one block per
// step: the program image (one or two program areas, or the project
// image), the positioning-configuration (ZOR) areas and the comment blocks
// of the PLC's general memory, each part wrapped into first, middle and
// last portions. Main loop only; each step holds the main loop for one
// block's exchange with the PLC.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_denbun.h"

inline constexpr uint16_t DOWNLOAD_CNT_ERROR = 0xFFFF;
// Block sizes: a project, a PLC of the small-frame types, any other.
inline constexpr int32_t DL_BLOCK_PROJECT = 2000;
inline constexpr int32_t DL_BLOCK_SMALL = 118;
inline constexpr int32_t DL_BLOCK_NORMAL = 2048;
// The end phase: nothing is left to send.
inline constexpr int DL_PHASE_END = 7;

struct PLC_DL_CTRL_INFO {
    int download_phase;
    BOOL is_first_download_plc;
    uint16_t current_block_index;
    BOOL is_genemem_full;
    BOOL is_genemem_init;
    uint8_t download_cnt[3];
};

// Every module of a download set up for the SD menu's target (or the
// automatic download's program): the analysis result.
STATUS init_download_modules();
// Every module of a program upload set up: the work memory, the upload's
// record and receive buffer, the PLC exchange, the file writer and the
// targets' record. OK, or NG when the work memory has no room.
STATUS init_upload_modules();
STATUS init_sd_plc_dl_ctrl();
const PLC_DL_CTRL_INFO* get_plc_dl_ctrl_info();
void set_genemem_full();
BOOL is_full_general_memory();
// Step count, also stored as the SD file count; DOWNLOAD_CNT_ERROR when
// the source cannot be analysed.
uint16_t get_download_cnt();
// One step: 0, or -1 on failure (SD error class 8 set by the failing layer).
STATUS download_plc();
PROG_AREA get_prog_area_num();
// -1 for an error result, else 0 with *condition set.
int set_download_plc_condition(PLC_FILE_RESULT result, CONDITION* condition);
PLC_FILE_RESULT download_plc_program(PROG_AREA area);
PLC_FILE_RESULT download_plc_zor_config(int data_type);
PLC_FILE_RESULT download_plc_comment(uint8_t info_type);
