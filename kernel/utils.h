// Compatibility shims and small utilities.
#pragma once

#include "kernel/types.h"

// Panel model code: the build's code at hardware start-up, then the code the
// machine configuration names.
extern BYTE ZEF_model;
