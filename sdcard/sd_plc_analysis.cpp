// Program-file analysis and the download image.
#include "sdcard/sd_plc_analysis.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/endian.h"
#include "kernel/lcd.h"
#include "kernel/message.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_comment.h"
#include "sdcard/sd_plc_file.h"
#include "sysscreens/set_screen.h"

namespace {

// The source's record in the work memory. Null until init_sd_plc_analysis_zb has run, which takes
// a new one each time, so code that may run earlier must test it first.
ZB_DATA_INFO* zb_info = nullptr;
// The single buffer for all produced blocks. The pointer handed to a caller leads here, so the
// next block overwrites the last one.
uint8_t* send_data_plc = nullptr;
bool project_source = false;
// The source's header was read: sizes and blocks may be asked for.
bool source_read = false;
// Position in the image: 0 system-register head, 1 system-register data, 2 program, 3 end code, 4
// machine, 5 config, or one of the ROM and ZOR phase constants.
int work_phase = 0;
// 0 while the current phase has still to be opened by open_phase, 1 while run_phase works on it.
// It outlives a call, so a phase may be spread over several blocks.
int sub_phase = 0;
// The write position in the send buffer, put back to its start by each produce_block.
uint8_t* current_rom = nullptr;
int current_program = 0;
int current_zor = 0;
// Bytes the open phase still owes the image. What exceeds rest_file_size is made up with
// rom_clear_value.
int32_t rest_phase_size = 0;
// Bytes of the open phase still to be read from the file.
int32_t rest_file_size = 0;
uint8_t rom_clear_value = 0;
int32_t end_code_size = 0;
int32_t size_one_rom_block = 2048;
// The project's protection settings, kept here as well as in the record:
// the protection checks may ask after the work memory has been taken for
// another operation.
struct ProjectProtection {
    BOOL password;
    uint8_t password_data[ZB0H_PASSWORD_BYTES];
    BOOL limit;
    BOOL no_upload;
};
ProjectProtection protection{};

constexpr uint8_t ZB_CODE_PROJECT = 0xB0;
constexpr uint8_t ZB_CODE_PROJECT_B1 = 0xB1;
constexpr uint8_t ZB_CODE_SYSREG_CAPA = 0x50;
constexpr uint8_t ZB_CODE_SECOND_AREA = 0x60;
// System-register data word 407 (at data offset 814) enables the ZOR areas.
constexpr long ZOR_ENABLE_OFFSET = DATA_HEADER_INFO_BYTES + 814;
// System-register words 1 and 2 count blocks of this size for the machine and config areas: a word
// of 3 gives 6144 bytes.
constexpr int32_t MACHINE_BLOCK_BYTES = 2048;

// Codes with the large system-register part: 256 + 3840 = 4096 bytes, where the other codes have
// 32 + 992 = 1024.
constexpr std::array<uint8_t, 2> set_w = {0x60, 0x62};
// Codes that get no end code when the program is empty; see zb_send_sizes.
constexpr std::array<uint8_t, 23> set_n = {0x43, 0x44, 0x46, 0x47, 0x48, 0x49, 0x60, 0x62, 0x70, 0x71, 0x72, 0x73,
                                           0x74, 0x75, 0x76, 0x77, 0x7D, 0x7E, 0xA0, 0xA1, 0xA4, 0xA5, 0xA8};

template <size_t N>
bool in_set(const std::array<uint8_t, N>& set, uint8_t code) {
    return std::find(set.begin(), set.end(), code) != set.end();
}

uint8_t zb_code() { return zb_info->header.plc_info.zb_code; }
int32_t sysreg_head_bytes() { return in_set(set_w, zb_code()) ? 256 : 32; }
int32_t sysreg_data_bytes() { return in_set(set_w, zb_code()) ? 3840 : 992; }
// Whether the area sizes come from the system-register words and not from the file's own lengths.
// sysreg_dat is filled by zb_area_sizes, so until that has run the answer is false.
bool sysreg_capacity() {
    return zb_code() == ZB_CODE_SYSREG_CAPA && (zb_info->sysreg_dat[1] != 0 || zb_info->sysreg_dat[2] != 0);
}

// The next n bytes of the open source, or false (a file that ends first
// is refused, never read past).
bool read_more(void* buf, uint32_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    uint32_t got = 0;
    while (got < n) {
        // A read may deliver less than was asked for, so the loop goes on behind the bytes already
        // there; zero or a negative result ends it as a failure.
        const long r = read_plc_file(n - got, p + got);
        if (r <= 0) return false;
        got += static_cast<uint32_t>(r);
    }
    return true;
}

// All n bytes at offset of the open source, or false.
bool read_exact(long offset, void* buf, uint32_t n) {
    return plc_file_seek(offset) == OK && read_more(buf, n);
}

// The byte before offset + n can be read. A probe that finds the end of
// the file leaves the SD error code as it was.
bool file_holds(long offset, int32_t n) {
    if (n <= 0) return true;
    const uint16_t code = get_sd_error_code();
    uint8_t last = 0;
    // Only the last byte is read, which proves the ones before it: offset 100 with n = 10 reads
    // byte 109. The file position is moved by this, so callers seek again before they read data.
    const bool ok = read_exact(offset + n - 1, &last, 1);
    set_sd_error_code(code);
    return ok;
}

// An area of n bytes (a length in words): its data may end one byte
// short, the odd byte that the word count rounded up.
bool area_in_file(long offset, int32_t n) { return file_holds(offset, n - 1); }

// The source's name as the folder's listing gave it: one entry name.
bool is_entry_name(const char* name) {
    // The name goes into a file path, so a slash or a dot entry, which would lead out of the PLC
    // folder, is refused.
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// For a project the record's filename has no extension; the rest of the path is appended here.
std::string project_file_name() { return std::string(zb_info->filename) + get_zb0h_auto_filename_slash(); }

// The PLC folder is entered before each opening because the name is relative to it.
STATUS open_source() {
    if (cd_plc_data() != OK) return NG;
    const std::string name = project_source ? project_file_name() : std::string(zb_info->filename);
    return open_plc_file(name.c_str());
}

// Closes the source after an error and gives the -1 that the caller returns, so that no failed
// step leaves the file open.
STATUS fail_close() {
    close_plc_file_err();
    return -1;
}

// The deciphered project header; its entry count bounded and its own CRC
// checked, so that a damaged or foreign file is not sent.
bool read_project_header(PROJECT_HEADER* header, uint8_t plain[PROJECT_HEADER_BYTES]) {
    // The order matters: the CRC covers the deciphered bytes, and the entry count is bounded here
    // because callers use it to index project_data_info. The source must be open.
    if (!read_exact(0, plain, PROJECT_HEADER_BYTES)) return false;
    if (AesDecrypt(get_aes_fix_key(AES_KEY_PROJECT), plain, PROJECT_HEADER_BYTES) != 0) return false;
    decode_project_header(plain, header);
    if (header->num > PROJECT_DATA_INFO_MAX) return false;
    return CalCRC_CCITT(CRC_CCITT_INIT, plain, PROJECT_HEADER_CRC_BYTES) == header->crc_code;
}

STATUS read_project_source() {
    if (open_source() != OK) return -1;
    PROJECT_HEADER h{};
    uint8_t plain[PROJECT_HEADER_BYTES];
    if (!read_project_header(&h, plain)) return fail_close();
    // A project file has no code field of this kind, so the code is derived: 0xB0, or 0xB1 as soon
    // as one entry carries PROJECT_CODE_B1.
    zb_info->header.plc_info.zb_code = ZB_CODE_PROJECT;
    for (int i = 0; i < h.num; ++i) {
        if (h.project_data_info[i].code == PROJECT_CODE_B1) zb_info->header.plc_info.zb_code = ZB_CODE_PROJECT_B1;
    }
    uint8_t sec_plain[PROJECT_SECURITY_BYTES];
    if (!read_exact(PROJECT_SECURITY_OFFSET, sec_plain, sizeof sec_plain) ||
        AesDecrypt(get_aes_fix_key(AES_KEY_PROJECT), sec_plain, sizeof sec_plain) != 0) {
        return fail_close();
    }
    PROJECT_SECURITY sec{};
    decode_project_security(sec_plain, &sec);
    // Only a flag of exactly 1 counts as set. Otherwise the password bytes stay zero, as the
    // cleared record left them.
    if (sec.exsist_password == 1) {
        zb_info->is_zb0hfile_exsist_password = TRUE;
        std::memcpy(zb_info->zb0hfile_password, sec.password_data, ZB0H_PASSWORD_BYTES);
    }
    zb_info->is_zb0hfile_limit_setting = sec.limit_setting == 1 ? TRUE : FALSE;
    zb_info->is_zb0hfile_no_upload_setting = sec.no_upload_setting == 1 ? TRUE : FALSE;
    // Copied after the record is complete; the is_zb0hfile_* answers are given from this copy and
    // not from the record.
    protection.password = zb_info->is_zb0hfile_exsist_password;
    std::memcpy(protection.password_data, zb_info->zb0hfile_password, ZB0H_PASSWORD_BYTES);
    protection.limit = zb_info->is_zb0hfile_limit_setting;
    protection.no_upload = zb_info->is_zb0hfile_no_upload_setting;
    zb_info->program.info.is_have_data = TRUE;
    // A failed close fails the whole read, although the fields are already filled in.
    return close_plc_file() == OK ? OK : -1;
}

STATUS read_zb_source() {
    if (open_source() != OK) return -1;
    uint8_t head[ZB_HEADER_FIELDS_BYTES];
    if (!read_exact(0, head, sizeof head)) return fail_close();
    decode_zb_header(head, &zb_info->header);
    // The count comes from the file and mng_info has a fixed length, so it is bounded before the
    // loop stores anything.
    if (zb_info->header.info_num > ZB_MNG_INFO_MAX) return fail_close();
    for (uint16_t i = 0; i < zb_info->header.info_num; ++i) {
        uint8_t e[ZB_MNG_INFO_BYTES];
        if (!read_exact(static_cast<long>(zb_info->header.info_seek) + i * ZB_MNG_INFO_BYTES, e, sizeof e)) {
            return fail_close();
        }
        ZB_DATA_MNG_INFO& m = zb_info->mng_info[i];
        decode_zb_mng_info(e, &m);
        // Only the presence of an area is noted here. Lengths and positions follow in
        // zb_area_sizes, when the sizes are asked for.
        switch (m.type) {
        case ZB_TYPE_SYSREG: zb_info->sysreg.is_have_data = TRUE; break;
        case ZB_TYPE_PROGRAM: zb_info->program.info.is_have_data = TRUE; break;
        case ZB_TYPE_MACHINE: zb_info->machine.is_have_data = TRUE; break;
        case ZB_TYPE_CONFIG: zb_info->config.is_have_data = TRUE; break;
        case ZB_TYPE_ZOR_CONFIG: zb_info->zor_config.info.is_have_data = TRUE; break;
        default: break;
        }
    }
    // A second program needs both code 0x60 and a low extension byte of 1: an extension of 0x0201
    // qualifies, 0x0102 does not.
    zb_info->is_SecondProgPlc =
        zb_code() == ZB_CODE_SECOND_AREA && (zb_info->header.plc_info.zb_extension & 0xFF) == 1 ? TRUE : FALSE;
    return close_plc_file() == OK ? OK : -1;
}

STATUS read_plc_file_header() {
    // An automatic download brings its own file name; otherwise the name chosen on the SD menu is
    // used.
    const char* name = is_auto_download_status() != FALSE ? get_autocopy_zb_name() : get_sd_target_filename();
    // Four bytes stay free behind the name for the extension and the terminating zero.
    if (!is_entry_name(name) || std::strlen(name) + 4 > sizeof zb_info->filename) return -1;
    std::snprintf(zb_info->filename, sizeof zb_info->filename, "%s%s", name, project_source ? "" : get_prog_ext());
    return project_source ? read_project_source() : read_zb_source();
}

// ---- sizes ----

STATUS project_program_size(int32_t program[2]) {
    // Sets the size of a project image. The header is read and checked again because the first
    // reading kept only the derived fields.
    if (open_source() != OK) return -1;
    PROJECT_HEADER h{};
    uint8_t plain[PROJECT_HEADER_BYTES];
    if (!read_project_header(&h, plain)) return fail_close();
    int64_t words = 0;
    for (int i = 0; i < h.num; ++i) {
        // Entry sizes are in words. The security entry is left out because build_project_head does
        // not pass it on to the PLC.
        if (h.project_data_info[i].code != PROJECT_CODE_SECURITY) words += h.project_data_info[i].size;
    }
    // Two bytes per word plus the header: 1000 words give 2000 bytes and the header. The sum is
    // held in 64 bits so that large entry sizes are caught by the check below.
    const int64_t bytes = 2 * words + PROJECT_HEADER_BYTES;
    // The whole image must be in the file (header and security part ahead
    // of the CPU configuration) and fit an i32.
    if (bytes > INT32_MAX / 2 || !file_holds(CPU_CONFIGURATION_OFFSET, static_cast<int32_t>(bytes) - PROJECT_HEADER_BYTES) ||
        bytes < PROJECT_HEADER_BYTES + CPU_CONFIGURATION_BYTES) {
        return fail_close();
    }
    const auto size = static_cast<int32_t>(bytes);
    // ROM, file and send size are equal, so a project image gets no fill behind its data.
    zb_info->rom_size[0] = size;
    zb_info->program.prog_size[0] = size;
    zb_info->program.send_size[0] = size;
    // A project image consists of phase 2 alone, which is also where init_sd_plc_analysis_zb_phase
    // starts it.
    zb_info->last_phase[0] = 2;
    program[0] = size;
    return close_plc_file() == OK ? OK : -1;
}

// Length in bytes of an area from its leading word count, 0 on failure.
int32_t area_bytes(long offset) {
    uint8_t w[4];
    if (!read_exact(offset, w, sizeof w)) return 0;
    const uint32_t words = get_le32(w);
    // Doubling must not overflow, so a count above INT32_MAX / 4 is answered like a failed read. A
    // count of 1024 words gives 2048 bytes.
    return words > static_cast<uint32_t>(INT32_MAX / 4) ? 0 : static_cast<int32_t>(2 * words);
}

// Goes through the file's directory and records length and position of each program,
// system-register, machine and config area, after checking that the file really holds them. The
// source must be open; the caller closes it on failure. Entries of other types, the ZOR areas
// among them, are passed over.
STATUS zb_area_sizes() {
    for (uint16_t i = 0; i < zb_info->header.info_num; ++i) {
        const ZB_DATA_MNG_INFO& m = zb_info->mng_info[i];
        const long seek = static_cast<long>(m.data_seek);
        DATA_AREA_INFO* area = nullptr;
        int32_t size = 0;
        if (m.type == ZB_TYPE_PROGRAM) {
            uint8_t cnt[2];
            if (!read_exact(seek, cnt, sizeof cnt)) return -1;
            PROG_HEADER_INFO& ph = zb_info->prog_header;
            ph.area_cnt = get_le16(cnt);
            // No area at all would leave nothing to send, and a larger count would run past seek
            // and prog_size.
            if (ph.area_cnt == 0 || ph.area_cnt > PROG_AREA_MAX) return -1;
            for (uint16_t c = 0; c < ph.area_cnt; ++c) {
                uint8_t s[4];
                // The area offsets follow the two-byte count, four bytes each: the second one lies
                // at seek + 6.
                if (!read_exact(seek + 2 + 4 * c, s, sizeof s)) return -1;
                ph.seek[c] = get_le32(s);
                const int32_t n = area_bytes(static_cast<long>(ph.seek[c]));
                if (!area_in_file(static_cast<long>(ph.seek[c]) + DATA_HEADER_INFO_BYTES, n)) return -1;
                zb_info->program.prog_size[c] = n;
                size += n;
            }
            area = &zb_info->program.info;
        } else if (m.type >= ZB_TYPE_SYSREG && m.type <= ZB_TYPE_CONFIG) {
            size = area_bytes(seek);
            if (!area_in_file(seek + DATA_HEADER_INFO_BYTES, size)) return -1;
            // Program entries went to the branch above, so a type in this range that is neither
            // system register nor machine is config.
            area = m.type == ZB_TYPE_SYSREG ? &zb_info->sysreg : m.type == ZB_TYPE_MACHINE ? &zb_info->machine : &zb_info->config;
            if (m.type == ZB_TYPE_SYSREG && zb_code() == ZB_CODE_SYSREG_CAPA) {
                // The first three data words decide the capacities of code 0x50; sysreg_capacity
                // and zb_send_sizes work from them.
                uint8_t d[6];
                if (!read_exact(seek + DATA_HEADER_INFO_BYTES, d, sizeof d)) return -1;
                for (int k = 0; k < 3; ++k) zb_info->sysreg_dat[k] = get_le16(d + 2 * k);
            }
        } else {
            continue;
        }
        // An area that the directory lists but that has no length is an error. This also catches
        // the 0 that area_bytes gives for a failed read.
        if (size <= 0) return -1;
        area->size = size;
        area->seek = m.data_seek;
    }
    return OK;
}

// Decides how many bytes of each area are sent, then adds them up to the image size and the last
// phase of each program. It needs the lengths from zb_area_sizes.
STATUS zb_send_sizes(int32_t program[2]) {
    PROG_AREA_INFO& p = zb_info->program;
    if (sysreg_capacity()) {
        int32_t capa[2] = {0, 0};
        GetProgCapaStep(zb_code(), zb_info->header.plc_info.zb_extension, zb_info->sysreg_dat, capa);
        // Capacities are in steps of two bytes: 8000 steps become 16000 bytes. What the file's
        // program does not fill is sent as 0xFF.
        for (int c = 0; c < 2; ++c) p.send_size[c] = capa[c] > 0 ? 2 * capa[c] : 0;
        // A zero word leaves send_size at 0, and open_phase then leaves that area out of the image
        // even when the file has one.
        if (zb_info->sysreg_dat[1] != 0) zb_info->machine.send_size = zb_info->sysreg_dat[1] * MACHINE_BLOCK_BYTES;
        if (zb_info->sysreg_dat[2] != 0) zb_info->config.send_size = zb_info->sysreg_dat[2] * MACHINE_BLOCK_BYTES;
        end_code_size = 2;
    } else {
        p.send_size[0] = p.prog_size[0];
        p.send_size[1] = p.prog_size[1];
        zb_info->machine.send_size = zb_info->machine.size;
        zb_info->config.send_size = zb_info->config.size;
        // Without capacities the end code is needed only for an empty program, and not for the
        // codes in set_n.
        end_code_size = !in_set(set_n, zb_code()) && p.send_size[0] + p.send_size[1] <= 0 ? 2 : 0;
    }
    p.info.send_size = p.send_size[0] + p.send_size[1];
    // The full part is sent whatever the file holds: 900 bytes from the file in a part of 992 are
    // followed by 92 zeros.
    zb_info->sysreg.send_size = sysreg_data_bytes();
    // An area longer in the file than what is sent of it would spill into
    // the next phase of the image: refused.
    if (zb_info->sysreg.size > sysreg_data_bytes()) return -1;
    for (int c = 0; c < 2; ++c) {
        if (p.prog_size[c] > p.send_size[c]) return -1;
    }
    if ((zb_info->machine.send_size > 0 && zb_info->machine.size > zb_info->machine.send_size) ||
        (zb_info->config.send_size > 0 && zb_info->config.size > zb_info->config.send_size)) {
        return -1;
    }
    // With two programs each one gets an image of its own, and both carry the same system
    // registers, machine and config areas.
    const int areas = zb_info->is_SecondProgPlc != FALSE ? 2 : 1;
    for (int i = 0; i < areas; ++i) {
        // With a small system-register part and a program of 8000 bytes, rom is 1024 + 8000 = 9024
        // and last is 2. Empty phases ahead of last still run but give no bytes; those behind it
        // are never opened. The additions must match what run_phase produces, since the total is
        // reported as the image's size.
        int32_t rom = sysreg_head_bytes() + sysreg_data_bytes();
        int32_t last = 1;
        if (p.send_size[i] > 0) {
            rom += p.send_size[i];
            last = 2;
        }
        if (end_code_size > 0) {
            rom += end_code_size;
            last = 3;
        }
        if (zb_info->machine.send_size > 0) {
            rom += zb_info->machine.send_size;
            last = 4;
        }
        if (zb_info->config.send_size > 0) {
            rom += zb_info->config.send_size;
            last = 5;
        }
        zb_info->rom_size[i] = rom;
        zb_info->last_phase[i] = last;
        program[i] = rom;
    }
    return OK;
}

STATUS get_zor_config_data_size(int32_t zor[3]) {
    uint8_t w[2];
    // The enable word is in the system-register data, so zb_area_sizes must have set sysreg.seek
    // before.
    if (!read_exact(static_cast<long>(zb_info->sysreg.seek) + ZOR_ENABLE_OFFSET, w, sizeof w)) return -1;
    if (get_le16(w) != 1) {
        // Only the first element is written when the areas are off; the other two keep what the
        // caller put there.
        zor[0] = 0;
        return OK;
    }
    const ZB_DATA_MNG_INFO* entry = nullptr;
    for (uint16_t i = 0; i < zb_info->header.info_num; ++i) {
        // Should the directory hold several such entries, the last one is used.
        if (zb_info->mng_info[i].type == ZB_TYPE_ZOR_CONFIG) entry = &zb_info->mng_info[i];
    }
    if (entry == nullptr) return -1;
    ZOR_CONFIG_MNG& mng = zb_info->zor_config_mng;
    uint8_t n[4];
    if (!read_exact(static_cast<long>(entry->data_seek), n, sizeof n)) return -1;
    mng.info_num = get_le32(n);
    if (mng.info_num > ZOR_CONFIG_INFO_MAX) return -1;
    int32_t total = 0;
    for (uint32_t i = 0; i < mng.info_num; ++i) {
        uint8_t e[ZOR_CONFIG_MNG_INFO_BYTES];
        // The entries follow the four-byte count, so entry 0 starts at data_seek + 4.
        if (!read_exact(static_cast<long>(entry->data_seek) + 4 + static_cast<long>(i) * ZOR_CONFIG_MNG_INFO_BYTES, e,
                        sizeof e)) {
            return -1;
        }
        decode_zor_config_mng_info(e, &mng.zor_config_mng_info[i]);
        const long at = static_cast<long>(mng.zor_config_mng_info[i].data_seek);
        const int32_t size = area_bytes(at);
        uint8_t probe[4];
        // area_bytes answers 0 for a failed read as well as for an empty area. Reading the length
        // again tells the two apart: an empty area is accepted, an unreadable one is not.
        if (!read_exact(at, probe, sizeof probe) || !area_in_file(at + 4, size)) return -1;
        zb_info->zor_config.area_size[i] = size;
        total += size;
    }
    // Enabled areas with no data at all are refused.
    if (total <= 0) return -1;
    zb_info->zor_config.info.seek = entry->data_seek;
    for (int i = 0; i < 3; ++i) {
        zb_info->zor_config.send_size[i] = zb_info->zor_config.area_size[i];
        zor[i] = zb_info->zor_config.area_size[i];
    }
    return OK;
}

// ---- image production ----

void write_sysreg_header_words(uint8_t* p, int32_t bytes) {
    // In memory the six bytes are 00 00 55 AA AA 55, low byte first. They overwrite what
    // GetSysRegHeadFile put there, so this has to run after it.
    put_le16(p, 0x0000);
    put_le16(p + 2, 0xAA55);
    put_le16(p + 4, 0x55AA);
    // In the long head the 224 bytes from offset 32 on are cleared.
    if (bytes == 256) std::memset(p + 32, 0, 256 - 32);
}

// The rebuilt project head: the header less its security entry, not
// enciphered, then the CPU configuration carrying the project password,
// enciphered. 256 bytes at out.
bool build_project_head(uint8_t* out) {
    PROJECT_HEADER h{};
    uint8_t plain[PROJECT_HEADER_BYTES];
    if (!read_project_header(&h, plain)) return false;
    // The count goes down with the entry that the shift below removes; an empty table stays at 0
    // and does not wrap round.
    h.num = static_cast<uint16_t>(h.num > 0 ? h.num - 1 : 0);
    for (int i = 0; i + 1 < PROJECT_DATA_INFO_MAX; ++i) h.project_data_info[i] = h.project_data_info[i + 1];
    h.project_data_info[PROJECT_DATA_INFO_MAX - 1] = PROJECT_DATA_INFO{};
    for (PROJECT_DATA_INFO& e : h.project_data_info) e.crc_code = 0;
    encode_project_header(h, out);
    uint8_t sec[PROJECT_SECURITY_BYTES];
    uint8_t* cpu = out + PROJECT_HEADER_BYTES;
    // The security bytes are read only to bring the file position to the CPU configuration, which
    // read_more then takes from directly behind them.
    if (!read_exact(PROJECT_SECURITY_OFFSET, sec, sizeof sec) || !read_more(cpu, CPU_CONFIGURATION_BYTES)) return false;
    // The password has to be in place before the enciphering below, which works on the whole
    // configuration in its buffer.
    if (zb_info->is_zb0hfile_exsist_password != FALSE) {
        put_le16(cpu + CPU_CONFIG_ENTRY_FLAG, CPU_CONFIG_PASSWORD_SET);
        std::memcpy(cpu + CPU_CONFIG_PASSWORD_DATA_EX, zb_info->zb0hfile_password, ZB0H_PASSWORD_BYTES);
    }
    return AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), cpu, CPU_CONFIGURATION_BYTES) == 0;
}

