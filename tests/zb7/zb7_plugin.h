// Loads a ZANTOCOL7 plug-in of this model's interface generation and hands
// out its slots; a packet over test-owned buffers as a port sets it up (the
// ZANTOCOL7 plug-ins receive into the large buffer); and the frame check
// worked out bit by bit, apart from the plug-in's table.
#pragma once

#include <cstdio>
#include <string>

#include "drvsupport/drv_plugin.h"

using Zb7Plugin = DrvPlugin;
using Zb7Packet = BasicTestPacket<PLC_RECV_BUFF_4K_SIZE>;

// CRC-16 of the frame check worked out bit by bit: polynomial 0x1021
// reflected (0x8408), initial value 0xFFFF, no final XOR.
inline uint16_t zb7_crc_ref(const std::string& s) {
    uint16_t crc = 0xFFFF;
    for (unsigned char c : s) {
        crc ^= c;
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Address word: qualifier above the 20- or 24-bit address proper.
inline uint32_t addr20(uint32_t q, uint32_t a) { return (q << 20) | a; }
inline uint32_t addr24(uint32_t q, uint32_t a) { return (q << 24) | a; }

// A frame body closed with its four upper-case CRC digits and CR.
inline std::string zb7_close(const std::string& body) {
    char crc[8];
    std::snprintf(crc, sizeof(crc), "%04X", zb7_crc_ref(body));
    return body + crc + "\r";
}
