// The value formatter and the text box renderer of the data parts.
#include "scan/data_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/make_line.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "graphics/text_draw.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "store/machine_config.h"

namespace {
constexpr size_t WORK_TEXT_BYTES = DATA_WORK_TEXT_BYTES;
constexpr size_t POINT_TEXT_BYTES = 34;  // decimal-point template
// Delimited binary text: 32 digits and their 7 delimiters, with room.
constexpr size_t DELI_WORK_BYTES = 48;

// Per thread: the line-graph thread formats and draws beside the main loop.
thread_local uint32_t scaled_unsigned;
// Returned by address from get_scaled_value for the float and signed types, with the other types
// using scaled_unsigned. The next call of the same kind on this thread overwrites it, so a caller
// must copy the value first.
thread_local uint32_t scaled_signed;
thread_local uchar asterisk_text[DATA_TEXT_MAX + 1];
thread_local POINT data_leftbottom;

bool on_password_screen() { return is_password_screen(curr_screen.screen_no); }
bool on_monitor_screen() { return is_monitor_screen(curr_screen.screen_no); }

// Widths above DATA_TEXT_MAX are cut to it, which keeps the fixed buffers here and the asterisk
// cell within their size whatever digit_num a part carries.
int text_width(uint8_t digit_num) { return std::min<int>(digit_num, DATA_TEXT_MAX); }

// The BCD nibbles weighted without a validity check (A-F count 10-15).
uint32_t bcd_weight(uint32_t word, int nibbles) {
    uint32_t v = 0;
    // Runs from the highest nibble down, so 0x1234 gives 1234. A nibble above 9 carries into the
    // next place: 0x1A gives 1 * 10 + 10 = 20. Eight F nibbles give 166666665, which still fits 32
    // bits.
    for (int i = nibbles - 1; i >= 0; --i) v = v * 10 + ((word >> (4 * i)) & 0xF);
    return v;
}

// The width is only a minimum, so a longer number comes out in full and fit_and_sign cuts it
// later. The low word is read before the type is known, so data must hold at least 2 bytes, and 4
// for the 32-bit types.
void print_integer(char* work, uint8_t data_type, const uchar* data, int width, bool zero_fill) {
    const uint16_t w16 = get_le16(data);
    switch (data_type) {
    case DATA_TYPE_BCD4:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*u" : "%*u", width, unsigned(bcd_weight(w16, 4)));
        break;
    case DATA_TYPE_BCD8:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*u" : "%*u", width,
                      unsigned(bcd_weight(get_le32(data), 8)));
        break;
    case DATA_TYPE_US16:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*u" : "%*u", width, unsigned(w16));
        break;
    case DATA_TYPE_S16:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*d" : "%*d", width, int(int16_t(w16)));
        break;
    case DATA_TYPE_US32:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*u" : "%*u", width, unsigned(get_le32(data)));
        break;
    case DATA_TYPE_S32:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*d" : "%*d", width, int(int32_t(get_le32(data))));
        break;
    case DATA_TYPE_HEX4:
        // Sign-extended: a word with bit 15 set shows leading F digits.
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*X" : "%*X", width,
                      unsigned(uint32_t(int32_t(int16_t(w16)))));
        break;
    case DATA_TYPE_HEX8:
        std::snprintf(work, WORK_TEXT_BYTES, zero_fill ? "%0*X" : "%*X", width, unsigned(get_le32(data)));
        break;
    default:
        // An unknown code has no text: the box stays blank.
        std::snprintf(work, WORK_TEXT_BYTES, "%*s", width, "");
        break;
    }
}

// Control characters show as spaces; bytes from 0x80 stay (double-byte
// text passes unchanged).
void blank_control_chars(uchar* text, int len) {
    for (int i = 0; i < len; ++i)
        if (text[i] < 0x20 || text[i] == 0x7F) text[i] = ' ';
}