// Opens the current phase; the bytes it produced itself (the project
// head), or -1.
int32_t open_phase() {
    // The source stays open from one block to the next, so normally only the first phase opens it.
    // The ROM end phase needs no file.
    if (is_sd_plc_file_open() == FALSE && work_phase != ROM_PHASE_END && open_source() != OK) return -1;
    const PROG_AREA_INFO& p = zb_info->program;
    long seek = -1;
    switch (work_phase) {
    // The head does not come from the source; run_phase fetches it in one piece, so there is
    // nothing to seek.
    case 0: rest_phase_size = sysreg_head_bytes(); return 0;
    case 1:
        rest_phase_size = sysreg_data_bytes();
        rest_file_size = zb_info->sysreg.size;
        rom_clear_value = 0x00;
        seek = static_cast<long>(zb_info->sysreg.seek) + DATA_HEADER_INFO_BYTES;
        break;
    case 2:
        if (project_source) {
            // The head goes straight into the send buffer. Its bytes are returned as already
            // produced and are therefore taken off both remaining sizes.
            if (!build_project_head(current_rom)) return -1;
            rest_phase_size = p.send_size[0] - 2 * PROJECT_HEADER_BYTES;
            rest_file_size = p.prog_size[0] - 2 * PROJECT_HEADER_BYTES;
            rom_clear_value = 0xFF;
            return plc_file_seek(PROJECT_DATA_OFFSET) == OK ? 2 * PROJECT_HEADER_BYTES : -1;
        }
        rest_phase_size = p.send_size[current_program];
        rest_file_size = p.prog_size[current_program];
        rom_clear_value = 0xFF;
        seek = static_cast<long>(zb_info->prog_header.seek[current_program]) + DATA_HEADER_INFO_BYTES;
        break;
    case 3: rest_phase_size = end_code_size; return 0;
    case 4:
    case 5: {
        const DATA_AREA_INFO& a = work_phase == 4 ? zb_info->machine : zb_info->config;
        rest_phase_size = a.send_size;
        // An area that is not sent must not be read either, or its bytes would land in an empty
        // phase.
        rest_file_size = a.send_size > 0 ? a.size : 0;
        rom_clear_value = work_phase == 4 ? 0xFF : 0x00;
        seek = static_cast<long>(a.seek) + DATA_HEADER_INFO_BYTES;
        break;
    }
    case ROM_PHASE_END:
    case ZOR_PHASE_END: return 0;
    case ZOR_PHASE_COPY:
        rest_phase_size = zb_info->zor_config.send_size[current_zor];
        rest_file_size = zb_info->zor_config.area_size[current_zor];
        rom_clear_value = 0x00;
        seek = static_cast<long>(zb_info->zor_config_mng.zor_config_mng_info[current_zor].data_seek) + 4;
        break;
    default:
        // An internal fault: the operator must see it before the panel
        // goes on.
        put_message("err sub_phase_first");
        set_backlight(1);
        pause_plc(nullptr);
        return -1;
    }
    // An odd last byte that the file does not hold takes the fill.
    if (rest_file_size > 0 && !file_holds(seek, rest_file_size)) --rest_file_size;
    // A phase without file data has no valid position, so it is not sought and consists of fill
    // only.
    if (rest_file_size > 0 && plc_file_seek(seek) != OK) return -1;
    return 0;
}

