/*
 * Turns one S3 or S7 record of text into a record structure and back. Both directions add up the
 * count, address and data bytes and use the complement of the low byte as checksum. The parser
 * moves the caller's position after each field it accepts, so a failure leaves it at the field to
 * blame. The outcome is kept in one shared variable that the next conversion overwrites.
 */
#include "kernel/srec.h"

BYTE conv_errcode = SREC_OK;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads two hex digits at p (p + 2 must not pass end). -1 when either is
// not a hex digit; text from outside must not turn into made-up values.
int read_hex_byte(const char* p, const char* end) {
    if (end - p < 2) return -1;
    int hi = hex_value(p[0]);
    int lo = hex_value(p[1]);
    if (hi < 0 || lo < 0) return -1;
    return (hi << 4) | lo;
}

constexpr char hex_digits[] = "0123456789ABCDEF";

void write_hex_byte(char* p, BYTE b) {
    p[0] = hex_digits[b >> 4];
    p[1] = hex_digits[b & 0x0F];
}

STATUS format_error() {
    conv_errcode = SREC_FORMAT_ERROR;
    return NG;
}

}  // namespace

STATUS conv_s_to_bin(const char** pos, const char* end, MOTOROLA_S_DATA* rec) {
    const char* p = *pos;
    if (p >= end || *p != 'S') return format_error();
    if (end - p < 2) return format_error();
    int type = p[1] - '0';
    p += 2;
    *pos = p;

    int count = read_hex_byte(p, end);
    if (count < 0) return format_error();
    p += 2;
    *pos = p;
    unsigned sum = unsigned(count);
    BYTE data_count = static_cast<BYTE>(count - 1);  // less the checksum byte
    if (type != 3 && type != 7) return format_error();
    rec->format = static_cast<BYTE>(type);

    DWORD addr = 0;
    for (int i = 0; i < 4; ++i) {
        int b = read_hex_byte(p, end);
        if (b < 0) return format_error();
        addr = (addr << 8) | DWORD(b);
        sum += unsigned(b);
        p += 2;
        *pos = p;
    }
    rec->load_addr = addr;
    // The count also covers the four address bytes: 0x15 (21) leaves 20 after the checksum byte
    // and 16 data bytes here. A count of 3 wraps to 254, which the signed reading below takes as
    // -2.
    data_count = static_cast<BYTE>(data_count - 4);
    rec->byte = data_count;

    // Taken as signed: a count below 5 or above 132 reads no data bytes.
    int n = static_cast<int8_t>(data_count);
    for (int i = 0; i < n; ++i) {
        int b = read_hex_byte(p, end);
        if (b < 0) return format_error();
        rec->data[i] = static_cast<BYTE>(b);
        sum += unsigned(b);
        p += 2;
        *pos = p;
    }

    int check = read_hex_byte(p, end);
    if (check < 0) return format_error();
    // A sum of 0x1A3 expects 0x5C. rec is already filled at this point, so its contents count only
    // when OK is returned.
    if (BYTE(check) != BYTE(~sum)) {
        conv_errcode = SREC_CHECKSUM_ERROR;
        return NG;
    }
    *pos = p + 2;
    conv_errcode = SREC_OK;
    return OK;
}

BYTE conv_bin_to_s(const MOTOROLA_S_DATA* rec, char* dst) {
    dst[0] = 'S';
    dst[1] = static_cast<char>('0' + rec->format);
    if (rec->format != 3 && rec->format != 7) {
        conv_errcode = SREC_FORMAT_ERROR;
        return 0;
    }
    int n = static_cast<int8_t>(rec->byte);
    if (n < 0) n = 0;

    BYTE count = static_cast<BYTE>(rec->byte + 5);
    unsigned sum = count;
    write_hex_byte(dst + 2, count);
    for (int i = 0; i < 4; ++i) {
        BYTE b = static_cast<BYTE>(rec->load_addr >> (24 - 8 * i));
        write_hex_byte(dst + 4 + 2 * i, b);
        sum += b;
    }
    for (int i = 0; i < n; ++i) {
        // Data text starts at 12: two characters for the type, two for the count and eight for the
        // address.
        write_hex_byte(dst + 12 + 2 * i, rec->data[i]);
        sum += rec->data[i];
    }
    write_hex_byte(dst + 12 + 2 * n, static_cast<BYTE>(~sum));
    conv_errcode = SREC_OK;
    // With 121 data bytes the length is 256 and the answer 0, as for a rejected type; only
    // conv_errcode tells the two apart.
    return static_cast<BYTE>(14 + 2 * n);
}

BYTE get_conv_detail_err() { return conv_errcode; }
