// The operator password file: its image, the look-ups and the rewrites.
//
// The file is outside input (the PC tool writes it): every walk is bounded
// by the file's own length fields, its user count and the end of its area;
// a record that does not fit ends the walk.
#include "sysscreens/security.h"
#include "sysscreens/sysmenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "store/own_config.h"

// Finds users in the password file's image and replaces the file when a user changes. Look-ups get
// a bounded view from get_security_view and step through it with walk_records. A rewrite starts
// with begin_rewrite and sends old and new bytes in file order through write_divide_from_, which
// passes blocks to write_security_data; the last block puts the new file in place and reloads the
// image. A view points into that image, so it must not be used after the final piece. The sector
// entries, divide_info and write_status are shared, so one rewrite has to end before another
// begins.
uint8_t current_security = 0;

namespace {

// Mask of the stored passwords; the PC tool uses the same default.
constexpr BYTE PASS_PATTERN_DEFAULT[PASSWORD_LEN] = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0xF0, 0x0F};
// The mask in use, equal to the default until set_pass_pattern is called. Changing it does not
// convert stored records, so passwords masked with the old value stop matching.
BYTE pass_pattern[PASSWORD_LEN] = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0xF0, 0x0F};

constexpr uint32_t SECURITY_AREA_SIZE = 0x10000;
// Block size of a rewrite; the work buffer is the general work area.
constexpr uint32_t SECURITY_WORK_SIZE = PANEL_MODEL == MODEL_QV350 ? 57600 : 64000;

// init_security_data fills entry 0 only and points current_security at it.
SECTOR_MNG security_sector[2];
// True from the first block of a write until its last block or a failure; while false, the next
// block sets the target up again.
bool write_status = false;

// Block writer of a rewrite.
typedef struct _DIVIDE_INFO {
    BYTE block_type;  // 1 first block pending, 0 middle, 2 last, 3 first and last
    BYTE* work_area;
    uint32_t work_size;
    // Bytes collected but not yet handed over.
    uint32_t work_used;
} DIVIDE_INFO;
DIVIDE_INFO divide_info;
constexpr BYTE DIVIDE_FIRST = 1, DIVIDE_MIDDLE = 0, DIVIDE_LAST = 2, DIVIDE_SINGLE = 3;

// Null when the file table has no row for this file; callers have to test for that.
BYTE* get_security_area() {
    int row = find_nand_file_row(FILECODE_BASE, FILENUM_SECURITY);
    if (row < 0) return nullptr;
    return get_from_image_address(NAND_FILE_info[row].top_addr);
}

// The valid file in the image and its bounded length, or null.
struct FileView {
    const BYTE* data = nullptr;
    uint32_t size = 0;
};

FileView get_security_view() {
    FileView v;
    if (!is_exist_security_data_num(current_security)) return v;
    const BYTE* p = get_security_data_address_num(current_security);
    if (p == nullptr) return v;
    // The length field does not count its own four bytes. The sum is 64 bits wide so that a field
    // of 0xFFFFFFFF, as in an area filled with 0xFF, stays too large and does not wrap round to 3.
    uint64_t whole = uint64_t(get_be32(p)) + 4;
    // The smallest accepted file is 59 bytes: the head and the user count, with an empty title.
    if (whole < SECURITY_HEAD_SIZE + 1 || whole > SECURITY_AREA_SIZE) return v;
    if (!is_from_image_range(p, whole)) return v;
    v.data = p;
    v.size = uint32_t(whole);
    return v;
}

// Offset of the user count, or 0 when the head and title do not fit.
uint32_t get_regist_num_offset(const FileView& v) {
    // A title of 10 bytes puts the count at offset 68. A valid offset is at least 58, so 0 is free
    // to mean failure.
    uint32_t off = SECURITY_HEAD_SIZE + v.data[SECURITY_TITLE_SIZE_OFFSET];
    return off < v.size ? off : 0;
}

// One walk step: the record at `off`, its length; false when it does not fit.
struct UserRecord {
    uint32_t offset;
    uint32_t size;
    uint8_t user;
    uint8_t level;
    const BYTE* pass;
};