// Runs the open phase within budget: bytes produced, or -1; *finished
// when the phase has nothing left.
int32_t run_phase(int32_t budget, bool* finished) {
    int32_t n = 0;
    if (work_phase == 0) {
        // The head is written whole, whatever the budget; the reserve that set_size_one_rom_block
        // keeps in the buffer makes room for it.
        if (GetSysRegHeadFile(current_rom, static_cast<uint16_t>(rest_phase_size)) != 0) {
            // The service reports through sd_plc_errorcode, which is handed on so that the SD
            // error code shows the cause.
            set_sd_error_code(sd_plc_errorcode);
            return -1;
        }
        write_sysreg_header_words(current_rom, rest_phase_size);
        n = rest_phase_size;
    } else if (work_phase == 3) {
        if (rest_phase_size > 0) put_le16(current_rom, sysreg_capacity() ? 0xF8FA : 0xFFFF);
        n = rest_phase_size;
    } else if (rest_file_size > 0) {
        // Stops at whichever ends first: file data, block or phase. Fill for the rest of the phase
        // comes from a later call, as the phase is not finished yet.
        n = std::min({rest_file_size, budget, rest_phase_size});
        if (n > 0 && !read_more(current_rom, static_cast<uint32_t>(n))) return -1;
        rest_file_size -= n;
    } else {
        n = std::max(0, std::min(rest_phase_size, budget));
        std::memset(current_rom, rom_clear_value, static_cast<size_t>(n));
    }
    rest_phase_size -= n;
    *finished = rest_phase_size <= 0;
    return n;
}

