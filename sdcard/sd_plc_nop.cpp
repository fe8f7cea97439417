// Removal of trailing NOP code from an uploaded ZB program file.
#include "sdcard/sd_plc_nop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/endian.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_plc_zbfile.h"

namespace {

struct NOP_INFO {
    uint8_t* work;
    uint32_t work_size;
    ZB_HEADER zb_header;
    std::array<ZB_DATA_MNG_INFO, ZB_MNG_INFO_MAX> mng_info;
    PROG_HEADER_INFO prg_header;
    std::array<uint32_t, PROG_AREA_MAX> read_size;  // each program's head
    PCFD read_pcfd;
    PCFD write_pcfd;
    std::array<int32_t, PROG_AREA_MAX> prog_capa;
};

NOP_INFO nop_info{};

constexpr uint32_t SYSREG_WORDS_BYTES = 6;
// Capacity of a program area whose PLC has no rule: no cut.
constexpr int32_t NO_CAPACITY = -1;

bool read_at(PCFD fd, uint32_t offset, uint8_t* buf, uint32_t n) {
    return read_zb_file_at(fd, static_cast<long>(offset), buf, n);
}

bool write_out(const uint8_t* data, uint32_t n) {
    return write_to_data(nop_info.write_pcfd, data, n) == OK;
}

// Copies [from, from + n) of the old file to the new one through the work
// buffer.
bool copy_range(uint32_t from, uint32_t n) {
    NOP_INFO& w = nop_info;
    while (n > 0) {
        const uint32_t c = std::min(n, w.work_size);
        if (!read_at(w.read_pcfd, from, w.work, c) || !write_out(w.work, c)) return false;
        from += c;
        n -= c;
    }
    return true;
}

// The old file's bytes from `from` to its end.
bool copy_to_end(uint32_t from) {
    const DWORD total = get_opened_file_size(nop_info.read_pcfd);
    if (total < from) return false;
    return copy_range(from, total - from);
}

int32_t program_area_bytes(const int32_t* lengths, uint16_t count) {
    int32_t sum = 0;
    for (uint16_t i = 0; i < count; ++i) sum += lengths[i];
    if (sum <= 0) return 0;
    int32_t area = 2;
    for (uint16_t i = 0; i < count; ++i) area += 4 + DATA_HEADER_INFO_BYTES + lengths[i];
    return area;
}

bool rewrite(const std::string& target, const std::string& temp) {
    NOP_INFO& w = nop_info;
    if (w.work == nullptr || w.work_size < 2) return false;
    if (open_sd_file_read(target.c_str(), &w.read_pcfd) != OK) return false;

    // The header and the table.
    std::array<uint8_t, ZB_ALL_HEADER_BYTES> head{};
    if (!read_at(w.read_pcfd, 0, head.data(), head.size())) return false;
    decode_zb_header(head.data(), &w.zb_header);
    const uint16_t info_num = w.zb_header.info_num;
    if (info_num == 0 || info_num > ZB_MNG_INFO_MAX) {
        set_sd_error_code(SD_ERR_READ);
        return false;
    }
    std::array<uint8_t, ZB_MNG_INFO_BYTES * ZB_MNG_INFO_MAX> table{};
    if (!read_at(w.read_pcfd, w.zb_header.info_seek, table.data(), ZB_MNG_INFO_BYTES * info_num)) return false;
    int prog_entry = -1;
    int sysreg_entry = -1;
    int zor_entry = -1;
    for (uint16_t k = 0; k < info_num; ++k) {
        decode_zb_mng_info(table.data() + ZB_MNG_INFO_BYTES * k, &w.mng_info[k]);
        if (w.mng_info[k].type == ZB_TYPE_PROGRAM && prog_entry < 0) prog_entry = k;
        if (w.mng_info[k].type == ZB_TYPE_SYSREG && sysreg_entry < 0) sysreg_entry = k;
        if (w.mng_info[k].type == ZB_TYPE_ZOR_CONFIG && zor_entry < 0) zor_entry = k;
    }
    // No program area: nothing to cut.
    if (prog_entry < 0) return true;
    if (sysreg_entry < 0) {
        set_sd_error_code(SD_ERR_READ);
        return false;
    }

    // The program entry head and each program's head.
    const uint32_t prog_seek = w.mng_info[prog_entry].data_seek;
    std::array<uint8_t, PROG_HEADER_INFO_BYTES> ph{};
    if (!read_at(w.read_pcfd, prog_seek, ph.data(), ph.size())) return false;
    w.prg_header.area_cnt = get_le16(ph.data());
    if (w.prg_header.area_cnt == 0 || w.prg_header.area_cnt > PROG_AREA_MAX) {
        set_sd_error_code(SD_ERR_READ);
        return false;
    }
    const uint16_t count = w.prg_header.area_cnt;
    std::array<std::array<uint8_t, DATA_HEADER_INFO_BYTES>, PROG_AREA_MAX> sub{};
    for (uint16_t i = 0; i < count; ++i) {
        w.prg_header.seek[i] = get_le32(ph.data() + 2 + 4 * i);
        if (!read_at(w.read_pcfd, w.prg_header.seek[i], sub[i].data(), DATA_HEADER_INFO_BYTES)) return false;
        w.read_size[i] = get_le32(sub[i].data());
    }

    // Capacity of each program area.
    std::array<uint8_t, SYSREG_WORDS_BYTES> sw{};
    if (!read_at(w.read_pcfd, w.mng_info[sysreg_entry].data_seek + DATA_HEADER_INFO_BYTES, sw.data(), sw.size())) {
        return false;
    }
    const uint16_t sysreg[3] = {get_le16(sw.data()), get_le16(sw.data() + 2), get_le16(sw.data() + 4)};
    int32_t steps[PROG_AREA_MAX] = {NO_CAPACITY, NO_CAPACITY};
    GetProgCapaStep(w.zb_header.plc_info.zb_code, w.zb_header.plc_info.zb_extension, sysreg, steps);
    for (uint16_t i = 0; i < PROG_AREA_MAX; ++i) w.prog_capa[i] = steps[i] >= 0 ? 2 * steps[i] : NO_CAPACITY;

    // New lengths.
    int32_t o[PROG_AREA_MAX] = {0, 0};
    int32_t n[PROG_AREA_MAX] = {0, 0};
    // A program of an odd byte count is stored with its exact length while
    // its head counts whole words: its length is where its bytes end, so
    // that nothing behind it is taken for program bytes.
    uint32_t area_end = get_opened_file_size(w.read_pcfd);
    for (uint16_t k = 0; k < info_num; ++k) {
        const uint32_t at = w.mng_info[k].data_seek;
        if (at > prog_seek && at < area_end) area_end = at;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t end = i + 1 < count ? w.prg_header.seek[i + 1] : area_end;
        const uint32_t start = w.prg_header.seek[i] + DATA_HEADER_INFO_BYTES;
        if (w.prg_header.seek[i] < prog_seek || end < start) {
            set_sd_error_code(SD_ERR_READ);
            return false;
        }
        o[i] = static_cast<int32_t>(std::min<uint32_t>(2 * w.read_size[i], end - start));
        const uint32_t data_at = w.prg_header.seek[i] + DATA_HEADER_INFO_BYTES;
        n[i] = scan_trailing_nop(o[i], w.prog_capa[i], w.work_size, w.work,
                                 [&](int32_t off, uint32_t c, uint8_t* out) {
                                     return read_at(w.read_pcfd, data_at + static_cast<uint32_t>(off), out, c);
                                 });
        if (n[i] < 0) return false;
    }
    const int32_t a = program_area_bytes(o, count);
    const int32_t b = program_area_bytes(n, count);
    const int32_t d = a - b;
    // Nothing to remove: the file stays as written.
    if (b > 0 && d == 0) return true;

    if (open_sd_file_write(temp.c_str(), &w.write_pcfd) != OK) return false;

    // Offsets of the new file: the table loses the program entry when every
    // program is empty; areas behind the program area move by what it lost.
    const bool drop = b == 0;
    const uint32_t before = drop ? ZB_MNG_INFO_BYTES : 0;
    const uint32_t after = static_cast<uint32_t>(d) + before;
    ZB_HEADER h2 = w.zb_header;
    if (drop) --h2.info_num;
    encode_zb_header(h2, head.data());
    if (!write_out(head.data(), head.size())) return false;
    // Bytes between the header and the table are kept.
    if (w.zb_header.info_seek > ZB_ALL_HEADER_BYTES &&
        !copy_range(ZB_ALL_HEADER_BYTES, w.zb_header.info_seek - ZB_ALL_HEADER_BYTES)) {
        return false;
    }
    for (uint16_t k = 0; k < info_num; ++k) {
        ZB_DATA_MNG_INFO e = w.mng_info[k];
        if (drop && k == prog_entry) continue;
        e.data_seek -= k < prog_entry ? before : (k > prog_entry ? after : 0);
        std::array<uint8_t, ZB_MNG_INFO_BYTES> eb{};
        encode_zb_mng_info(e, eb.data());
        if (!write_out(eb.data(), eb.size())) return false;
    }

    // Everything up to the program area as it was (the system registers).
    const uint32_t table_end = w.zb_header.info_seek + ZB_MNG_INFO_BYTES * info_num;
    if (prog_seek < table_end || !copy_range(table_end, prog_seek - table_end)) return false;

    if (!drop) {
        std::array<uint8_t, PROG_HEADER_INFO_BYTES> ph2{};
        put_le16(ph2.data(), count);
        put_le32(ph2.data() + 2, w.prg_header.seek[0] - before);
        if (count > 1) put_le32(ph2.data() + 6, w.prg_header.seek[1] - before - static_cast<uint32_t>(o[0] - n[0]));
        if (!write_out(ph2.data(), 2 + 4u * count)) return false;
        for (uint16_t i = 0; i < count; ++i) {
            put_le32(sub[i].data(), static_cast<uint32_t>(n[i] + 1) / 2);
            if (!write_out(sub[i].data(), DATA_HEADER_INFO_BYTES) ||
                !copy_range(w.prg_header.seek[i] + DATA_HEADER_INFO_BYTES, static_cast<uint32_t>(n[i]))) {
                return false;
            }
        }
    }

    // The areas behind the program area; the ZOR table's part offsets move
    // with them.
    const uint32_t prog_end = prog_seek + static_cast<uint32_t>(a);
    if (zor_entry > prog_entry) {
        const uint32_t zor_seek = w.mng_info[zor_entry].data_seek;
        if (zor_seek < prog_end || !copy_range(prog_end, zor_seek - prog_end)) return false;
        std::array<uint8_t, ZOR_CONFIG_MNG_BYTES> zt{};
        if (!read_at(w.read_pcfd, zor_seek, zt.data(), zt.size())) return false;
        const uint32_t parts = std::min(get_le32(zt.data()), ZOR_CONFIG_INFO_MAX);
        for (uint32_t i = 0; i < parts; ++i) {
            uint8_t* e = zt.data() + 4 + ZOR_CONFIG_MNG_INFO_BYTES * i + 4;
            put_le32(e, get_le32(e) - after);
        }
        if (!write_out(zt.data(), zt.size()) || !copy_to_end(zor_seek + ZOR_CONFIG_MNG_BYTES)) return false;
    } else if (!copy_to_end(prog_end)) {
        return false;
    }

    const STATUS wc = close_sd_file(w.write_pcfd, SD_ERR_WRITE);
    w.write_pcfd = -1;
    if (wc != OK) return false;
    const STATUS rc = close_sd_file(w.read_pcfd, SD_ERR_READ);
    w.read_pcfd = -1;
    if (rc != OK) return false;
    // The complete new file takes the place of the old one.
    return sd_mv(temp.c_str(), target.c_str()) == OK;
}

}  // namespace

