// Sector managers of the fixed areas and the write-through layer.
#include "store/data_sector.h"

#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/qv_error.h"
#include "kernel/utils.h"
#include "plcutil/plcutil.h"
#include "store/data_file.h"
#include "store/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two suffixes are also how remove_from_write_leftovers and is_from_write_work_name recognise
// work files on disk, so files left under a suffix that has since been changed would no longer be
// found.
constexpr const char* TEMP_SUFFIX = "-PART";
constexpr const char* HELD_SUFFIX = "-OLD";
// The 8 extra characters leave room for "-WORK" behind a path of full length; the two suffixes
// above are added in a std::string and need no room here.
constexpr size_t NAME_BUF = DATA_FILENAME_BUF + 8;
// Error class of a failed data-store write.
constexpr int ERR_CLASS_STORE = 7;

// Write-through state: one file is written at a time.
uint32_t from_write_pos = 0;
// Stays 1 until a block has been written completely; while it is set, from_file_open starts a new
// temporary file instead of continuing one.
BOOL from_first_write = 1;
// While nonzero, a short write is only logged with its errno, and the store alarm is neither
// raised nor cleared.
WORD is_system_copy = 0;
char from_target[NAME_BUF];     // name the file is stored under when complete
bool from_temp_active = false;  // blocks go to the temporary name
bool from_write_failed = true;  // no file to continue until a first block
char from_held[NAME_BUF];       // stored file held aside, or empty

bool ends_with(const char* s, const char* suffix) {
    size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

bool exists_on_disk(const char* panel_path) {
    struct stat st {};
    return ::stat(board_path(panel_path).c_str(), &st) == 0;
}

std::string with_suffix(const char* panel_path, const char* suffix) {
    return board_path(panel_path) + suffix;
}

// Builds the path from from_target, so it has to run before from_target takes the name of the next
// file.
void discard_temp_file() {
    if (from_temp_active) ::unlink(with_suffix(from_target, TEMP_SUFFIX).c_str());
    from_temp_active = false;
}

// Puts a held file back unless a new file of that name is in place.
void restore_held_file() {
    if (from_held[0] == '\0') return;
    std::string held = with_suffix(from_held, HELD_SUFFIX);
    // Without this check the rename would overwrite a newly committed file with the old one.
    if (exists_on_disk(from_held))
        ::unlink(held.c_str());
    else
        ::rename(held.c_str(), board_path(from_held).c_str());
    from_held[0] = '\0';
}

// Called once the new file has its final name; from here on the old content cannot be restored.
void drop_held_file() {
    if (from_held[0] == '\0') return;
    ::unlink(with_suffix(from_held, HELD_SUFFIX).c_str());
    from_held[0] = '\0';
}

// After a failed block: the partial file goes, the old one stays, and only a
// new first block starts writing again.
void fail_from_write() {
    from_write_pos = 0;
    from_first_write = 1;
    from_write_failed = true;
    discard_temp_file();
    restore_held_file();
}

// The last block is in: the complete file replaces the stored one.
bool commit_from_write() {
    // Nothing is left to rename when an earlier last block has already committed the file, as
    // happens when write_from is called several times for one file.
    if (!from_temp_active) return true;
    std::string temp = with_suffix(from_target, TEMP_SUFFIX);
    // The temporary file lies in the same folder as its target, so the rename swaps old for new in
    // one step and the target name never shows a half-written file.
    if (::rename(temp.c_str(), board_path(from_target).c_str()) != 0) {
        put_call_error("rename", "write_from", __LINE__, "errno", errno);
        fail_from_write();
        return false;
    }
    from_temp_active = false;
    drop_held_file();
    return true;
}

// Name the file being written goes to when complete.
const char* get_target_filename(BYTE code, WORD number) {
    // One static buffer, overwritten by the next call; from_file_open copies it into from_target
    // at once.
    static char name[NAME_BUF];
    switch (code) {
        case FILECODE_BASE:
            if (number == FILENUM_SECURITY) {
                // A new operator-password file is written beside the old one
                // and renamed into place after its last block.
                std::snprintf(name, sizeof name, "%s-WORK", get_filename(1, code, number));
                // For this file commit_from_write therefore only gets as far as the "-WORK" name;
                // the stored password file is not replaced by it.
                return name;
            }
            break;
        case FILECODE_FLOW:
        case FILECODE_CONFIG:
        case FILECODE_OTHER:
        case FILECODE_SOUND:
        case 0x0B:
        case FILECODE_WRDEV:
        case FILECODE_RECIPE:
        case FILECODE_PLCFILE:
        case FILECODE_DATALOG:
        case FILECODE_TRUETYPE:
        case FILECODE_FIRMWARE:
        case FILECODE_PLCDRIVER:
        case FILECODE_SHIPMENT:
        case FILECODE_USERSETLCD:
        case FILECODE_PLCMONI:
        case FILECODE_VARIABLE:
            break;
        // An unknown code is only logged; the file still gets its ordinary name below and is
        // written.
        default:
            put_message("Don't care func = [%s] Line = [%d] code = [%02x] src_num = [%d]", "from_file_open",
                        __LINE__, code, number);
            break;
    }
    std::snprintf(name, sizeof name, "%s", get_stored_filename(code, number));
    return name;
}

}  // namespace

