// The ZB program file and ZB7 project file records, and their CRC-16.
#include "sdcard/sd_plc_zbfile.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "kernel/endian.h"

namespace {

// The standard table of the bit-reversed CCITT polynomial.
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        // Each pass drops one low bit and, if it was set, folds in 0x8408. For i = 1 the values
        // run 0x8408, 0x4204, 0x2102, 0x1081, 0x8C48, 0x4624, 0x2312, 0x1189, the last being the
        // entry asserted below.
        for (int b = 0; b < 8; ++b) c = (c & 1) != 0 ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint16_t, 256> CRC_CCITT_TBL = make_crc_table();
// A change to the generator that alters either entry stops the build.
static_assert(CRC_CCITT_TBL[1] == 0x1189 && CRC_CCITT_TBL[255] == 0x0F78);

constexpr uint32_t CRC_FILE_PIECE = 512;

}  // namespace

void decode_zb_header(const uint8_t* b, ZB_HEADER* h) {
    std::memcpy(h->discrim_char, b, 4);
    h->discrim_info = get_le16(b + 4);
    h->version = get_le16(b + 6);
    h->plc_info.zb_code = b[8];
    h->plc_info.zb_extension = get_le16(b + 9);
    h->info_seek = get_le32(b + 11);
    h->info_num = get_le16(b + 15);
}

void encode_zb_header(const ZB_HEADER& h, uint8_t* b) {
    std::memcpy(b, h.discrim_char, 4);
    put_le16(b + 4, h.discrim_info);
    put_le16(b + 6, h.version);
    b[8] = h.plc_info.zb_code;
    put_le16(b + 9, h.plc_info.zb_extension);
    put_le32(b + 11, h.info_seek);
    put_le16(b + 15, h.info_num);
}

// The one-byte version puts data_seek at the odd offset 3, so it is assembled from bytes.
void decode_zb_mng_info(const uint8_t* b, ZB_DATA_MNG_INFO* e) {
    e->type = get_le16(b);
    e->version = b[2];
    e->data_seek = get_le32(b + 3);
}

void encode_zb_mng_info(const ZB_DATA_MNG_INFO& e, uint8_t* b) {
    put_le16(b, e.type);
    b[2] = e.version;
    put_le32(b + 3, e.data_seek);
}

// Unlike the program file's table entry, version takes two bytes here, which moves data_seek to
// offset 4.
void decode_zor_config_mng_info(const uint8_t* b, ZOR_CONFIG_MNG_INFO* e) {
    e->type = get_le16(b);
    e->version = get_le16(b + 2);
    e->data_seek = get_le32(b + 4);
}

// All 12 slots are filled whatever num says, and num is stored unchecked. The slots end at 2 + 12
// * 10 = 122, where dummy begins.
void decode_project_header(const uint8_t* b, PROJECT_HEADER* h) {
    h->num = get_le16(b);
    for (int i = 0; i < PROJECT_DATA_INFO_MAX; ++i) {
        const uint8_t* e = b + 2 + i * PROJECT_DATA_INFO_BYTES;
        h->project_data_info[i] = PROJECT_DATA_INFO{get_le16(e), get_le32(e + 2), get_le16(e + 6), get_le16(e + 8)};
    }
    h->dummy = get_le16(b + 122);
    h->checkcode = get_le16(b + 124);
    h->crc_code = get_le16(b + 126);
}

// The CRC is written as given, not computed: it covers the encoded bytes 0 to 125, so those must
// be final before crc_code is set.
void encode_project_header(const PROJECT_HEADER& h, uint8_t* b) {
    put_le16(b, h.num);
    for (int i = 0; i < PROJECT_DATA_INFO_MAX; ++i) {
        uint8_t* e = b + 2 + i * PROJECT_DATA_INFO_BYTES;
        const PROJECT_DATA_INFO& d = h.project_data_info[i];
        put_le16(e, d.code);
        put_le32(e + 2, d.size);
        put_le16(e + 6, d.version);
        put_le16(e + 8, d.crc_code);
    }
    put_le16(b + 122, h.dummy);
    put_le16(b + 124, h.checkcode);
    put_le16(b + 126, h.crc_code);
}

void decode_project_security(const uint8_t* b, PROJECT_SECURITY* s) {
    s->exsist_password = get_le16(b + 64);
    s->limit_setting = get_le16(b + 68);
    s->no_upload_setting = get_le16(b + 70);
    std::memcpy(s->password_data, b + 80, ZB0H_PASSWORD_DATA_BYTES);
}

// The result can be passed back as crc to continue over the next piece. From 0xFFFF, one byte 0x00
// picks entry 0xFF: 0x00FF ^ 0x0F78 = 0x0F87.
uint16_t CalCRC_CCITT(uint16_t crc, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ CRC_CCITT_TBL[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

// Starts at the file's current position, so the caller seeks first. A CRC is at most 0xFFFF, which
// keeps -1 distinct in the wider return type.
int32_t file_read_CalCRC_CCITT(uint16_t crc, PCFD fd, uint32_t count) {
    std::array<uint8_t, CRC_FILE_PIECE> piece{};
    while (count > 0) {
        const uint32_t n = count < CRC_FILE_PIECE ? count : CRC_FILE_PIECE;
        const long got = read_sd_file(fd, piece.data(), n);
        // End of file counts as failure too; continuing on 0 would loop forever, as count would
        // not shrink.
        if (got <= 0) return -1;
        crc = CalCRC_CCITT(crc, piece.data(), static_cast<uint32_t>(got));
        count -= static_cast<uint32_t>(got);
    }
    return crc;
}

// On false, buf may already hold part of the data.
bool read_zb_file_at(PCFD fd, long offset, uint8_t* buf, uint32_t n) {
    if (file_seek(fd, offset, SEEK_SET) != OK) return false;
    uint32_t got = 0;
    // A read may return fewer bytes than asked, so the rest is requested until n are in.
    while (got < n) {
        const long r = read_sd_file(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<uint32_t>(r);
    }
    return true;
}
