// Settings files in fixed areas and the own-config area.
#include "store/own_config.h"

#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/utils.h"
#include "board/board_path.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Shared scratch: the disk fallbacks below load into it and get_own_config_work hands it out, so a
// pointer into it is good only until the next such use.
BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];
// Index 0 is the IP-address file, 1 the unit-number file and 2 a font file, as
// get_own_data_tbl_index assigns them. The addresses point into the image, so the table must be
// rebuilt whenever the own-config area changes.
OWN_DATA_ADDR own_data_addr[OWN_DATA_ADDR_NUM];

namespace {

#if PANEL_MODEL == MODEL_QV350
// Offsets that get_from_image_address turns into pointers. The shipment, user-LCD, password and
// own-config areas follow each other 0x2000 apart, so none of them can grow without moving the
// next.
constexpr uint32_t WRDEV_AREA = 0x2600000, PASSWD_AREA = 0x2706000, SHIPMENT_AREA = 0x2702000;
constexpr uint32_t USERSETLCD_AREA = 0x2704000, FONT_AREA = 0x2650000, PLCMONI_AREA = 0x2640000;
constexpr uint32_t OWN_CONFIG_AREA = 0x2708000;
constexpr BYTE DEFAULT_MENU_LANG = 2;
#else
// Here every area except the write-device one lies 0x20000 higher than in the other branch.
constexpr uint32_t WRDEV_AREA = 0x2600000, PASSWD_AREA = 0x2726000, SHIPMENT_AREA = 0x2722000;
constexpr uint32_t USERSETLCD_AREA = 0x2724000, FONT_AREA = 0x2670000, PLCMONI_AREA = 0x2660000;
constexpr uint32_t OWN_CONFIG_AREA = 0x2728000;
constexpr BYTE DEFAULT_MENU_LANG = 0;
#endif
constexpr uint32_t OWN_CONFIG_AREA_SIZE = 0x2000;

SECTOR_MNG wrdev_sector;
SECTOR_MNG passwd_sector;
SECTOR_MNG shipment_sector;
SECTOR_MNG usersetlcd_sector;
SECTOR_MNG font_sector;
SECTOR_MNG plc_moni_setting_sector;
SECTOR_MNG own_config_sector;

// One fixed-area kind.
struct FixedKind {
    SECTOR_MNG* mng;
    uint32_t area;
    BYTE code;
    WORD number;
    uint32_t stamp_size;    // length of the stamped header's file, 0 none
};

// The code and number select the disk file that erase_kind removes. A stamp_size other than 0
// makes write_kind replace the header that arrives with the data.
const FixedKind wrdev_kind{&wrdev_sector, WRDEV_AREA, FILECODE_WRDEV, 0, 0};
const FixedKind passwd_kind{&passwd_sector, PASSWD_AREA, FILECODE_BASE, FILENUM_SCREEN_PASSWD, 0};
const FixedKind shipment_kind{&shipment_sector, SHIPMENT_AREA, FILECODE_SHIPMENT, 0, MACHINE_SETTING_SIZE};
const FixedKind usersetlcd_kind{&usersetlcd_sector, USERSETLCD_AREA, FILECODE_USERSETLCD, 0,
                                MACHINE_SETTING_SIZE};
const FixedKind font_kind{&font_sector, FONT_AREA, FILECODE_BASE, FILENUM_FONT, 0};
const FixedKind plcmoni_kind{&plc_moni_setting_sector, PLCMONI_AREA, FILECODE_PLCMONI, 0,
                             PLC_MONITOR_SETTING_SIZE};

STATUS init_kind(const FixedKind& k) {
    init_from_file(k.mng, get_from_image_address(k.area));
    return OK;
}

// Both lengths are big-endian and leave out bytes: a file of 100 bytes gets 96 at offset 0 and 92
// at offset 4. The number fills bytes 10 to 13, so its low half is at 12, where walk_own_chain
// reads it.
void put_header(BYTE* head, uint32_t whole, BYTE location, BYTE code, uint32_t number) {
    put_be32(head, whole - 4);
    put_be32(head + 4, whole - 8);
    head[8] = location;
    head[9] = code;
    put_be32(head + 10, number);
}

int write_kind(const FixedKind& k, const BYTE* bytes, uint32_t n, BYTE flags) {
    if (k.stamp_size == 0) return write_from_file(k.mng, bytes, n, flags);
    // The caller's bytes are const, so the header is stamped into a copy.
    std::vector<BYTE> stamped(bytes, bytes + n);
    if (flags & BLOCK_FIRST) {
        BYTE head[FILE_HEADER_SIZE];
        put_header(head, k.stamp_size, LOCATION_SYSTEM, k.code, 0);
        // The minimum keeps the copy inside a first block that is shorter than a header.
        std::memcpy(stamped.data(), head, std::min<uint32_t>(n, FILE_HEADER_SIZE));
        // The file writer is given the same location, code and number 0 as the stamped header,
        // before the block is passed on.
        set_writefile_first_flg(1);
        set_writefile_location_code(LOCATION_SYSTEM);
        set_writefile_filecode(k.code);
        set_writefile_src_num(0);
    }
    return write_from_file(k.mng, stamped.data(), n, flags);
}

// Removes the disk file first, then the image copy; the result is that of the image alone.
int erase_kind(const FixedKind& k) {
    pc_unlink(get_filename(1, k.code, k.number));
    return erase_from_file(k.mng);
}

WORD is_exist_kind(const FixedKind& k) { return WORD(k.mng->sector_used); }

// Enables the kind's bank before it hands out the address. Fetch the address through here so that
// this order is kept.
BYTE* get_kind_address(const FixedKind& k) {
    from_bank_enabled(k.mng->curr_bank);
    return k.mng->fdata_addr;
}

}  // namespace

