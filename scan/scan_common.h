// Lamps, messages and the switch-state watcher: the handlers that follow a
// lamp's or message's replace device and draw the chosen picture, watch a
// switch's picture selector and sound a touch; and the entry records of
// lamps and messages, which the lamp compiler builds.
//
// Entries are packed little-endian records. A device reference is 7 bytes
// in the QV350 build, so the records holding one are a byte shorter there,
// and so is INF_BIT_DATA (its transparent colour is a 16-bit pixel).
// Every handler takes its entry's address and returns 0 (draw_lamp_message
// -1 when its redraw region is refused); main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"
#include "store/data_file.h"

// Addresses of stored bitmaps and colour tables in 32-bit entry fields: the
// address on the 32-bit target; on a 64-bit host, where an address does not
// fit, the signed offset from the data image's start (the system-menu
// buffer may lie below the image; while the image is given back for a
// copy, from where it lay). 0 means none.
inline uintptr_t image_link_anchor() {
    return malloc_area1 != nullptr ? reinterpret_cast<uintptr_t>(malloc_area1) : released_image_base;
}
inline uint32_t image_link(const void* p) {
    if (p == nullptr) return 0;
    if constexpr (sizeof(void*) == sizeof(uint32_t)) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    } else {
        return static_cast<uint32_t>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(p) - image_link_anchor()));
    }
}
inline uchar* image_link_address(uint32_t link) {
    if (link == 0) return nullptr;
    if constexpr (sizeof(void*) == sizeof(uint32_t)) {
        return reinterpret_cast<uchar*>(static_cast<uintptr_t>(link));
    } else {
        return reinterpret_cast<uchar*>(image_link_anchor() + static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(link))));
    }
}

// Colour table of a variant's bitmap, as an entry holds it.
typedef struct _INF_COLORTBL {
    uint8_t compress;               // the bitmap is packed
    uint32_t color_num;             // colours in the table
    uint32_t color;                 // image_link of the table
    uint8_t use_transparent_color;  // non-zero: pixels of transparent_color are not drawn
    FBMEM transparent_color;
} PACKED INF_COLORTBL;

// One variant's picture (22 bytes; QV350 23).
typedef struct _INF_BIT_DATA {
    uint8_t Attribute_Bitdata;  // 1: stored packed
    uint8_t head_bank;          // flash bank of the bitmap's start
    uint8_t is_across_bank;     // the bitmap crosses a bank
    uint32_t Address_Bitdata;   // image_link of the bitmap; 0: the variant has none
    uint32_t use_ctbl;          // 1: drawn through ctbl
    INF_COLORTBL ctbl;
} PACKED INF_BIT_DATA;
static_assert(sizeof(INF_BIT_DATA) == 21 + sizeof(FBMEM));

// Most variants of a lamp, a message or a switch.
inline constexpr int REPLACE_MAX = 256;

// Replace-device watcher of a lamp or message (0x10; 26 bytes, QV350 25).
typedef struct _LAMP_MESSAGE_REFERENCE_DEVICE {
    SCAN_HEADER Scan_Header;            // 0x88
    REFERENCE_DEVICE Reference_Device;  // Byte_Device 0 for a bit selector, else 2
    uint8_t replace_mode;
    uint16_t Number_of_Replace;
    uint8_t Digit_Position;
    uint16_t Index_Replacepart;         // custom-part index
    int32_t Address_Table;              // the drawing entry
    uint8_t Address_Write;              // 18: its No_Replace
} PACKED LAMP_MESSAGE_REFERENCE_DEVICE;
static_assert(sizeof(LAMP_MESSAGE_REFERENCE_DEVICE) == 18 + sizeof(PLC_DEVICE));

