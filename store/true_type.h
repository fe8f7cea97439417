// TrueType (pre-rendered) font files: the numbering of new fonts.
#pragma once

#include "kernel/types.h"

STATUS init_true_type_data();
void init_next_use_true_type();
void set_used_true_type_num(WORD number);
void add_next_use_true_type();
WORD get_next_true_type_num();
BOOL is_over_true_type_max();
