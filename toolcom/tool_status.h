// Status and information commands of the PC tool: status (18, 26), panel
// information (33), history record counts (34), the stored transfer
// password (39), the Ethernet setting (112) and the versions of the
// software parts (144). Each builds its one-frame answer in tool_send_buff
// and returns 0. Main loop only.
#pragma once

#include <cstdint>

// Commands 18 and 26 (26 adds model slots 1-3; not on QV350).
int statusread_process();
// Command 33: item 0 the colour-mode text, item 1 the SD card.
int qv_infomation_read_process();
// Command 34: the records held by every enabled history group and valid
// data-logging area.
int record_num_read_process();
// Command 39: the stored transfer password in its stored form.
int password_read_process();
// Command 112: takes the tool's MAC address and Ethernet interface version
// into memory and answers the panel's IPv4 setting.
int read_ether_info();
// Command 144: firmware, hardware, boot loader, kernel, root file system and
// application versions.
int toolcom_ask_firm_version();

// The colour-mode texts of command 33.
inline constexpr const char* TOOL_COLOUR_TEXT = "QV32 Color";
inline constexpr const char* TOOL_COLOUR_TEXT_EXTENDED = "QV32 Color (Extended)";
