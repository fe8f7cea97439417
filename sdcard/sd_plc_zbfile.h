// The PLC program files on the card: the ZB program file (".zb") and the
// ZB7 project file ("AUTOEXEC.ZB0H"). Their fixed records are decoded and
// encoded field by field, little-endian, never by a struct cast (the
// 7-byte table entries have no padding); the CRC-16 of the project file
// (CRC-16/MCRF4XX: polynomial 0x1021 bit-reversed, start 0xFFFF, no final
// XOR) is computed here for the download, the upload and the checks.
//
// Pure code apart from file_read_CalCRC_CCITT, which reads an open card
// file. Main loop only.
#pragma once

#include <cstdint>

#include "sdcard/sd_file.h"

// ---- ZB program file ----
inline constexpr int ZB_ALL_HEADER_BYTES = 83;
inline constexpr int ZB_HEADER_FIELDS_BYTES = 17;
inline constexpr int ZB_MNG_INFO_BYTES = 7;
// A data-management table of more entries, or a positioning table of more
// parts, does not fit the download's record and is refused.
inline constexpr uint16_t ZB_MNG_INFO_MAX = 14;
inline constexpr uint32_t ZOR_CONFIG_INFO_MAX = 3;
inline constexpr int ZOR_CONFIG_MNG_BYTES = 28;
inline constexpr int ZOR_CONFIG_MNG_INFO_BYTES = 8;
inline constexpr int DATA_HEADER_INFO_BYTES = 40;
// Program entry head: the area count and at most two program offsets.
inline constexpr int PROG_HEADER_INFO_BYTES = 10;
inline constexpr uint16_t PROG_AREA_MAX = 2;

inline constexpr uint16_t ZB_TYPE_SYSREG = 1;
inline constexpr uint16_t ZB_TYPE_PROGRAM = 2;
inline constexpr uint16_t ZB_TYPE_MACHINE = 3;
inline constexpr uint16_t ZB_TYPE_CONFIG = 4;
inline constexpr uint16_t ZB_TYPE_ZOR_CONFIG = 501;

struct PLC_INFO {
    uint8_t zb_code;
    uint16_t zb_extension;
};

struct ZB_HEADER {
    uint8_t discrim_char[4];
    uint16_t discrim_info;
    uint16_t version;
    PLC_INFO plc_info;
    uint32_t info_seek;
    uint16_t info_num;
};

struct ZB_DATA_MNG_INFO {
    uint16_t type;
    uint8_t version;
    uint32_t data_seek;
};

struct PROG_HEADER_INFO {
    uint16_t area_cnt;
    uint32_t seek[PROG_AREA_MAX];
};

struct ZOR_CONFIG_MNG_INFO {
    uint16_t type;
    uint16_t version;
    uint32_t data_seek;
};

struct ZOR_CONFIG_MNG {
    uint32_t info_num;
    ZOR_CONFIG_MNG_INFO zor_config_mng_info[ZOR_CONFIG_INFO_MAX];
};

// The first 17 bytes of the file header.
void decode_zb_header(const uint8_t* bytes, ZB_HEADER* header);
void encode_zb_header(const ZB_HEADER& header, uint8_t* bytes);
void decode_zb_mng_info(const uint8_t* bytes, ZB_DATA_MNG_INFO* info);
void encode_zb_mng_info(const ZB_DATA_MNG_INFO& info, uint8_t* bytes);
void decode_zor_config_mng_info(const uint8_t* bytes, ZOR_CONFIG_MNG_INFO* info);

// ---- project file ----
inline constexpr int PROJECT_HEADER_BYTES = 128;
inline constexpr int PROJECT_SECURITY_BYTES = 160;
inline constexpr int CPU_CONFIGURATION_BYTES = 128;
inline constexpr long PROJECT_SECURITY_OFFSET = 128;
inline constexpr long CPU_CONFIGURATION_OFFSET = 288;
inline constexpr long PROJECT_DATA_OFFSET = 416;
inline constexpr int PROJECT_DATA_INFO_MAX = 12;
inline constexpr int PROJECT_DATA_INFO_BYTES = 10;
// Bytes of the header covered by its own CRC.
inline constexpr int PROJECT_HEADER_CRC_BYTES = 126;
inline constexpr uint16_t PROJECT_CODE_SECURITY = 10;
// An entry of this code makes the project one of a 0xB1 PLC.
inline constexpr uint16_t PROJECT_CODE_B1 = 0x82;
inline constexpr int ZB0H_PASSWORD_DATA_BYTES = 32;

struct PROJECT_DATA_INFO {
    uint16_t code;
    uint32_t size;  // 16-bit words
    uint16_t version;
    uint16_t crc_code;
};

struct PROJECT_HEADER {
    uint16_t num;
    PROJECT_DATA_INFO project_data_info[PROJECT_DATA_INFO_MAX];
    uint16_t dummy;
    uint16_t checkcode;
    uint16_t crc_code;
};

struct PROJECT_SECURITY {
    uint16_t exsist_password;
    uint16_t limit_setting;
    uint16_t no_upload_setting;
    uint8_t password_data[ZB0H_PASSWORD_DATA_BYTES];
};

// Plain (deciphered) 128 bytes.
void decode_project_header(const uint8_t* bytes, PROJECT_HEADER* header);
void encode_project_header(const PROJECT_HEADER& header, uint8_t* bytes);
// Plain 160 bytes: the fields the download uses.
void decode_project_security(const uint8_t* bytes, PROJECT_SECURITY* security);

// Offsets within the CPU configuration.
inline constexpr int CPU_CONFIG_ENTRY_FLAG = 10;
inline constexpr int CPU_CONFIG_PASSWORD_DATA_EX = 48;
inline constexpr uint16_t CPU_CONFIG_PASSWORD_SET = 0x5555;

// ---- CRC-16 ----
inline constexpr uint16_t CRC_CCITT_INIT = 0xFFFF;
uint16_t CalCRC_CCITT(uint16_t crc, const uint8_t* bytes, uint32_t count);
// Over the next count bytes of an open card file, read in pieces: the CRC,
// or -1 when the file ends first or a read fails.
int32_t file_read_CalCRC_CCITT(uint16_t crc, PCFD fd, uint32_t count);

// All n bytes of an open card file from offset on: false when the seek
// fails or the file ends first.
bool read_zb_file_at(PCFD fd, long offset, uint8_t* buf, uint32_t n);
