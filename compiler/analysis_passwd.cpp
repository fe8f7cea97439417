// The screen password of the SD menu: decoded from its file on every check.
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/analysis_recipe.h"
#include "store/own_config.h"

namespace {

constexpr DWORD PASSWD_KEY_OFFSET = 58;
constexpr int PASSWD_BYTES = 8;

// The stored password, decoded; false when none is stored or it is short.
bool load_screen_password(FILE_PASSWD* pw) {
    if (is_exist_passwd_data() == 0) return false;
    return Analysis_passwd(get_passwd_data_address(), pw) == OK;
}

}  // namespace

STATUS Analysis_passwd(const uchar* format, FILE_PASSWD* stdata) {
    *stdata = {};
    if (format == nullptr) return NG;
    RECORD_READER rd = make_file_reader(format);
    if (!check_record_span(&rd, PASSWD_KEY_OFFSET, 1 + PASSWD_BYTES)) return NG;
    // The file holds the characters plus the key, last character first.
    stdata->key_code = format[PASSWD_KEY_OFFSET];
    for (int i = 0; i < PASSWD_BYTES; ++i)
        stdata->passwd_data[PASSWD_BYTES - 1 - i] =
            static_cast<uint8_t>(format[PASSWD_KEY_OFFSET + 1 + DWORD(i)] - stdata->key_code);
    return OK;
}

STATUS check_input_password(const char* str) {
    FILE_PASSWD pw;
    if (str == nullptr || !load_screen_password(&pw)) return NG;
    // The typed characters from the right, spaces left out, zero-filled.
    // A text that ends early has nothing typed in its remaining positions.
    uint8_t typed[PASSWD_BYTES] = {};
    int n = 0;
    for (int i = int(strnlen(str, PASSWD_BYTES)) - 1; i >= 0; --i)
        if (str[i] != ' ') typed[n++] = static_cast<uint8_t>(str[i]);
    return std::memcmp(typed, pw.passwd_data, PASSWD_BYTES) == 0 ? OK : NG;
}

STATUS check_password(const char* str) {
    FILE_PASSWD pw;
    if (str == nullptr || !load_screen_password(&pw)) return NG;
    int last = -1;
    for (int i = PASSWD_BYTES - 1; i >= 1; --i)
        if (pw.passwd_data[i] != 0) {
            last = i;
            break;
        }
    if (last < 0) return NG;
    // passwd_data[last .. 0] against the typed text from its right end.
    if (strnlen(str, PASSWD_BYTES) < PASSWD_BYTES) return NG;
    int pos = PASSWD_BYTES - 1;
    for (int i = last; i >= 0; --i, --pos)
        if (static_cast<uint8_t>(str[pos]) != pw.passwd_data[i]) return NG;
    if (pos > 0 && str[pos] != ' ') return NG;
    return OK;
}
