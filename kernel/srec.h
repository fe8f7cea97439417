// Motorola S-record conversion, one record at a time. Only the records with
// 32-bit addresses are handled: S3 (data) and S7 (end record with start
// address). Firmware text is read with conv_s_to_bin and the PC tool's
// firmware read-out is written with conv_bin_to_s.
#pragma once

#include "kernel/types.h"

// One record. Holds a pointer, so it is sized by sizeof.
typedef struct _MOTOROLA_S_DATA {
    BYTE format;      // record type digit: 3 or 7
    BYTE byte;        // number of data bytes (taken as signed: at most 127)
    DWORD load_addr;  // address of the record
    BYTE* data;       // caller's buffer for the data bytes
} MOTOROLA_S_DATA;

// Room a data buffer needs for any record read from outside.
inline constexpr int srec_max_data = 127;
// Characters of the longest record conv_bin_to_s writes (127 data bytes).
inline constexpr int srec_max_text = 14 + 2 * srec_max_data;

// Result of the last conversion.
enum : BYTE {
    SREC_OK = 0,
    SREC_CHECKSUM_ERROR = 1,
    SREC_FORMAT_ERROR = 2,  // not a record, not S3/S7, cut short or not hex
};
extern BYTE conv_errcode;

// Parses the record at *pos, reading no character at or beyond `end`, into
// `rec` (rec->data needs srec_max_data bytes). *pos is advanced over what
// was used: on success past the checksum; on a checksum error it stays at
// the checksum; on a format error it stays at the field that could not be
// read (at the 'S' when there is no record, behind the count for a record
// type other than 3 and 7). Line ends are not skipped. OK or NG; sets
// conv_errcode.
STATUS conv_s_to_bin(const char** pos, const char* end, MOTOROLA_S_DATA* rec);

// Writes the record's text at `dst` (room for srec_max_text characters),
// without line end or terminating zero, and returns the number of
// characters written taken to 8 bits (records of more than 120 data bytes
// do not fit the answer). A type other than 3 and 7 writes only 'S' and the
// digit and answers 0. Sets conv_errcode.
BYTE conv_bin_to_s(const MOTOROLA_S_DATA* rec, char* dst);

BYTE get_conv_detail_err();
