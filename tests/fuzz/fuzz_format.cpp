// The value formatter on any format and value: the first bytes choose the
// screen class, data type, width, decimal point, style and byte order, the
// rest is the value cell (as wide as a scan entry's value field). Whatever
// they hold, the text ends within the caller's buffer of digit_num + 1
// bytes (at most the 32 characters of a data part), and the scaling, range
// and masking steps answer without undefined behaviour.
#include <algorithm>
#include <cstring>

#include "fuzz_common.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "scan/data_part.h"

namespace {
constexpr uint16_t kScreens[] = {1, 0xE01E, 0xE500, 0xF9FF};
constexpr uint8_t kTypes[] = {DATA_TYPE_BCD4, DATA_TYPE_BCD8, DATA_TYPE_US16, DATA_TYPE_S16, DATA_TYPE_US32,
                              DATA_TYPE_S32,  DATA_TYPE_HEX4, DATA_TYPE_HEX8, DATA_TYPE_BIN16, DATA_TYPE_ASC,
                              DATA_TYPE_FLT,  DATA_TYPE_ZB7ASC, 0x47};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    curr_screen.screen_no = kScreens[data[0] % 4];
    const uint8_t type = (data[1] & 0x80) ? data[1] : kTypes[data[1] % sizeof kTypes];
    const uint8_t digits = data[2];
    const uint8_t dec = data[3];
    const uint8_t style = data[4];
    const uint8_t order = data[5];
    uchar cell[36] = {};
    std::memcpy(cell, data + 6, std::min(sizeof cell, size - 6));

    const uint8_t width = adjust_digit_number(type, uint8_t(digits % 40), dec, style);
    const size_t room = std::min<size_t>(width, DATA_TEXT_MAX) + 1;
    // Exactly the room the caller gives: ASan sees a write past it.
    auto* buff = new uchar[room];
    get_datastring(cell, type, width, dec, style, order, buff);
    if (std::memchr(buff, 0, room) == nullptr) __builtin_trap();
    change_asterisk(buff, width, type, FALSE);
    delete[] buff;

    get_scaled_value(get_le32(cell), get_le32(cell + 4), get_le32(cell + 8), get_le32(cell + 12),
                     get_le32(cell + 16), type);
    check_range(get_le32(cell), get_le32(cell + 4), get_le32(cell + 8), type);
    return 0;
}