bool get_user_pass_info(const FileView& v, uint32_t off, UserRecord* r) {
    // The user number and the comment length must lie inside the file before the length can be
    // read.
    if (off + 2 > v.size) return false;
    uint32_t size = SECURITY_RECORD_FIXED + v.data[off + 1];
    if (off + size > v.size) return false;
    r->offset = off;
    r->size = size;
    r->user = v.data[off];
    // Level and password follow the comment, so they are found from the record's end. With a
    // 5-byte comment the record has 16 bytes, the level is at off + 7 and the password at off + 8
    // to off + 15.
    r->level = v.data[off + size - 9];
    r->pass = v.data + off + size - 8;
    return true;
}

// Calls f for each record that fits, in file order, until f answers true.
// Answers the end offset of the last record visited.
template <typename F>
uint32_t walk_records(const FileView& v, F f) {
    // Without a usable head nothing is visited and the answer is 0.
    uint32_t count_off = get_regist_num_offset(v);
    if (count_off == 0) return 0;
    uint32_t off = count_off + 1;
    for (int i = 0; i < v.data[count_off]; ++i) {
        UserRecord r{};
        if (!get_user_pass_info(v, off, &r)) break;
        // When f stops the walk, the answer is the start of that record, not its end;
        // add_new_password uses this as its insertion point.
        if (f(r)) return off;
        off += r.size;
    }
    return off;
}

// Level 0 is no stored level; in set_new_password it means that the level is kept.
bool is_valid_level(uint8_t level) { return level >= 1 && level <= SECURITY_LEVEL_MAX; }

void init_divide_from_write(BYTE* work, uint32_t size) {
    divide_info = DIVIDE_INFO{DIVIDE_FIRST, work, size, 0};
}

int hand_over(BYTE type) {
    // A file that fits into one block has to carry both the first and the last flag.
    BYTE flags = 0;
    if (type == DIVIDE_FIRST || type == DIVIDE_SINGLE) flags |= BLOCK_FIRST;
    if (type == DIVIDE_LAST || type == DIVIDE_SINGLE) flags |= BLOCK_LAST;
    int r = write_security_data(divide_info.work_area, divide_info.work_used, flags);
    // Emptied after a failure as well; the caller gives the rewrite up then.
    divide_info.work_used = 0;
    return r;
}

// Collects a piece of the new file; `final` hands the rest over.
int write_divide_from_(const BYTE* data, uint32_t size, bool final) {
    // With 64,000 bytes of space and 63,990 used, a 30-byte piece fills the last 10, the block is
    // handed over, and 20 bytes go into the next one. A piece that fits exactly stays in the
    // buffer, so the final call still has data to send with the last flag.
    while (size > divide_info.work_size - divide_info.work_used) {
        uint32_t n = divide_info.work_size - divide_info.work_used;
        std::memcpy(divide_info.work_area + divide_info.work_used, data, n);
        divide_info.work_used += n;
        data += n;
        size -= n;
        BYTE type = divide_info.block_type;
        if (final && size == 0) type = type == DIVIDE_FIRST ? DIVIDE_SINGLE : DIVIDE_LAST;
        if (hand_over(type) != 0) return -1;
        // Only the first block handed over may carry the first flag.
        divide_info.block_type = DIVIDE_MIDDLE;
        if (final && size == 0) return 0;
    }
    std::memcpy(divide_info.work_area + divide_info.work_used, data, size);
    divide_info.work_used += size;
    // If no block has gone out yet, the whole file is in the buffer and goes as a single block.
    if (final) return hand_over(divide_info.block_type == DIVIDE_FIRST ? DIVIDE_SINGLE : DIVIDE_LAST);
    return 0;
}

// Head with the three lengths moved by `delta` and the count by `count_delta`,
// then the title and the count. Answers the offset of the first record.
uint32_t write_new_pass_header(const FileView& v, int32_t delta, int count_delta) {
    uint32_t count_off = get_regist_num_offset(v);
    BYTE head[SECURITY_HEAD_SIZE];
    std::memcpy(head, v.data, sizeof head);
    // Each of the three lengths counts the bytes behind itself. A 100-byte file growing by 11 gets
    // 66 at offset 41, 107 at offset 0 and 103 at offset 4, and each of them leads to the new end
    // at 111.
    uint32_t body = uint32_t(int64_t(v.size) - SECURITY_BODY_LEN_OFFSET - 4 + delta);
    put_be32(head + SECURITY_BODY_LEN_OFFSET, body);
    put_be32(head, body + 41);
    put_be32(head + 4, body + 37);
    if (write_divide_from_(head, sizeof head, false) != 0) return 0;
    // Copies the title and stops before the old count, which is replaced by the new one.
    if (write_divide_from_(v.data + SECURITY_HEAD_SIZE, count_off - SECURITY_HEAD_SIZE, false) != 0) return 0;
    BYTE count = BYTE(v.data[count_off] + count_delta);
    if (write_divide_from_(&count, 1, false) != 0) return 0;
    // Head and title keep their size, so this is the first record's offset in the old file and in
    // the new one.
    return count_off + 1;
}

