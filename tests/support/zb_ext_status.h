// The ZB simulator's extended status answer ("#EX00RT00"), as the PLC
// reports its type, mode and memories. Shared by the in-process SD-PLC
// suites and the panelapp suites that download programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The status the simulator answers (characters from position 12): type at
// 14, mode at 20, version at 30 (low byte first), hardware bits at 34,
// program count at 36, total programs at 37, general memory at 50 and 52.
inline std::string api_status_text(uint8_t type, uint8_t mode, uint8_t hard_info = 0, unsigned total_prog = 0,
                                   uint8_t genemem_type = 0, uint32_t genemem_kib = 0) {
    char b[80];
    std::snprintf(b, sizeof b, "00%02X00%02X%02X%02X%02X%04X%04X%02X%1X%04X%04X%04X%1X%02X%08X%04X", type, 0x21, mode,
                  0, 0, 0, 0x5101, hard_info, 1, total_prog, 0x40, 0xABC, 1, genemem_type, genemem_kib, 0x200);
    return b;
}
