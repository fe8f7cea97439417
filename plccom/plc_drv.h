// PLC driver plug-in loader: the driver slots, loading driver files into
// them by name, the active driver and its modes.
#pragma once

#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"

#if PANEL_HAS_ETHERNET
inline constexpr int PLC_DRV_SLOT_NUM = 6;
#else
inline constexpr int PLC_DRV_SLOT_NUM = 3;
#endif

// Built-in drivers, installed with the firmware.
inline constexpr const char* PLC_DRV_ZB_FILE = "/qv/plc_driver/plcdrv_zb.so.1.0.0";
inline constexpr const char* PLC_DRV_ZB7_FILE = "/qv/plc_driver/plcdrv_zb7.so.1.0.0";
// change_plc_drv: the slot of the current station.
inline constexpr int PLC_DRV_CURRENT_STATION = 7;

// The current driver slot.
extern int plc_drv_idx;
// The current driver answered its capability queries 5 and 6 with nonzero.
extern BOOL is_zb7_mode;
extern BOOL is_device_table_new;

// Opens a driver file into a slot: OK when the slot holds a driver (a slot
// already filled is kept as it is), NG when the file cannot be opened or
// lacks the driver descriptor.
STATUS load_plc_drv(int idx, const char* filename);
#if PANEL_HAS_ETHERNET
// The slot a driver file name selects (its pattern occurs anywhere in the
// name); 255 for none.
uint8_t get_plc_fname_index(const char* filename);
#endif
// Loads a driver file into the slot its name selects (QV350: slot 0); the
// first driver loaded while the active slot is empty becomes active. OK
// without loading anything in the run modes 104 and 105; NG for a name
// that selects no slot.
extern "C" STATUS setup_plc_drv(const char* filename);
// As setup_plc_drv, but replaces the library already in the slot.
STATUS setup_plc_drv_force(const char* filename);
// Makes a slot the active driver (7: the current station's slot), loading
// the built-in ZB/ZB7 driver on first use, setting the driver modes and
// reopening the PLC port with the configured speed. NG for an unknown or
// empty slot.
STATUS change_plc_drv(int idx);
// Model index of the driver in a slot; 255 when the slot is empty.
int get_plc_drv_model_idx(int slot);
// Calls function slot 0 (init_plc_driver) of the driver loaded in a slot.
int call_init_plc_driver(int slot);
// Calls function slot 11 (get_plc_errcode) of the driver in a slot; 0 when
// the slot is empty.
int call_get_plc_errcode(int slot, int query);