STATUS init_sd_plc_write_zb_nop() {
    NOP_INFO& w = nop_info;
    w = NOP_INFO{};
    w.read_pcfd = -1;
    w.write_pcfd = -1;
    uint32_t n = 0;
    w.work = static_cast<uint8_t*>(sd_plc_mem_alloc_special(&n));
    w.work_size = std::min(n, NOP_WORK_MAX) & ~1u;
    if (w.work == nullptr || w.work_size == 0) {
        w.work = nullptr;
        w.work_size = 0;
        return NG;
    }
    std::memset(w.work, 0, w.work_size);
    return OK;
}

STATUS delete_nop_code() {
    NOP_INFO& w = nop_info;
    const std::string target = sd_full_path(get_plc_write_target_zb());
    const std::string temp = get_plc_file_temp_name(target);
    w.read_pcfd = -1;
    w.write_pcfd = -1;
    if (rewrite(target, temp)) {
        if (w.read_pcfd != -1) close_sd_file(w.read_pcfd, 0);
        w.read_pcfd = -1;
        return OK;
    }
    // The old file is untouched under its name; the new one goes, and the
    // first failure's code stays.
    const uint16_t code = get_sd_error_code();
    if (w.write_pcfd != -1) close_sd_file(w.write_pcfd, 0);
    if (w.read_pcfd != -1) close_sd_file(w.read_pcfd, 0);
    w.write_pcfd = -1;
    w.read_pcfd = -1;
    if (is_exist_sd_file(temp.c_str()) == TRUE) delete_file(temp.c_str());
    set_sd_error_code(code != 0 ? code : static_cast<uint16_t>(SD_ERR_WRITE));
    return NG;
}
