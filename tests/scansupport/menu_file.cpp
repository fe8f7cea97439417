/*
 * Builds menu files in memory from whole records laid end to end, with no index or separator
 * between them. Blank records get their header written here, while the two transfer screens come
 * from ScreenFile and are then joined in the same way.
 */
#include "menu_file.h"

#include "screen_file.h"

namespace screenfile {

namespace {
constexpr size_t MENU_HEADER_BYTES = 14;
constexpr uint8_t LOCATION_SYSTEM = 1;
// Stored numbers of the data-transfer screens (registered 0x2000 higher,
// modulo 0x10000: 0xE100 and 0xE101).
constexpr uint16_t TRANSFER_SCREENS[] = {0x0100, 0x0101};
}  // namespace

std::vector<uint8_t> menu_record(uint8_t code, uint32_t number, size_t body) {
    std::vector<uint8_t> r(MENU_HEADER_BYTES + body, 0);
    // Both lengths are big-endian and come from the full record size: with the default body of 18,
    // n is 32, so offset 0 holds 28 and offset 4 holds 24.
    const uint32_t n = uint32_t(r.size());
    for (int i = 0; i < 4; ++i) {
        r[size_t(i)] = uint8_t((n - 4) >> (24 - 8 * i));
        r[size_t(4 + i)] = uint8_t((n - 8) >> (24 - 8 * i));
        r[size_t(10 + i)] = uint8_t(number >> (24 - 8 * i));
    }
    r[8] = LOCATION_SYSTEM;
    r[9] = code;
    return r;
}

std::vector<uint8_t> menu_file(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> file;
    for (const auto& r : records) file.insert(file.end(), r.begin(), r.end());
    return file;
}

std::vector<uint8_t> minimal_menu_file() {
    std::vector<std::vector<uint8_t>> records;
    for (uint16_t number : TRANSFER_SCREENS) {
        ScreenFile screen(number);
        screen.location = LOCATION_SYSTEM;
        records.push_back(screen.bytes());
    }
    return menu_file(records);
}

}  // namespace screenfile
