// Password text helpers of the PLC monitor: input fields fill from the
// right with 0x01 bytes; the PLC wants the text left-aligned.
#include <cstring>

#include "sysscreens/plc_monitor.h"

int spc_to_zero(int length, char* text) {
    for (int i = 0; i < length; ++i) {
        if (text[i] == ' ') text[i] = '0';
    }
    return 0;
}

int right_to_left_01_space(int length, char* text) {
    int lead = 0;
    while (lead < length && text[lead] == 0x01) ++lead;
    if (lead == 0) return 0;
    std::memmove(text, text + lead, static_cast<size_t>(length - lead));
    std::memset(text + length - lead, ' ', static_cast<size_t>(lead));
    return 0;
}
