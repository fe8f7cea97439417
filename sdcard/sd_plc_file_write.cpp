// Writing of an uploaded PLC program: the one buffered output file, the
// ZB program file assembled phase by phase from the PLC's portions, the
// ZB7 project file with its security part, CRCs and ciphering, and the
// comment files.
#include "sdcard/sd_plc_file_write.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "kernel/endian.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_nop.h"
#include "sdcard/sd_plc_zbfile.h"
#include "sysscreens/sysmenu.h"

namespace {

// ---- the buffered output file ----

struct PLC_FILE_WRITE_INFO {
    // Work memory of PLC_FILE_WRITE_BUF_BYTES, taken by init_sd_plc_file_write;
    // open_plc_file_write refuses to open while it is null.
    uint8_t* buffer;
    uint32_t used;  // bytes buffered (32,768 - rest_buff)
    // -1 means no file is open. The two paths are used only while a file is open.
    PCFD pcfd;
    std::string final_path;  // the name the file takes when complete
    std::string temp_path;   // the name it is written under
};

PLC_FILE_WRITE_INFO plc_file_write_info{nullptr, 0, -1, {}, {}};

// Forgets the buffered bytes without writing them, so it belongs after a successful flush, at an
// open or at a discard.
void init_sd_plc_file_buff() { plc_file_write_info.used = 0; }

// ---- the ZB program file ----

constexpr int RUN_PHASE_MAX = 20;
// Indexes into ZB_FILE_INFO::size. The three ZOR parts take 6, 7 and 8 and are reached as
// SIZE_ZOR1 + i.
constexpr int SIZE_HEAD = 0;
constexpr int SIZE_SYSREG = 1;
constexpr int SIZE_PROG1 = 2;
constexpr int SIZE_PROG2 = 3;
constexpr int SIZE_MACHINE = 4;
constexpr int SIZE_CONFIG = 5;
constexpr int SIZE_ZOR1 = 6;

// Phase codes.
constexpr int PH_FILE_HEAD = 0;
constexpr int PH_READ_HEAD = 1;
constexpr int PH_SYSREG = 2;
constexpr int PH_PROG_ENTRY = 3;
constexpr int PH_PROG1 = 4;
constexpr int PH_MACHINE = 5;
constexpr int PH_CONFIG = 6;
// A mark rather than a part of the file: it ends one read sequence of the PLC, and
// write_rom_file_zb answers PLC_FILE_COMPLETE on reaching it. The two ZOR end codes work the same
// way.
constexpr int PH_READ_END = 7;
// The second read delivers a head and the system registers again. These two phases consume those
// bytes without storing them.
constexpr int PH_READ2_HEAD = 8;
constexpr int PH_READ2_SYSREG = 9;
constexpr int PH_PROG2 = 10;
constexpr int PH_ZOR_TABLE = 13;
constexpr int PH_ZOR1 = 14;
constexpr int PH_ZOR1_END = 15;
constexpr int PH_ZOR2 = 16;
constexpr int PH_ZOR2_END = 17;
constexpr int PH_ZOR3 = 18;
constexpr int PH_FILE_END = 19;

constexpr uint16_t ZB_TABLE_VERSION = 0x10;
constexpr uint16_t ZB_FILE_DISCRIM = 0xFFFE;
constexpr uint16_t ZB_FILE_VERSION = 0x0100;
constexpr int ZB_TITLE_BYTES = 40;
constexpr int ZB_DESIGNER_BYTES = 12;
constexpr int ZOR_PART_HEAD_BYTES = 4;

// State of the running upload. phase_idx points into run_phase; sub_phase is 0 until the phase's
// head is written and 1 while its bytes arrive. next_seek is the file offset behind all bytes put
// so far, buffered ones included, and the seeks in the file's tables are derived from it, so each
// put must be counted there.
struct ZB_FILE_INFO {
    int phase_idx;
    int sub_phase;
    uint32_t size[ZB_UPLOAD_SIZES];
    int32_t rest_phase_size;
    int32_t next_seek;
    uint16_t prog_cnt;
    int run_phase[RUN_PHASE_MAX];
    // A ZOR part's byte waiting for the other byte of its word (a portion
    // may end inside a word).
    bool swap_pending;
    uint8_t swap_byte;
};

ZB_FILE_INFO zb_file_info{};
bool zb_is_project = false;

// ---- comment files ----

constexpr int COMMENT_TYPES = 3;

// One comment type's progress. phase is 0 when the next call begins a block and 1 inside one;
// rest_size is what the current block still lacks.
struct KPX_WRITE_INFO {
    int phase;
    uint32_t block_size[GENEMEM_BLOCKS];
    uint16_t block_num;
    int32_t rest_size;
};

std::array<KPX_WRITE_INFO, COMMENT_TYPES> kpx_write_info{};

// Decides between the two file forms: these two types get a project folder with an enciphered
// file, the others a plain program file.
bool is_project_plc() {
    const uint8_t type = GetPLCType();
    return type == 0xB0 || type == 0xB1;
}

// Buffered bytes from data (any count, in pieces the buffer takes).
bool put_bytes(const uint8_t* data, uint32_t n) {
    while (n > 0) {
        // get_buffer_plc_file refuses more than a whole buffer, so longer data is cut: 70,000
        // bytes go as 32,768, 32,768 and 4,464.
        const uint32_t c = std::min(n, PLC_FILE_WRITE_BUF_BYTES);
        uint8_t* out = get_buffer_plc_file(c);
        if (out == nullptr) return false;
        std::memcpy(out, data, c);
        data += c;
        n -= c;
    }
    return true;
}

// Bytes the PLC delivers for a phase. Tables, marks and the file head give 0, so they finish at
// once without using up received data.
int32_t phase_length(int code) {
    const uint32_t* s = zb_file_info.size;
    switch (code) {
    case PH_READ_HEAD:
    case PH_READ2_HEAD: return static_cast<int32_t>(s[SIZE_HEAD]);
    case PH_SYSREG:
    case PH_READ2_SYSREG: return static_cast<int32_t>(s[SIZE_SYSREG]);
    case PH_PROG1: return static_cast<int32_t>(s[SIZE_PROG1]);
    case PH_PROG2: return static_cast<int32_t>(s[SIZE_PROG2]);
    case PH_MACHINE: return static_cast<int32_t>(s[SIZE_MACHINE]);
    case PH_CONFIG: return static_cast<int32_t>(s[SIZE_CONFIG]);
    case PH_ZOR1: return static_cast<int32_t>(s[SIZE_ZOR1]);
    case PH_ZOR2: return static_cast<int32_t>(s[SIZE_ZOR1 + 1]);
    case PH_ZOR3: return static_cast<int32_t>(s[SIZE_ZOR1 + 2]);
    default: return 0;
    }
}

bool has_programs() { return zb_file_info.size[SIZE_PROG1] + zb_file_info.size[SIZE_PROG2] > 0; }
bool has_zor() {
    return zb_file_info.size[SIZE_ZOR1] > 0 || zb_file_info.size[SIZE_ZOR1 + 1] > 0 ||
           zb_file_info.size[SIZE_ZOR1 + 2] > 0;
}

// Rounds up, so an odd last byte still counts as a word: 5 bytes give 3 words.
uint32_t words_of(uint32_t bytes) { return (bytes + 1) / 2; }

// The file header and the data-management table.
bool write_zb_file_head() {
    // The file is written front to back, so the table's seeks are worked out from the reported
    // sizes before any of the parts has arrived. The sizes and prog_cnt must be final by now.
    const uint32_t* s = zb_file_info.size;
    std::array<uint16_t, 5> types{};
    std::array<uint32_t, 5> lengths{};
    uint16_t n = 0;
    types[n] = ZB_TYPE_SYSREG;
    lengths[n++] = DATA_HEADER_INFO_BYTES + s[SIZE_SYSREG];
    if (has_programs()) {
        uint32_t area = 2 + 4u * zb_file_info.prog_cnt + DATA_HEADER_INFO_BYTES + s[SIZE_PROG1];
        if (zb_file_info.prog_cnt > 1) area += DATA_HEADER_INFO_BYTES + s[SIZE_PROG2];
        types[n] = ZB_TYPE_PROGRAM;
        lengths[n++] = area;
    }
    if (s[SIZE_MACHINE] > 0) {
        types[n] = ZB_TYPE_MACHINE;
        lengths[n++] = DATA_HEADER_INFO_BYTES + s[SIZE_MACHINE];
    }
    if (s[SIZE_CONFIG] > 0) {
        types[n] = ZB_TYPE_CONFIG;
        lengths[n++] = DATA_HEADER_INFO_BYTES + s[SIZE_CONFIG];
    }
    // The last entry of the table needs no length, as no seek is derived from it.
    if (has_zor()) types[n++] = ZB_TYPE_ZOR_CONFIG;

    const uint32_t head_bytes = ZB_ALL_HEADER_BYTES + ZB_MNG_INFO_BYTES * n;
    uint8_t* out = get_buffer_plc_file(head_bytes);
    if (out == nullptr) return false;
    // The place in the buffer still holds bytes of earlier output, so fields not set below would
    // carry them into the file.
    std::memset(out, 0, head_bytes);
    ZB_HEADER h{};
    h.discrim_char[0] = 'Z';
    h.discrim_char[1] = 'B';
    h.discrim_info = ZB_FILE_DISCRIM;
    h.version = ZB_FILE_VERSION;
    h.plc_info.zb_code = GetPLCType();
    h.plc_info.zb_extension = get_extension_plc_type(GetPLCType(), GetPLCTotalProg());
    h.info_seek = ZB_ALL_HEADER_BYTES;
    h.info_num = n;
    encode_zb_header(h, out);
    std::memset(out + ZB_HEADER_FIELDS_BYTES, ' ', ZB_TITLE_BYTES + ZB_DESIGNER_BYTES);
    // Seeks count from the file start, and the first part, the system registers, follows the table
    // directly.
    uint32_t seek = head_bytes;
    for (uint16_t k = 0; k < n; ++k) {
        const ZB_DATA_MNG_INFO e{types[k], static_cast<uint8_t>(ZB_TABLE_VERSION), seek};
        encode_zb_mng_info(e, out + ZB_ALL_HEADER_BYTES + ZB_MNG_INFO_BYTES * k);
        seek += lengths[k];
    }
    zb_file_info.next_seek += static_cast<int32_t>(head_bytes);
    return true;
}

// Writes what stands in front of a phase's own bytes and counts it in next_seek. Codes without a
// head succeed and write nothing. PH_FILE_HEAD also opens the output file, so it has to be the
// first phase of a program file.
bool write_zb_head(int code) {
    ZB_FILE_INFO& z = zb_file_info;
    switch (code) {
    case PH_FILE_HEAD:
        if (open_plc_file_write(get_plc_write_target_zb()) != OK) return false;
        return write_zb_file_head();
    case PH_SYSREG:
    case PH_PROG1:
    case PH_MACHINE:
    case PH_CONFIG:
    case PH_PROG2: {
        uint8_t* out = get_buffer_plc_file(DATA_HEADER_INFO_BYTES);
        if (out == nullptr) return false;
        std::memset(out, 0, DATA_HEADER_INFO_BYTES);
        // The length is stored in 16-bit words although the PLC reports bytes: 1,000 bytes are
        // stored as 500.
        put_le32(out, words_of(static_cast<uint32_t>(phase_length(code))));
        z.next_seek += DATA_HEADER_INFO_BYTES;
        return true;
    }
    case PH_PROG_ENTRY: {
        // A count word and one 4-byte seek for each program area: 6 bytes for one area, 10 for
        // two.
        const uint32_t bytes = 2 + 4u * z.prog_cnt;
        uint8_t* out = get_buffer_plc_file(bytes);
        if (out == nullptr) return false;
        put_le16(out, z.prog_cnt);
        // The seek is absolute and has to skip this small table itself, which next_seek does not
        // yet include.
        const uint32_t seek0 = static_cast<uint32_t>(z.next_seek) + bytes;
        put_le32(out + 2, seek0);
        if (z.prog_cnt > 1) put_le32(out + 6, seek0 + DATA_HEADER_INFO_BYTES + z.size[SIZE_PROG1]);
        z.next_seek += static_cast<int32_t>(bytes);
        return true;
    }
    case PH_ZOR_TABLE: {
        uint8_t* out = get_buffer_plc_file(ZOR_CONFIG_MNG_BYTES);
        if (out == nullptr) return false;
        put_le32(out, ZOR_CONFIG_INFO_MAX);
        uint32_t seek = static_cast<uint32_t>(z.next_seek) + ZOR_CONFIG_MNG_BYTES;
        for (uint32_t i = 0; i < ZOR_CONFIG_INFO_MAX; ++i) {
            uint8_t* e = out + 4 + ZOR_CONFIG_MNG_INFO_BYTES * i;
            put_le16(e, static_cast<uint16_t>(i + 1));
            put_le16(e + 2, ZB_TABLE_VERSION);
            put_le32(e + 4, seek);
            seek += z.size[SIZE_ZOR1 + i] + ZOR_PART_HEAD_BYTES;
        }
        z.next_seek += ZOR_CONFIG_MNG_BYTES;
        return true;
    }
    case PH_ZOR1:
    case PH_ZOR2:
    case PH_ZOR3: {
        uint8_t* out = get_buffer_plc_file(ZOR_PART_HEAD_BYTES);
        if (out == nullptr) return false;
        put_le32(out, words_of(static_cast<uint32_t>(phase_length(code))));
        z.next_seek += ZOR_PART_HEAD_BYTES;
        // A byte held back belongs to one part only and must not be paired with the first byte of
        // the next.
        z.swap_pending = false;
        return true;
    }
    default: return true;
    }
}

// A ZOR part's bytes with the two bytes of every 16-bit word exchanged; a
// word split between portions is completed by the next one, and the odd
// last byte of a part is stored as it is.
bool put_swapped(const uint8_t* data, uint32_t n, bool part_ends) {
    // Example: the portion 11 22 33 stores 22 11 and holds 33; the next portion, starting with 44,
    // first stores 44 33. If the part ended after 33 instead, 33 would be stored alone.
    ZB_FILE_INFO& z = zb_file_info;
    uint32_t i = 0;
    if (z.swap_pending && n > 0) {
        const uint8_t pair[2] = {data[0], z.swap_byte};
        if (!put_bytes(pair, 2)) return false;
        z.swap_pending = false;
        i = 1;
    }
    // The condition needs a full pair, so an odd byte at the end is left for the step below.
    for (; i + 1 < n; i += 2) {
        const uint8_t pair[2] = {data[i + 1], data[i]};
        if (!put_bytes(pair, 2)) return false;
    }
    if (i < n) {
        z.swap_pending = true;
        z.swap_byte = data[i];
    }
    if (part_ends && z.swap_pending) {
        if (!put_bytes(&z.swap_byte, 1)) return false;
        z.swap_pending = false;
    }
    return true;
}

// ---- the ZB7 project file ----

constexpr int PROJECT_START_BYTES = PROJECT_HEADER_BYTES + CPU_CONFIGURATION_BYTES;
// A value written into the security part, unlike the byte offsets that follow.
constexpr int SECURITY_USED_WORDS = 48;
constexpr int SECURITY_EXIST_PASSWORD = 64;
constexpr int SECURITY_LIMIT_SETTING = 68;
constexpr int SECURITY_NO_UPLOAD_SETTING = 70;
constexpr int SECURITY_PASSWORD_DATA = 80;
constexpr int CPU_CONFIG_CHECKCODE1 = 2;
constexpr int CPU_CONFIG_CHECKCODE2 = 4;
// Bit numbers for sysmenu_bit; the panel's own settings decide the two flags, not the PLC's data.
constexpr DWORD SYSMENU_BIT_NO_UPLOAD = 128;
constexpr DWORD SYSMENU_BIT_LIMIT = 130;
constexpr uint32_t PROJECT_SECURITY_WORDS = PROJECT_SECURITY_BYTES / 2;

// The PLC's header and CPU configuration become the file's header, the
// security part (which takes the password out of the CPU configuration) and
// the upload's blank CPU configuration.
bool start_project_file(const uint8_t* data) {
    // The caller has checked that data holds PROJECT_START_BYTES. Header and configuration are
    // copied because they are changed here, while the portion is read-only.
    const char* folder = get_plc_write_target_zb();
    if (mkdir_sd(folder) == MKDIR_CHDIR_NG) return false;
    const std::string path = std::string(folder) + "/" + get_zb0h_auto_filename();
    // From here on a failure returns with the file still open; discard_plc_file_write closes it
    // and deletes the temporary file.
    if (open_plc_file_write(path.c_str()) != OK) return false;

    std::array<uint8_t, PROJECT_HEADER_BYTES> h{};
    std::array<uint8_t, CPU_CONFIGURATION_BYTES> c{};
    std::memcpy(h.data(), data, h.size());
    std::memcpy(c.data(), data + PROJECT_HEADER_BYTES, c.size());
    const uint8_t* key = get_aes_fix_key(AES_KEY_PROJECT);
    if (AesDecrypt(key, c.data(), c.size()) != 0) return false;

    // The security entry takes the first place, so the PLC's list must
    // leave one free.
    const uint16_t num = get_le16(h.data());
    if (num == 0 || num >= PROJECT_DATA_INFO_MAX) {
        set_sd_error_code(SD_ERR_WRITE);
        return false;
    }

    std::array<uint8_t, PROJECT_SECURITY_BYTES> s{};
    put_le16(s.data(), 1);
    put_le16(s.data() + 2, 1);
    put_le16(s.data() + 4, SECURITY_USED_WORDS);
    // Without this flag the password fields of the security part stay zero.
    if (get_le16(c.data() + CPU_CONFIG_ENTRY_FLAG) == CPU_CONFIG_PASSWORD_SET) {
        put_le16(s.data() + SECURITY_EXIST_PASSWORD, 1);
        std::memcpy(s.data() + SECURITY_PASSWORD_DATA, c.data() + CPU_CONFIG_PASSWORD_DATA_EX, ZB0H_PASSWORD_DATA_BYTES);
    }
    put_le16(s.data() + SECURITY_NO_UPLOAD_SETTING, sysmenu_bit(SYSMENU_BIT_NO_UPLOAD) == 1 ? 1 : 0);
    put_le16(s.data() + SECURITY_LIMIT_SETTING, sysmenu_bit(SYSMENU_BIT_LIMIT) == 1 ? 1 : 0);

    put_le16(h.data(), static_cast<uint16_t>(num + 1));
    // Moves the PLC's entries up by one place, with memmove because source and target overlap.
    // With 3 entries, places 0 to 2 become 1 to 3 and the count becomes 4. What falls out of the
    // last place was unused, as num is below the maximum.
    std::memmove(h.data() + 2 + PROJECT_DATA_INFO_BYTES, h.data() + 2,
                 PROJECT_DATA_INFO_BYTES * (PROJECT_DATA_INFO_MAX - 1));
    uint8_t* e0 = h.data() + 2;
    put_le16(e0, PROJECT_CODE_SECURITY);
    // Lengths in this table are in words; finish_project_file doubles them to get bytes.
    put_le32(e0 + 2, PROJECT_SECURITY_WORDS);
    put_le16(e0 + 6, 0);
    // Taken over the clear bytes, so it must precede the enciphering of s. finish_project_file
    // starts at entry 1 and leaves this CRC as it is.
    put_le16(e0 + 8, CalCRC_CCITT(CRC_CCITT_INIT, s.data(), s.size()));

    // The array is reused for the blank configuration: apart from the password data, nothing the
    // PLC sent in it reaches the file.
    c.fill(0);
    put_le16(c.data() + CPU_CONFIG_CHECKCODE1, 0xAA55);
    put_le16(c.data() + CPU_CONFIG_CHECKCODE2, 0x55AA);

    const bool enciphered = AesEncrypt(key, s.data(), s.size()) == 0;
    // The security part is kept in clear nowhere once it is written.
    const bool ok = enciphered && put_bytes(h.data(), h.size()) && put_bytes(s.data(), s.size()) &&
                    put_bytes(c.data(), c.size());
    s.fill(0);
    // The file grows by PROJECT_SECURITY_BYTES more than was received, because the security part
    // is inserted here.
    if (ok) zb_file_info.next_seek += PROJECT_HEADER_BYTES + PROJECT_SECURITY_BYTES + CPU_CONFIGURATION_BYTES;
    return ok;
}

// The CRCs of the data parts and of the header, then the header enciphered
// in place.
bool finish_project_file(PCFD fd) {
    // Runs from close_plc_file_write after the flush, since it reads the written file back: the
    // data CRCs are known only once every part is on the card.
    std::array<uint8_t, PROJECT_HEADER_BYTES> h{};
    if (!read_zb_file_at(fd, 0, h.data(), h.size())) return false;
    // The loop below does no seek of its own: each CRC read begins where the one before ended.
    // Entry 1 therefore starts with the CPU configuration, right behind the security part.
    if (file_seek(fd, PROJECT_HEADER_BYTES + PROJECT_SECURITY_BYTES, SEEK_SET) != OK) return false;
    // The count comes from the file; the limit keeps the entry pointer inside h.
    const uint16_t num = std::min<uint16_t>(get_le16(h.data()), PROJECT_DATA_INFO_MAX);
    for (uint16_t k = 1; k < num; ++k) {
        uint8_t* e = h.data() + 2 + PROJECT_DATA_INFO_BYTES * k;
        // A length of 100 words reads 200 bytes. A negative result is a failed read, which is why
        // the CRC comes in a wider type.
        const int32_t crc = file_read_CalCRC_CCITT(CRC_CCITT_INIT, fd, 2 * get_le32(e + 2));
        if (crc < 0) return false;
        put_le16(e + 8, static_cast<uint16_t>(crc));
    }
    // Covers the entries with the CRCs just stored, so it must follow the loop and precede the
    // enciphering.
    put_le16(h.data() + PROJECT_HEADER_CRC_BYTES, CalCRC_CCITT(CRC_CCITT_INIT, h.data(), PROJECT_HEADER_CRC_BYTES));
    if (AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), h.data(), h.size()) != 0) return false;
    // The CRC reads left the position behind the data; the enciphered header has the same size and
    // replaces the clear one at the start.
    if (file_seek(fd, 0, SEEK_SET) != OK) return false;
    return write_to_data(fd, h.data(), h.size()) == OK;
}

