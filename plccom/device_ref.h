// Accessors and conversions of device references and range records. These
// are the only code that knows how a PLC_DEVICE is packed: in extended
// addressing (a driver that answers capability query 5) the index register
// and station share one unit word and the address carries a qualifier above
// its low 20 or 24 bits, which every conversion keeps.
//
// QV310/QV320: the extended-addressing question goes to the device's own
// driver on every access. QV350: is_zb7_mode decides for the whole panel and
// the bit-only and address-width questions go to the active driver.
#pragma once

#include <cstdint>

#include "plccom/device_table.h"
#include "plccom/plc_device.h"

// Element size of a type byte: 0 bit, 2 word, 1 byte, 4 double word.
int8_t get_devsize(uint8_t dev_type);
// Bit number of a bit address.
uint8_t conv_dev_bit_number(uint32_t addr);
// Last address covered by dev_len bytes from bgn_addr (inclusive).
uint32_t get_device_end_address(uint8_t dev_type, uint32_t bgn_addr, int32_t dev_len);

// True when the device is addressed in the extended form.
bool is_extended_device(const PLC_DEVICE* dev);
// Address bits N of the address proper (24, else 20) in extended addressing.
int get_dev_addr_bitcnt(const PLC_DEVICE* dev);

#ifndef PLC_IFACE_OLD
uint8_t get_dev_model_index(const PLC_DEVICE* dev);
uint16_t get_dev_plc_index(const PLC_DEVICE* dev);
#endif
uint8_t get_dev_index_no(const PLC_DEVICE* dev);
uint16_t get_dev_unit_no(const PLC_DEVICE* dev);
uint32_t get_dev_addr(const PLC_DEVICE* dev);
uint32_t get_dev_addr_for_index(const PLC_DEVICE* dev);
void set_dev_port_no(PLC_DEVICE* dev, uint8_t slot);
void set_dev_index_no(PLC_DEVICE* dev, uint8_t n);
void set_dev_unit_no(PLC_DEVICE* dev, uint16_t u);
void set_dev_addr(PLC_DEVICE* dev, uint32_t a);
void set_dev_addr_for_index(PLC_DEVICE* dev, uint32_t a);

// Word address of the word that holds a bit device; bit address of bit 0 of
// a word device.
uint32_t conv_word_dev_address(const PLC_DEVICE* dev);
uint32_t conv_bit_dev_address(const PLC_DEVICE* dev);
uint32_t device_to_word_addr_zan7(const PLC_DEVICE* dev);
uint32_t device_to_bit_addr_zan7(const PLC_DEVICE* dev);
// The word form of a device (type and address); the key of the value cache.
PLC_DEVICE get_compatible_device(const PLC_DEVICE* dev);

#ifndef PLC_IFACE_OLD
PLC_DEVICE make_plc_device(uint8_t unit_no, uint8_t dev_type, uint32_t dev_addr, uint8_t model_index,
                           uint8_t plc_index);
DEVICE_TABLE_V1_2 conv_device_table(const PLC_DEVICE* dev, int32_t ref_bytes, uint8_t data_type);
PLC_DEVICE conv_plc_device(const DEVICE_TABLE_V1_2* range, uint8_t dev_size, int32_t res_idx);
#else
PLC_DEVICE make_plc_device(uint8_t unit_no, uint8_t dev_type, uint32_t dev_addr);
DEVICE_TABLE conv_device_table(const PLC_DEVICE* dev, int32_t ref_bytes, uint8_t data_type);
PLC_DEVICE conv_plc_device(const DEVICE_TABLE* range, uint8_t dev_size, int32_t res_idx);
#endif

// Copies a value between the panel's order and the driver's: byte_order 1
// exchanges the bytes of each 16-bit word, word_order 1 the 16-bit halves of
// each 32-bit unit (values longer than one word). Works on whole words and
// units: src must hold len rounded up to even, dst len rounded up to 4 when
// the word order applies. Always OK.
STATUS swap_value_area(void* dst, const void* src, uint8_t byte_order, uint8_t word_order, int32_t len);

// Layout conversions. They carry type, size, lengths, unit (narrowed to 8
// bits in the OLD layouts), addresses and value pointers, and slot and
// station where the target has them; data_type and change-flag pointers
// are not part of a request and are cleared. The write conversions also
// carry data_type, len, the whole value and both flags.
#ifndef PLC_IFACE_OLD
STATUS change_ReadDeviceStep1(DEVICE_TABLE* dst, const DEVICE_TABLE_V1_2* src);
STATUS change_ReadDeviceOld(DEVICE_TABLE_OLD_V1_2* dst, const DEVICE_TABLE_V1_2* src);
STATUS change_ReadDeviceOldStep1(DEVICE_TABLE_OLD* dst, const DEVICE_TABLE_OLD_V1_2* src);
STATUS change_WriteDeviceStep1(WRITE_DEVICE* dst, const WRITE_DEVICE_V1_2* src);
STATUS change_WriteDeviceOld(WRITE_DEVICE_OLD_V1_2* dst, const WRITE_DEVICE_V1_2* src);
STATUS change_WriteDeviceOldStep1(WRITE_DEVICE_OLD* dst, const WRITE_DEVICE_OLD_V1_2* src);

// Has the range's driver build the read request text into req->msg and
// stores its length; length 0 when the driver cannot build it (or the slot
// holds no driver). Always OK.
STATUS make_read_denbun_from_device_table(DEVICE_TABLE_V1_2* range, RREQ_DENBUN* req);
#else
STATUS change_ReadDeviceOld(DEVICE_TABLE_OLD* dst, const DEVICE_TABLE* src);
STATUS change_WriteDeviceOld(WRITE_DEVICE_OLD* dst, const WRITE_DEVICE* src);
#endif