// Keeps the rightmost digit_num characters and places the sign of the
// signed types.
void fit_and_sign(char* work, uint8_t data_type, int digit_num) {
    const int len = int(std::strlen(work));
    // Noted before the cut, because shortening the text from the left can remove the minus, and
    // the sign must then be put back.
    const bool had_minus = std::strchr(work, '-') != nullptr;
    if (len > digit_num) std::memmove(work, work + (len - digit_num), size_t(digit_num) + 1);
    if (!is_signed_data_type(data_type) || digit_num == 1 || digit_num == 0) return;
    if (!had_minus) {
        // For signed types the first character is reserved for the sign and is blanked even when
        // it holds a digit: "00123" in 5 places becomes " 0123". digit_num therefore has to count
        // the sign position.
        work[0] = ' ';
    } else if (std::strchr(work, '-') == nullptr) {
        // The cut took the minus away. It goes into the rightmost blank, or over the first
        // character when there is none: -12345 in 5 places is cut to "12345" and ends as "-2345".
        int i = std::min(digit_num, int(std::strlen(work))) - 1;
        while (i >= 0 && work[i] != ' ') --i;
        work[i >= 0 ? i : 0] = '-';
    }
}

// Bytes of `count` characters from src in the order ref_order names (0
// memory order, 1 bytes of each word swapped, 16 words reversed, 17 all
// bytes reversed); count is even. Other orders read as 0.
void copy_ordered(uchar* dst, const uchar* src, int count, uint8_t ref_order) {
    // For the bytes A B C D, order 1 gives B A D C, order 16 gives C D A B and order 17 gives D C
    // B A. An odd count would make order 1 read one byte past the range.
    for (int i = 0; i < count; ++i) {
        int from = i;
        switch (ref_order) {
        case 1: from = i ^ 1; break;
        case 16: from = (count - 2 - (i & ~1)) + (i & 1); break;
        case 17: from = count - 1 - i; break;
        default: break;
        }
        dst[i] = src[from];
    }
}
}  // namespace

// 0 means no point was found, and a point at index 0 gives the same result. Callers compare the
// result with other positions instead of testing for a separate failure value.
int get_strdecpoint_pos(const char* str, int str_len) {
    for (int i = 0; i < str_len && str[i] != '\0'; ++i)
        if (str[i] == '.') return i;
    return 0;
}

// Index of the first significant digit, past padding, sign, leading zeros and the point. A text
// that is zero throughout gives str_len, which makes check_enable_digit count no digits and leave
// it alone.
int get_enable_val_head(const char* str, int str_len, int decpoint_idx) {
    for (int i = 0; i < str_len; ++i) {
        if (i == decpoint_idx) continue;
        if (str[i] != '0' && str[i] != ' ' && str[i] != '-') return i;
    }
    return str_len;
}

double check_float_overflow(double f_data) {
    const double a = std::fabs(f_data);
    // The test is written as a negated range so that NaN, which fails both comparisons, also
    // becomes 0. Infinities and magnitudes below the smallest normal single-precision number
    // become 0 as well.
    if (!(a >= 1.1754943508222875e-38 && a <= 3.4028234663852886e38)) return 0.0;
    return f_data;
}

// Rounds half up, in place, at the digit round_idx: that digit and those after it become 0, and a
// carry runs left through the nines. The text keeps its length and its point, so the caller must
// cut off the zeros itself. An index outside the text changes nothing.
int round_value(int round_idx, int str_len, char* str) {
    if (round_idx < 0 || round_idx >= str_len) return 0;
    int carry = str[round_idx] > '4' ? 1 : 0;
    for (int i = round_idx; i < str_len; ++i)
        if (str[i] != '.') str[i] = '0';
    bool minus = false;
    int p = round_idx - 1;
    while (carry != 0 && p > 0) {
        const char c = str[p];
        if (c == '.') {
            --p;
            continue;
        }
        // The carry has run out of digits and takes over the blank or sign in front. A minus
        // replaced this way is written again one place further left: " -9.96" rounded at its last
        // digit becomes "-10.00".
        if (c == ' ' || c == '-') {
            minus = c == '-';
            str[p] = '1';
            carry = 0;
            --p;
            break;
        }
        if (c == '9') {
            str[p] = '0';
        } else {
            str[p] = char(c + 1);
            carry = 0;
        }
        --p;
    }
    if (minus && p >= 0) str[p] = '-';
    return 0;
}

