// The binding text of a system screen or switch: "xxxxCODE TT,ADDR[:BYTES]",
// four characters and the hexadecimal handler code, then the system-menu
// device (type in hexadecimal, address in decimal) and an optional byte
// count. The screen compiler reads it from screen names and switch names.
#include "sysscreens/sysmenu.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "plccom/plc_device.h"

namespace {

constexpr const char* BLANKS = " \t";
constexpr size_t WORD_MAX = 9;
constexpr size_t TEXT_MAX = 19;

// The next word of s from pos (at most WORD_MAX characters); pos moves past it.
std::string next_word(const std::string& s, size_t* pos) {
    const size_t first = s.find_first_not_of(BLANKS, *pos);
    if (first == std::string::npos) {
        *pos = s.size();
        return {};
    }
    size_t end = s.find_first_of(BLANKS, first);
    if (end == std::string::npos) end = s.size();
    *pos = end;
    return s.substr(first, std::min(end - first, WORD_MAX));
}

}  // namespace

int get_devsize_sysmenu(uint8_t type) {
    const uint8_t size = type & DEVTYPE_SIZE_MASK;
    if (size == DEVTYPE_SIZE_WORD) return 2;
    if (size == DEVTYPE_SIZE_DWORD) return 4;
    return 1;
}

int get_func_param(int len, const uchar* text, uint16_t* func_code, REFERENCE_DEVICE* dev) {
    *func_code = 0;
    *dev = REFERENCE_DEVICE{};
    std::string s;
    for (int i = 1; i < len && s.size() < TEXT_MAX; ++i) {
        if (text[i] != 0) s.push_back(char(text[i]));
    }
    size_t pos = 0;
    const std::string word1 = next_word(s, &pos);
    if (word1.size() > 4) *func_code = uint16_t(std::strtoul(word1.c_str() + 4, nullptr, 16));
    const std::string word2 = next_word(s, &pos);
    const size_t comma = word2.find(',');
    if (comma == std::string::npos) return 0;
    const auto type = uint8_t(std::strtoul(word2.substr(0, comma).c_str(), nullptr, 16));
    const char* rest = word2.c_str() + comma + 1;
    char* end = nullptr;
    const auto addr = uint32_t(std::strtoul(rest, &end, 10));
    int bytes;
    if (end != nullptr && *end == ':') {
        bytes = int(std::strtoul(end + 1, nullptr, 10)) & 0xFF;
    } else {
        bytes = get_devsize_sysmenu(type);
    }
    // The device a make_plc_device of driver slot 0, station 0 and unit 0
    // gives: all zero but its type and address. The screen compiler links
    // this file without the device layer.
    dev->device.dev_type = type;
    dev->device.dev_addr_org = addr;
    dev->Byte_Device = uint8_t(bytes);
    return 0;
}

