// The input editor and the text parsers on any text and format: the first
// bytes choose the screen class, data type, width, decimal point, style,
// byte order and a run of keys; the rest is the text. Whatever they hold,
// the editor stays within the caller's text of digit_num + 1 bytes, and
// str2value, str2value_asc and the CSV parsers read and write only within
// their buffers and answer without undefined behaviour.
#include <algorithm>
#include <cstring>

#include "fuzz_common.h"
#include "kernel/machine_info.h"
#include "scan/data_input.h"
#include "scan/data_part.h"

namespace {
constexpr uint16_t kInputScreens[] = {1, 0xE01E, 0xE500, 0xE513};
constexpr uint8_t kInputTypes[] = {DATA_TYPE_BCD4, DATA_TYPE_BCD8,  DATA_TYPE_US16, DATA_TYPE_S16, DATA_TYPE_US32,
                                   DATA_TYPE_S32,  DATA_TYPE_HEX4,  DATA_TYPE_HEX8, DATA_TYPE_BIN16, DATA_TYPE_ASC,
                                   DATA_TYPE_FLT,  DATA_TYPE_ZB7ASC, 0x47};
constexpr size_t kHeader = 8;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    curr_screen.screen_no = kInputScreens[data[0] % 4];
    const uint8_t type = (data[1] & 0x80) ? data[1] : kInputTypes[data[1] % sizeof kInputTypes];
    const uint8_t digits = uint8_t(data[2] % 40);
    const uint8_t dec = data[3];
    const uint8_t style = data[4];
    const uint8_t order = data[5];
    const uint8_t keys = data[6] % 16;
    const uint8_t key_seed = data[7];
    const uint8_t* body = data + kHeader;
    const size_t body_size = size - kHeader;

    // The editor on a text of exactly digit_num + 1 bytes (wider formats
    // leave it alone, so a 32-byte room is enough for them).
    const uint8_t width = std::min<uint8_t>(digits, DATA_TEXT_MAX);
    auto* text = new uchar[size_t(width) + 1];
    std::memset(text, ' ', width);
    std::memcpy(text, body, std::min<size_t>(width, body_size));
    text[width] = '\0';
    init_datainput(text, width, dec, type, style, nullptr);
    init_datainput_clear(text, width, dec, type, style, nullptr);
    static constexpr uint8_t kKeys[] = {'0', '1', '5', '9', 'A', 'f', INPUT_KEY_BS, INPUT_KEY_CLR, INPUT_KEY_SIGN,
                                        INPUT_KEY_POINT, 'z', ' '};
    for (uint8_t k = 0; k < keys; ++k) {
        const uint8_t c = kKeys[(key_seed + k * 7) % sizeof kKeys];
        if (can_input(c, type, dec) == OK)
            get_inp_datastring(text, cursor_pos, c, highest_figure, type, width, dec, style, 0);
    }
    if (text[width] != '\0') __builtin_trap();
    delete[] text;

    // The parsers on a NUL-terminated copy of the body, exactly as long.
    auto* str = new char[body_size + 1];
    std::memcpy(str, body, body_size);
    str[body_size] = '\0';
    const auto* ustr = reinterpret_cast<const uchar*>(str);
    str2value(ustr, digits, dec, type, order);
    uchar words[36];
    str2value_asc(ustr, uint8_t(std::min<size_t>(digits, body_size)), dec, order, data[6] & 1, words);
    uint16_t valid = 0;
    str2value_logging(str, type, &valid);
    str2value_recipe(str, dec, type);
    delete_decimal_point_csv(dec, str);
    delete[] str;
    return 0;
}