BYTE* get_rewrite_work() {
    auto* work = static_cast<BYTE*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    // The rewrite fills blocks of SECURITY_WORK_SIZE, so a smaller area is refused.
    if (work == nullptr || get_mmap_length(MMAP_ID_GENERAL_WORK) < int32_t(SECURITY_WORK_SIZE)) return nullptr;
    return work;
}

// The old file ends where its records end: the rewrites keep the bytes
// behind the last record that fits (none in a sound file).
bool begin_rewrite(FileView* v) {
    *v = get_security_view();
    // Nothing has been written up to here, so a failure leaves the stored file unchanged.
    if (v->data == nullptr || get_regist_num_offset(*v) == 0) return false;
    BYTE* work = get_rewrite_work();
    if (work == nullptr) return false;
    init_divide_from_write(work, SECURITY_WORK_SIZE);
    return true;
}

void masked_copy(const BYTE pass[PASSWORD_LEN], BYTE out[PASSWORD_LEN]) {
    // The caller's password stays as it is; only the copy is masked.
    std::memcpy(out, pass, PASSWORD_LEN);
    get_xor_password(out);
}

}  // namespace

// ---- mask and text forms ----------------------------------------------------------

void set_pass_pattern(const BYTE pattern[PASSWORD_LEN]) { std::memcpy(pass_pattern, pattern, PASSWORD_LEN); }
void reset_pass_pattern() { set_pass_pattern(PASS_PATTERN_DEFAULT); }

void get_xor_password(BYTE pass[PASSWORD_LEN]) {
    // XOR with the same mask twice gives the original back, so this one function both masks and
    // unmasks.
    for (int i = 0; i < PASSWORD_LEN; ++i) pass[i] ^= pass_pattern[i];
}

void right_to_left(BYTE pass[PASSWORD_LEN]) {
    int lead = 0;
    while (lead < PASSWORD_LEN && pass[lead] == ' ') ++lead;
    // Source and target overlap, hence memmove. Four spaces and 1234 become 1234 and four spaces;
    // eight spaces move nothing and are filled in again.
    std::memmove(pass, pass + lead, size_t(PASSWORD_LEN - lead));
    std::memset(pass + PASSWORD_LEN - lead, ' ', size_t(lead));
}

void spc_to_null(BYTE pass[PASSWORD_LEN]) {
    // Replaces spaces between characters too, not only the padding.
    for (int i = 0; i < PASSWORD_LEN; ++i)
        if (pass[i] == ' ') pass[i] = 0;
}

void normalize_password(BYTE pass[PASSWORD_LEN]) {
    // A NUL-padded field counts as padded with spaces.
    for (int i = 0; i < PASSWORD_LEN; ++i)
        if (pass[i] == 0) pass[i] = ' ';
    // The order matters: NULs have become spaces above so that leading ones are dropped here, and
    // the spaces turn into NUL last because right_to_left looks for spaces. Stored and typed
    // passwords are compared byte by byte, so both need this one form.
    right_to_left(pass);
    spc_to_null(pass);
}

// ---- image --------------------------------------------------------------------

STATUS init_security_data() {
    BYTE* area = get_security_area();
    if (area != nullptr) {
        init_from_file(&security_sector[0], area);
    } else {
        // An empty entry makes the look-ups find nobody.
        security_sector[0] = SECTOR_MNG{};
    }
    current_security = 0;
    // A write that was cut short is forgotten, so the next block starts with a fresh set-up.
    write_status = false;
    return OK;
}

int reload_security_file(const char* panel_path) {
    int result = 0;
    BYTE* area = get_security_area();
    if (area == nullptr) {
        result = -1;
    } else {
        // Filled first so that no records of a longer earlier file remain behind a shorter new
        // one.
        std::memset(area, 0xFF, SECURITY_AREA_SIZE);
        if (read_stored_file(panel_path, area, SECURITY_AREA_SIZE, false, "reload_security_file") == 0) {
            // Clears what a failed read may have left; get_security_view then rejects the area
            // because of its length field.
            std::memset(area, 0xFF, SECURITY_AREA_SIZE);
            result = -1;
        }
    }
    // Also runs after a failure, so the sector entry describes the emptied area and not the old
    // file.
    init_security_data();
    return result;
}