// Fills one block by opening and running phases until the budget is used up, and keeps its place
// in work_phase and sub_phase for the next call. CONTINUE means a block with more to follow,
// COMPLETE the last one, ERROR that the source was closed. After COMPLETE work_phase stays at the
// end phase, so a phase reset must come before the next image.
PLC_FILE_RESULT produce_block(int end_phase, int last_phase, uint8_t** buffer, uint32_t* size) {
    *buffer = send_data_plc;
    *size = 0;
    current_rom = send_data_plc;
    int32_t budget = size_one_rom_block;
    // With blocks of 2048 and a small system-register part, the first block takes 32 bytes of
    // head, 992 of data and the first 1024 of the program.
    while (budget > 0) {
        int32_t produced = 0;
        if (sub_phase == 0) {
            produced = open_phase();
            if (produced < 0) break;
            current_rom += produced;
            sub_phase = 1;
        }
        if (work_phase == end_phase) {
            if (close_plc_file() != OK) return PLC_FILE_ERROR;
            sub_phase = 0;
            return PLC_FILE_COMPLETE;
        }
        bool finished = false;
        const int32_t n = run_phase(budget - produced, &finished);
        if (n < 0) break;
        current_rom += n;
        produced += n;
        if (finished) {
            if (work_phase == last_phase) {
                // Goes straight to the end phase, past any empty phases behind the last one. In an
                // image of 4096 bytes the second block of 2048 is full here; the extra 1 keeps the
                // loop going once more, so that this call closes the file.
                work_phase = end_phase;
                // The call that writes the last byte also closes the file
                // and reports completion, even when the block is full.
                budget += 1;
            } else {
                ++work_phase;
            }
            sub_phase = 0;
        }
        budget -= produced;
        *size += static_cast<uint32_t>(produced);
    }
    // Budget can be left over only after a break, which means that a phase failed to open or to
    // run.
    if (budget > 0) {
        close_plc_file_err();
        return PLC_FILE_ERROR;
    }
    return PLC_FILE_CONTINUE;
}

}  // namespace