// Limits the printed float to six significant digits, so the 16 printed decimals do not show
// digits beyond that precision. The places stay and hold zeros: 1234.56789 becomes 1234.57000.
int check_enable_digit(uint8_t dec_point, int /*dec_num*/, int str_len, char* str) {
    const int point = get_strdecpoint_pos(str, str_len);
    const int head = get_enable_val_head(str, str_len, point);
    int count = str_len - head;
    if (dec_point & 0x80) --count;
    if (count <= 5) return 0;
    // head + 6 is the seventh significant digit, the one that decides the rounding. A point
    // between head and that place takes up one index, so the position moves on by one. When the
    // digits start after the point, as in 0.00123, no shift is needed.
    int idx = head + 6;
    if (point > head && point <= idx) ++idx;
    round_value(idx, str_len, str);
    return 0;
}

// Cuts the long float text to the decimals shown and returns its new length. With is_round clear
// the further digits are simply dropped.
int cur_strval_(int is_round, uint8_t dec_point, int dec_num, int str_len, char* str) {
    const int point = get_strdecpoint_pos(str, str_len);
    const int shown = (dec_point & 0x80) ? dec_num : 0;
    if (is_round) {
        // Keeps one digit more than is shown, for round_value to judge. With two decimals
        // "123.45678" is cut to "123.456", rounded to "123.460", and the final cut below leaves
        // "123.46".
        const int cut = point + shown + 2;
        if (cut <= str_len) {
            str[cut] = '\0';
            round_value(cut - 1, cut, str);
            str_len = cut;
        }
    }
    // Without a decimal point setting the text ends before the point itself, so only the integer
    // part remains.
    const int end = (dec_point & 0x80) ? point + shown + 1 : point;
    if (end < str_len) {
        str[end] = '\0';
        str_len = end;
    }
    return str_len;
}

// Prints with 16 decimals, limits the precision, then cuts to the wanted decimals. Bit 7 of
// disp_style pads with blanks instead of zeros, and bit 4 rounds instead of truncating. A value
// too large for the width leaves a longer text in buff, which format_datastring shortens
// afterwards through fit_and_sign.
int get_datastring_float(const uchar* data, uint8_t digit_num, uint8_t dec_point, uint8_t disp_style, uchar* buff) {
    float f;
    const uint32_t bits = get_le32(data);
    std::memcpy(&f, &bits, sizeof f);
    const double x = check_float_overflow(double(f));
    const int digits = text_width(digit_num);
    const int d = (dec_point & 0x80) ? std::min<int>(dec_point & 0x7F, digits) : 0;
    const int e = (dec_point & 0x80) ? 0 : 1;
    // Chosen so that the text is exactly `digits` long after cur_strval_ has cut it. For 6 digits
    // with 2 decimals the width is 20, the point lands at index 3 and the cut falls at 3 + 2 + 1 =
    // 6.
    const int width = std::max(1, digits + e - d + 16);
    char work[WORK_TEXT_BYTES];
    std::snprintf(work, sizeof work, (disp_style & 0x80) ? "%*.*f" : "%0*.*f", width, 16, x);
    int len = int(std::strlen(work));
    check_enable_digit(dec_point, d, len, work);
    len = cur_strval_((disp_style & 0x10) != 0, dec_point, d, len, work);
    std::memcpy(buff, work, size_t(len) + 1);
    return 0;
}

// Reads 4 bytes of data. Digits above the width are dropped from the left, and missing ones are
// filled with zeros.
int get_datastring_bin(const uchar* data, uint8_t digit_num, uchar* buff) {
    const uint32_t v = get_le32(data);
    const int digits = text_width(digit_num);
    const bool monitor = on_monitor_screen();
    // On a monitor screen the width includes the blanks between groups of four, so one place in
    // five is not a digit: 19 places hold 16 digits and 3 blanks.
    const int count = monitor ? digits - digits / 5 : digits;
    // The binary digits, lowest first, without leading zeros.
    char bits[32];
    int n = 0;
    uint32_t w = v;
    do {
        bits[n++] = char('0' + (w & 1));
        w >>= 1;
    } while (w != 0);
    for (int i = 0; i < count; ++i) buff[i] = i < count - n ? '0' : uchar(bits[count - 1 - i]);
    buff[count] = '\0';
    if (monitor) {
        uchar work[DELI_WORK_BYTES];
        int len = 0;
        normal2digi_deli(buff, count, 4, work, &len);
        len = std::min(len, digits);
        std::memcpy(buff, work, size_t(len));
        buff[len] = '\0';
    }
    return 0;
}