bool finalize_write_rom_zb() {
    if (close_plc_file_write(1) != OK) return false;
    // Runs only after the close succeeded, when the file already bears its target name. Project
    // files and files without programs skip it.
    if (!zb_is_project && has_programs()) return delete_nop_code() == OK;
    return true;
}

bool is_read_end(int code) { return code == PH_READ_END || code == PH_ZOR1_END || code == PH_ZOR2_END; }

// Feeds one portion through as many phases as it covers. With phases of 30 and 50 bytes, a portion
// of 100 completes both and gives its last 20 to the phase after them. phase_idx, sub_phase and
// rest_phase_size carry the position over to the next call.
PLC_FILE_RESULT write_rom_file_zb(const uint8_t* data, int32_t size, BOOL is_all_recv) {
    ZB_FILE_INFO& z = zb_file_info;
    int32_t left = size;
    for (;;) {
        if (z.phase_idx < 0 || z.phase_idx >= RUN_PHASE_MAX) return PLC_FILE_ERROR;
        const int code = z.run_phase[z.phase_idx];
        // Checked before a head is written, so a new phase starts only when bytes are there. Once
        // all is received the loop goes on without bytes, so that phases of length 0 can still
        // run.
        if (left <= 0 && is_all_recv == FALSE) return PLC_FILE_CONTINUE;
        if (z.sub_phase == 0) {
            z.rest_phase_size = phase_length(code);
            if (zb_is_project && code == PH_PROG1) {
                // The start block is not gathered from several portions: a first portion shorter
                // than PROJECT_START_BYTES is an error.
                if (left < PROJECT_START_BYTES || z.rest_phase_size < PROJECT_START_BYTES ||
                    !start_project_file(data)) {
                    return PLC_FILE_ERROR;
                }
                data += PROJECT_START_BYTES;
                left -= PROJECT_START_BYTES;
                // The reported program size includes the start block, which start_project_file has
                // already dealt with.
                z.rest_phase_size -= PROJECT_START_BYTES;
            } else if (!write_zb_head(code)) {
                return PLC_FILE_ERROR;
            }
            z.sub_phase = 1;
        }
        const int32_t n = std::min(z.rest_phase_size, std::max(left, 0));
        // Also true for a phase of length 0, where both sides are 0.
        const bool part_ends = n == z.rest_phase_size;
        switch (code) {
        case PH_SYSREG:
        case PH_PROG1:
        case PH_MACHINE:
        case PH_CONFIG:
        case PH_PROG2:
            if (!put_bytes(data, static_cast<uint32_t>(n))) return PLC_FILE_ERROR;
            z.next_seek += n;
            break;
        case PH_ZOR1:
        case PH_ZOR2:
        case PH_ZOR3:
            if (!put_swapped(data, static_cast<uint32_t>(n), part_ends)) return PLC_FILE_ERROR;
            // n includes a byte still held back; that byte is stored before the part ends, so
            // next_seek is exact again at the next head.
            z.next_seek += n;
            break;
        default: break;  // passed over
        }
        data += n;
        left -= n;
        z.rest_phase_size -= n;
        if (z.rest_phase_size != 0) {
            // The PLC said its read was complete with bytes of the phase
            // still missing: the file would not match its own table.
            if (left <= 0 && is_all_recv == TRUE) return PLC_FILE_ERROR;
            continue;
        }
        ++z.phase_idx;
        z.sub_phase = 0;
        if (z.phase_idx >= RUN_PHASE_MAX) return PLC_FILE_ERROR;
        const int next = z.run_phase[z.phase_idx];
        if (is_read_end(next)) {
            // Steps over the mark, so that the first portion of the next read sequence meets the
            // phase behind it.
            ++z.phase_idx;
            return PLC_FILE_COMPLETE;
        }
        // The file is closed in the same call that takes its last byte; no further call is needed.
        if (next == PH_FILE_END) return finalize_write_rom_zb() ? PLC_FILE_COMPLETE : PLC_FILE_ERROR;
    }
}

}  // namespace

