// Kernel services the configuration code calls, declared for it in one place
// (their definitions live with the modules that own them).
#pragma once

#include "kernel/types.h"
#include "kernel/diag.h"      // restart, set_put_rect
#include "kernel/qv_error.h"  // set_error_rect

void set_systemmenu_point(void);            // system-menu gesture corners for the orientation
void lcd_halfturn_setting(BOOL halfturn_flg, BOOL vertical_flg);
extern BOOL is_lcd_halfturn;

// Bytes per value of a graph data type.
int get_graph_datasize(int type);