// Groups are counted from the right, so the short group stands at the left: "101100" in fours
// becomes "10 1100". The result is built in a work buffer and copied at the end, so source and
// destination may be the same.
int normal2digi_deli(const uchar* normal_str, int normal_str_len, int digi_deli_len, uchar* digi_str,
                     int* digi_str_len) {
    uchar work[DELI_WORK_BYTES];
    const int g = std::max(1, digi_deli_len);
    int n = std::clamp(normal_str_len, 0, DATA_TEXT_MAX);
    // One blank after each full group, except when that group ends the text at the left: 16 digits
    // in fours give 16 + 4 - 1 = 19.
    int len = n + n / g - ((n > 0 && n % g == 0) ? 1 : 0);
    int out = len;
    int copied = 0;
    for (int i = n - 1; i >= 0; --i) {
        work[--out] = normal_str[i];
        ++copied;
        if (copied % g == 0 && i > 0) work[--out] = ' ';
    }
    std::memcpy(digi_str, work, size_t(len));
    digi_str[len] = '\0';
    *digi_str_len = len;
    return 0;
}

// The reverse of normal2digi_deli. Delimiters are found by position alone, counted from the right,
// and the character there is not checked, so the text must have been grouped with the same
// digi_deli_len.
int digi_deli2normal(const uchar* digi_str, int digi_str_len, int digi_deli_len, uchar* normal_str,
                     int* normal_str_len) {
    uchar work[DELI_WORK_BYTES];
    const int g = std::max(1, digi_deli_len);
    const int m = std::clamp(digi_str_len, 0, int(DELI_WORK_BYTES) - 1);
    const int len = m - m / (g + 1);
    int out = len;
    int walked = 0;
    for (int i = m - 1; i >= 0 && out > 0; --i) {
        ++walked;
        if (walked % (g + 1) == 0) continue;
        work[--out] = digi_str[i];
    }
    std::memcpy(normal_str, work, size_t(len));
    normal_str[len] = '\0';
    *normal_str_len = len;
    return 0;
}

namespace {

// The text of word-packed characters; `mask` hides it behind 0x01 bytes
// (the display on a password screen).
int text_datastring(const uchar* data, uint8_t digit_num, uint8_t dec_point, uint8_t ref_order, int type, bool mask,
                    uchar* buff) {
    // One place is held back for the point, which add_dec_point inserts afterwards.
    const int num = std::max(0, text_width(digit_num) - ((dec_point & 0x80) ? 1 : 0));
    int shown = num;
    int start = 0;
    const uchar* chars = data;
    if (type == 1) {
        // Counted texts start with a length word. It is limited to the places available, and a
        // shorter text is aligned to the right behind blanks.
        shown = std::min<int>(get_le16(data), num);
        start = num - shown;
        chars = data + 2;
    }
    std::memset(buff, ' ', size_t(start));
    // Whole words; the byte past num (an odd count) is overwritten by the
    // terminator below and lies within digit_num + 1.
    const int bytes = (shown + 1) & ~1;
    copy_ordered(buff + start, chars, bytes, ref_order);
    if (mask) {
        // The mask covers the leading blanks too, so the length of the hidden text does not show.
        std::memset(buff, 0x01, size_t(num));
    } else {
        blank_control_chars(buff, num);
    }
    buff[num] = '\0';
    return 0;
}

}  // namespace

int get_datastring_asc(const uchar* data, uint8_t digit_num, uint8_t dec_point, uint8_t ref_order, int type,
                       uchar* buff) {
    return text_datastring(data, digit_num, dec_point, ref_order, type, on_password_screen(), buff);
}