// ---- the buffered output file ----

STATUS init_sd_plc_file_write() {
    // Forgets the handle without closing it, so no output file may be open when this runs.
    PLC_FILE_WRITE_INFO& w = plc_file_write_info;
    w.buffer = static_cast<uint8_t*>(sd_plc_mem_alloc(PLC_FILE_WRITE_BUF_BYTES));
    w.pcfd = -1;
    w.final_path.clear();
    w.temp_path.clear();
    init_sd_plc_file_buff();
    return w.buffer != nullptr ? OK : NG;
}

std::string get_plc_file_temp_name(const std::string& full_path) {
    // A dot in a folder name is no extension, so only a dot behind the last slash counts.
    // "/a/P1.zb" becomes "/a/P1.up~", while "/a.b/P1" becomes "/a.b/P1.up~". "P1.zb" and "P1.kpx"
    // share one temporary name, which works because only one file is open at a time.
    const size_t slash = full_path.rfind('/');
    const size_t dot = full_path.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? full_path.substr(0, dot) : full_path;
    return stem + ".up~";
}

STATUS open_plc_file_write(const char* name) {
    PLC_FILE_WRITE_INFO& w = plc_file_write_info;
    // A second open is refused while a file is open, since buffer and handle exist once.
    if (name == nullptr || name[0] == '\0' || w.buffer == nullptr || w.pcfd != -1) return NG;
    const std::string final_path = sd_full_path(name);
    const std::string temp_path = get_plc_file_temp_name(final_path);
    PCFD fd = -1;
    if (open_sd_file_write(temp_path.c_str(), &fd) != OK) return NG;
    // The state changes only after the open succeeded; a failed one leaves the writer closed.
    w.pcfd = fd;
    w.final_path = final_path;
    w.temp_path = temp_path;
    init_sd_plc_file_buff();
    return OK;
}

