// The device value cache and change flags: lookup of the request entry
// that holds a device, reading values and bits in the panel's order,
// writing panel-internal devices (mirrored to backup memory), and the change
// test every watching part uses.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "plccom/read_denbun.h"

// Lookup state: the next lookup also looks for a second entry holding the
// device; the second entry the last lookup found (null when none).
extern BOOL search_2nd;
extern READ_DENBUN* dentbl_2nd;
// Index reference: every lookup answers index entry IndexRefdevSerialNo;
// monitor reference: lookups search the index section only.
extern BOOL UseIndexReference;
extern int16_t IndexRefdevSerialNo;
extern BOOL UseIndexReferenceMoni;

void set_index_refdata(int16_t no);
// Back to the normal lookup; returns x (so a caller can wrap a result).
int reset_index_refdata(int x);
void set_index_refdata_moni();
void reset_index_refdata_moni();

// The entry holding len bytes from dev (its word form), or null.
READ_DENBUN* search_read_denbun(const PLC_DEVICE* dev, int len, BOOL basic);
// Address of the device's value in the entry's main window, or null.
uint8_t* search_device_value(const PLC_DEVICE* dev, int len);
// As above; pos gets the value's byte offset from the start of the value
// area (the same offset in backup memory).
uint8_t* search_device_value_offset(const PLC_DEVICE* dev, int len, int32_t* pos);
// The device's change flag in an entry (null when the entry has none).
updflg_t* get_device_flag_address(const READ_DENBUN* tbl, const PLC_DEVICE* dev);
updflg_t* search_device_flag(const PLC_DEVICE* dev, int len, BOOL basic);
// Bytes a value of data type `type` occupies in the cache: text types
// (5, 7, 0x40-0x5F) are raised to an even count; other types 0 becomes 1.
int get_devvalue_len(uint8_t type, int len);
// Copies num items of size bytes (data type `type`), or one bit as 0/1 in
// one byte, into val in the panel's order. NG when no entry holds it.
extern "C" STATUS get_device_value(const PLC_DEVICE* dev, void* val, int size, int num, uint8_t type);
// Address of a word device's value; null for a bit device or none.
uint8_t* get_device_value_address(const PLC_DEVICE* dev);
// Writes a value (or a bit: val one byte, nonzero sets) into the cache and
// backup memory. TRUE when it changed and the backup write succeeded.
BOOL set_device_value(const PLC_DEVICE* dev, const void* val, int len, uint8_t type);
// Zeroes 2 x address bytes from word 0 of an internal kind (0xA2, 0xA6,
// 0xAE, 0xAF); NG for other kinds or when the words are not cached.
STATUS clear_hmx_device(const PLC_DEVICE* dev);
// The change test: forced answers TRUE during a screen change, basic uses
// the basic section only.
extern "C" BOOL is_changed_device_value_(const PLC_DEVICE* dev, int len, BOOL forced, BOOL basic);
// Sets (1) or clears (0) the device's flag in every entry holding it.
STATUS set_device_changed(const PLC_DEVICE* dev, updflg_t flag);
// Stores item res_idx of an entry into both windows; TRUE when the main
// window's value changed.
BOOL set_curr_device_value(READ_DENBUN* den_tbl, int res_idx, const void* val, int len);
STATUS set_curr_device_changed(READ_DENBUN* den_tbl, int res_idx, updflg_t flag);
// Copies len bytes; for 1, 2 and 4 bytes TRUE only when the value differs,
// other lengths always TRUE; FALSE for a null pointer.
BOOL valcpy(void* dst, const void* src, int len);
// TRUE for a panel-internal device; for a PLC device whether its entry has
// an answer stored.
BOOL is_exist_device_res(const PLC_DEVICE* dev, int len);