BOOL is_exist_security_data_num(uint8_t security_set) {
    if (security_set > 1) return FALSE;
    const SECTOR_MNG& m = security_sector[security_set];
    if (m.start_addr == nullptr || uint16_t(m.sector_used) == 0) return FALSE;
    return is_valid_from_file(&m);
}

BYTE* get_security_data_address_num(uint8_t security_set) {
    if (security_set > 1) return nullptr;
    from_bank_enabled(security_sector[security_set].curr_bank);
    return security_sector[security_set].fdata_addr;
}

const char* get_security_filename() { return get_filename(1, FILECODE_BASE, FILENUM_SECURITY); }

const char* get_security_work_filename() {
    // One static buffer: each call overwrites the name that an earlier call returned.
    static char name[DATA_FILENAME_BUF + 8];
    std::snprintf(name, sizeof name, "%s-WORK", get_security_filename());
    return name;
}

void remove_security_work_file() { ::unlink(board_path(get_security_work_filename()).c_str()); }

// ---- look-ups -----------------------------------------------------------------

uint16_t check_registration_password(const BYTE pass[PASSWORD_LEN], uint8_t* level) {
    FileView v = get_security_view();
    if (v.data == nullptr) return SECURITY_NO_USER;
    BYTE masked[PASSWORD_LEN];
    // The password is masked once and compared with the records in masked form, so the stored ones
    // need not be unmasked. The caller must pass it normalised.
    masked_copy(pass, masked);
    uint16_t found = SECURITY_NO_USER;
    walk_records(v, [&](const UserRecord& r) {
        // A record with a level outside 1 to 15 is passed over and the search goes on. The first
        // match in file order wins, and *level is written only then.
        if (!is_valid_level(r.level) || std::memcmp(r.pass, masked, PASSWORD_LEN) != 0) return false;
        found = r.user;
        if (level != nullptr) *level = r.level;
        return true;
    });
    std::memset(masked, 0, sizeof masked);
    return found;
}

// Finds a record by number whatever its level. The address points into the image and holds only
// until the next reload.
const BYTE* get_security_userdata_addr(uint8_t user) {
    FileView v = get_security_view();
    if (v.data == nullptr) return nullptr;
    const BYTE* found = nullptr;
    walk_records(v, [&](const UserRecord& r) {
        if (r.user != user) return false;
        found = v.data + r.offset;
        return true;
    });
    return found;
}

int get_userlevel_password(uint8_t user, uint8_t* level, BYTE pass[PASSWORD_LEN]) {
    *level = 1;
    // Preset before the search, so both outputs are defined when the user is unknown.
    std::memset(pass, 0, PASSWORD_LEN);
    const BYTE* rec = get_security_userdata_addr(user);
    if (rec == nullptr) return -1;
    // The walk only accepts records that lie wholly inside the file, so the offsets taken from
    // this length do as well.
    uint32_t size = SECURITY_RECORD_FIXED + rec[1];
    *level = rec[size - 9];
    std::memcpy(pass, rec + size - 8, PASSWORD_LEN);
    // The caller now holds the plain password and has to wipe it after use.
    get_xor_password(pass);
    return 0;
}

// ---- commit -------------------------------------------------------------------

int write_security_data(const BYTE* buffer, uint32_t length, BYTE flags) {
    if (!write_status) {
        // The target is set up once for each write, before its first block.
        set_writefile_first_flg(1);
        set_writefile_location_code(LOCATION_USER);
        set_writefile_filecode(FILECODE_BASE);
        set_writefile_src_num(FILENUM_SECURITY);
        write_status = true;
    }
    if (write_from_file(&security_sector[current_security], buffer, length, flags) != 0) {
        // The write is given up as a whole; the next call begins a new one.
        write_status = false;
        abort_from_write();
        return -1;
    }
    if (!(flags & BLOCK_LAST)) return 0;
    write_status = false;
    // The rename replaces the old file in one step, so that file stays complete until the last
    // block of the new one has been written.
    if (::rename(board_path(get_security_work_filename()).c_str(), board_path(get_security_filename()).c_str()) !=
        0) {
        put_message("rename = [%s] Line = [%d] dest = [0x%08x]", "write_security_data", __LINE__,
                    unsigned(FILENUM_SECURITY));
        return -1;
    }
    ::sync();
    // Brings the image in line with the new file. If this fails, the new file is still in place on
    // the card or flash, but the look-ups find nobody until a reload succeeds.
    if (reload_security_file(get_security_filename()) != 0) {
        put_message("reload_security_file = [%s] Line = [%d]", "write_security_data", __LINE__);
        return -1;
    }
    return 0;
}