// Text types get a point inserted, and the text grows by one. Integers are copied from the right
// into a printed zero that already has the point, which supplies the zeros a short number lacks.
// Floats return unchanged because their text was printed with its point.
int add_dec_point(uint8_t data_type, uint8_t digit_num, uint8_t dec_pos, uint8_t /*minus_pos*/, uchar* buff) {
    const int d = dec_pos & 0x7F;
    const int digits = text_width(digit_num);
    char* text = reinterpret_cast<char*>(buff);
    if (is_text_data_type(data_type)) {
        // The text has digits - 1 characters at this stage. With 6 digits and 2 decimals p is 3,
        // the last two characters and the terminator move right, and "ABCDE" becomes "ABC.DE".
        const int p = digits - d - 1;
        if (p < 0) return 0;
        std::memmove(text + p + 1, text + p, size_t(d) + 1);
        text[p] = '.';
        text[digits] = '\0';
        return 0;
    }
    if (data_type == DATA_TYPE_FLT) return 0;
    // The printed text and its decimals fit the 32 characters of a text:
    // the template, its sign and terminator fit its 34 bytes.
    int len = std::min(int(std::strlen(text)), DATA_TEXT_MAX);
    const int places = std::min(d, DATA_TEXT_MAX - 2);
    const bool is_signed = data_type == DATA_TYPE_S16 || data_type == DATA_TYPE_S32;
    char tmpl[POINT_TEXT_BYTES];
    if (std::snprintf(tmpl, sizeof tmpl, is_signed ? "-%*.*f" : "%*.*f", len, places, 0.0) < 0) return 0;
    if (is_signed) ++len;
    len = std::min(len, int(sizeof tmpl) - 1);
    // From the right end, the terminator first.
    int i = int(std::strlen(text));
    int j = len;
    bool in_fraction = places > 0;
    bool left_of_point = false;
    tmpl[j] = text[i];
    --i;
    --j;
    while (i >= 0 && j >= 0) {
        const char c = text[i];
        // A blank ends the number, and what the template holds further left stays. For an unsigned
        // type with two decimals "    5" meets the template " 0.00" and gives " 0.05".
        if (c == ' ') break;
        if (tmpl[j] == '.') {
            // The point keeps its place; the next position is the units.
            in_fraction = false;
            left_of_point = true;
            --j;
            continue;
        }
        if (in_fraction && c == '-') {
            // Written as a zero that the next character overwrites: the
            // minus leaves the fraction.
            tmpl[j] = '0';
            --i;
            continue;
        }
        // The minus would stand directly before the point, so a units zero goes in first and the
        // minus one place left of it: " -12" with two decimals becomes "-0.12".
        if (left_of_point && c == '-') {
            tmpl[j] = '0';
            if (j > 0) tmpl[j - 1] = '-';
            left_of_point = false;
            --i;
            j -= 2;
            continue;
        }
        left_of_point = false;
        tmpl[j] = c;
        --i;
        --j;
    }
    std::memcpy(text, tmpl, size_t(len) + 1);
    text[len] = '\0';
    return 0;
}

