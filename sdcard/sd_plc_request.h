// SD-PLC requests: each thing the SD-PLC transfer needs of a ZB PLC as one
// or more request/reply exchanges (connect with speed hunting, status,
// RUN/PROG and type changes, blocks of program, project, positioning,
// comment and register data in frames, upload sizes, the system-register
// header, the general-memory table). Every operation returns the request
// result: 0, 128 (block check), 255 (no reply in time, or a request that
// could not be built) or the PLC's error code. Main loop only; each call
// holds the main loop until its replies arrive or time out.
//
// Decoding buffers: a program, project, positioning or comment block
// receiver writes at most SD_PLC_BLOCK_MAX bytes; a register receiver at
// most SD_PLC_MSG_MAX + 1 characters.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"

constexpr int SD_PLC_BLOCK_MAX = SD_PLC_MSG_MAX / 2;
constexpr int SD_PLC_UPLOAD_SIZES = 9;
constexpr int PROJECT_HEADER_SIZE = 128;

// ---- one request each ----
uint8_t sr_controlcommand(SD_PLC_COMMAND command, uint32_t ms);
uint8_t sr_changetypecommand(uint8_t type, uint32_t ms);
uint8_t sr_PLCromread(PROG_AREA area, CONDITION cond, uint32_t ms);
uint8_t sr_PLCromreadEX2(CONDITION cond, uint32_t ms);
uint8_t sr_PLCzor_config_read(uint32_t start, uint32_t end, CONDITION cond, uint32_t ms);
uint8_t sr_genememread(uint32_t start, uint32_t end, CONDITION cond, uint32_t ms);
uint8_t sr_PLCromwrite(PROG_AREA area, CONDITION cond, const uint8_t* data, uint16_t bytes, uint32_t ms);
uint8_t sr_PLCromwriteEX2(CONDITION cond, const uint8_t* data, uint16_t bytes, uint32_t ms);
uint8_t sr_PLCzor_config_write(uint32_t start, uint32_t end, CONDITION cond, const uint16_t* words, uint16_t count,
                               uint32_t ms);
uint8_t sr_genememwrite(uint32_t start, uint32_t end, CONDITION cond, const uint8_t* data, uint16_t bytes, uint32_t ms);
uint8_t sr_PLCregisterread(PLC_REGISTER_CTRL_INFO* info);
uint8_t sr_PLCregisterwrite(PLC_REGISTER_CTRL_INFO* info, const char* data, uint16_t count);
// Ends an open multi-frame exchange: 255, 128, or 0 for any other result.
uint8_t send_abort(uint32_t ms);

// ---- connection and status ----
// Up to nine status requests of 500 ms, the last five each after a reopen
// of the PLC port at the next speed; 255 when none was answered.
uint8_t Connect_to_PLC();
uint8_t Connect_to_PLC_for_test();
uint8_t GetPLCStatus(PLC_STATUS* st);
// Parses a status reply of len characters into the record; fields the
// reply does not reach keep their values, and so do the last three for
// types '@', 'A' and 'B'. Returns 0.
uint8_t Set_PLC_Status(const uint8_t* reply, uint16_t len, PLC_STATUS* st);
void Set_PLC_Change_Type(const uint8_t* reply, uint16_t len, PLC_STATUS* st);
uint8_t Set_SD_PLCProgMode();
uint8_t Set_SD_PLCRunMode();
uint8_t Change_PLC_Type(uint8_t type);

// ---- frame sizes ----
// Program data per frame for PLC_DATA_FIRST and PLC_DATA_TAIL; 0 otherwise.
uint16_t Getmaxsenddatasize(CONDITION cond, PROG_AREA area);
// General-memory data per frame for PLC_DATA_FIRST and PLC_DATA_TAIL.
uint16_t Getmaxkpxfile(CONDITION cond);

// ---- block send (cond: the block's place in its whole transfer) ----
uint8_t Send_SD_ROMData(CONDITION cond, const uint8_t* data, uint32_t bytes, PROG_AREA area);
uint8_t Send_SD_ProjectData(CONDITION cond, const uint8_t* data, uint32_t bytes);
uint8_t Send_SD_ZorConfigData(CONDITION cond, const uint16_t* words, uint32_t count, uint32_t start, uint32_t end);
uint8_t Send_SD_KPXData(uint8_t type, CONDITION cond, const uint8_t* data, uint32_t bytes, int index);
uint8_t Send_SD_RegisterData(PLC_REGISTER_CTRL_INFO* info, const char* data, uint16_t* count);

// ---- block receive (PLC_DATA_FIRST first, then continuation requests) ----
uint8_t Get_SD_ROMData(CONDITION cond, uint8_t* buf, uint16_t* bytes, PROG_AREA area);
uint8_t Get_SD_ProjectData(CONDITION cond, uint8_t* buf, uint16_t* bytes);
uint8_t Get_SD_ZorConfigData(CONDITION cond, uint8_t* buf, uint16_t* bytes, uint32_t start, uint32_t end);
uint8_t Get_SD_KPXFile(uint8_t type, CONDITION cond, int index, uint8_t* buf, uint16_t* bytes);
uint8_t Get_SD_RegisterData(PLC_REGISTER_CTRL_INFO* info, char* buf, uint16_t* count);

// Decoders of a reply of len characters (data end before the block check).
uint16_t set_recvROMdata(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond, PROG_AREA area);
uint16_t set_recvROMdataEX2(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond);
uint16_t set_recv_zor_config_data(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond);
uint16_t set_recvKPXdata(const uint8_t* reply, uint16_t len, uint8_t* buf, CONDITION cond);
uint16_t set_recv_register_data(const uint8_t* reply, uint16_t len, char* buf, PLC_REGISTER_CTRL_INFO* info);

// ---- sizes and headers ----
uint8_t Get_SD_ROMFileInfo(uint32_t sizes[SD_PLC_UPLOAD_SIZES], const PLC_STATUS* st);
uint8_t Get_SD_ProjectHeaderCore(uint8_t header[PROJECT_HEADER_SIZE], const PLC_STATUS* st);
// Block lengths and count of a comment type from the general-memory table
// (sizes: room for 16). Returns 0.
uint8_t Get_SD_KPXFileInfo(uint8_t type, uint32_t* sizes, int* count);
uint8_t Get_SD_SysRegHeader(uint8_t* buf, uint16_t bytes);
uint8_t check_master_memory(BOOL* flag);

// ---- general-memory management table (512 bytes at address 0) ----
uint8_t get_sr_genememtblinfo();
uint8_t set_genemem_write_start();
uint8_t set_genemem_write_end();