BOOL is_plc_file_opened() { return plc_file_write_info.pcfd != -1 ? TRUE : FALSE; }

uint8_t* get_buffer_plc_file(uint32_t size) {
    PLC_FILE_WRITE_INFO& w = plc_file_write_info;
    if (w.buffer == nullptr || w.pcfd == -1 || size > PLC_FILE_WRITE_BUF_BYTES) return nullptr;
    // With 32,000 bytes used, 768 are free: a request for 1,000 flushes first and then starts at
    // the buffer's beginning.
    if (PLC_FILE_WRITE_BUF_BYTES - w.used < size && flush_buffer_plc_file() != OK) return nullptr;
    uint8_t* p = w.buffer + w.used;
    // The place counts as used at once, so the caller must fill all of it before the next request,
    // which may flush it to the file.
    w.used += size;
    return p;
}

STATUS flush_buffer_plc_file() {
    PLC_FILE_WRITE_INFO& w = plc_file_write_info;
    if (w.pcfd == -1) return NG;
    if (w.used == 0) return OK;
    // On a failed write the bytes stay buffered and the file stays open.
    if (write_to_data(w.pcfd, w.buffer, w.used) != OK) return NG;
    init_sd_plc_file_buff();
    return OK;
}

STATUS close_plc_file_write(int is_program_file) {
    PLC_FILE_WRITE_INFO& w = plc_file_write_info;
    if (w.pcfd == -1) return NG;
    // If the flush or the project's finish fails, the file stays open and discard_plc_file_write
    // has to clear up. Later failures delete the temporary file here.
    if (flush_buffer_plc_file() != OK) return NG;
    if (is_program_file == 1 && zb_is_project && !finish_project_file(w.pcfd)) return NG;
    const STATUS closed = close_sd_file(w.pcfd, SD_ERR_WRITE);
    // Given up even when the close failed; otherwise each later open would be refused.
    w.pcfd = -1;
    if (closed != OK) {
        delete_file(w.temp_path.c_str());
        return NG;
    }
    if (sd_mv(w.temp_path.c_str(), w.final_path.c_str()) != OK) {
        delete_file(w.temp_path.c_str());
        return NG;
    }
    return OK;
}

