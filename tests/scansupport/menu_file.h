// System-menu files built from their format: a plain concatenation of
// records, each a whole data file that starts with its 14-byte file header
// (valid length minus 8 at offset 4, file code at 9, file number at 10).
// The system-menu tests build their files with it, and mkroot writes the
// menu file a panel's firmware always leaves in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace screenfile {

// File codes of the records the panel reads from a menu file.
constexpr uint8_t MENU_RECORD_SCREEN = 0x00;
constexpr uint8_t MENU_RECORD_FONT = 0x40;

// A record of `body` zero bytes behind its header (location 1, the
// system's own data).
std::vector<uint8_t> menu_record(uint8_t code, uint32_t number, size_t body = 18);

// The records back to back, as the file holds them.
std::vector<uint8_t> menu_file(const std::vector<std::vector<uint8_t>>& records);

// The smallest menu file a panel starts cleanly with: the two data-transfer
// screens (0xE100 and 0xE101, stored as 0x0100 and 0x0101) as blank system
// screens, which the panel shows while the PC tool sends a project.
std::vector<uint8_t> minimal_menu_file();

}  // namespace screenfile