// ---- disk fallback ------------------------------------------------------------

uint32_t read_stored_file(const char* panel_path, BYTE* buf, uint32_t max, bool create, const char* func) {
    // With `create` a missing file is made empty; the length read then gets no bytes and the
    // function returns 0, as for other failures. The mode matters only for a file created here.
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(board_path(panel_path).c_str(), flags, 0700);
    if (fd < 0) {
        put_call_error("open", func, __LINE__, "errno", errno);
        return 0;
    }
    BYTE head[4];
    if (::read(fd, head, sizeof head) != ssize_t(sizeof head)) {
        put_call_error("read", func, __LINE__, "errno", errno);
        ::close(fd);
        return 0;
    }
    // The first word holds the file length less 4, so 96 means 100 bytes. The sum is 64-bit
    // because 0xFFFFFFFF + 4 would wrap to 3 in 32 bits and pass the size test.
    uint64_t whole = uint64_t(get_be32(head)) + 4;
    if (whole > max) {
        // The buffer cannot hold it: nothing is read past its end.
        put_message("file too long  func = [%s] Line = [%d] bytes = [%llu]", func, __LINE__,
                    static_cast<unsigned long long>(whole));
        ::close(fd);
        return 0;
    }
    // Back to the start, since the caller's buffer must hold the whole file with its length word.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        put_call_error("lseek", func, __LINE__, "errno", errno);
        ::close(fd);
        return 0;
    }
    uint32_t done = 0;
    // A read may return fewer bytes than asked for, so it repeats until the stated length is in.
    while (done < whole) {
        ssize_t r = ::read(fd, buf + done, size_t(whole - done));
        if (r < 0 && errno == EINTR) continue;
        // Zero means that the file ends before the length in its header. The result is then 0,
        // although part of `buf` has been overwritten.
        if (r <= 0) {
            put_call_error("read", func, __LINE__, "errno", errno);
            ::close(fd);
            return 0;
        }
        done += uint32_t(r);
    }
    ::close(fd);
    return done;
}

BYTE* get_own_config_work() { return sound_data_buf; }

BYTE get_setting_default_menu_lang() { return DEFAULT_MENU_LANG; }

// ---- write-device file --------------------------------------------------------

STATUS init_wrdev_data() { return init_kind(wrdev_kind); }
// This kind has no stamp size, so the blocks are stored as they come, header included.
int write_wrdev_data(const BYTE* bytes, uint32_t n, BYTE flags) { return write_kind(wrdev_kind, bytes, n, flags); }
int erase_wrdev_data() { return erase_kind(wrdev_kind); }
WORD is_exist_wrdev_data() { return is_exist_kind(wrdev_kind); }
BOOL is_vacant_wrdev_data(uint32_t n) { return is_vacant_from_file(&wrdev_sector, n); }
BYTE* get_wrdev_data_address() { return get_kind_address(wrdev_kind); }

