// The SD-PLC connect API: what the SD menu, the download and upload, the
// automatic download and the register transfer ask of a ZB PLC. It answers
// questions about the connected PLC's type from its status record (program
// capacity, second program area, general memory, frame sizes, type
// compatibility) and forwards each transfer step to the request layer
// (sd_plc_request.h), whose result it returns: 0, 128 (block check), 255 (no
// reply) or the PLC's error code.
//
// Main loop only; every call that talks to the PLC holds the main loop until
// its replies arrive or time out.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_request.h"

// ---- set-up and status (the record: sd_plc_connect.h) ----
// Connect, then the status read into the record: -1 when no connection was
// made, else the status read's result.
int ZBOnline();
// The record says PROG (bit 0 of mode clear).
BOOL IsPLCProgMode();
// ZBOnline's result; *flag: the mode may be changed remotely (bit 7).
int IsRemoteChangeMode(BOOL* flag);
// The mode request, then a 100 ms pause; the request's result.
int SetPLCRunMode();
int SetPLCProgMode();
// Changes the PLC to change_type[0], then ZBOnline (whose result counts).
int ChangePLCType();
uint8_t GetPLCType();
uint8_t GetPLCProgNum();
uint16_t GetPLCTotalProg();

// ---- type rules ----
// The type is the record's and its program count suits the extension.
BOOL CheckPLCType(uint8_t type, uint16_t extension);
BOOL CheckPLCChangeType(uint8_t type, uint16_t extension);
BOOL CheckPLCChangeCompatiType();
// Extension type of a PLC type with that many programs.
uint16_t get_extension_plc_type(uint8_t type, uint16_t total_prog);
BOOL IsHaveGeneMem();
// Program capacity in steps of each program area; types without a rule
// leave capacity untouched. sysreg: the system-register words (the first
// one is read). OK.
STATUS GetProgCapaStep(uint8_t type, uint16_t extended, const uint16_t* sysreg, int32_t capacity[2]);

// ---- data bytes per reply frame (first, later) ----
int GetZBRecvOneSize(uint16_t sizes[2]);
int GetZorConfigRecvOneSize(uint16_t sizes[2]);
int GetKPXRecvOneSize(uint16_t sizes[2]);

// ---- transfer steps ----
int DldPLCROMPortion(CONDITION cond, const uint8_t* data, uint32_t bytes, PROG_AREA area);
int DldPLCProjectPortion(CONDITION cond, const uint8_t* data, uint32_t bytes);
int DldZorConfigPortion(CONDITION cond, const uint16_t* words, uint32_t count, uint32_t start, uint32_t end);
int DldKPXFilePortion(uint8_t type, CONDITION cond, const uint8_t* data, uint32_t bytes, int index);
// Program 1 reads area 1 of the two-area types (0x60, 0x62, 0x30) and the
// only area of the others; any other program number reads area 2.
int GetZBFilePortion(CONDITION cond, int prog, uint8_t* buf, uint16_t* bytes);
int GetProjectDataPortion(CONDITION cond, uint8_t* buf, uint16_t* bytes);
int GetZorConfigPortion(CONDITION cond, uint32_t start, uint32_t end, uint8_t* buf, uint16_t* bytes);
int GetKPXFilePortion(uint8_t type, CONDITION cond, int index, uint8_t* buf, uint16_t* bytes);
int GetRegisterPortion(PLC_REGISTER_CTRL_INFO* info, char* buf, uint16_t* count);
int GetROMFileSize(uint32_t sizes[SD_PLC_UPLOAD_SIZES]);
int GetProjectHeader(uint8_t header[PROJECT_HEADER_SIZE]);
// Block lengths (room for 16) and count of a comment type from the table copy.
int GetKPXFileSize(uint8_t type, uint32_t* sizes, int* count);
int GetKPXGenememInfo(uint8_t type, uint32_t* sizes, int* count);
int GetSysRegHeadFile(uint8_t* buf, uint16_t bytes);
GENEMEM_STATE SetKPXTblArea(uint8_t type, uint32_t size);
int SetGenememWriteEnd();
int InitGeneMemMngTbl();
// Ends an open exchange (abort, 5000 ms).
int CancelPLCCom();
int CancelPLCUpload();
int CancelRegisterUpload();

// ---- checks ----
// *flag: a master memory is fitted. A PLC that refuses the request with
// 0x60 or 0x42 counts as without one (0); other failures give
// sd_plc_errorcode.
int CheckEquipMasterMemory(BOOL* flag);
// The general-memory state before a transfer: 0 with *state, or the table
// read's failure.
int GetGeneMemStatus(GENEMEM_STATE* state);
