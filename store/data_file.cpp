// Data files and the data image: names, headers, placement, loading at start
// and the room accounting of the stored files.
#include "store/data_file.h"

#include "graphics/bitmap_core.h"

#include "board/board_path.h"
#include "firmware/data_area.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/utils.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "sysscreens/sysmenu.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Base of the data image. It stays null until start_from allocates the block, and the address
// helpers below report failure while it is null. Offsets in the placement rows count from here.
BYTE* malloc_area1 = nullptr;
BOOL free_user_data = FALSE;
// The list ends at the first entry whose top_addr is null. start_from fills entry 0 and leaves
// entry 1 as that end.
FROM_BANK_INFO from_bank_info[2];
BYTE from_bank = FROM_BANK_NUM;
int from_bank_index = 0;
// Working copy of nand_file_defaults. The next_addr fields move as get_write_info places files, so
// the copy describes the image only as long as it is reset together with it.
NANDINFO NAND_FILE_info[NAND_FILE_INFO_NUM];
uint32_t g_user_area_usage = 0;
// Counts whole lengths, header word plus 4, while the user-area and recipe counters count valid
// lengths, the part that is copied into the image.
uint32_t g_rom_usage = 0;
uint32_t g_recipe_usage = 0;

namespace {

// One buffer shared by all calls of get_filename: a returned name holds only until the next call,
// including the one inside get_eMMC_filesize.
char filename_buf[DATA_FILENAME_BUF];
BYTE* frame_address = nullptr;

// The placement rows as they are at start (fill positions 0).
#if PANEL_MODEL == MODEL_QV350
constexpr uint32_t VAR_MAX = 0x2600000;
constexpr uint32_t SPLASH_MAX = 0xBB81C;
// Most areas lie end to end: 0x2600000 plus the 0x10000 of the write-device row gives RECIPE1_TOP,
// plus RECIPE_MAX gives RECIPE2_TOP, plus RECIPE_MAX again gives SECURITY_TOP. Enlarging one area
// means moving those behind it. The assert below checks the end of the image, not overlaps.
constexpr uint32_t WRDEV_TOP = 0x2600000, RECIPE1_TOP = 0x2610000, RECIPE2_TOP = 0x2620000;
constexpr uint32_t RECIPE_MAX = 0x10000;
constexpr uint32_t SECURITY_TOP = 0x2630000, FONT_TOP = 0x2650000, CONFIG_TOP = 0x2700000;
constexpr uint32_t PASSWD_TOP = 0x2706000, OWN_CONFIG_TOP = 0x2708000, SHIPMENT_TOP = 0x2702000;
constexpr uint32_t USERSETLCD_TOP = 0x2704000, PLCMONI_TOP = 0x2640000;
#else
constexpr uint32_t VAR_MAX = 0x800000;
constexpr uint32_t SPLASH_MAX = 0x800000;
constexpr uint32_t WRDEV_TOP = 0x2600000, RECIPE1_TOP = 0x2610000, RECIPE2_TOP = 0x2630000;
constexpr uint32_t RECIPE_MAX = 0x20000;
constexpr uint32_t SECURITY_TOP = 0x2650000, FONT_TOP = 0x2670000, CONFIG_TOP = 0x2720000;
constexpr uint32_t PASSWD_TOP = 0x2726000, OWN_CONFIG_TOP = 0x2728000, SHIPMENT_TOP = 0x2722000;
constexpr uint32_t USERSETLCD_TOP = 0x2724000, PLCMONI_TOP = 0x2660000;
#endif

// The order of the rows matters. A search takes the first match, the rows of the variable area
// must come first because they are addressed as a leading group, and rows 13, 19 and 20 are used
// by index.
constexpr NANDINFO nand_file_defaults[NAND_FILE_INFO_NUM] = {
    {0x00, 0x0000, 0x03FF, VAR_MAX, 0, 1, 1, 0},          // user screens
    {0x00, 0xF0FF, 0xF7FF, VAR_MAX, 0, 1, 1, 0},          // keyboard screens
    {0x00, 0xE400, 0xE40F, VAR_MAX, 0, 1, 1, 0},          // screens
    {0x00, 0xE200, 0xE201, VAR_MAX, 0, 1, 1, 0},          // screens
    {0x00, 0xE300, 0xE30F, VAR_MAX, 0, 1, 1, 0},          // screens
    {0x01, 0, 0, VAR_MAX, 0, 1, 1, 0},                    // flowing messages
    {0x70, 0, 0, VAR_MAX, 0, 1, 1, 0},                    // variable file
    {0x21, 0, 0x63, VAR_MAX, 0, 1, 1, 0},                 // PLC files
    {0x40, 0, 0x3F, VAR_MAX, 0, 1, 1, 0},                 // TrueType fonts
    {0x30, 0, 0, VAR_MAX, 0, 1, 1, 0},                    // data-logging setting
    {0x00, 0xE500, 0xE512, VAR_MAX, 0, 1, 1, 0},          // screens
    {0x05, 0, 0, SPLASH_MAX, 0, 1, 1, 0},                 // user splash picture
    {0x0C, 0, 0, 0x10000, WRDEV_TOP, 0, 0, 0},            // write-device file
    {0x20, 0, 0x63, RECIPE_MAX, RECIPE1_TOP, 1, 0, 0},    // recipes
    {0x20, 0, 0x63, RECIPE_MAX, RECIPE2_TOP, 1, 0, 0},    // recipes, second area
    {0x00, 0xEE23, 0, 0x10000, SECURITY_TOP, 0, 0, 0},    // operator-password file
    {0x00, 0xEE30, 0, 0x70000, FONT_TOP, 0, 1, 0},        // font file
    {0x04, 0, 0, 0x2000, CONFIG_TOP, 0, 0, 0},            // machine configuration
    {0x00, 0xEE00, 0, 0x2000, PASSWD_TOP, 1, 0, 0},       // screen-password file
    {0x00, 0xEE01, 0, 0x2000, OWN_CONFIG_TOP, 0, 1, 0},   // IP-address file
    {0x00, 0xEE21, 0, 0x2000, OWN_CONFIG_TOP, 0, 1, 0},   // unit-number file
    {0x60, 0, 0, 0x2000, SHIPMENT_TOP, 0, 0, 0},          // factory LCD and touch settings
    {0x61, 0, 0, 0x2000, USERSETLCD_TOP, 0, 0, 0},        // user LCD and touch settings
    {0x62, 0, 0, 0x10000, PLCMONI_TOP, 0, 0, 0},          // PLC-monitor setting
};

// Evaluated while compiling. The sum is made in 64 bits so that a large top plus size cannot wrap
// and pass. For the own-config rows with PANEL_MODEL at MODEL_QV350 it is 0x2708000 + 0x2000 =
// 0x270A000.
constexpr bool rows_lie_in_image() {
    for (const NANDINFO& row : nand_file_defaults)
        if (uint64_t(row.top_addr) + row.max_area_size > FROM_IMAGE_SIZE) return false;
    return true;
}
static_assert(rows_lie_in_image(), "every placement area lies inside the data image");

// Indexes into nand_file_defaults, counted from 0. Inserting or removing a row above them shifts
// both.
constexpr int ROW_IP_ADDR = 19;
constexpr int ROW_UNIT_NUM = 20;

// Diagnostics of a failed call, in the form every module uses.
void put_errno(const char* call, const char* func, int line) {
    // errno is read here, so this has to run before any other call that may change it, such as the
    // close of the file that failed.
    put_call_error(call, func, line, "errno", errno);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Stops at the first character that is no hex digit, which includes the terminating zero, so a
// short string is not read past its end. *out is written only on success. Eight digits are the
// most that fit in 32 bits.
bool parse_hex(const char* s, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hex_value(s[i]);
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    *out = v;
    return true;
}

bool row_matches(const NANDINFO& row, BYTE file_code, WORD file_number) {
    if (row.filecode != file_code) return false;
    // The lower bound matches by itself, so a row with fileno_max 0 stands for one number:
    // {0xEE23, 0} accepts 0xEE23 only, as nothing is both above 0xEE23 and at most 0.
    return file_number == row.fileno_min || (file_number > row.fileno_min && file_number <= row.fileno_max);
}

// Reads exactly n bytes at a file position; false on error or end of file.
bool read_exact(int fd, void* buf, size_t n, off_t pos) {
    auto* p = static_cast<BYTE*>(buf);
    while (n > 0) {
        // pread may return fewer bytes than asked for, hence the loop, and it leaves the file
        // offset alone, so each caller names its own position.
        ssize_t got = ::pread(fd, p, n, pos);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of file is no error to pread and leaves errno as it was. EIO gives the caller's
            // message a meaningful value.
            if (got == 0) errno = EIO;
            return false;
        }
        p += got;
        pos += got;
        n -= size_t(got);
    }
    return true;
}

// Reads the whole and valid length of a stored file; false when it cannot
// be opened (errno set, nothing printed) or read (message naming `func`).
enum class SizeRead { ok, no_file, read_error };
// Takes both lengths from the first 8 bytes of the file, not from its size on disk. They are 0
// unless the result is ok, so a caller that goes on after a failure treats the file as empty.
SizeRead read_file_sizes(const char* panel_path, const char* func, uint32_t* whole, uint32_t* valid) {
    *whole = 0;
    *valid = 0;
    int fd = ::open(board_path(panel_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SizeRead::no_file;
    BYTE head[8];
    bool ok = read_exact(fd, head, sizeof head, 0);
    // Reported before the close, which could overwrite errno.
    if (!ok) put_errno("read", func, __LINE__);
    ::close(fd);
    if (!ok) return SizeRead::read_error;
    *whole = get_be32(head) + 4;
    *valid = get_be32(head + 4) + 8;
    return SizeRead::ok;
}

bool ensure_folder(const char* path) {
    if (pc_isdir(path)) return true;
    if (pc_mkdir(path)) return true;
    put_call_error("pc_mkdir", "start_from", __LINE__, "ret", errno);
    return false;
}

int select_filename(const struct dirent* entry) {
    return std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
}

// Ascending byte order, whatever the locale.
int compare_filename(const struct dirent** a, const struct dirent** b) {
    // Files of the variable area are placed in the order they are listed, so a fixed order gives
    // the same files the same offsets at each start.
    return std::strcmp((*a)->d_name, (*b)->d_name);
}

// A file of the own-config area found while loading; both are placed after
// the folders, the IP-address file first, so that the chain the area expects
// is there whatever the folder order.
struct OwnConfigFile {
    bool found;
    char path[DATA_LOAD_PATH_BUF];
    uint64_t whole;
    uint64_t valid;
};
// Entry 0 is the IP-address file, entry 1 the unit-number file. load_data_file fills them and
// load_own_config_files uses them once both folders have been read. get_location_code puts the two
// into different folders, so neither folder alone gives the order.
OwnConfigFile own_config_files[2];

void book_loaded_file(const RAM_WRITE_INFO& info, uint64_t whole, uint64_t valid) {
    if (info.rom_mngarea) g_rom_usage += uint32_t(whole);
    if (info.userarea) g_user_area_usage += uint32_t(valid);
    if (info.recipearea) g_recipe_usage += uint32_t(valid);
}

// Copies the valid part of an open file into the image; false (with the
// read message) when the read fails.
bool load_into_image(int fd, uint32_t offset, uint64_t valid) {
    // There is no bounds check here. The caller must have made sure that offset plus valid stays
    // in the image, through get_write_info or the area_end test.
    if (!read_exact(fd, malloc_area1 + offset, size_t(valid), 0)) {
        put_errno("read", "start_from", __LINE__);
        return false;
    }
    return true;
}

// Checks a file, finds its place, copies it and books it. A file that fails a step is passed over
// and nothing is returned, so one bad file does not stop the rest of the folder from loading.
void load_data_file(const char* path, const char* name) {
    int fd = ::open(board_path(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        put_errno("open", "start_from", __LINE__);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        put_errno("fstat", "start_from", __LINE__);
        ::close(fd);
        return;
    }
    BYTE head[8];
    if (!read_exact(fd, head, sizeof head, 0)) {
        ::close(fd);
        return;
    }
    // Widened before adding: a header word of 0xFFFFFFFF becomes 0x100000003 and fails the
    // comparison with the size on disk, where a 32-bit sum would wrap to 3.
    uint64_t whole = uint64_t(get_be32(head)) + 4;
    uint64_t valid = uint64_t(get_be32(head + 4)) + 8;
    // The length on disk must be what the header says, and the valid part
    // must hold at least the header and lie inside the file.
    if (uint64_t(st.st_size) != whole || valid < FILE_HEADER_SIZE || valid > whole) {
        ::close(fd);
        return;
    }
    BYTE location, code;
    WORD number;
    if (parse_data_filename(name, &location, &code, &number) && code == FILECODE_BASE &&
        (number == FILENUM_IP_ADDR || number == FILENUM_UNIT_NUM)) {
        // Only the path and lengths are kept. Nothing is reserved or booked until
        // load_own_config_files runs.
        OwnConfigFile& own = own_config_files[number == FILENUM_IP_ADDR ? 0 : 1];
        own.found = true;
        std::snprintf(own.path, sizeof own.path, "%s", path);
        own.whole = whole;
        own.valid = valid;
        ::close(fd);
        return;
    }
    RAM_WRITE_INFO info {};
    // This reserves the space as well as finding it: in a row whose position moves, the next file
    // will go behind this one.
    if (!get_write_info(name, uint32_t(valid), &info)) {
        ::close(fd);
        return;
    }
    bool loaded = load_into_image(fd, info.offset_size, valid);
    ::close(fd);
    if (!loaded) return;
    // The end mark behind the last file of the variable area.
    if (uint64_t(info.offset_size) + valid + 2 < FROM_USER_AREA_SIZE) {
        // The next file of the variable area starts at exactly this offset and overwrites the
        // mark, so only the mark behind the last file remains. A file at offset 0 with 0x1F8 valid
        // bytes puts it at 0x1F8 and 0x1F9.
        malloc_area1[info.offset_size + valid] = 0xFF;
        malloc_area1[info.offset_size + valid + 1] = 0xFF;
    }
    book_loaded_file(info, whole, valid);
}

// Places the IP-address file at the start of the own-config area and the
// unit-number file directly behind it (each taking its whole length).
void load_own_config_files() {
    // get_write_info cannot do this placement: both rows have the same top_addr but separate fill
    // positions, so both files would land on the same address.
    const NANDINFO& ip_row = NAND_FILE_info[ROW_IP_ADDR];
    uint64_t offset = ip_row.top_addr;
    const uint64_t area_end = uint64_t(ip_row.top_addr) + ip_row.max_area_size;
    for (int i = 0; i < 2; ++i) {
        OwnConfigFile& own = own_config_files[i];
        // The offset does not move for a missing file, so a unit-number file without an IP-address
        // file goes to the start of the area.
        if (!own.found) continue;
        const char* name = std::strrchr(own.path, '/');
        name = name ? name + 1 : own.path;
        // Only the valid part is copied, so only that has to fit, although the next file is placed
        // by the whole length.
        if (offset + own.valid > area_end) {
            put_message("Not File Write Area  func = [%s] Line = [%d] d_name = [%s]", "get_write_info",
                        __LINE__, name);
            continue;
        }
        int fd = ::open(board_path(own.path).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            put_errno("open", "start_from", __LINE__);
            continue;
        }
        bool loaded = load_into_image(fd, uint32_t(offset), own.valid);
        ::close(fd);
        if (!loaded) continue;
        RAM_WRITE_INFO info {};
        // The other two flags stay 0 from the initialiser, so these files count towards the ROM
        // usage only.
        info.rom_mngarea = NAND_FILE_info[i == 0 ? ROW_IP_ADDR : ROW_UNIT_NUM].rom_mngarea;
        book_loaded_file(info, own.whole, own.valid);
        // Advances by the whole length, not the valid one: an IP-address file with whole length
        // 0x200 and valid length 0x1F8 puts the unit-number file at top_addr + 0x200.
        offset += own.whole;
    }
}

// Returns -1 only when the folder cannot be listed. Files that are skipped or refused do not
// change the result.
int load_data_folder(const char* folder) {
    struct dirent** list = nullptr;
    int count = list_data_folder(folder, &list);
    if (count < 0) {
        put_errno("scandir", "start_from", __LINE__);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const char* name = list[i]->d_name;
        if (is_from_write_work_name(name)) continue;
        char path[DATA_LOAD_PATH_BUF];
        int len = std::snprintf(path, sizeof path, "%s/%s", folder, name);
        // A cut-off path would name some other file, so an entry that does not fit is skipped.
        if (len < 0 || len >= int(sizeof path)) continue;
        load_data_file(path, name);
    }
    free_data_folder_list(list, count);
    return 0;
}

}  // namespace

// ---- headers and names ----------------------------------------------------------

uint64_t get_header_whole_length(const void* header) {
    // The first header word does not count its own 4 bytes: a word of 0x1FC means a file of 0x200
    // bytes. The 64-bit result cannot wrap.
    return uint64_t(get_be32(static_cast<const BYTE*>(header))) + 4;
}

uint64_t get_header_valid_length(const void* header) {
    // The second word counts from behind itself, at byte 8 of the file, so 0x1F0 there means 0x1F8
    // valid bytes.
    return uint64_t(get_be32(static_cast<const BYTE*>(header) + 4)) + 8;
}

WORD get_header_file_number(const void* header) {
    // The number is at bytes 12 and 13, so the caller must hand over at least 14 readable bytes.
    return get_be16(static_cast<const BYTE*>(header) + 12);
}

// Checks only that the two lengths agree with each other, header size <= valid <= whole. Whether
// the file or buffer is really that long is for the caller to compare.
bool is_sane_file_header(const void* header) {
    uint64_t valid = get_header_valid_length(header);
    return valid >= FILE_HEADER_SIZE && valid <= get_header_whole_length(header);
}

// The file code decides first. The number is looked at only for codes that the switch does not
// name.
BYTE get_location_code(BYTE file_code, WORD file_number) {
    switch (file_code) {
        case FILECODE_FLOW:
        case FILECODE_CONFIG:
        case FILECODE_WRDEV:
        case FILECODE_DATALOG:
        case FILECODE_VARIABLE:
            return LOCATION_USER;
        case FILECODE_FIRMWARE:
            return LOCATION_FIRMWARE;
        case FILECODE_PLCDRIVER:
        case FILECODE_SHIPMENT:
        case FILECODE_USERSETLCD:
        case FILECODE_PLCMONI:
            return LOCATION_SYSTEM;
        default:
            break;
    }
    // The unit-number file is not in this test and so belongs to the user location, while the
    // IP-address file belongs to the system one.
    if (file_number == FILENUM_SCREEN_PASSWD || file_number == FILENUM_IP_ADDR) return LOCATION_SYSTEM;
    return LOCATION_USER;
}

// Builds the 14-character name from location, code and number, each in upper-case hex: code 0x20
// with number 5 ends in "-20-00000005". The result is in filename_buf, so copy it before asking
// for another name.
const char* get_filename(WORD full_path, BYTE file_code, WORD file_number) {
    BYTE location = get_location_code(file_code, file_number);
    WORD number = file_number;
    switch (file_code) {
        case FILECODE_FLOW:
        case FILECODE_CONFIG:
        case FILECODE_WRDEV:
        case FILECODE_DATALOG:
        case FILECODE_VARIABLE:
        case FILECODE_FIRMWARE:
        case FILECODE_SHIPMENT:
        case FILECODE_USERSETLCD:
        case FILECODE_PLCMONI:
            // There is one file for each of these codes, so whatever number the caller passes, the
            // name is the same.
            number = 0;
            break;
        default:
            break;
    }
    if (full_path == 1) {
        // Every location other than the system one goes to the user folder, the firmware location
        // included.
        const char* folder = location == LOCATION_SYSTEM ? QV_SYSTEM_DIR : QV_USER_DIR;
        std::snprintf(filename_buf, sizeof filename_buf, "%s/%02X-%02X-00%06X", folder, location, file_code,
                      unsigned(number));
    } else {
        std::snprintf(filename_buf, sizeof filename_buf, "%02X-%02X-00%06X", location, file_code,
                      unsigned(number));
    }
    return filename_buf;
}

// Reverse of get_filename for a bare name without folder: hex fields at characters 0, 3 and 6. The
// outputs are written only when all three fields parse, so callers can preset them for the failing
// case.
bool parse_data_filename(const char* name, BYTE* location, BYTE* file_code, WORD* file_number) {
    if (std::strlen(name) < size_t(DATA_FILENAME_LEN)) return false;
    uint32_t loc, code, number;
    if (!parse_hex(name, 2, &loc) || !parse_hex(name + 3, 2, &code) || !parse_hex(name + 6, 8, &number))
        return false;
    *location = BYTE(loc);
    *file_code = BYTE(code);
    *file_number = WORD(number);
    return true;
}

// ---- image and sectors -----------------------------------------------------------

bool is_from_image_range(const void* addr, uint64_t n) {
    if (malloc_area1 == nullptr || addr == nullptr) return false;
    auto a = reinterpret_cast<uintptr_t>(addr);
    auto base = reinterpret_cast<uintptr_t>(malloc_area1);
    if (a < base) return false;
    uint64_t offset = a - base;
    // Written as a subtraction so that a huge n cannot overflow the sum. A length of 0 exactly at
    // the end of the image counts as inside, which is why image_offset tests the offset again.
    return offset <= FROM_IMAGE_SIZE && n <= FROM_IMAGE_SIZE - offset;
}

BYTE* get_from_image_address(uint32_t offset) {
    if (malloc_area1 == nullptr || offset >= FROM_IMAGE_SIZE) return nullptr;
    return malloc_area1 + offset;
}

namespace {
// Offset of an image address; false outside the image.
bool image_offset(const void* addr, uint32_t* offset) {
    if (!is_from_image_range(addr, 0)) return false;
    uint64_t off = reinterpret_cast<uintptr_t>(addr) - reinterpret_cast<uintptr_t>(malloc_area1);
    // The address just behind the image passes the range test with length 0 but belongs to no
    // sector.
    if (off >= FROM_IMAGE_SIZE) return false;
    *offset = uint32_t(off);
    return true;
}
}  // namespace

// An address outside the image also gets the big size, so this cannot be used to tell whether an
// address is valid. get_sector_number gives -1 and get_sector_address null for that.
int32_t get_sector_size(const void* addr) {
    uint32_t offset = 0;
    if (image_offset(addr, &offset) && offset >= FROM_SMALL_SECTOR_TOP) return FROM_SMALL_SECTOR_SIZE;
    return FROM_BIG_SECTOR_SIZE;
}

int16_t get_sector_number(const void* addr) {
    uint32_t offset = 0;
    if (!image_offset(addr, &offset)) return -1;
    if (offset < FROM_SMALL_SECTOR_TOP) return int16_t(offset / FROM_BIG_SECTOR_SIZE);
    // Small sectors are numbered on from FROM_SMALL_SECTOR_FIRST, counting from where the
    // small-sector region begins.
    return int16_t(FROM_SMALL_SECTOR_FIRST + (offset - FROM_SMALL_SECTOR_TOP) / FROM_SMALL_SECTOR_SIZE);
}

BYTE* get_sector_address(const void* addr) {
    uint32_t offset = 0;
    if (!image_offset(addr, &offset)) return nullptr;
    uint32_t size = uint32_t(get_sector_size(addr));
    // Dividing and multiplying back rounds down to the sector start: with a size of 0x1000, offset
    // 0x2345 gives 0x2000. Small sectors are rounded relative to the start of their own region.
    if (offset < FROM_SMALL_SECTOR_TOP) return malloc_area1 + offset / size * size;
    return malloc_area1 + FROM_SMALL_SECTOR_TOP + (offset - FROM_SMALL_SECTOR_TOP) / size * size;
}

// ---- banks ---------------------------------------------------------------------------

int get_from_bank_index(BYTE bank_num) {
    int i = 0;
    for (; i < int(std::size(from_bank_info)) && from_bank_info[i].top_addr != nullptr; ++i)
        if (from_bank_info[i].bank_num == bank_num) return i;
    // An unknown bank gives 1, the same index as the end entry, and so does any bank while the
    // table is still empty.
    return 1;
}

void from_bank_enabled(BYTE bank_num) {
    from_bank = bank_num;
    from_bank_index = get_from_bank_index(bank_num);
}

BYTE get_from_curr_bank() { return from_bank; }

// ---- placement --------------------------------------------------------------------------

int find_nand_file_row(BYTE file_code, WORD file_number, int rows) {
    for (int i = 0; i < rows && i < NAND_FILE_INFO_NUM; ++i)
        if (row_matches(NAND_FILE_info[i], file_code, file_number)) return i;
    return -1;
}

// Not a plain query: on success it also moves the fill position of the row, so call it once for
// each file that is really going to be placed. It returns 0 and moves nothing when no row matches
// or the file does not fit.
int get_write_info(const char* name, uint32_t valid_length, RAM_WRITE_INFO* info) {
    info->rom_mngarea = 0;
    info->userarea = 0;
    info->recipearea = 0;
    BYTE location = 0, code = 0;
    WORD number = 0;
    int row = -1;
    if (parse_data_filename(name, &location, &code, &number)) row = find_nand_file_row(code, number);
    if (row < 0) {
        // When the name does not parse, location and code keep their 0. Firmware and PLC driver
        // files have no row here by design of the table, so they are passed over without a
        // message.
        bool quiet = (location == LOCATION_FIRMWARE && code == FILECODE_FIRMWARE) ||
                     (location == LOCATION_SYSTEM && code == FILECODE_PLCDRIVER);
        if (!quiet)
            put_message("Don't care file  func = [%s] Line = [%d] d_name = [%s]", "get_write_info", __LINE__,
                        name);
        return 0;
    }
    NANDINFO& r = NAND_FILE_info[row];
    info->filecode = code;
    info->filenum = number;
    // next_addr is relative to top_addr. A first recipe of 0x400 bytes goes to RECIPE1_TOP and
    // leaves 0x400, so the second goes to RECIPE1_TOP + 0x400. Rows without addr_mv_flg give their
    // top each time.
    uint32_t in_row = (r.addr_mv_flg && r.next_addr != 0) ? r.next_addr : 0;
    // Compares the end of the file within its area, not just its length, in 64 bits so that the
    // sum cannot wrap. An exact fit is accepted.
    if (uint64_t(r.max_area_size) < uint64_t(valid_length) + in_row) {
        put_message("Not File Write Area  func = [%s] Line = [%d] d_name = [%s]", "get_write_info", __LINE__,
                    name);
        return 0;
    }
    info->offset_size = r.top_addr + in_row;
    if (r.addr_mv_flg) {
        uint32_t next = in_row + valid_length;
        if (r.top_addr == 0) {
            // The rows with top_addr 0 share one area, so all of them must move together. If only
            // the matched row moved, a file of another kind would be placed over this one.
            for (int i = 0; i < NAND_USER_ROWS; ++i) NAND_FILE_info[i].next_addr = next;
            info->userarea = 1;
        } else if (r.top_addr == NAND_FILE_info[13].top_addr) {
            // Row 13 is the first recipe row. The address is compared rather than the index, so
            // only files of that area count as recipes.
            r.next_addr = next;
            info->recipearea = 1;
        } else {
            r.next_addr = next;
        }
    }
    if (r.rom_mngarea) info->rom_mngarea = 1;
    return 1;
}

// ---- usage counters ------------------------------------------------------------------------

uint32_t get_user_area_usage() { return g_user_area_usage; }
void set_user_area_usage(uint32_t usage) { g_user_area_usage = usage; }
uint32_t get_rom_usage() { return g_rom_usage; }
void set_rom_usage(uint32_t usage) { g_rom_usage = usage; }
uint32_t get_recipe_usage() { return g_recipe_usage; }
void set_recipe_usage(uint32_t usage) { g_recipe_usage = usage; }

// Tests whether the file now being written fits both budgets and, if so, books it at once. Code,
// number and valid size come from the get_writefile functions, so those must already describe the
// file. `length` is the first header word, without its own 4 bytes.
int is_ram_rom_usage_check(uint32_t length) {
    BYTE location = get_writefile_location_code();
    BYTE code = get_writefile_filecode();
    WORD number = get_writefile_src_num();
    uint32_t old_whole = 0, old_valid = 0;
    const char* path = get_stored_filename(code, number);
    struct stat st {};
    // A file that is not there yet leaves the old lengths at 0 and is charged in full.
    if (::stat(board_path(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (read_file_sizes(path, "is_ram_rom_usage_check", &old_whole, &old_valid) == SizeRead::no_file)
            put_errno("open", "is_ram_rom_usage_check", __LINE__);
    }
    // Both counters are booked together, or neither: a refusal books nothing.
    int64_t user_usage = g_user_area_usage;
    if (location == LOCATION_USER && find_nand_file_row(code, number, NAND_USER_COUNTED_ROWS) >= 0) {
        // Only the difference to the file being replaced is charged: 0x1400 valid bytes over
        // 0x1000 old ones add 0x400. Signed 64-bit values let a smaller replacement lower the
        // usage, and the result is held at 0 or above.
        user_usage += int64_t(get_writefile_validsize()) + 8 - int64_t(old_valid);
        if (user_usage < 0) user_usage = 0;
        if (user_usage > int64_t(USER_AREA_USAGE_MAX)) return 0;
    }
    int64_t rom_usage = g_rom_usage;
    int row = find_nand_file_row(code, number);
    if (row >= 0 && NAND_FILE_info[row].rom_mngarea) {
        rom_usage += int64_t(length) + 4 - int64_t(old_whole);
        if (rom_usage < 0) rom_usage = 0;
        if (rom_usage > int64_t(ROM_USAGE_MAX)) return 0;
    }
    g_user_area_usage = uint32_t(user_usage);
    g_rom_usage = uint32_t(rom_usage);
    return 1;
}

int is_user_area(BYTE location, BYTE file_code, WORD file_number) {
    return location == LOCATION_USER && find_nand_file_row(file_code, file_number, NAND_USER_COUNTED_ROWS) >= 0;
}

int is_rom_mngarea(BYTE /*location*/, BYTE file_code, WORD file_number) {
    int row = find_nand_file_row(file_code, file_number);
    return row >= 0 && NAND_FILE_info[row].rom_mngarea ? 1 : 0;
}

// The location is ignored because get_filename derives it from code and number. Returns 1 when the
// header was read, otherwise 0 with both lengths 0.
int get_eMMC_filesize(BYTE /*location*/, BYTE file_code, WORD file_number, uint32_t* whole, uint32_t* valid) {
    return read_file_sizes(get_filename(1, file_code, file_number), "get_eMMC_filesize", whole, valid) ==
                   SizeRead::ok
               ? 1
               : 0;
}

// Appends the file name to the caller's folder path in place. The name stays appended afterwards,
// even when the file does not exist, so the caller must cut the path before using it for another
// file. Unlike get_filename, the number is used as given for every code.
int get_SD_filesize(char* path, size_t path_size, BYTE location, BYTE file_code, WORD file_number,
                    uint32_t* whole, uint32_t* valid) {
    *whole = 0;
    *valid = 0;
    size_t used = strnlen(path, path_size);
    if (used >= path_size) return 0;
    int len = std::snprintf(path + used, path_size - used, "/%02X-%02X-00%06X", location, file_code,
                            unsigned(file_number));
    if (len < 0 || size_t(len) >= path_size - used) {
        // snprintf has already written the part that fitted, so the folder path is cut back to
        // what it was.
        path[used] = '\0';
        return 0;
    }
    return read_file_sizes(path, "get_SD_filesize", whole, valid) == SizeRead::ok ? 1 : 0;
}

// ---- start-up ------------------------------------------------------------------------------

int list_data_folder(const char* folder, struct dirent*** list) {
    // The entries and the array are allocated by scandir and must go back through
    // free_data_folder_list. A negative count means failure, with errno set.
    return ::scandir(board_path(folder).c_str(), list, select_filename, compare_filename);
}

void free_data_folder_list(struct dirent** list, int count) {
    if (list == nullptr) return;
    for (int i = 0; i < count; ++i) std::free(list[i]);
    std::free(list);
}

namespace {
// Zeroes a block and gives its whole pages back to the system (they read
// as zero when next touched); the partial pages at its ends are cleared.
void clear_image_pages(BYTE* p, size_t n) {
    // With pages of 0x1000, p at 0x1F00 and n 0x2200, first is 0x2000 and last 0x4000: two pages
    // are given back, and 0x100 bytes at each end are cleared by hand. The masks rely on the page
    // size being a power of two.
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t(p) + n) & ~(page - 1);
    // Without a whole page inside the block, or when the system refuses, the block is cleared byte
    // by byte. The result is the same, only the memory stays in use.
    if (first >= last || ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
        std::memset(p, 0, n);
        return;
    }
    std::memset(p, 0, first - uintptr_t(p));
    std::memset(reinterpret_cast<BYTE*>(last), 0, uintptr_t(p) + n - last);
}
}  // namespace

// Named steps of the start-up sequence that have nothing to do on this panel.
void load_from_program() {}
int from_manufacturerID = 0;

// Everything is reset before a file is loaded: image, bank table, placement rows, counters and
// own-config entries belong together, and an old value in one of them would misplace or miscount
// the files. Returns 0, or -1 when a folder, the memory or a listing fails.
int start_from() {
    from_bank_enabled(FROM_BANK_NUM);
    if (!ensure_folder(QV_ROOT_DIR) || !ensure_folder(QV_DATA_DIR)) return -1;
    // The image is one block for the whole run. Only what start-up sets is
    // touched: the rest costs no memory until a file is loaded into it, and
    // reads as zero, never as what the memory held before (a second call,
    // in tests, keeps the block and gives its pages back, which then read
    // as zero: a fresh block each time costs a sanitizer's allocator far
    // more).
    if (malloc_area1 != nullptr) {
        // The fixed areas are erased again below: their pages are kept, not
        // given back only to be touched anew at once.
        constexpr size_t fixed_end = size_t(FROM_FIXED_AREA_TOP) + FROM_FIXED_ERASED_SIZE;
        static_assert(fixed_end <= FROM_IMAGE_SIZE);
        clear_image_pages(malloc_area1, FROM_FIXED_AREA_TOP);
        clear_image_pages(malloc_area1 + fixed_end, FROM_IMAGE_SIZE - fixed_end);
    } else {
        malloc_area1 = static_cast<BYTE*>(std::calloc(1, FROM_IMAGE_SIZE));
        if (malloc_area1 == nullptr) {
            put_errno("malloc", "start_from", __LINE__);
            return -1;
        }
    }
    free_user_data = FALSE;
    // The end mark of the empty variable area, and the fixed areas erased.
    malloc_area1[0] = 0xFF;
    malloc_area1[1] = 0xFF;
    std::memset(malloc_area1 + FROM_FIXED_AREA_TOP, 0xFF, FROM_FIXED_ERASED_SIZE);
    // Screens and parts draw their bitmaps straight out of the image: the
    // drawers refuse any bitmap that would reach past its end.
    set_bmp_data_area(malloc_area1, FROM_IMAGE_SIZE);
    // The second address is the last byte of the area, not the one behind it.
    from_bank_info[0] = {FROM_BANK_NUM, malloc_area1, malloc_area1 + FROM_USER_AREA_SIZE - 1};
    from_bank_info[1] = {FROM_BANK_NUM, nullptr, nullptr};
    // Repeated on purpose: at the first start the bank table was still empty at the call above,
    // which gave index 1. With entry 0 filled the index becomes 0.
    from_bank_enabled(FROM_BANK_NUM);
    // Puts the fill positions back to 0. Otherwise a second start would place the files behind
    // those of the first.
    std::memcpy(NAND_FILE_info, nand_file_defaults, sizeof NAND_FILE_info);
    g_user_area_usage = 0;
    g_rom_usage = 0;
    g_recipe_usage = 0;
    own_config_files[0] = {};
    own_config_files[1] = {};

    // Without the data area the panel still starts, with an empty image and a result of 0.
    if (!data_area_is_mounted()) return 0;
    if (!ensure_folder(QV_BACKUP_DIR) || !ensure_folder(QV_USER_DIR) || !ensure_folder(QV_SYSTEM_DIR))
        return -1;
    // Both run before the folders are listed, so what they remove is not taken for a data file.
    remove_security_work_file();
    remove_from_write_leftovers();

    int result = load_data_folder(QV_USER_DIR);
    if (result == 0) result = load_data_folder(QV_SYSTEM_DIR);
    // Has to follow both folders, since either may hold one of the two files. It also runs when a
    // listing failed, with what was found until then.
    load_own_config_files();
    return result;
}

void init_from() {
    set_system_copy(0);
    // Takes the bank from the table, so start_from must have filled entry 0 before.
    from_bank_enabled(from_bank_info[0].bank_num);
}

STATUS init_frame_address() {
    frame_address = static_cast<BYTE*>(get_mmap_address(1));
    return OK;
}

// Null until init_frame_address has run.
BYTE* get_frame_address() { return frame_address; }
