// Factory self-test.
#pragma once

#include "kernel/types.h"

// Both factory background tests passed.
extern "C" BOOL is_background_test_complete();