// Full set-up for a transfer: send buffer, source record, then the comment source. Without the
// send buffer the create_* functions answer PLC_FILE_ERROR.
STATUS init_sd_plc_analysis() {
    send_data_plc = static_cast<uint8_t*>(sd_plc_mem_alloc(SEND_DATA_PLC_BYTES));
    if (send_data_plc == nullptr || init_sd_plc_analysis_zb() != OK) return -1;
    return init_sd_plc_analysis_kpx() == OK ? OK : -1;
}

STATUS init_sd_plc_analysis_zb() {
    // Must be set before the phase reset below and before the header is read, since both depend on
    // the kind of source.
    project_source = get_sd_target_filetype() == PLC_LIST_KIND_PROJECT;
    source_read = false;
    init_sd_plc_analysis_zb_phase();
    current_program = 0;
    current_zor = 0;
    end_code_size = 0;
    protection = ProjectProtection{};
    zb_info = static_cast<ZB_DATA_INFO*>(sd_plc_mem_alloc_record(sizeof(ZB_DATA_INFO)));
    if (zb_info == nullptr) return -1;
    *zb_info = ZB_DATA_INFO{};
    // Stays false after a failed read, so that the record, which is then only partly filled, is
    // not used for sizes or blocks.
    source_read = read_plc_file_header() == OK;
    return source_read ? OK : -1;
}