// ---- rewrites -----------------------------------------------------------------

int set_new_password(uint8_t user, uint8_t level, const BYTE pass[PASSWORD_LEN]) {
    FileView v;
    if (!begin_rewrite(&v)) return -1;
    UserRecord found{};
    bool exists = false;
    walk_records(v, [&](const UserRecord& r) {
        if (r.user != user) return false;
        found = r;
        exists = true;
        return true;
    });
    if (!exists) return -1;
    BYTE tail[1 + PASSWORD_LEN];
    // Read from the old record before anything is written.
    tail[0] = level == 0 ? found.level : level;
    masked_copy(pass, tail + 1);
    // Level and password are the record's last nine bytes and are replaced in place. A 16-byte
    // record at offset 70 is copied up to 77 and the old file goes on at 86; no length or count
    // changes, so the head is copied as it is.
    uint32_t level_off = found.offset + found.size - 9;
    uint32_t rest = found.offset + found.size;
    // When the changed record ends the file, the tail is the final piece; otherwise the rest of
    // the file is.
    bool last = rest >= v.size;
    int r = write_divide_from_(v.data, level_off, false);
    if (r == 0) r = write_divide_from_(tail, sizeof tail, last);
    if (r == 0 && !last) r = write_divide_from_(v.data + rest, v.size - rest, true);
    std::memset(tail, 0, sizeof tail);
    return r;
}

int add_new_password(uint8_t user, uint8_t level, const BYTE pass[PASSWORD_LEN]) {
    FileView v;
    if (!begin_rewrite(&v)) return -1;
    // User numbers are unique; this also lets the insertion test below ignore equal numbers.
    if (get_security_userdata_addr(user) != nullptr) return -1;
    // The count is one byte, so with 255 users one more would wrap it to 0.
    if (v.data[get_regist_num_offset(v)] == 0xFF) return -1;
    if (v.size + SECURITY_RECORD_FIXED > SECURITY_AREA_SIZE) return -1;
    uint32_t first = write_new_pass_header(v, int32_t(SECURITY_RECORD_FIXED), 1);
    if (first == 0) return -1;
    // Inserts before the first higher number: 5 goes between 3 and 7. With no higher number the
    // answer is the end of the last record.
    uint32_t insert = walk_records(v, [&](const UserRecord& r) { return r.user > user; });
    BYTE rec[SECURITY_RECORD_FIXED];
    rec[0] = user;
    // No comment, so the record has its smallest size of 11 bytes.
    rec[1] = 0;
    rec[2] = level;
    masked_copy(pass, rec + 3);
    bool last = insert >= v.size;
    int r = write_divide_from_(v.data + first, insert - first, false);
    if (r == 0) r = write_divide_from_(rec, sizeof rec, last);
    if (r == 0 && !last) r = write_divide_from_(v.data + insert, v.size - insert, true);
    std::memset(rec, 0, sizeof rec);
    return r;
}

int del_password(uint8_t user) {
    FileView v;
    if (!begin_rewrite(&v)) return -1;
    UserRecord found{};
    bool exists = false;
    walk_records(v, [&](const UserRecord& r) {
        if (r.user != user) return false;
        found = r;
        exists = true;
        return true;
    });
    if (!exists) return -1;
    // The lengths shrink by the record's full size, comment included.
    uint32_t first = write_new_pass_header(v, -int32_t(found.size), -1);
    if (first == 0) return -1;
    uint32_t rest = found.offset + found.size;
    // The deleted record was the last one, so the records before it are the final piece. For the
    // only user that piece is empty, but the call is still needed to hand over the collected head.
    if (rest >= v.size) return write_divide_from_(v.data + first, found.offset - first, true);
    int r = write_divide_from_(v.data + first, found.offset - first, false);
    if (r == 0) r = write_divide_from_(v.data + rest, v.size - rest, true);
    return r;
}
