// The PLC program upload: counts the steps of an upload in advance (the SD
// copy screen shows progress against that count and stops when it reaches
// 0), then reads one portion of the PLC's data per step (the program, or
// a ZB7 PLC's project data, a second program area, the three ZOR parts and
// the comment blocks of the general memory, each read sequence beginning
// with PLC_DATA_FIRST) and hands it to the upload file writer
// (sd_plc_file_write.h). The current directory is the PLC folder.
//
// Main loop only; each step holds the main loop for one request to the
// PLC, the last step for as many as the current read sequence still needs.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_denbun.h"

inline constexpr uint16_t UPLOAD_CNT_ERROR = 0xFFFF;
// Bytes of one received portion.
inline constexpr uint32_t UPLOAD_RECV_BYTES = 2048;
// Phases: 0 program (or ZB7 project data), 1 second program area, 2-4 ZOR
// parts 1-3, 5 comment type 0, 6 comment type 1 (type 2 for a ZB7 PLC),
// 7 the end.
inline constexpr int UP_PHASE_PROGRAM = 0;
inline constexpr int UP_PHASE_PROGRAM2 = 1;
inline constexpr int UP_PHASE_ZOR1 = 2;
inline constexpr int UP_PHASE_COMMENT0 = 5;
inline constexpr int UP_PHASE_COMMENT1 = 6;
inline constexpr int UP_PHASE_END = 7;
// Comment-upload notice of the SD copy screen: the general memory holds no
// comment data, there is none, its management table is invalid, comments
// were read (or a ZB7 PLC); UP_MES_NONE until the count has run.
inline constexpr uint16_t UP_MES_NO_DATA = 13;
inline constexpr uint16_t UP_MES_NO_MEM = 12;
inline constexpr uint16_t UP_MES_INCORRECT = 11;
inline constexpr uint16_t UP_MES_OK = 255;
inline constexpr uint16_t UP_MES_NONE = 0xFFFF;

struct PLC_UPLOAD_CTRL_INFO {
    int phase;
    uint16_t prog_num;         // program area being read, 1 or 2
    uint16_t cur_block;        // general-memory block of the comment type being read
    uint16_t total_block_num;  // not used
    CONDITION condition;       // PLC_DATA_FIRST or PLC_DATA_MIDDLE
    int32_t total_prog;        // bytes of a ZB7 project read
    int32_t total_comment[3];  // bytes of each comment type
    int32_t size_rom1;
    int32_t size_rom2;
    int32_t rest_prog;  // bytes still to come in the current program or ZOR read
    int32_t rest_comment[3];
    uint16_t up_mes;
    int32_t size_zor_config_common;
    int32_t size_zor_config_axis_setting;
    int32_t size_zor_config_pos_datatable;
};

// Takes the record and the receive buffer from SD-PLC work memory: phase 0,
// program area 1, block 0, PLC_DATA_FIRST, no notice, no comment bytes. NG
// when the work memory has no room.
STATUS init_sd_plc_upload_ctrl();
// The record (null before the set-up), for the copy screen and tests.
const PLC_UPLOAD_CTRL_INFO* get_plc_upload_ctrl_info();
// Asks the PLC for its general-memory state and the sizes of what it holds,
// stores the step count as the SD file count, builds the writer's phase
// list and returns the count; UPLOAD_CNT_ERROR (with the PLC's error code
// in SD error class 8) when the PLC cannot be asked.
uint16_t get_upload_cnt();
// One step: 0, or -1 on failure (SD error class 8 set by the failing
// request or file access).
STATUS upload_plc();
// One phase's read of one step (all of its read sequence when final is
// set): PLC_FILE_CONTINUE, PLC_FILE_COMPLETE or PLC_FILE_ERROR.
int upload_plc_program(BOOL final);
int upload_plc_zor_config(BOOL final, int part);
int upload_plc_comment(uint8_t type, BOOL final);
// get_comment_upload_mes (sd_copy.h) gives the SD menu the notice (UP_MES_*).