STATUS discard_plc_file_write() {
    PLC_FILE_WRITE_INFO& w = plc_file_write_info;
    // With nothing open this is a success, so a failure path may call it without knowing how far
    // the write got.
    if (w.pcfd == -1) return OK;
    close_sd_file(w.pcfd, 0);
    w.pcfd = -1;
    init_sd_plc_file_buff();
    if (is_exist_sd_file(w.temp_path.c_str()) == TRUE && delete_file(w.temp_path.c_str()) != OK) {
        set_sd_error_code(SD_ERR_WRITE);
        return NG;
    }
    return OK;
}

// ---- the ZB program file ----

STATUS init_sd_plc_write_zb() {
    // Clears the size array too, so this must run before the PLC's sizes are filled in.
    zb_file_info = ZB_FILE_INFO{};
    zb_is_project = false;
    return init_sd_plc_write_zb_nop();
}

STATUS prepare_sd_plc_write() {
    set_run_phase_zb_rom();
    return OK;
}

// Needs the sizes in place, because empty parts get no phase. A PLC with system registers and one
// program, but no machine, configuration or ZOR data, gives 0, 1, 2, 3, 4, 19.
void set_run_phase_zb_rom() {
    ZB_FILE_INFO& z = zb_file_info;
    const uint32_t* s = z.size;
    // The file format holds one or two program areas.
    z.prog_cnt = static_cast<uint16_t>(std::clamp<int>(GetPLCProgNum(), 1, PROG_AREA_MAX));
    zb_is_project = is_project_plc();
    int n = 0;
    auto add = [&](int code) {
        // The longest list, with two programs and every part present, has 19 codes including the
        // end code, so none is dropped here.
        if (n < RUN_PHASE_MAX) z.run_phase[n++] = code;
    };
    if (zb_is_project) {
        // A project upload is a single stream: start_project_file handles its first bytes and the
        // rest is stored as received.
        add(PH_PROG1);
    } else {
        add(PH_FILE_HEAD);
        add(PH_READ_HEAD);
        add(PH_SYSREG);
        if (has_programs()) {
            add(PH_PROG_ENTRY);
            add(PH_PROG1);
        }
        if (s[SIZE_MACHINE] > 0) add(PH_MACHINE);
        if (s[SIZE_CONFIG] > 0) add(PH_CONFIG);
        if (has_zor()) {
            add(PH_READ_END);
            add(PH_ZOR_TABLE);
            if (s[SIZE_ZOR1] > 0) {
                add(PH_ZOR1);
                add(PH_ZOR1_END);
            }
            if (s[SIZE_ZOR1 + 1] > 0) {
                add(PH_ZOR2);
                add(PH_ZOR2_END);
            }
            if (s[SIZE_ZOR1 + 2] > 0) add(PH_ZOR3);
        }
        if (z.prog_cnt > 1) {
            add(PH_READ_END);
            add(PH_READ2_HEAD);
            add(PH_READ2_SYSREG);
            if (has_programs()) add(PH_PROG2);
        }
    }
    add(PH_FILE_END);
    // The unused places hold the end code as well, so an index moved past the list's end still
    // meets it.
    for (int i = n; i < RUN_PHASE_MAX; ++i) z.run_phase[i] = PH_FILE_END;
    z.phase_idx = 0;
    z.sub_phase = 0;
}