// ---- screen-password file -----------------------------------------------------

STATUS init_passwd_data() { return init_kind(passwd_kind); }
int write_passwd_data(const BYTE* bytes, uint32_t n, BYTE flags) { return write_kind(passwd_kind, bytes, n, flags); }
int erase_passwd_data() { return erase_kind(passwd_kind); }
WORD is_exist_passwd_data() { return is_exist_kind(passwd_kind); }
BOOL is_vacant_passwd_data(uint32_t n) { return is_vacant_from_file(&passwd_sector, n); }
BYTE* get_passwd_data_address() { return get_kind_address(passwd_kind); }

// ---- factory LCD and touch settings -------------------------------------------

STATUS init_shipment_data() { return init_kind(shipment_kind); }
// The first block's header is replaced: location system, number 0 and MACHINE_SETTING_SIZE as the
// length, whatever the sender put there.
int write_shipment_data(const BYTE* bytes, uint32_t n, BYTE flags) {
    return write_kind(shipment_kind, bytes, n, flags);
}
int erase_shipment_data() { return erase_kind(shipment_kind); }
WORD is_exist_shipment_data() { return is_exist_kind(shipment_kind); }
BOOL is_vacant_shipment_data(uint32_t n) { return is_vacant_from_file(&shipment_sector, n); }

// Returns one static copy that the next call overwrites. The source is the image when malloc_area1
// is set, otherwise the disk file read through the shared buffer.
MACHINE_SETTING* get_shipment_data_address() {
    static MACHINE_SETTING copy;
    const BYTE* src = nullptr;
    uint32_t n = 0;
    if (malloc_area1 != nullptr) {
        src = get_kind_address(shipment_kind);
        // A negative used count is taken as 0, as it would turn into a huge length once unsigned.
        n = uint32_t(std::max<int32_t>(shipment_sector.sector_used, 0));
    } else {
        n = read_stored_file(get_filename(1, FILECODE_SHIPMENT, 0), sound_data_buf, SOUND_DATA_BUF_SIZE, true,
                             "get_shipment_data_address_from_file");
        src = sound_data_buf;
    }
    // A longer file is cut to the structure size, so the copy below cannot run past it.
    n = std::min(n, MACHINE_SETTING_SIZE);
    std::memset(&copy, 0, sizeof copy);
    if (src != nullptr && n > 0) std::memcpy(&copy, src, n);
    // What a short or missing file does not supply stays zero, but the menu language gets the
    // model's default, even if the file was long enough to hold that field.
    if (n < MACHINE_SETTING_SIZE) copy.default_menu_lang = DEFAULT_MENU_LANG;
    return &copy;
}

BYTE load_sipment_default_lang_no() {
    // Existence is judged by the image sector, so the disk file is not consulted when the sector
    // is empty.
    if (!is_exist_shipment_data()) return DEFAULT_MENU_LANG;
    return get_shipment_data_address()->default_menu_lang;
}

// ---- user LCD and touch settings ----------------------------------------------

STATUS init_usersetlcd_data() { return init_kind(usersetlcd_kind); }
int write_usersetlcd_data(const BYTE* bytes, uint32_t n, BYTE flags) {
    return write_kind(usersetlcd_kind, bytes, n, flags);
}
int erase_usersetlcd_data() { return erase_kind(usersetlcd_kind); }
WORD is_exist_usersetlcd_data() { return is_exist_kind(usersetlcd_kind); }
BOOL is_vacant_usersetlcd_data(uint32_t n) { return is_vacant_from_file(&usersetlcd_sector, n); }
// Unlike the shipment getter this returns the stored bytes themselves, not a copy. A result from
// disk therefore lasts only until sound_data_buf is filled again.
BYTE* get_usersetlcd_data_address() {
    if (malloc_area1 == nullptr) {
        read_stored_file(get_filename(1, FILECODE_USERSETLCD, 0), sound_data_buf, SOUND_DATA_BUF_SIZE, true,
                         "get_usersetlcd_data_address");
        return sound_data_buf;
    }
    return get_kind_address(usersetlcd_kind);
}