namespace {

// Common path of both public formatters. Text and binary types write straight to buff and return
// early; numbers go through a work text, since they can be longer than the field until
// fit_and_sign cuts them. The mask affects text types only.
uchar* format_datastring(const uchar* data, uint8_t data_type, uint8_t digit_num, uint8_t dec_point,
                         uint8_t disp_style, uint8_t ref_order, bool mask, uchar* buff) {
    const int digits = text_width(digit_num);
    if (digits == 0) {
        buff[0] = '\0';
        return buff;
    }
    if (is_text_data_type(data_type)) {
        text_datastring(data, uint8_t(digits), dec_point, ref_order, data_type == DATA_TYPE_ZB7ASC ? 1 : 0, mask,
                        buff);
        if (dec_point & 0x80) add_dec_point(data_type, uint8_t(digits), dec_point, 0, buff);
        return buff;
    }
    if (data_type == DATA_TYPE_BIN16) {
        get_datastring_bin(data, uint8_t(digits), buff);
        return buff;
    }
    char work[WORK_TEXT_BYTES];
    if (data_type == DATA_TYPE_FLT) {
        get_datastring_float(data, uint8_t(digits), dec_point, disp_style, reinterpret_cast<uchar*>(work));
    } else {
        print_integer(work, data_type, data, digits, (disp_style & 0x80) == 0);
        if (dec_point & 0x80) {
            // The template needs room for the point and sign beside the
            // printed digits.
            char tmp[POINT_TEXT_BYTES + 8];
            // Keeps the last 32 characters, the low digits, because these are the ones
            // fit_and_sign would keep as well.
            const size_t n = std::min(strnlen(work, sizeof work), POINT_TEXT_BYTES - 2);
            std::memcpy(tmp, work + (strnlen(work, sizeof work) - n), n);
            tmp[n] = '\0';
            add_dec_point(data_type, uint8_t(digits), dec_point, 0, reinterpret_cast<uchar*>(tmp));
            std::memcpy(work, tmp, strnlen(tmp, sizeof tmp - 1) + 1);
        }
    }
    // Must follow add_dec_point, since the point takes one of the field's places and the cut has
    // to count it.
    fit_and_sign(work, data_type, digits);
    std::memcpy(buff, work, std::strlen(work) + 1);
    return buff;
}

}  // namespace

uchar* get_datastring(const uchar* data, uint8_t data_type, uint8_t digit_num, uint8_t dec_point,
                      uint8_t disp_style, uint8_t ref_order, uchar* buff) {
    return format_datastring(data, data_type, digit_num, dec_point, disp_style, ref_order, on_password_screen(),
                             buff);
}

// Gives the readable text even on a password screen, where get_datastring returns 0x01 for text
// types.
uchar* get_datastring_unmasked(const uchar* data, uint8_t data_type, uint8_t digit_num, uint8_t dec_point,
                               uint8_t disp_style, uint8_t ref_order, uchar* buff) {
    return format_datastring(data, data_type, digit_num, dec_point, disp_style, ref_order, false, buff);
}

uchar* change_asterisk(const uchar* str, uint8_t digit_num, uint8_t /*data_type*/, BOOL /*is_input*/) {
    const int n = text_width(digit_num);
    const bool password = on_password_screen();
    for (int i = 0; i < n; ++i) {
        // The character kept as it is marks a place without an asterisk: 0x01 on a password
        // screen, a blank elsewhere. "12 4" becomes "** *" on a normal screen, while on a password
        // screen its blank turns into an asterisk too.
        const uchar keep = password ? 0x01 : ' ';
        asterisk_text[i] = str[i] == keep ? keep : '*';
        if (str[i] == '\0') {
            asterisk_text[i] = '\0';
            return asterisk_text;
        }
    }
    asterisk_text[n] = '\0';
    return asterisk_text;
}

