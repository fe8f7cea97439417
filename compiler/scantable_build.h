// Screen and data compiler: start-up builders of the scan table.
#pragma once

#include "kernel/types.h"

STATUS init_custom_parts_module();
// The scan-table builders' append cursor starts at the watch segment's top.
STATUS init_global_scantable();
// Compiles the stored flowing-message and write-device files.
STATUS init_file_data();
