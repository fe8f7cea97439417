// The file-list screen of the SD menu and of the PLC-file select screen
// 0xE210: its wake-up loads the list of the SD category into the list
// widget, step by step over scan passes, and opens it for touches once the
// screen shows it. Main-loop thread only.
#pragma once

#include <cstdint>

// Step of the file list's wake-up, 0 to 3; 0 before a list screen opens.
extern uint8_t sd_menu_status;