// Maps curval linearly from the source range to the destination range after limiting it to the
// source range. Equal source bounds would divide by zero, so each branch returns dst_min for them.
// The result is a pointer to a cell of the calling thread.
uint32_t* get_scaled_value(uint32_t src_max, uint32_t src_min, uint32_t curval, uint32_t dst_max, uint32_t dst_min,
                           uint8_t data_type) {
    if (data_type == DATA_TYPE_FLT) {
        // Floats scale as floats: bounds and value are single-precision bits.
        auto as_float = [](uint32_t w) {
            float f;
            std::memcpy(&f, &w, sizeof f);
            return double(check_float_overflow(double(f)));
        };
        const double smax = as_float(src_max), smin = as_float(src_min), dmax = as_float(dst_max),
                     dmin = as_float(dst_min);
        // The bounds are sorted for the clamp, so a reversed float source range works too. A value
        // of 25 in 0 to 100 mapped to 0 to 10 gives 2.5.
        double v = std::clamp(as_float(curval), std::min(smin, smax), std::max(smin, smax));
        const double r = smax == smin ? dmin : (dmax - dmin) * (v - smin) / (smax - smin) + dmin;
        const float out = float(std::clamp(r, -3.4028234663852886e38, 3.4028234663852886e38));
        std::memcpy(&scaled_signed, &out, sizeof out);
        return &scaled_signed;
    }
    if (data_type == DATA_TYPE_S16 || data_type == DATA_TYPE_S32) {
        // Held in 64 bits because the difference of two 32-bit bounds can exceed the 32-bit range.
        const int64_t smax = int32_t(src_max), smin = int32_t(src_min);
        const int64_t dmax = int32_t(dst_max), dmin = int32_t(dst_min);
        // Only the low word of a 16-bit value counts, so 0xFFFF is read as -1 whatever the upper
        // half holds. The bounds are always taken as full 32-bit signed numbers.
        int64_t v = data_type == DATA_TYPE_S16 ? int64_t(int16_t(curval)) : int64_t(int32_t(curval));
        if (smax == smin) {
            scaled_signed = uint32_t(int32_t(dmin));
            return &scaled_signed;
        }
        // Unlike the float branch, this needs src_min not above src_max.
        v = std::max(v, smin);
        v = std::min(v, smax);
        const double r = double(dmax - dmin) * double(v - smin) / double(smax - smin) + double(dmin);
        // Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp comes before the
        // conversion, which is undefined for a double outside the integer range.
        const double rounded = std::clamp(r >= 0 ? std::trunc(r + 0.5) : std::trunc(r - 0.5), -2147483648.0,
                                          2147483647.0);
        scaled_signed = uint32_t(int32_t(rounded));
        return &scaled_signed;
    }
    if (src_max == src_min) {
        scaled_unsigned = dst_min;
        return &scaled_unsigned;
    }
    uint32_t v = std::max(curval, src_min);
    v = std::min(v, src_max);
    // Each bound is converted before subtracting, so a falling destination range does not wrap.
    // With a source of 0 to 4000 and a destination running from 100 down to 0, the value 1000
    // gives 75.
    const double r = (double(dst_max) - double(dst_min)) * (double(v) - double(src_min)) /
                         (double(src_max) - double(src_min)) +
                     double(dst_min);
    scaled_unsigned = uint32_t(std::clamp(r + 0.5, 0.0, 4294967295.0));
    return &scaled_unsigned;
}

STATUS check_range(uint32_t max, uint32_t min, uint32_t cur, uint8_t data_type) {
    switch (data_type) {
    case DATA_TYPE_BCD4:
    case DATA_TYPE_BCD8:
    case DATA_TYPE_US16:
    case DATA_TYPE_US32:
    case DATA_TYPE_HEX4:
    case DATA_TYPE_HEX8:
        return cur >= min && cur <= max ? OK : NG;
    case DATA_TYPE_S16:
    case DATA_TYPE_S32:
        // Compared as 32-bit numbers, so a 16-bit value must arrive sign-extended: 0x0000FFFF
        // counts as 65535 here, not as -1.
        return int32_t(cur) >= int32_t(min) && int32_t(cur) <= int32_t(max) ? OK : NG;
    case DATA_TYPE_FLT: {
        float fmax, fmin, fcur;
        std::memcpy(&fmax, &max, 4);
        std::memcpy(&fmin, &min, 4);
        std::memcpy(&fcur, &cur, 4);
        // A NaN value or bound fails the comparison and gives NG.
        return fcur >= fmin && fcur <= fmax ? OK : NG;
    }
    default:
        // Types without a numeric order here pass regardless of the bounds.
        return OK;
    }
}

// Number of character places a part needs on screen, which is its digits plus delimiters, point
// and sign. A signed 5-digit value with a point needs 7, and 16 binary digits on a monitor screen
// need 19.
uint8_t adjust_digit_number(uint8_t data_type, uint8_t digit_num, uint8_t dec_point, uint8_t /*disp_style*/) {
    int n = digit_num;
    if (data_type == DATA_TYPE_BIN16 && on_monitor_screen()) n = n + n / 4 - ((n > 0 && n % 4 == 0) ? 1 : 0);
    if (dec_point & 0x80) ++n;
    if (is_signed_data_type(data_type)) ++n;
    return uint8_t(std::min(n, 255));
}