// ---- sector manager --------------------------------------------------------------

int init_from_file(SECTOR_MNG* mng, BYTE* address) {
    init_sector_info(mng, address);
    // An area that begins with four 0xFF bytes counts as erased and keeps the empty state set up
    // above.
    if (is_valid_from_file(mng)) load_sector_info(mng);
    return 0;
}

// Describes an area of a single sector. For a longer one, end_sector must be raised and
// clear_sector_info called again, since that is where sector_max and total_size are derived: four
// sectors of 0x2000 bytes give a total_size of 0x8000.
void init_sector_info(SECTOR_MNG* mng, BYTE* address) {
    *mng = SECTOR_MNG {};
    mng->curr_bank = FROM_BANK_NUM;
    mng->start_addr = address;
    mng->sector_size = get_sector_size(address);
    mng->start_sector = get_sector_number(address);
    mng->end_sector = mng->start_sector;
    clear_sector_info(mng);
}

// Resets only the bookkeeping; the bytes of the area stay as they are.
void clear_sector_info(SECTOR_MNG* mng) {
    mng->sector_cnt = 0;
    mng->sector_used = 0;
    mng->curr_sector = mng->start_sector;
    mng->curr_size = 0;
    mng->sector_max = int16_t(mng->end_sector - mng->start_sector + 1);
    mng->total_size = mng->sector_size * mng->sector_max;
    mng->avail_size = mng->total_size;
    mng->fdata_addr = mng->start_addr;
}

BOOL is_valid_from_file(const SECTOR_MNG* mng) {
    const BYTE* p = mng->fdata_addr;
    if (!is_from_image_range(p, 4)) return 0;
    return (p[0] & p[1] & p[2] & p[3]) != 0xFF ? 1 : 0;
}

void load_sector_info(SECTOR_MNG* mng) {
    if (!is_from_image_range(mng->start_addr, FILE_HEADER_SIZE)) return;
    // Byte 9 of the header is the file code (after two 4-byte lengths and the location code).
    // Files of the first file's kind that follow it without a gap count as used space.
    update_sector_info(mng, get_sector_all_file_size(mng->start_addr, mng->start_addr[9]));
}

// Steps from header to header and adds up whole lengths until another code, such as the 0xFF of
// erased memory, turns up. Files of 0x40 and 0x30 bytes give 0x70.
uint32_t get_sector_all_file_size(const BYTE* address, BYTE file_code) {
    uint64_t sum = 0;
    const BYTE* p = address;
    // Stored bytes are outside input: a file that claims to reach past the
    // image ends the walk.
    while (is_from_image_range(p, FILE_HEADER_SIZE) && p[9] == file_code) {
        uint64_t whole = get_header_whole_length(p);
        // A length below 14 would place the next header inside the current one.
        if (whole < FILE_HEADER_SIZE || !is_from_image_range(p, whole)) break;
        sum += whole;
        p += whole;
    }
    // Each counted file lies inside the image behind the one before, so the sum fits in 32 bits.
    return uint32_t(sum);
}

