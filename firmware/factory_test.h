// Factory self-test.
#pragma once

#include "kernel/types.h"

// Both factory background tests passed.
BOOL is_background_test_complete();
