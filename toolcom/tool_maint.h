// Maintenance commands of the PC tool that change what the panel stores:
// command 9 erases the data files and restarts the panel (transfer mode),
// 134 deletes one data file, 135 has the panel make its own firmware file
// in a background job and reports how far that has come (transfer mode,
// polled until the code is 0 or 32).
//
// Main loop only.
#pragma once

#include <cstdint>

// Data bytes of the answer to command 135 (sent as zeros).
inline constexpr uint32_t TOOL_CREATE_FIRM_DATA = 12;

int formatfilearea_process();
int filedelete_process();
int toolcom_create_firm();

// Forgets that the firmware file was started in this run (tests).
void init_tool_maint();