const ZB_DATA_INFO* get_zb_data_info() { return zb_info; }
BOOL is_project_source() { return project_source ? TRUE : FALSE; }

// Must succeed before create_rom_file, which relies on the send sizes and last phases set here.
// Elements that do not apply, such as program[1] with a single program, are not written, so the
// caller has to clear the arrays first.
STATUS get_plc_send_size(int32_t program[2], int32_t zor_config[3], int32_t comment[3]) {
    if (zb_info == nullptr || !source_read) return -1;
    if (project_source) {
        if (project_program_size(program) != OK) return -1;
        comment[KPX_TYPE_PROJECT] = get_comment_size_kpx(KPX_TYPE_PROJECT);
        return OK;
    }
    if (open_source() != OK) return -1;
    if (zb_area_sizes() != OK || zb_send_sizes(program) != OK) return fail_close();
    // Both parts are needed, as the word that enables the ZOR areas is in the system-register
    // data.
    if (zb_info->zor_config.info.is_have_data != FALSE && zb_info->sysreg.is_have_data != FALSE &&
        get_zor_config_data_size(zor_config) != OK) {
        return fail_close();
    }
    if (close_plc_file() != OK) return -1;
    comment[KPX_TYPE_KPX] = get_comment_size_kpx(KPX_TYPE_KPX);
    if (get_backup_location() == 1) comment[KPX_TYPE_CMT] = get_comment_size_kpx(KPX_TYPE_CMT);
    return OK;
}

