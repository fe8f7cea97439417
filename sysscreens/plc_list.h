// Target-PLC selection: the ZB-family PLC that the PLC monitor, the SD-PLC
// transfers and the pass-through talk to (select_plc, sysmenu.h), chosen
// on screen 0xE033 from a COM list (the stations of a 1:N serial link) and
// a LAN list (configured stations of ZB-family slots 1-3), shown as rows
// of the list widget (parts/alarmlist.h). The choice survives restarts in
// "/usr/local/bin/selectplc.dat": two text lines, the driver slot and the
// station.
//
// QV350 has no selection: its handlers are never dispatched, the file is
// never read or written and nothing is selected. Main loop only.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/types.h"
#include "parts/alarmdata.h"

// Ports of the lists.
inline constexpr uint8_t PLC_LIST_PORT_COM = 0;
inline constexpr uint8_t PLC_LIST_PORT_LAN = 1;
// list_num of a port without a list; ref_idx of the default COM row.
inline constexpr uint16_t PLC_LIST_NONE = 0xFFFF;
inline constexpr int PLC_LIST_MAX = 999;
inline constexpr int PLC_LIST_TEXT_BYTES = 25;
// model_idx of no target; the broadcast stations of two- and three-digit
// slots.
inline constexpr uint8_t SELECT_PLC_NONE = 255;
inline constexpr uint16_t SELECT_PLC_BROADCAST = 0xEE;
inline constexpr uint16_t SELECT_PLC_BROADCAST3 = 0xEEE;

typedef struct _PLC_LIST_ROW {
    uint16_t ref_idx;  // 1:N table entry (COM, PLC_LIST_NONE the default row) or configured station (LAN)
    uint16_t plc_idx;  // station number
    char text[PLC_LIST_TEXT_BYTES];
} PLC_LIST_ROW;

typedef struct _PLC_LIST {
    uint16_t list_num;  // PLC_LIST_NONE: the port has no list
    uint8_t port;
    std::array<PLC_LIST_ROW, PLC_LIST_MAX> list;
} PLC_LIST;

// The rows of the port last built; read by the tests and the widget.
extern PLC_LIST plc_list;
// Bit 0 the COM list exists, bit 1 the LAN list.
inline constexpr uint8_t PORT_BIT_COM = 0x01;
inline constexpr uint8_t PORT_BIT_LAN = 0x02;
extern uint8_t plc_list_port_enable;
extern uint8_t plc_list_selected_port;
// Per port: first row shown and cursor row (1-based, 255 none) held while
// the other port is shown.
extern std::array<int32_t, 2> holding_plc_list_index;
extern std::array<uint8_t, 2> holding_plc_list_cursor;

// Start-up state: both lists, no held position, no rows.
STATUS init_plc_list();

// The file into select_plc: 0; -1 (no target) when it is missing or does
// not hold a slot 0-3 or 255 and a station of that slot's range.
int ReadSelectPLC();
// Writes select_plc into the file; a file that cannot be written is
// skipped.
int WriteSelectPLC();
// No target, and the file goes.
int ClearSelectPLC();
// Decides which lists exist and picks the default target when none is
// selected. The argument (ReadSelectPLC's result) is not used.
int init_plc_select_data(int select);

// The port shown: the one asked for when its list exists, else the other
// one with the target forgotten.
void set_plc_list_selected_port(uint8_t port);
// Holds the widget's position for the port shown, selects `port`, writes
// it into the entry's device, builds its rows, restores its held position
// and redraws the list.
void change_plc_list_selected_port(uint8_t port, const uchar* entry);
// Builds the rows of a port.
void set_plc_list_data(uint8_t port);

// Row of the list; null none.
const ALARM_DATA_TIME* get_plc_list(int row);
// Last row index, -1 without a list.
int get_plc_list_tailidx();