// ---- font file ----------------------------------------------------------------

STATUS init_font_data() { return init_kind(font_kind); }
int write_font_data(const BYTE* bytes, uint32_t n, BYTE flags) { return write_kind(font_kind, bytes, n, flags); }
int erase_font_data() { return erase_kind(font_kind); }
WORD is_exist_font_data() { return is_exist_kind(font_kind); }
BOOL is_vacant_font_data(uint32_t n) { return is_vacant_from_file(&font_sector, n); }
BYTE* get_font_data_address() { return get_kind_address(font_kind); }

WORD get_font_data_screen_num() {
    if (!is_exist_font_data()) return 0;
    const BYTE* p = get_font_data_address();
    // The header must lie inside the image before its number is read; otherwise the answer is 0,
    // the same as for no font file.
    if (!is_from_image_range(p, FILE_HEADER_SIZE)) return 0;
    return get_header_file_number(p);
}

// ---- PLC-monitor setting ------------------------------------------------------

STATUS init_plc_moni_setting_data() { return init_kind(plcmoni_kind); }
int write_plc_moni_setting_data(const BYTE* bytes, uint32_t n, BYTE flags) {
    return write_kind(plcmoni_kind, bytes, n, flags);
}
int erase_plc_moni_setting_data() { return erase_kind(plcmoni_kind); }
WORD is_exist_plc_moni_setting_data() {
    // Without the image, existence means a regular file on disk; a directory of that name or a
    // failed stat gives 0.
    if (malloc_area1 == nullptr) {
        struct stat st {};
        std::string path = board_path(get_filename(1, FILECODE_PLCMONI, 0));
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
    }
    return is_exist_kind(plcmoni_kind);
}
BOOL is_vacant_plc_moni_setting_data(uint32_t n) { return is_vacant_from_file(&plc_moni_setting_sector, n); }
BYTE* get_plc_moni_setting_data_address() {
    if (malloc_area1 == nullptr) {
        const char* path = get_filename(1, FILECODE_PLCMONI, 0);
        struct stat st {};
        if (::stat(board_path(path).c_str(), &st) != 0) {
            // A missing file reads as all 0xFF, not as whatever the shared buffer held before, and
            // it is not created.
            std::memset(sound_data_buf, 0xFF, PLC_MONITOR_SETTING_SIZE);
            return sound_data_buf;
        }
        read_stored_file(path, sound_data_buf, SOUND_DATA_BUF_SIZE, false, "get_plc_moni_setting_data_address");
        return sound_data_buf;
    }
    return get_kind_address(plcmoni_kind);
}

// ---- the own-config area ------------------------------------------------------