PLC_FILE_RESULT write_rom_file(const uint8_t* data, int32_t size, BOOL is_all_recv) {
    // Null with size 0 is accepted: a last call may bring only the news that all is received.
    if (data == nullptr && size > 0) return PLC_FILE_ERROR;
    return write_rom_file_zb(data, size, is_all_recv);
}

std::span<const int> get_run_phase_zb_rom() {
    // The span looks into the live array, so the next set_run_phase_zb_rom changes what it shows.
    const auto* end = std::find(std::begin(zb_file_info.run_phase), std::end(zb_file_info.run_phase), PH_FILE_END);
    const size_t n = end == std::end(zb_file_info.run_phase) ? RUN_PHASE_MAX : static_cast<size_t>(end - zb_file_info.run_phase) + 1;
    return {zb_file_info.run_phase, n};
}

// prog_cnt is 0 until the run-phase list is built, so an earlier call gets FALSE.
BOOL is_plc_have_second_prog_area() { return zb_file_info.prog_cnt > 1 ? TRUE : FALSE; }
uint16_t get_zb_file_prog_cnt() { return zb_file_info.prog_cnt; }
uint32_t* get_zb_file_rom_size_addr() { return zb_file_info.size; }

// ---- comment files ----

STATUS init_sd_plc_write_kpx() {
    kpx_write_info = {};
    return OK;
}

