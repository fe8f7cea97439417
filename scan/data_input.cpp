// Input editing and text-to-value parsing of the data parts.
#include "scan/data_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "scan/data_part.h"
#include "scan/keyboard_screen.h"

// Edits the shown text of a data part key by key and turns the finished text into a device value.
// init_datainput or init_datainput_clear sets these three variables for a text; get_inp_datastring
// then applies each key and moves cursor_pos and highest_figure along with the characters. The
// editing functions take both positions as arguments but write the new ones here, so the caller
// must pass the current values back in with the next key. The str2value functions do the parsing
// and hand back pointers to per-thread results.
uint8_t cursor_pos = 0;
uint8_t highest_figure = 0;
uint8_t input_data_char = INPUT_NO_KEY;

namespace {
// The work text of str2value and its result: a count word, 32 characters
// and the space that makes an odd count even.
constexpr size_t INPUT_WORK_BYTES = DATA_TEXT_MAX + 1;
constexpr size_t INPUT_RESULT_BYTES = DATA_TEXT_MAX + 4;
constexpr size_t RECIPE_TEXT_BYTES = 24;
// A delimited binary text and its plain digits.
constexpr size_t INPUT_DELI_BYTES = 48;

// The parsers return pointers into these cells, so a result holds until the same thread calls the
// same parser again; copy it before that. Being per thread, they need no lock.
thread_local uchar str_value_cell[4];
thread_local uchar str_value_text[INPUT_RESULT_BYTES];
thread_local uint32_t logging_value_cell;
thread_local uint32_t recipe_value_cell;

bool input_on_password_screen() { return is_password_screen(curr_screen.screen_no); }
bool input_on_monitor_bin(uint8_t data_type) {
    return data_type == DATA_TYPE_BIN16 && is_monitor_screen(curr_screen.screen_no);
}
// Clearing, backspace and the search for the first figure must agree on this character, and
// is_all_01 recognises a password text left empty by it.
uchar blank_filler() { return input_on_password_screen() ? 0x01 : ' '; }
bool has_point(uint8_t dec_point) { return (dec_point & 0x80) != 0; }

// The units position: the last integer position.
int units_position(uint8_t digit_num, uint8_t dec_point) {
    // For "123.45" (6 characters, dec_point 0x82) this gives 6 - 2 - 2 = 2, the '3'. The point
    // then stands at p + 1 and the first fraction digit at p + 2. More decimals than the text can
    // hold give a negative result, which editable refuses.
    return has_point(dec_point) ? int(digit_num) - int(dec_point & 0x7F) - 2 : int(digit_num) - 1;
}
// A text the editor can work on: within the data-part limits and with a
// units position inside it.
bool editable(uint8_t digit_num, int units) { return digit_num >= 1 && digit_num <= DATA_TEXT_MAX && units >= 0; }

bool is_digit_key(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_hex_key(uint8_t c) { return is_digit_key(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Byte i of a text written in ref_order (0 as is, 1 pairs swapped, 16
// words reversed, 17 all bytes reversed) comes from byte ordered_from(i);
// every order is its own inverse, so the same index reads and writes.
int ordered_from(int i, int count, uint8_t ref_order) {
    // "ABCD" becomes "BADC" with 1, "CDAB" with 16 and "DCBA" with 17. The count must be even:
    // with an odd one, orders 1 and 16 would index outside the text.
    switch (ref_order) {
    case 1: return i ^ 1;
    case 16: return (count - 2 - (i & ~1)) + (i & 1);
    case 17: return count - 1 - i;
    default: return i;
    }
}

// Integer parsing as the C library reads a text, without its undefined
// overflow: a text that does not read gives 0, an overflow the limit.
long long read_long(const char* s) { return std::strtoll(s, nullptr, 10); }
unsigned long long read_unsigned(const char* s) { return std::strtoull(s, nullptr, 10); }
unsigned long long read_hex(const char* s) { return std::strtoull(s, nullptr, 16); }
double read_double(const char* s) {
    const double d = std::strtod(s, nullptr);
    // NaN compares false against both range limits and would slip through to an integer cast that
    // is undefined for it, so it is read as 0.
    return std::isnan(d) ? 0.0 : d;
}

// A number's signed reading of a "%lu" result, as the range test sees it.
bool above_us16(unsigned long long v) { return static_cast<long long>(v) > 65535; }

// The value cells carry a float as its bit pattern, not as a converted integer: "1.5" gives
// 0x3FC00000.
uint32_t float_bits(const char* s) {
    const float f = std::strtof(s, nullptr);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Binary digits without their delimiters (groups of 4) and back; the
// plain length is returned.
int plain_binary(const uchar* text, int len, uchar* plain) {
    int n = 0;
    digi_deli2normal(text, len, 4, plain, &n);
    return n;
}
void delimit_binary(const uchar* plain, int n, uchar* text, int digit_num) {
    uchar work[INPUT_DELI_BYTES];
    int len = 0;
    normal2digi_deli(plain, n, 4, work, &len);
    // Grouping lengthens the text, so the result is cut to digit_num to keep it from running over
    // the end of the part's text.
    len = std::min(len, digit_num);
    std::memcpy(text, work, size_t(len));
}

// The digits work as a shift register of fixed length: the leftmost one drops out and the key
// enters on the right, so 0001 with '1' becomes 0011. The shift runs on the plain digits so that
// the delimiters keep their places.
void put_char_monitor_bin(uchar* text, uint8_t digit_num, uint8_t c) {
    uchar plain[INPUT_DELI_BYTES];
    const int n = plain_binary(text, digit_num, plain);
    if (n <= 0) return;
    std::memmove(plain, plain + 1, size_t(n - 1));
    plain[n - 1] = c;
    delimit_binary(plain, n, text, digit_num);
}
}  // namespace

// Tells whether a key suits the data type and the cursor state. get_inp_datastring stores an
// ordinary key without testing it, so this check has to come first.
STATUS can_input(uint8_t inpchar, uint8_t data_type, uint8_t dec_point) {
    // Without a cursor position there is no place to put a character. Clear gets through because
    // it sets a new position, and the sign key because it works from highest_figure.
    if (cursor_pos == INPUT_NO_POSITION && inpchar != INPUT_KEY_CLR && inpchar != INPUT_KEY_SIGN) return NG;
    if (inpchar == INPUT_KEY_BS || inpchar == INPUT_KEY_CLR) return OK;
    if (inpchar == INPUT_KEY_SIGN) return is_signed_data_type(data_type) ? OK : NG;
    // In a part with decimals the point is a cursor move. Without decimals it is an ordinary
    // character of a text type, which the switch below accepts, and is refused for all other
    // types.
    if (inpchar == INPUT_KEY_POINT) {
        if (has_point(dec_point)) return OK;
        if (!is_text_data_type(data_type)) return NG;
    }
    switch (data_type) {
    case DATA_TYPE_BCD4:
    case DATA_TYPE_BCD8:
    case DATA_TYPE_US16:
    case DATA_TYPE_S16:
    case DATA_TYPE_US32:
    case DATA_TYPE_S32:
    case DATA_TYPE_FLT: return is_digit_key(inpchar) ? OK : NG;
    case DATA_TYPE_HEX4:
    case DATA_TYPE_HEX8: return is_hex_key(inpchar) ? OK : NG;
    case DATA_TYPE_BIN16: return (inpchar == '0' || inpchar == '1') ? OK : NG;
    default: return is_text_data_type(data_type) ? OK : NG;
    }
}

// Removes one character. posi_size is the units position, and the cursor decides whether the
// fraction or the integer part is edited; the two parts never shift into each other.
int input_char_bs(uchar* text, uint8_t curpos, uint8_t highestfig, uint8_t data_type, uint8_t digit_num,
                  uint8_t dec_point, uint8_t disp_style, int posi_size) {
    const int p = posi_size;
    if (!editable(digit_num, p) || p >= digit_num) return 0;
    const uchar r = is_text_data_type(data_type) ? blank_filler() : uchar('0');
    const int last = digit_num - 1;
    if (has_point(dec_point) && curpos >= p + 2 && curpos <= last) {
        // After the last fraction digit is typed the cursor stays on it, so that digit must go
        // first. "123.45" with the cursor at 5 becomes "123.40"; the next backspace finds the
        // filler there, removes the 4 and moves the cursor to 4.
        const bool entered_last = curpos == last && text[last] != r;
        if (!entered_last) {
            // The character left of the cursor goes; on the first fraction
            // position that digit itself.
            const int from = curpos > p + 2 ? curpos - 1 : curpos;
            std::memmove(text + from, text + from + 1, size_t(last - from));
            if (curpos > p + 2) cursor_pos = uint8_t(curpos - 1);
        }
        text[last] = r;
        return 0;
    }
    if (input_on_monitor_bin(data_type)) {
        uchar plain[INPUT_DELI_BYTES];
        const int n = plain_binary(text, digit_num, plain);
        if (n <= 0) return 0;
        // The reverse of entering a digit: everything moves right, the last digit drops out and a
        // 0 comes in on the left, so 0011 becomes 0001.
        std::memmove(plain + 1, plain, size_t(n - 1));
        plain[0] = '0';
        delimit_binary(plain, n, text, digit_num);
        return 0;
    }
    const int high = std::min<int>(highestfig, p);
    // With a single figure left, there is nothing to shift in from the left; the units position
    // takes the filler and the sign beside it stays.
    if (high == p) {
        text[p] = r;
        return 0;
    }
    const bool suppress = (disp_style & 0x80) != 0;
    // The units digit is overwritten and the rest moves right by one, which leaves a stale copy at
    // high that the branches below replace. With leading zeros suppressed, "  123" goes through "
    // 112" to "   12" and highest_figure goes from 2 to 3.
    std::memmove(text + high + 1, text + high, size_t(p - high));
    if (is_signed_data_type(data_type)) {
        if (suppress && high >= 1) {
            // The sign moves right with the digits.
            text[high] = text[high - 1];
            text[high - 1] = ' ';
            highest_figure = uint8_t(high + 1);
        } else if (suppress) {
            text[high] = ' ';
            highest_figure = uint8_t(high + 1);
        } else {
            text[high] = r;
        }
    } else if (suppress) {
        text[high] = ' ';
        highest_figure = uint8_t(high + 1);
    } else {
        text[high] = r;
    }
    return 0;
}

// Resets the text to its empty or zero form and puts both positions back to their start. The text
// needs digit_num + 1 bytes, as a terminator is written behind it.
int input_char_clr(uchar* text, uint8_t data_type, uint8_t digit_num, uint8_t dec_point, uint8_t disp_style,
                   uint16_t first_clear, int minus_flag, int posi_size) {
    const int p = posi_size;
    if (!editable(digit_num, p) || p >= digit_num) return 0;
    const bool is_signed = is_signed_data_type(data_type);
    const bool suppress = (disp_style & 0x80) != 0;
    if (is_text_data_type(data_type)) {
        std::memset(text, blank_filler(), digit_num);
        if (has_point(dec_point) && p + 1 < digit_num) text[p + 1] = '.';
    } else if (is_signed && digit_num == 1) {
        text[0] = ' ';
    } else {
        char work[DATA_WORK_TEXT_BYTES];
        if (has_point(dec_point)) {
            // The width includes the point and the decimals: 6 characters with 2 decimals give "
            // 0.00" when leading zeros are suppressed and "000.00" when not.
            std::snprintf(work, sizeof work, suppress ? "%*.*f" : "%0*.*f", int(digit_num), int(dec_point & 0x7F),
                          0.0);
        } else {
            std::snprintf(work, sizeof work, suppress ? "%*d" : "%0*d", int(digit_num), 0);
        }
        std::memcpy(text, work, digit_num);
    }
    text[digit_num] = '\0';
    cursor_pos = (is_signed && digit_num == 1) ? 0 : uint8_t(p);
    // With suppression the zero at the units position is the one figure shown. Otherwise the zeros
    // fill the text from its start, and a signed type keeps position 0 for the sign.
    highest_figure = suppress ? uint8_t(p) : (is_signed ? 1 : 0);
    // The sign stands directly left of the highest figure. An old minus survives when first_clear
    // is set, as init_datainput_clear does; a later clear without it blanks the sign.
    if (is_signed && highest_figure >= 1 && digit_num > 1)
        text[highest_figure - 1] = (minus_flag && first_clear) ? '-' : ' ';
    // The zeros just written carry no delimiters, so the text goes through the plain form once to
    // get its grouping back.
    if (input_on_monitor_bin(data_type)) {
        uchar plain[INPUT_DELI_BYTES];
        const int n = plain_binary(text, digit_num, plain);
        delimit_binary(plain, n, text, digit_num);
    }
    return 0;
}

// Applies one key to the text. Integer digits enter at the units position and push the others
// left, while fraction digits overwrite in place from left to right. A text without a usable units
// position is left untouched.
int get_inp_datastring(uchar* text, uint8_t curpos, uint8_t inpchar, uint8_t highestfig, uint8_t data_type,
                       uint8_t digit_num, uint8_t dec_point, uint8_t disp_style, uint16_t first_clear) {
    const int p = units_position(digit_num, dec_point);
    if (!editable(digit_num, p) || p >= digit_num) return 0;
    const bool is_signed = is_signed_data_type(data_type);
    // This must be read before any shift or clear, because both overwrite the sign's position.
    const int minus = (is_signed && highestfig >= 1 && highestfig <= digit_num && text[highestfig - 1] == '-');
    switch (inpchar) {
    case INPUT_KEY_BS: return input_char_bs(text, curpos, highestfig, data_type, digit_num, dec_point, disp_style, p);
    case INPUT_KEY_CLR:
        return input_char_clr(text, data_type, digit_num, dec_point, disp_style, first_clear, minus, p);
    case INPUT_KEY_SIGN:
        if (is_signed && highestfig >= 1 && highestfig <= digit_num) text[highestfig - 1] = minus ? ' ' : '-';
        return 0;
    default: break;
    }
    if (inpchar == INPUT_KEY_POINT && has_point(dec_point)) {
        // The point key toggles: in "123.45" the cursor jumps from 2 to 4, and from any fraction
        // position back to 2.
        cursor_pos = curpos < p + 2 ? uint8_t(p + 2) : uint8_t(p);
        return 0;
    }
    if (has_point(dec_point) && curpos >= p + 2) {
        if (curpos >= digit_num) return 0;
        text[curpos] = inpchar;
        // The cursor stops on the last fraction digit, so further keys replace that digit;
        // input_char_bs relies on this resting place.
        if (curpos < digit_num - 1) cursor_pos = uint8_t(curpos + 1);
        return 0;
    }
    if (input_on_monitor_bin(data_type)) {
        put_char_monitor_bin(text, digit_num, inpchar);
        return 0;
    }
    // A lone 0 at the units position is replaced, not pushed left: "    0" with '5' gives "    5",
    // not "   05". Another 0 changes nothing.
    const bool bare_zero = curpos == highestfig && text[p] == '0';
    if (bare_zero && inpchar == '0') return 0;
    if (!bare_zero) {
        // The shift takes the sign along: "  -12" with '3' becomes " -123" and highest_figure goes
        // from 3 to 2. The point and the fraction lie right of p and do not move.
        std::memmove(text, text + 1, size_t(p));
        // The text is full, and the shift has just put a digit on the sign's position. The sign is
        // written back and the leading digit is lost, so "-1234" with '5' becomes "-2345".
        if (highestfig == 1 && is_signed) {
            text[0] = minus ? '-' : ' ';
        } else if (highestfig != 0) {
            highest_figure = uint8_t(highestfig - 1);
        }
    }
    text[p] = inpchar;
    return 0;
}

// Starts an input from an empty text. The sign of the old value is looked up through
// highest_figure, so that variable must already belong to this text when the call is made.
int init_datainput_clear(uchar* text, uint8_t digit_num, uint8_t dec_point, uint8_t data_type, uint8_t disp_style,
                         uchar* /*condi_out*/) {
    get_inp_datastring(text, cursor_pos, INPUT_KEY_CLR, highest_figure, data_type, digit_num, dec_point, disp_style,
                       1);
    input_data_char = INPUT_NO_KEY;
    return 0;
}

// Starts an input on the text as shown, without changing it: both positions are derived from the
// characters.
int init_datainput(uchar* text, uint8_t digit_num, uint8_t dec_point, uint8_t data_type, uint8_t /*disp_style*/,
                   uchar* /*condi_out*/) {
    const int p = units_position(digit_num, dec_point);
    const bool is_signed = is_signed_data_type(data_type);
    const int width = std::min<int>(digit_num, DATA_TEXT_MAX);
    cursor_pos = (is_signed && digit_num == 1) ? 0 : uint8_t(std::max(p, 0));
    int high = 0;
    if (digit_num > 1) {
        if (is_signed) {
            // An all-blank signed text keeps the units position as its highest figure. Otherwise
            // the search ends behind a minus or on the first other character: "  -12" and "   12"
            // both give 3.
            high = std::max(p, 0);
            for (int i = 0; i < width; ++i) {
                if (text[i] == '-') {
                    high = i + 1;
                    break;
                }
                if (text[i] != ' ') {
                    high = i;
                    break;
                }
            }
        } else {
            const uchar blank = blank_filler();
            for (int i = 0; i < width; ++i) {
                if (text[i] != blank) {
                    high = i;
                    break;
                }
            }
        }
    }
    highest_figure = uint8_t(high);
    input_data_char = INPUT_NO_KEY;
    return 0;
}

// NUL counts as blank, because str2value passes a zero-filled work text that may be shorter than
// col. A col of 0 gives 1.
int is_all_sp(const uchar* val, int col) {
    for (int i = 0; i < col; ++i)
        if (val[i] != ' ' && val[i] != '\0') return 0;
    return 1;
}

// Unlike in is_all_sp, a NUL fails the test, so the text must really hold col filler characters.
int is_all_01(const uchar* val, int col) {
    for (int i = 0; i < col; ++i)
        if (val[i] != 0x01) return 0;
    return 1;
}

// Writes the characters in the device's byte order. The point must already be out of text_buff,
// since the length is reduced by one for it here.
int str2value_asc(const uchar* text_buff, uint8_t digit_num, uint8_t dec_point, uint8_t ref_order, int type,
                  uchar* conv_val) {
    int n = std::min<int>(digit_num, DATA_TEXT_MAX) - (has_point(dec_point) ? 1 : 0);
    n = std::max(n, 0);
    uchar chars[DATA_TEXT_MAX + 2];
    int count = 0;
    uchar* out = conv_val;
    if (type == 1) {
        int start = 0;
        while (start < n && text_buff[start] == ' ') ++start;
        count = n - start;
        std::memcpy(chars, text_buff + start, size_t(count));
        // The count word is stored before padding: "  ABC" gives a count of 3 followed by the four
        // characters "ABC ".
        put_le16(conv_val, uint16_t(count));
        out = conv_val + 2;
    } else {
        count = n;
        std::memcpy(chars, text_buff, size_t(count));
    }
    if (count % 2 != 0) chars[count++] = ' ';
    // An unknown order writes no characters; str2value clears its buffer beforehand, so its caller
    // then sees zeros.
    if (ref_order != 0 && ref_order != 1 && ref_order != 16 && ref_order != 17) return 0;
    for (int i = 0; i < count; ++i) out[i] = chars[ordered_from(i, count, ref_order)];
    return 0;
}

// Parses a finished text by its data type. The result is a 4-byte little-endian value, or the
// character bytes for a text type; null means the input is refused.
uchar* str2value(const uchar* text, uint8_t digit_num, uint8_t dec_point, uint8_t data_type, uint8_t ref_order) {
    // Wider texts than a data part shows cannot be held by the work text.
    if (digit_num > DATA_TEXT_MAX) return nullptr;
    char work[INPUT_WORK_BYTES] = {};
    int num = digit_num;
    if (input_on_monitor_bin(data_type)) {
        uchar plain[INPUT_DELI_BYTES];
        num = plain_binary(text, int(strnlen(reinterpret_cast<const char*>(text), digit_num)), plain);
        std::memcpy(work, plain, size_t(num));
    } else {
        std::memcpy(work, text, strnlen(reinterpret_cast<const char*>(text), digit_num));
    }
    if (has_point(dec_point) && data_type != DATA_TYPE_FLT) {
        // The point is taken out by position, not by search: in "123.45" it is at 6 - 2 - 1 = 3,
        // giving "12345", the value scaled by 100. The move includes the terminator. A float keeps
        // its point because strtof needs it.
        const int at = num - int(dec_point & 0x7F) - 1;
        const int len = int(strnlen(work, sizeof work));
        if (at >= 0 && at < len) std::memmove(work + at, work + at + 1, size_t(len - at));
    }
    std::memset(str_value_cell, 0, sizeof str_value_cell);
    uint32_t v = 0;
    switch (data_type) {
    case DATA_TYPE_US16: {
        const unsigned long long u = read_unsigned(work);
        if (above_us16(u)) return nullptr;
        v = uint32_t(u);
        break;
    }
    case DATA_TYPE_S16: {
        const long long s = read_long(work);
        if (s < -32768 || s > 32767) return nullptr;
        // The value is sign-extended to 32 bits: "-5" gives 0xFFFFFFFB.
        v = uint32_t(int32_t(s));
        break;
    }
    case DATA_TYPE_US32: {
        const double d = read_double(work);
        // The limit is tested before the cast, since converting a double outside the integer's
        // range is undefined. A negative text becomes 0 and is not refused.
        if (d > 4294967295.0) return nullptr;
        v = d < 0 ? 0 : uint32_t(d);
        break;
    }
    case DATA_TYPE_S32: {
        const double d = read_double(work);
        if (d > 2147483647.0 || d < -2147483648.0) return nullptr;
        v = uint32_t(int32_t(d));
        break;
    }
    case DATA_TYPE_HEX4:
    // BCD is read as hex because its digits are the nibbles: "1234" gives 0x1234. More than four
    // digits keep the low 16 bits.
    case DATA_TYPE_BCD4: v = uint16_t(read_hex(work)); break;
    case DATA_TYPE_HEX8:
    case DATA_TYPE_BCD8: v = uint32_t(read_hex(work)); break;
    case DATA_TYPE_BIN16:
        for (int i = 0; work[i] != '\0'; ++i) v = (v << 1) + uint32_t(uchar(work[i]) - uint32_t('0'));
        break;
    case DATA_TYPE_FLT: v = float_bits(work); break;
    default: {
        // A type that is neither numeric nor text leaves v at 0 and yields a zero value, not null;
        // str2value_recipe answers null in that case.
        if (!is_text_data_type(data_type)) break;
        const auto* w = reinterpret_cast<const uchar*>(work);
        if (is_board_scr() && is_all_sp(w, 16)) return nullptr;
        const uint16_t scr = curr_screen.screen_no;
        if (data_type != DATA_TYPE_ZB7ASC) {
            // A text still made up of fillers counts as no input on these screens. Both numbers of
            // each pair refuse it, but one of them also beeps.
            if ((scr == 0xE02B || scr == 0xE513) && is_all_01(w, 32)) {
                if (scr == 0xE513) beep_on_error();
                return nullptr;
            }
            if ((scr == 0xE01E || scr == 0xE50D) && is_all_01(w, 8)) {
                if (scr == 0xE50D) beep_on_error();
                return nullptr;
            }
        }
        // str2value_asc writes just the bytes of this text, so the rest of a longer earlier result
        // has to be cleared.
        std::memset(str_value_text, 0, sizeof str_value_text);
        str2value_asc(w, uint8_t(num), dec_point, ref_order, data_type == DATA_TYPE_ZB7ASC ? 1 : 0, str_value_text);
        return str_value_text;
    }
    }
    put_le32(str_value_cell, v);
    return str_value_cell;
}

// Unlike str2value, this clamps an out-of-range number to the nearest limit and does not return
// null. A negative text for an unsigned type leaves the value 0 and sets *is_valid_data to 1; the
// flag is not cleared here, so the caller must initialise it.
uint32_t* str2value_logging(const char* text, uint8_t data_type, uint16_t* is_valid_data) {
    logging_value_cell = 0;
    switch (data_type) {
    case DATA_TYPE_US16: {
        const long long s = read_long(text);
        if (s < 0) {
            *is_valid_data = 1;
        } else {
            logging_value_cell = uint32_t(std::min<long long>(s, 0xFFFF));
        }
        break;
    }
    case DATA_TYPE_S16:
        // "40000" gives 32767 and "-40000" gives -32768, the latter stored sign-extended as
        // 0xFFFF8000.
        logging_value_cell = uint32_t(int32_t(std::clamp<long long>(read_long(text), -32768, 32767)));
        break;
    case DATA_TYPE_US32: {
        const double d = read_double(text);
        if (d < 0) {
            *is_valid_data = 1;
        } else {
            logging_value_cell = d > 4294967295.0 ? 0xFFFFFFFFu : uint32_t(d);
        }
        break;
    }
    case DATA_TYPE_S32: {
        const double d = read_double(text);
        if (d > 2147483647.0) {
            logging_value_cell = 0x7FFFFFFF;
        } else if (d < -2147483648.0) {
            logging_value_cell = 0x80000000u;
        } else {
            logging_value_cell = uint32_t(int32_t(d));
        }
        break;
    }
    case DATA_TYPE_BCD4: {
        const long long s = std::strtoll(text, nullptr, 16);
        // The limit is the largest four-digit BCD pattern, not decimal 9999; a negative text
        // becomes 0.
        logging_value_cell = uint32_t(std::clamp<long long>(s, 0, 0x9999));
        break;
    }
    case DATA_TYPE_BCD8:
        logging_value_cell = uint32_t(std::min<unsigned long long>(read_hex(text), 0x99999999u));
        break;
    default: break;
    }
    return &logging_value_cell;
}

// Removes the first point wherever it stands, so "12.5" becomes "125" and a text without a point
// stays as it is. The move includes the terminator.
int delete_decimal_point_csv(uint8_t dec_point, char* str) {
    if (dec_point == 0) return 0;
    char* dot = std::strchr(str, '.');
    if (dot != nullptr) std::memmove(dot, dot + 1, std::strlen(dot + 1) + 1);
    return 0;
}

// Parses a recipe value with the range rules of str2value, but returns it as a host-order word.
// Binary and text types have no case here and give null, like a number out of range.
uint32_t* str2value_recipe(const char* text, uint8_t dec_point, uint8_t data_type) {
    char work[RECIPE_TEXT_BYTES + 1] = {};
    // At most 24 characters are read, so the source needs no terminator when it fills that length;
    // the zeroed extra byte of work ends the copy.
    std::memcpy(work, text, strnlen(text, RECIPE_TEXT_BYTES));
    if (data_type != DATA_TYPE_FLT) delete_decimal_point_csv(dec_point, work);
    recipe_value_cell = 0;
    switch (data_type) {
    case DATA_TYPE_US16: {
        const unsigned long long u = read_unsigned(work);
        if (above_us16(u)) return nullptr;
        recipe_value_cell = uint32_t(u);
        break;
    }
    case DATA_TYPE_S16: {
        const long long s = read_long(work);
        if (s < -32768 || s > 32767) return nullptr;
        recipe_value_cell = uint32_t(int32_t(s));
        break;
    }
    case DATA_TYPE_US32: {
        const double d = read_double(work);
        if (d > 4294967295.0) return nullptr;
        recipe_value_cell = d < 0 ? 0 : uint32_t(d);
        break;
    }
    case DATA_TYPE_S32: {
        const double d = read_double(work);
        if (d > 2147483647.0 || d < -2147483648.0) return nullptr;
        recipe_value_cell = uint32_t(int32_t(d));
        break;
    }
    case DATA_TYPE_HEX4:
    case DATA_TYPE_BCD4: recipe_value_cell = uint16_t(read_hex(work)); break;
    case DATA_TYPE_HEX8:
    case DATA_TYPE_BCD8: recipe_value_cell = uint32_t(read_hex(work)); break;
    case DATA_TYPE_FLT: recipe_value_cell = float_bits(work); break;
    default: return nullptr;
    }
    return &recipe_value_cell;
}