namespace {

// The file of an own-config entry being collected block by block.
BYTE own_work[OWN_CONFIG_AREA_SIZE];
uint32_t own_work_pos = 0;
int own_work_entry = -1;
// True from an accepted first block until the last block or an error; blocks that arrive while it
// is false are refused.
bool own_work_open = false;

void set_own_file_info(int index, WORD number, BYTE* address) {
    own_data_addr[index].file_num = number;
    own_data_addr[index].data_addr = address;
    own_data_addr[index].valid = 1;
}

// Enters the files of a chain into the table; a header that leaves the area
// ends the walk.
void walk_own_chain(BYTE* start, uint32_t area_size, bool fonts_only) {
    // Files lie end to end, so a file of 100 bytes at the start puts the next header at offset
    // 100. The walk ends at four bytes 0xFF or where no full header fits.
    BYTE* p = start;
    BYTE* end = start + area_size;
    while (p + FILE_HEADER_SIZE <= end && !(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF)) {
        uint64_t whole = get_header_whole_length(p);
        // A length below the header size could keep the walk on the same spot for ever (0), and
        // one beyond the rest of the area would lead outside it.
        if (whole < FILE_HEADER_SIZE || whole > uint64_t(end - p)) break;
        WORD number = WORD(get_be16(p + 12));
        int index = get_own_data_tbl_index(number);
        // Files with unknown numbers are stepped over. With fonts_only, an IP-address or
        // unit-number file found in the font area cannot replace the entry from the own-config
        // area. Of two files with the same index the later one wins.
        if (index >= 0 && (!fonts_only || index == 2)) set_own_file_info(index, number, p);
        p += whole;
    }
}

// Bytes of a valid entry's file (its whole length), 0 when it cannot be had.
uint32_t own_entry_length(int index) {
    const OWN_DATA_ADDR& e = own_data_addr[index];
    // Checked in two steps: the length may be read only once the header is known to be in the
    // image, and only then can the whole file be checked.
    if (!e.valid || !is_from_image_range(e.data_addr, FILE_HEADER_SIZE)) return 0;
    uint64_t whole = get_header_whole_length(e.data_addr);
    if (!is_from_image_range(e.data_addr, whole)) return 0;
    return uint32_t(whole);
}

// Puts the area back together in the image: the entries before the new
// file, the new file, the entries behind it.
void rebuild_own_chain(int target, const BYTE* file, uint32_t length) {
    static BYTE chain[OWN_CONFIG_AREA_SIZE];
    uint32_t pos = 0;
    // Leaves out a file that would take the chain past 8188 of its 8192 bytes, which keeps room
    // for the end mark.
    auto append = [&](const BYTE* src, uint32_t n) {
        // Four bytes 0xFF must still end the chain.
        if (n == 0 || uint64_t(pos) + n + 4 > sizeof chain) return;
        std::memcpy(chain + pos, src, n);
        pos += n;
    };
    // The old entries are gathered before the erase, because their addresses point into the area
    // that is about to be erased. With target 0 the result is the new file, then entry 1; with
    // target 1 it is entry 0, then the new file.
    for (int i = 0; i < target; ++i) append(own_data_addr[i].data_addr, own_entry_length(i));
    append(file, length);
    for (int i = target + 1; i < 2; ++i) append(own_data_addr[i].data_addr, own_entry_length(i));
    from_bank_enabled(own_config_sector.curr_bank);
    erase_from_file(&own_config_sector);
    if (is_from_image_range(own_config_sector.start_addr, pos)) {
        std::memcpy(own_config_sector.start_addr, chain, pos);
        update_sector_info(&own_config_sector, pos);
    }
    // Addresses may have moved: if the IP-address file grows by 20 bytes, the unit-number file
    // behind it starts 20 bytes later.
    restore_own_config_tbl_from();
}

}  // namespace

int get_own_data_tbl_index(WORD number) {
    if (number == FILENUM_IP_ADDR) return 0;
    if (number == FILENUM_UNIT_NUM) return 1;
    if (number >= FILENUM_FONT && number <= FILENUM_FONT_LAST) return 2;
    return -1;
}

STATUS init_own_config_data() {
    init_from_file(&own_config_sector, get_from_image_address(OWN_CONFIG_AREA));
    // Drops a file that was only partly collected; its next block is refused until a new first
    // block comes.
    own_work_open = false;
    restore_own_config_tbl_from();
    return OK;
}

// The IP-address and unit-number files have no sector of their own; init_own_config_data sets up
// the area they share.
STATUS init_ip_addr_data() { return OK; }
STATUS init_unit_num_data() { return OK; }

void restore_own_config_tbl_from() {
    std::memset(own_data_addr, 0, sizeof own_data_addr);
    // With nothing stored in the own-config area the whole table stays empty, the font entry
    // included.
    if (!is_exist_all_own_config_data()) return;
    if (!is_from_image_range(own_config_sector.start_addr, OWN_CONFIG_AREA_SIZE)) return;
    walk_own_chain(own_config_sector.start_addr, OWN_CONFIG_AREA_SIZE, false);
    // Fonts have their own area, and only their entry is taken from it.
    BYTE* font = get_from_image_address(FONT_AREA);
    if (is_from_image_range(font, 0x70000)) walk_own_chain(font, 0x70000, true);
}