uint32_t* get_kpx_file_size_addr(int type) {
    // A type out of range gets type 0's sizes, so the pointer is never null; the two functions
    // below ignore such a type instead.
    if (type < 0 || type >= COMMENT_TYPES) type = 0;
    return kpx_write_info[type].block_size;
}

void set_kpx_block_num_upload(int type, uint16_t num) {
    if (type < 0 || type >= COMMENT_TYPES) return;
    // Limited to the places block_size has.
    kpx_write_info[type].block_num = std::min<uint16_t>(num, GENEMEM_BLOCKS);
}

uint16_t get_kpx_block_num_upload(int type) {
    if (type < 0 || type >= COMMENT_TYPES) return 0;
    return kpx_write_info[type].block_num;
}

int write_comment_file_kpx(int type, int block, const uint8_t* data, int32_t size) {
    if (type < 0 || type >= COMMENT_TYPES || block < 0 || block >= GENEMEM_BLOCKS || size < 0 ||
        (data == nullptr && size > 0)) {
        return 2;
    }
    KPX_WRITE_INFO& k = kpx_write_info[type];
    if (k.phase == 0) {
        // Only block 0 opens a file; later blocks are added to it. The project comments are not
        // opened here: their file must already be open, with the table from write_genemem_info in
        // front.
        if (block == 0 && type != KPX_TYPE_PROJECT && open_plc_file_write(get_plc_write_target_kpx(type)) != OK) {
            return 2;
        }
        k.rest_size = static_cast<int32_t>(k.block_size[block]);
        k.phase = 1;
    }
    if (!put_bytes(data, static_cast<uint32_t>(size))) return 2;
    k.rest_size -= size;
    // A block of 1,000 bytes arriving as 600 and 400 returns 1, then 0. A block of size 0 is
    // complete at its first call.
    if (k.rest_size > 0) return 1;
    k.phase = 0;
    // Blocks count from 0, so block 2 is the last of 3. block_num must be set by then. The 0 keeps
    // the close from treating this file as a project file.
    if (block + 1 == k.block_num && close_plc_file_write(0) != OK) return 2;
    return 0;
}