void increment_sector(SECTOR_MNG* mng) {
    mng->sector_cnt++;
    mng->curr_sector++;
    mng->curr_size += mng->sector_size;
    mng->avail_size -= mng->sector_size;
}

// Moves the fill position by n bytes, carrying full sectors over. With sectors of 0x2000 bytes,
// sector_used 0x1F00 and n 0x300, the sum 0x2200 makes one full sector and leaves sector_used at
// 0x200.
void update_sector_info(SECTOR_MNG* mng, uint32_t n) {
    if (mng->sector_size <= 0) return;
    uint64_t t = uint64_t(uint32_t(mng->sector_used)) + n;
    uint64_t whole_sectors = t / uint32_t(mng->sector_size);
    for (uint64_t i = 0; i < whole_sectors; ++i) increment_sector(mng);
    mng->sector_used = int32_t(t % uint32_t(mng->sector_size));
    // avail_size drops by full sectors only; the used part of the current sector is still
    // contained in it, which is why is_vacant_from_file subtracts sector_used.
    mng->avail_size = mng->total_size - mng->curr_size;
}

BYTE* get_new_from_address(const SECTOR_MNG* mng) {
    if (mng->start_addr == nullptr) return nullptr;
    return mng->start_addr + intptr_t(mng->sector_size) * mng->sector_cnt + mng->sector_used;
}

// Rounds n up to an even length and adds 4: both 13 and 14 give 18. The 64-bit sum keeps an n near
// the 32-bit limit from wrapping to a small number.
uint64_t get_from_write_length(uint32_t n) { return uint64_t(n) + (n & 1) + 4; }

BOOL is_vacant_from_file(const SECTOR_MNG* mng, uint32_t n) {
    uint32_t room = uint32_t(mng->avail_size - mng->sector_used);
    return uint64_t(room) >= get_from_write_length(n) ? 1 : 0;
}

int write_from_file(SECTOR_MNG* mng, const BYTE* bytes, uint32_t n, BYTE flags) {
    // Blocks before the last must have even length, because the image position moves on in even
    // steps while the position in the disk file moves by exactly n.
    if (!(flags & BLOCK_LAST) && (n & 1)) return -1;
    // Must come before update_sector_info moves the fill position, so that fdata_addr marks the
    // start of the new file. BLOCK_FIRST does no more than this; whether a disk file is begun
    // depends on the first flag of file_write.h.
    if (flags & BLOCK_FIRST) mng->fdata_addr = get_new_from_address(mng);
    // An empty block also answers 0 and is reported as -1.
    if (write_from_block(get_new_from_address(mng), bytes, n, flags) == 0) return -1;
    update_sector_info(mng, n + (n & 1));
    return 0;
}

// Wipes the area in the image sector by sector; the files on disk are not touched.
int erase_from_file(SECTOR_MNG* mng) {
    from_bank_enabled(mng->curr_bank);
    if (mng->start_addr == nullptr) return 0;
    for (int i = 0; i < mng->sector_max; ++i)
        erase_from(mng->curr_bank, mng->start_addr + intptr_t(i) * mng->sector_size);
    clear_sector_info(mng);
    return 0;
}

// ---- write-through ----------------------------------------------------------------

const char* get_stored_filename(BYTE file_code, WORD file_number) {
    // The font numbers 0xEE30 to 0xEE33 all share the one file stored as 0xEE30.
    if (file_code == FILECODE_BASE && file_number >= FILENUM_FONT && file_number <= FILENUM_FONT_LAST)
        return get_filename(1, file_code, FILENUM_FONT);
    return get_filename(1, file_code, file_number);
}