PLC_FILE_RESULT create_comment_file(uint8_t info_type, int block_index, uint8_t** buffer, uint32_t* size) {
    *size = 0;
    *buffer = send_data_plc;
    if (send_data_plc == nullptr) return PLC_FILE_ERROR;
    // The caller names the block by its index, unlike the ROM and ZOR images, whose position is
    // kept here.
    return create_comment_file_kpx(info_type, block_index, send_data_plc, size);
}

// A block, with the project head and an end code beyond the budget, stays
// inside the send buffer.
void set_size_one_rom_block(int32_t bytes) {
    size_one_rom_block = std::clamp<int32_t>(bytes, 1, static_cast<int32_t>(SEND_DATA_PLC_BYTES) - 512);
}
int32_t get_size_one_rom_block() { return size_one_rom_block; }

PLC_FILE_RESULT create_rom_file(uint8_t** buffer, uint32_t* size) {
    if (zb_info == nullptr || send_data_plc == nullptr || !source_read) return PLC_FILE_ERROR;
    // The last phase is looked up anew on each call, so the program number may change only between
    // two images.
    return produce_block(ROM_PHASE_END, zb_info->last_phase[current_program], buffer, size);
}

PLC_FILE_RESULT create_zor_config(int data_type, uint8_t** buffer, uint32_t* size) {
    if (zb_info == nullptr || send_data_plc == nullptr || !source_read || data_type < 1 || data_type > 3) {
        return PLC_FILE_ERROR;
    }
    // Types 1 to 3 select areas 0 to 2. Each area is an image of its own and needs
    // init_sd_plc_analysis_zb_phase_zor_config before its first block.
    current_zor = data_type - 1;
    return produce_block(ZOR_PHASE_END, ZOR_PHASE_COPY, buffer, size);
}

void init_sd_plc_analysis_zb_phase() {
    // A project has no system-register phases and starts with the program. The source is not
    // closed here.
    work_phase = project_source ? 2 : 0;
    sub_phase = 0;
}

void init_sd_plc_analysis_zb_phase_zor_config() {
    work_phase = ZOR_PHASE_COPY;
    sub_phase = 0;
}

// Any number other than 1 selects the first program, which keeps the index inside the two-element
// arrays.
void set_sd_plc_program_num(int n) { current_program = n == 1 ? 1 : 0; }

BOOL is_zb0hfile_exsist_password() { return protection.password; }
// The buffer must take ZB0H_PASSWORD_BYTES. Without a password, or for a source that is no
// project, it receives zeros.
void get_zb0hfile_password(uint8_t* buffer) { std::memcpy(buffer, protection.password_data, ZB0H_PASSWORD_BYTES); }
BOOL is_zb0hfile_limit_setting() { return protection.limit; }
BOOL is_zb0hfile_no_upload_setting() { return protection.no_upload; }