int write_own_config_data_(const BYTE* bytes, uint32_t n, WORD number, BYTE flags) {
    // Only the last block may have an odd length. The test comes before any change of state, so a
    // refused block leaves the collection as it was.
    if (!(flags & BLOCK_LAST) && (n & 1)) return -1;
    from_bank_enabled(own_config_sector.curr_bank);
    if (flags & BLOCK_FIRST) {
        own_work_pos = 0;
        own_work_entry = get_own_data_tbl_index(number);
        // Only the IP-address and unit-number files can be collected here; font numbers (index 2)
        // and unknown ones (-1) are refused below.
        own_work_open = own_work_entry == 0 || own_work_entry == 1;
    }
    if (!own_work_open) return -1;
    // Added in 64 bits so that a huge `n` cannot wrap. Too long a file ends the collection and the
    // disk write together.
    if (uint64_t(own_work_pos) + n > sizeof own_work) {
        own_work_open = false;
        abort_from_write();
        return -1;
    }
    // The disk file is written under its own name and replaces the stored
    // one only when complete.
    if (n > 0 && write_from_block(nullptr, bytes, n, flags) != n) {
        own_work_open = false;
        return -1;
    }
    std::memcpy(own_work + own_work_pos, bytes, n);
    own_work_pos += n;
    // The image is rebuilt only from a complete file, so a transfer that breaks off leaves the
    // stored chain alone.
    if (flags & BLOCK_LAST) {
        own_work_open = false;
        rebuild_own_chain(own_work_entry, own_work, own_work_pos);
    }
    return 0;
}

int write_ip_addr_data_(const BYTE* bytes, uint32_t n, BYTE flags) {
    // The file writer must know the location, code and number before the first block reaches it,
    // so they are set ahead of the call.
    if (flags & BLOCK_FIRST) {
        set_writefile_first_flg(1);
        set_writefile_location_code(LOCATION_SYSTEM);
        set_writefile_filecode(FILECODE_BASE);
        set_writefile_src_num(FILENUM_IP_ADDR);
    }
    return write_own_config_data_(bytes, n, FILENUM_IP_ADDR, flags);
}

int write_unit_num_data_(const BYTE* bytes, uint32_t n, BYTE flags) {
    if (flags & BLOCK_FIRST) {
        set_writefile_first_flg(1);
        // The unit-number file is filed under the user location, the IP-address file under the
        // system one.
        set_writefile_location_code(LOCATION_USER);
        set_writefile_filecode(FILECODE_BASE);
        set_writefile_src_num(FILENUM_UNIT_NUM);
    }
    return write_own_config_data_(bytes, n, FILENUM_UNIT_NUM, flags);
}

int erase_own_config_data() { return 0; }

int erase_ip_addr_data() {
    pc_unlink(get_filename(1, FILECODE_BASE, FILENUM_IP_ADDR));
    erase_own_config_data();
    return 0;
}

int erase_unit_num_data() {
    pc_unlink(get_filename(1, FILECODE_BASE, FILENUM_UNIT_NUM));
    erase_own_config_data();
    return 0;
}

// Answered from the table, not from the sector, because the sector's used count covers both files.
WORD is_exist_ip_addr_data() { return own_data_addr[0].valid ? 1 : 0; }
WORD is_exist_unit_num_data() { return own_data_addr[1].valid ? 1 : 0; }
// Both vacancy tests ask about the same shared sector, so neither speaks for one file alone.
BOOL is_vacant_ip_addr_data(uint32_t n) { return is_vacant_from_file(&own_config_sector, n); }
BOOL is_vacant_unit_num_data(uint32_t n) { return is_vacant_from_file(&own_config_sector, n); }

BYTE* get_ip_addr_data_address() {
    // Null when the table has no such file, so callers must test the result.
    if (!own_data_addr[0].valid) return nullptr;
    from_bank_enabled(own_config_sector.curr_bank);
    return own_data_addr[0].data_addr;
}

BYTE* get_unit_num_data_address() {
    if (!own_data_addr[1].valid) return nullptr;
    from_bank_enabled(own_config_sector.curr_bank);
    return own_data_addr[1].data_addr;
}

int erase_all_own_config_data() {
    pc_unlink(get_filename(1, FILECODE_BASE, FILENUM_IP_ADDR));
    pc_unlink(get_filename(1, FILECODE_BASE, FILENUM_UNIT_NUM));
    int result = erase_from_file(&own_config_sector);
    // Must follow the erase, since it fills the table from what the area holds at that moment.
    restore_own_config_tbl_from();
    return result;
}

BYTE* get_own_config_data_head_address() {
    from_bank_enabled(own_config_sector.curr_bank);
    return own_config_sector.fdata_addr;
}

WORD is_exist_all_own_config_data() { return WORD(own_config_sector.sector_used); }
