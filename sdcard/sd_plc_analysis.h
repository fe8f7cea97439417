// Analysis of a program source (ZB program file or project folder) before a
// download, and the download image it produces block by block: the ROM
// image of each program area (system-register header and data, program,
// end code, machine and configuration data, each padded to its length),
// the positioning-configuration (ZOR) areas, or the project image whose
// head (header and CPU configuration) is rebuilt. The project's protection
// settings are read here too.
//
// Every count read from a card file is bounded before use (14 table
// entries, 2 program areas, 3 ZOR parts, 12 project entries) and every read
// must get all the bytes it asks for: a file that fails either, or whose
// area is longer than what is sent of it, is refused (-1). Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_zbfile.h"

inline constexpr int ZB0H_PASSWORD_BYTES = 32;

using PLC_FILE_RESULT = int;
inline constexpr PLC_FILE_RESULT PLC_FILE_COMPLETE = 0;
inline constexpr PLC_FILE_RESULT PLC_FILE_CONTINUE = 1;
inline constexpr PLC_FILE_RESULT PLC_FILE_ERROR = 2;

// Bytes of the send buffer that one block is produced into.
inline constexpr uint32_t SEND_DATA_PLC_BYTES = 32768;
inline constexpr int ZB_SOURCE_NAME_BYTES = 257;
// Image phases.
inline constexpr int ROM_PHASE_END = 6;
inline constexpr int ZOR_PHASE_COPY = 7;
inline constexpr int ZOR_PHASE_END = 8;

struct DATA_AREA_INFO {
    BOOL is_have_data;
    uint32_t seek;
    int32_t size;
    int32_t send_size;
};

struct PROG_AREA_INFO {
    DATA_AREA_INFO info;
    int32_t prog_size[2];
    int32_t send_size[2];
};

struct ZOR_CONFIG_AREA_INFO {
    DATA_AREA_INFO info;
    int32_t area_size[3];
    int32_t send_size[3];
};

struct ZB_DATA_INFO {
    ZB_HEADER header;
    ZB_DATA_MNG_INFO mng_info[ZB_MNG_INFO_MAX];
    PROG_HEADER_INFO prog_header;
    ZOR_CONFIG_MNG zor_config_mng;
    uint16_t sysreg_dat[3];
    char filename[ZB_SOURCE_NAME_BYTES];
    DATA_AREA_INFO sysreg;
    DATA_AREA_INFO machine;
    DATA_AREA_INFO config;
    PROG_AREA_INFO program;
    ZOR_CONFIG_AREA_INFO zor_config;
    int32_t rom_size[2];
    int32_t last_phase[2];
    BOOL is_SecondProgPlc;
    BOOL is_zb0hfile_exsist_password;
    uint8_t zb0hfile_password[ZB0H_PASSWORD_BYTES + 1];
    BOOL is_zb0hfile_limit_setting;
    BOOL is_zb0hfile_no_upload_setting;
};

// Send buffer and record from SD-PLC work memory, then the source's header
// read (-1 when it cannot be read or is refused), then the comment records.
STATUS init_sd_plc_analysis();
STATUS init_sd_plc_analysis_zb();
// The record of the source being downloaded (null before a set-up).
const ZB_DATA_INFO* get_zb_data_info();
// The source is a project folder.
BOOL is_project_source();

// Byte counts to send (the caller clears the arrays): OK, or -1 when the
// source cannot be read or is refused. Comments: type 2 for a project,
// else type 0, and type 1 when the source is the panel's backup folder.
STATUS get_plc_send_size(int32_t program[2], int32_t zor_config[3], int32_t comment[3]);

// Block size of the download (set by the phase machine before the first
// block).
void set_size_one_rom_block(int32_t bytes);
int32_t get_size_one_rom_block();

// The next block into the send buffer: *buffer points at it, *size holds
// its bytes.
PLC_FILE_RESULT create_rom_file(uint8_t** buffer, uint32_t* size);
// data_type 1-3.
PLC_FILE_RESULT create_zor_config(int data_type, uint8_t** buffer, uint32_t* size);
// The next portion of general-memory block block_index of a comment type.
PLC_FILE_RESULT create_comment_file(uint8_t info_type, int block_index, uint8_t** buffer, uint32_t* size);

void init_sd_plc_analysis_zb_phase();
void init_sd_plc_analysis_zb_phase_zor_config();
void set_sd_plc_program_num(int n);

// The project file of the source being downloaded carries a password, a
// download limit, a no-upload setting.
BOOL is_zb0hfile_exsist_password();
// Copies the project's 32 password bytes.
void get_zb0hfile_password(uint8_t* buffer);
BOOL is_zb0hfile_limit_setting();
BOOL is_zb0hfile_no_upload_setting();
