// Screen compiler driver: turns a screen record into the entries of the
// scan table's screen segment, and the queries on screen records and data
// files it offers to other subsystems.
//
// A compile lays its decoded records out in the compile work span (memory-
// map areas 12, 2, 5 and 4 taken as one: the work canvas, the overlay
// canvas and the flowing strip are overwritten, so nothing may draw into
// them during a compile), draws the base screen into the base canvas,
// walks the part records one by one and hands each to its decoder and,
// when a part is complete, to its builder, and places the segment's end
// mark. Every read of the record is bounded by its file's valid length: a
// head that passes it fails the compile (-1), which the screen change
// shows as screen 0xE106; a part record that passes it, or holds a value
// the panel refuses, is left out and counted (compiler/analysis_reader.h),
// and the rest of the screen is built and shown.
//
// Main-loop thread only, except SearchAddressBasebit, which the pop-up
// drawing calls on its own record.
#pragma once

#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/mmap.h"
#include "kernel/types.h"

// Background colours of a screen record's attribute section.
typedef struct _COLOR_FACT {
    RGB ptrn_clr;    // pattern colour
    RGB back_clr;    // background colour
    uchar ptrn_kind; // pattern number
} PACKED COLOR_FACT;

// First 11 bytes of an easy-part (container) record.
typedef struct _EASY_PART {
    uint32_t byte_part;        // length of the whole part after its first 5 bytes
    uint32_t byte_for_edtool;  // length of the block only the PC tool reads
    uint8_t kind_part;
    POINT posision_leftDown;
    SIZE part_size;
} EASY_PART;

// Part codes of the part records.
inline constexpr uint8_t PART_LAMP_MESSAGE = 32;
inline constexpr uint8_t PART_DATA = 33;
inline constexpr uint8_t PART_SWITCH = 34;
inline constexpr uint8_t PART_LINEGRAPH = 36;
inline constexpr uint8_t PART_BARGRAPH = 37;
inline constexpr uint8_t PART_CLOCK = 39;
inline constexpr uint8_t PART_KEYBOARD = 48;
inline constexpr uint8_t PART_ALARM_LIST = 50;
inline constexpr uint8_t PART_SWITCH_51 = 51;
inline constexpr uint8_t PART_SWITCH_52 = 52;
inline constexpr uint8_t PART_SWITCH_53 = 53;
inline constexpr uint8_t PART_EASY = 96;
inline constexpr uint8_t PART_EASY_SWITCH_97 = 97;
inline constexpr uint8_t PART_EASY_SWITCH_98 = 98;
inline constexpr uint8_t PART_EASY_108 = 108;
inline constexpr uint8_t PART_END = 255;
// Every part record starts with its code and a big-endian 32-bit length.
inline constexpr uint32_t PART_HEAD_BYTES = 5;

// ---- screen-number groups ---------------------------------------------------------------

// Menu screens: the system menu, the system keyboards, the numbers with
// (n & 0xF0FF) = 0xE0FF, the password, PLC-file and PLC-monitor screens.
constexpr bool is_menu_screen(uint16_t n) {
    return (n >= 0xE000 && n <= 0xE0FF) || ((n & 0xF0FF) == 0xF0FF && n > 0xF8FE) || (n & 0xF0FF) == 0xE0FF ||
           (n >= 0xE200 && n <= 0xE201) || (n >= 0xE300 && n <= 0xE30F) || (n >= 0xE210 && n <= 0xE212) ||
           (n >= 0xE500 && n <= 0xE513);
}
// System screens that carry a function text in their name.
constexpr bool is_function_screen(uint16_t n) {
    return (n >= 0xE000 && n <= 0xE0FF) || ((n & 0xF0FF) == 0xF0FF && n > 0xF8FE) || (n & 0xF0FF) == 0xE0FF ||
           n == 0xE210 || (n >= 0xE500 && n <= 0xE513);
}
// System screens shown in landscape on a vertical-mount model too.
constexpr bool is_landscape_only_screen(uint16_t n) {
    return n == 0xE005 || n == 0xE013 || n == 0xE015 || n == 0xE020 || n == 0xE021 || n == 0xE023 || n == 0xE024 ||
           n == 0xE027 || n == 0xE028 || (n >= 0xE100 && n <= 0xE106) || n == 0xE108;
}
// User screens (0-1023) and the user keyboard screens.
constexpr bool is_user_or_user_keyboard_screen(uint16_t n) {
    return n <= 1023 || ((n & 0xF0FF) == 0xF0FF && n <= 0xF8FE);
}

// ---- per-compile state --------------------------------------------------------------------

// Compile work memory over the work span; reset at the end of every compile.
extern MEM_MNG Analysis_data_work;
// Length of the work span, for builders that re-point the allocator.
extern uint32_t Nokori;
// Index of the next part's first bitmap in the part-bitmap directory.
extern uint16_t counter_analysis_part;
// Lamp, message and switch parts met so far, built or left out.
extern uint16_t cnt_custom_part;
extern uint16_t No_Datapart;
extern uint8_t No_Linepart;
// Format version of the screen record read last (attribute section).
extern int16_t qv_file_version;
// Set while a menu screen is compiled: decoded devices take their menu form.
extern uint8_t analysing_menu;

// ---- interfaces ---------------------------------------------------------------------------------

// Compiles the screen record at PartAddress (its first byte in the data
// image), the screen of curr_screen.screen_no, into the scan table's screen
// segment from get_screen_scantable() on, and places the segment's end
// mark. 0, or -1 when the attribute section refuses the screen, a part
// overruns its container, the head passes the end of the file or the work
// span cannot hold the compile's records.
int ScreendataToScantable(uchar* PartAddress);

// Finds a screen record's base bitmap data; fills the colours, the part
// bitmap data's address and both bank indexes, and stores the record's
// format version in qv_file_version. Null (colours zero) when the head
// passes the end of the file.
uchar* SearchAddressBasebit(uchar* PartAddress, COLOR_FACT* color_fact, uchar** partbit_head_addr,
                            int* basebit_bank_index, int* partbit_bank_index);
// The same walk; returns the address 4 bytes into the attribute section
// (its second offset word), null when the head passes the end of the file.
// is_alarm_sd does not change the result.
uchar* SearchAddress_(uchar* PartAddress, BOOL is_alarm_sd);

// Bytes of a data file's information block that SearchFileInfo reads.
inline constexpr int FILE_INFO_BYTES = 200;
// Reads the information block of data file (file_type, file_no) from its
// stored file (read-only; the file is never created): the block lies at the
// big-endian 32-bit value at file offset 14, plus 22. Returns a shared
// buffer of FILE_INFO_BYTES (zero behind a short block) and the block's
// offset in *read_pos; null, with the diagnostic of the failed call, when
// the file cannot be opened, positioned or read.
uchar* SearchFileInfo(BYTE file_type, WORD file_no, DWORD* read_pos);

// From format version 1040 on: the first directory row with these codes
// becomes counter_analysis_part; otherwise, or without such a row, the
// counter stays.
void update_counter_analysis_part(uint8_t partCode, uint16_t partNo, uint8_t partNo2);
void set_analysing_menu(uint8_t on_off);