// Answers a descriptor the caller must close, or a negative value. It is opened anew for every
// block.
int from_file_open(BOOL first, BYTE* /*address*/) {
    std::string path;
    if (first) {
        // Comes first because it still needs the old from_target to find an unfinished file.
        discard_temp_file();
        std::snprintf(from_target, sizeof from_target, "%s",
                      get_target_filename(get_writefile_filecode(), get_writefile_src_num()));
        from_temp_active = true;
        path = with_suffix(from_target, TEMP_SUFFIX);
        // A left-over partial file of an earlier attempt is started afresh;
        // the stored file stays until this one is complete.
        ::unlink(path.c_str());
    } else {
        // After a commit the file is continued under its final name.
        path = from_temp_active ? with_suffix(from_target, TEMP_SUFFIX) : board_path(from_target);
    }
    // The operator password file holds the operators' (masked) passwords:
    // only the panel's own user may read it.
    const bool secret = get_writefile_filecode() == FILECODE_BASE && get_writefile_src_num() == FILENUM_SECURITY;
    // There is no O_TRUNC, so later blocks keep what earlier ones wrote. The mode only takes
    // effect when the file is created, which the unlink above ensures for a first block. O_SYNC
    // makes each write wait for the storage.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_SYNC | O_CLOEXEC, secret ? 0600 : 0700);
    if (fd < 0) put_call_error("open", "from_file_open", __LINE__, "errno", errno);
    return fd;
}

// Every call counts as a last block and commits. A further call without a new first flag goes on
// at from_write_pos in the file already in place.
uint32_t write_from(BYTE* address, const BYTE* bytes, uint32_t n) {
    return write_from_block(address, bytes, n, BLOCK_LAST);
}

uint32_t write_from_ex(BYTE* address, const BYTE* bytes, uint32_t n) {
    return write_from_block(address, bytes, n, BLOCK_LAST);
}

// Answers n, or 0 on failure. The place in the disk file comes from from_write_pos, not from
// address: blocks of 0x1000, 0x1000 and 0x200 bytes land at 0, 0x1000 and 0x2000.
uint32_t write_from_block(BYTE* address, const BYTE* bytes, uint32_t n, BYTE flags) {
    if (get_writefile_first_flg()) {
        from_write_pos = 0;
        from_first_write = 1;
        from_write_failed = false;
        // Taken back before the file is opened, so after a failed open the following blocks are
        // refused until a new file is announced.
        set_writefile_first_flg(0);
    } else if (from_write_failed) {
        // A block that continues a file that failed or never started would
        // store a file with a hole in it.
        return 0;
    }
    int fd = from_file_open(from_first_write, address);
    if (fd < 0) {
        put_message("from_file_open  func = [%s] Line = [%d] ", "write_from", __LINE__);
        fail_from_write();
        return 0;
    }
    if (!is_system_copy) clear_various_error(ERR_CLASS_STORE);
    if (::lseek(fd, off_t(from_write_pos), SEEK_SET) < 0) {
        put_call_error("lseek", "write_from", __LINE__, "errno", errno);
        ::close(fd);
        fail_from_write();
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        // A write that stores nothing ends the loop too, which would otherwise never finish.
        if (w <= 0) break;
        done += size_t(w);
    }
    if (done < n) {
        if (is_system_copy) {
            put_call_error("write", "write_from", __LINE__, "errno", errno);
        } else {
            err_code_table[ERR_CLASS_STORE] = 0x10A0;
            // Class 7 sets bit 0x0100 (0x8000 shifted right by 7).
            alarming_error |= WORD(0x8000 >> ERR_CLASS_STORE);
            put_various_error();
        }
        ::close(fd);
        fail_from_write();
        return 0;
    }
    from_write_pos += n;
    from_first_write = 0;
    ::close(fd);
    BYTE code = get_writefile_filecode();
    // Only these two kinds are updated in the image at once; the others change on disk alone. An
    // address outside the image skips the copy but not the disk write.
    if ((code == FILECODE_CONFIG || code == FILECODE_USERSETLCD) && is_from_image_range(address, n))
        std::memcpy(address, bytes, n);
    if ((flags & BLOCK_LAST) && !commit_from_write()) return 0;
    return n;
}

