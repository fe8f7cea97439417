// PLC driver plug-in slots.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#if PANEL_HAS_ETHERNET
inline constexpr int PLC_DRV_SLOT_NUM = 6;
#else
inline constexpr int PLC_DRV_SLOT_NUM = 3;
#endif

// The current driver slot.
extern int plc_drv_idx;
// The current driver answered its capability queries 5 and 6 with nonzero.
extern BOOL is_zb7_mode;
extern BOOL is_device_table_new;

// Loads a driver file into the slot its name selects.
int setup_plc_drv(const char* path);
// Model index of the driver in a slot; 255 when the slot is empty.
int get_plc_drv_model_idx(int slot);
// Calls function slot 0 (init_plc_driver) of the driver loaded in a slot.
int call_init_plc_driver(int slot);
// Calls function slot 11 (get_plc_errcode) of the driver in a slot; 0 when
// the slot is empty.
int call_get_plc_errcode(int slot, int query);