// Moves the origin of signed integers back by one character cell to make room for the sign: along
// x normally, along y on a vertical screen. Other types, floats included, keep the origin given.
// The returned cell is overwritten by the next call on this thread.
POINT* get_data_leftbottom(const POINT* org, uint8_t data_type, uint8_t /*digit_num*/, uint8_t /*dec_point*/,
                           uint8_t /*disp_style*/, uchar font, uchar size, WORD height, WORD width) {
    data_leftbottom = *org;
    if (data_type != DATA_TYPE_S16 && data_type != DATA_TYPE_S32) return &data_leftbottom;
    RECT r{};
    const POINT at = *org;
    if (font == '@' || font == 'A')
        get_true_text_rect_(1, height, width, &at, FALSE, &r);
    else
        get_text_rect_(1, font, size, &at, &r, FALSE);
    // Both corners belong to the character's rectangle, hence the added 1.
    const int cell = std::abs(r.righttop.x - r.leftbottom.x) + 1;
    if (is_vertical())
        data_leftbottom.y = short(data_leftbottom.y - cell);
    else
        data_leftbottom.x = short(data_leftbottom.x - cell);
    return &data_leftbottom;
}

int draw_datatext_main(const uchar* text, uchar font, WORD font_num, uchar size, WORD height, WORD width,
                       const RECT* rect, uint8_t /*mask*/, const RGB* text_clr, const RGB* back_clr,
                       const FRAME_ATTR* frame, const RECT* base_rect, int id) {
    uchar* canvas = get_canvas_address(id);
    if (canvas == nullptr) return 0;
    // The background goes first, since it covers the whole box and would erase a frame or text
    // drawn before it.
    make_rect_bitmap_core(base_rect, rect, back_clr, canvas);
    const bool vertical = is_vertical() != FALSE;
    POINT pos = rect->leftbottom;
    // Portrait text runs down from the box's left-top corner.
    POINT lefttop{rect->leftbottom.x, rect->righttop.y};
    if (frame != nullptr && frame->enabled == 1) {
        // The frame always goes to the display canvas.
        make_frame_main(&vdisplay_rect, rect, &frame->color, 2);
        // The text start moves inward by the 2 given to the frame call, so the characters do not
        // begin on the frame.
        pos.x = short(pos.x + 2);
        pos.y = short(vertical ? pos.y + 2 : pos.y - 2);
        lefttop.x = short(lefttop.x + 2);
        lefttop.y = short(lefttop.y + 2);
    }
    uchar shown[DATA_TEXT_MAX * 2 + 2];
    const size_t len = strnlen(reinterpret_cast<const char*>(text), sizeof shown - 1);
    std::memcpy(shown, text, len);
    shown[len] = '\0';
    const bool truetype = font == '@' || font == 'A';
    if (is_keyboard_screen(curr_screen.screen_no) || font_num != 255) {
        if (truetype) {
            draw_true_text_core(shown, font_num, height, width, text_clr, &pos, base_rect, canvas);
        } else if (vertical) {
            draw_text_core_vertical(shown, font, size, text_clr, &pos, &lefttop, base_rect, canvas);
        } else {
            draw_text_core(shown, font, size, text_clr, &pos, base_rect, canvas);
        }
        return 0;
    }
    if (!truetype) return 0;
    // The part's true-type font is missing: one bar per character.
    const int t = height < 14 ? 1 : height / 14;
    // One bar stands for each byte of the text, so a double-byte character takes two bars.
    const int count = int(len);
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < t; ++k) {
            POINT a, b;
            if (vertical) {
                const int x = pos.x + height / 2 + t / 2 + k;
                const int y0 = pos.y + width * (count - i) + 2;
                a = POINT{short(x), short(y0)};
                b = POINT{short(x), short(y0 + width - 3)};
            } else {
                const int y = pos.y - height / 2 - t / 2 + k;
                // Each bar stops short of its cell on both sides, which keeps neighbours apart:
                // with a width of 10 the first covers 1 to 8 and the second 11 to 18.
                a = POINT{short(pos.x + width * i + 1), short(y)};
                b = POINT{short(pos.x + width * (i + 1) - 2), short(y)};
            }
            make_line_core(base_rect, &a, &b, 0, text_clr, canvas);
        }
    }
    return 0;
}
