// The device reference every part, logging area and system function uses
// to name a PLC or panel-internal device. The byte positions are part of
// the stored formats (configuration, screen records, scan table).
//
// Two interface generations exist: the QV310/QV320 one (8-byte reference)
// and the older QV350 one (7-byte reference). Code built for the older
// generation defines PLC_IFACE_OLD (the QV350 panel build does so itself;
// a plug-in built for that interface defines it on its command line).
//
// Only the accessors of plccom/device_ref.h know how the bytes are packed;
// everything else goes through them.
#pragma once

#include <cstdint>

#include "kernel/types.h"

#if defined(PANEL_QV350) && !defined(PLC_IFACE_OLD)
#define PLC_IFACE_OLD 1
#endif

#ifndef PLC_IFACE_OLD
typedef struct _PLC_DEVICE {
    uint8_t model_index;   // driver slot; 0 for a panel-internal device
    uint8_t index_no;      // index register (bits 0-5), or unit word high byte
    uint8_t plc_index;     // station, or unit word low byte
    uint8_t dev_type;      // bit 7 internal, bits 6-5 size, bits 4-0 kind
    uint32_t dev_addr_org; // native (little-endian) order
} PACKED PLC_DEVICE;
static_assert(sizeof(PLC_DEVICE) == 8);
static_assert(offsetof(PLC_DEVICE, dev_type) == 3 && offsetof(PLC_DEVICE, dev_addr_org) == 4);

// The same bytes seen in extended addressing: bytes 1-2 are one big-endian
// unit word (index register in bits 15-10, station in bits 9-0) and the
// address carries a qualifier above its low 20 or 24 bits.
typedef struct _PLC_DEVICE_ZAN7 {
    uint8_t model_index;
    uint8_t unit_no[2];    // big-endian: [0] high byte, [1] low byte
    uint8_t dev_type;
    uint32_t dev_pb_addr;  // address with qualifier
} PACKED PLC_DEVICE_ZAN7;
static_assert(sizeof(PLC_DEVICE_ZAN7) == 8);
#else
typedef struct _PLC_DEVICE {
    uint8_t port_no_org;   // index register (bits 0-5), or unit word low byte
    uint8_t unit_no_org;   // station, or unit word high byte
    uint8_t dev_type;
    uint32_t dev_addr_org;
} PACKED PLC_DEVICE;
static_assert(sizeof(PLC_DEVICE) == 7);
static_assert(offsetof(PLC_DEVICE, dev_type) == 2 && offsetof(PLC_DEVICE, dev_addr_org) == 3);

// Extended addressing: bytes 0-1 are one little-endian unit word.
typedef struct _PLC_DEVICE_ZAN7 {
    uint8_t unit_no[2];    // little-endian: [0] low byte, [1] high byte
    uint8_t dev_type;
    uint32_t dev_pb_addr;
} PACKED PLC_DEVICE_ZAN7;
static_assert(sizeof(PLC_DEVICE_ZAN7) == 7);
#endif

typedef struct _REFERENCE_DEVICE {
    PLC_DEVICE device;
    uint8_t Byte_Device;   // number of bytes to read or write at the device
} PACKED REFERENCE_DEVICE;
static_assert(sizeof(REFERENCE_DEVICE) == sizeof(PLC_DEVICE) + 1);

// Type byte fields.
constexpr uint8_t DEVTYPE_INTERNAL = 0x80;
constexpr uint8_t DEVTYPE_SIZE_MASK = 0x60;
constexpr uint8_t DEVTYPE_SIZE_BIT = 0x00;
constexpr uint8_t DEVTYPE_SIZE_WORD = 0x20;
constexpr uint8_t DEVTYPE_SIZE_BYTE = 0x40;
constexpr uint8_t DEVTYPE_SIZE_DWORD = 0x60;
constexpr uint8_t DEVTYPE_KIND_MASK = 0x1F;