int erase_from(BYTE /*bank*/, BYTE* address) {
    if (malloc_area1 == nullptr) return 0;
    uint32_t size = uint32_t(get_sector_size(address));
    if (!is_from_image_range(address, size)) return 0;
    // A sector for which this answers 0 is left alone, and the PLC receive states below are then
    // not reset either.
    if (!is_erasedata_exist(address, size)) return 0;
    uint64_t offset = uint64_t(address - malloc_area1);
    // Wiping a sector of the PLC receive area discards received data, so the states that describe
    // them go back to 0. With the area top at 0x26C0000 this covers offsets up to 0x26DFFFF.
    if (offset >= FROM_PLC_RECV_AREA_TOP && offset < FROM_PLC_RECV_AREA_END) {
        __atomic_store_n(&plc_received, 0, __ATOMIC_RELEASE);
        __atomic_store_n(&plc_receive_start, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&plc_recv_error, 0, __ATOMIC_RELAXED);
    }
    std::memset(address, 0xFF, size);
    return 0;
}

BOOL is_erasedata_exist(const BYTE* address, uint32_t size) {
    return chk_erasedata_fromdrv(address, size) ? 1 : 0;
}

void set_system_copy(WORD flag) { is_system_copy = flag; }

WORD get_system_copy() { return is_system_copy; }

// ---- replacing stored files ----------------------------------------------------------

void abort_from_write() {
    discard_temp_file();
    restore_held_file();
    from_write_pos = 0;
    from_first_write = 1;
    // Blocks still arriving for the aborted file are answered with 0 until a new first block.
    from_write_failed = true;
}

bool hold_stored_file(const char* panel_path) {
    // Only one file can be held at a time; an earlier one is settled before its name is
    // overwritten below.
    restore_held_file();
    struct stat st {};
    std::string path = board_path(panel_path);
    // With no stored file, or a folder of that name, there is nothing to hold, and that counts as
    // success.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
    if (::rename(path.c_str(), (path + HELD_SUFFIX).c_str()) != 0) {
        put_call_error("rename", "hold_stored_file", __LINE__, "errno", errno);
        return false;
    }
    // Noted only after the rename has worked, so from_held never names a file that was not moved.
    std::snprintf(from_held, sizeof from_held, "%s", panel_path);
    return true;
}

// Names ending in "-WORK" do not count as work names here.
bool is_from_write_work_name(const char* name) {
    return ends_with(name, TEMP_SUFFIX) || ends_with(name, HELD_SUFFIX);
}

void remove_from_write_leftovers() {
    // The sweep below goes by the names on disk, so the remembered state is dropped first; a later
    // restore or discard must not act on files already settled here.
    from_temp_active = false;
    from_held[0] = '\0';
    for (const char* folder : {QV_USER_DIR, QV_SYSTEM_DIR}) {
        struct dirent** list = nullptr;
        int count = list_data_folder(folder, &list);
        if (count < 0) continue;
        for (int i = 0; i < count; ++i) {
            const char* name = list[i]->d_name;
            std::string path = board_path(folder) + "/" + name;
            if (ends_with(name, TEMP_SUFFIX)) {
                ::unlink(path.c_str());
            } else if (ends_with(name, HELD_SUFFIX)) {
                // "02-00-00000001-OLD" becomes "02-00-00000001". If that file exists, the
                // replacement was completed and the held copy goes; if not, the held copy gets its
                // name back.
                std::string stored = path.substr(0, path.size() - std::strlen(HELD_SUFFIX));
                struct stat st {};
                if (::stat(stored.c_str(), &st) == 0)
                    ::unlink(path.c_str());
                else
                    ::rename(path.c_str(), stored.c_str());
            }
        }
        free_data_folder_list(list, count);
    }
}