// Drawing entry of a lamp or message (0xA3): 23 + one INF_BIT_DATA per
// variant (one for a single picture or a part without variants).
typedef struct _LAMP_MESSAGE_DRAWINGTASK {
    SCAN_HEADER Scan_Header;  // 0x01
    RECT Rect;                // canvas coordinates
    MARGINMASK mask;
    uint8_t Dispon_off;       // 1 shown, 0 hidden (the show condition writes it)
    uint8_t Reverse;          // draw state: 0 normal, 1 reversed, 2 hidden
    uint8_t No_Replace;       // current variant
    uint32_t bmp_size;        // bytes of the rectangle's bitmap
    INF_BIT_DATA inf_bit_data[REPLACE_MAX];
} PACKED LAMP_MESSAGE_DRAWINGTASK;
inline constexpr size_t LAMP_DRAWING_HEAD_BYTES = offsetof(LAMP_MESSAGE_DRAWINGTASK, inf_bit_data);
static_assert(LAMP_DRAWING_HEAD_BYTES == 23);
static_assert(offsetof(LAMP_MESSAGE_DRAWINGTASK, Dispon_off) == 16);
static_assert(offsetof(LAMP_MESSAGE_DRAWINGTASK, Reverse) == 17);
static_assert(offsetof(LAMP_MESSAGE_DRAWINGTASK, No_Replace) == 18);
// Length of a drawing entry with n variants (n 0 counts as one).
constexpr size_t lamp_drawing_bytes(int n) { return LAMP_DRAWING_HEAD_BYTES + sizeof(INF_BIT_DATA) * size_t(n > 0 ? n : 1); }

// Picture selector of a switch (0x0E; 0x0D when built with on/off 1; 27
// bytes, QV350 26).
typedef struct _COMMON_REFERENCE_DEVICE {
    SCAN_HEADER Scan_Header;            // 0x88
    REFERENCE_DEVICE Reference_Device;  // Byte_Device 0 for an on/off selector, else 2
    uint16_t part_num;                  // custom-part index
    uint8_t Value_Device;
    uint8_t replace_mode;
    uint16_t Number_of_Replace;
    uint8_t Digit_Position;
    int32_t Address_Table;              // the switch's drawing entry
    uint8_t Address_Write;              // its Status_Reference_device; is_dev_changed follows
} PACKED COMMON_REFERENCE_DEVICE;
static_assert(sizeof(COMMON_REFERENCE_DEVICE) == 19 + sizeof(PLC_DEVICE));

// Touch beep of a switch (0x97, 7 bytes).
typedef struct _SWITCH_SOUND {
    SCAN_HEADER Scan_Header;  // 7, 0x01
    uint8_t show_status;      // 0 while the switch is hidden by its show condition
} PACKED SWITCH_SOUND;
static_assert(sizeof(SWITCH_SOUND) == 7);

inline constexpr uint16_t FUNC_SWITCH_REFDEV_ONOFF = 0x0D;
inline constexpr uint16_t FUNC_SWITCH_REFDEV = 0x0E;
inline constexpr uint16_t FUNC_LAMP_REFDEV = 0x10;
inline constexpr uint16_t FUNC_SWITCH_SOUND = 0x97;
inline constexpr uint16_t FUNC_LAMP_DRAWING = 0xA3;

// The variant last chosen or drawn by the handlers below and
// check_customparts_device.
extern uint8_t custom_rep_num;

STATUS check_switch_device(uchar* entry);  // 0x0D, 0x0E

// Copies the rectangle from the base canvas back into the work canvas.
void erase_rect(const RECT& rect, const MARGINMASK& mask);
// Draws one picture of a drawing entry (plain, packed or with its colour
// table) into the canvas of the given memory-map id.
void draw_variant(const INF_BIT_DATA& inf, RECT rect, MARGINMASK mask, uint32_t bmp_size, int canvas);
STATUS chk_lamp_message_dev(uchar* entry);  // 0x10
STATUS sound_touch(uchar* entry);  // 0x97
STATUS draw_lamp_message(uchar* entry);  // 0xA3
