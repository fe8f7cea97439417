// The system-menu file: the built-in screens and their fonts, read whole at
// start-up, and the binding text that ties a system screen or switch to a
// handler function code and a system-menu device.
#include "sysscreens/sysmenu.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board_path.h"
#include "firmware/firm_file.h"
#include "graphics/bitmap_core.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_aes.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "store/true_type.h"
#include "sysscreens/lan_unit.h"
#include "sysscreens/plc_list.h"
#include "firmware/netset_client.h"
#include "firmware/netsetd_share.h"

BOOL is_enable_sysmenu_com = TRUE;

namespace {

constexpr const char* MENU_FILE_HORIZONTAL = "/qv/menu/horizontal.menu";
constexpr const char* MENU_FILE_VERTICAL = "/qv/menu/vertical.menu";
constexpr BYTE MENU_RECORD_SCREEN = 0x00;
constexpr BYTE MENU_RECORD_FONT = 0x40;

// The whole file, mapped read-only for the whole run (screens and fonts
// point in). Only the pages a walk or a drawing touches are brought in, and
// the kernel may drop them again: the file is the panel's own and is never
// written while it runs. A start reads a few headers and draws a few
// screens of a menu file of many megabytes (QV350's is about 15 MB).
struct MenuMap {
    BYTE* addr = nullptr;
    size_t size = 0;
};
MenuMap menu_map;

// Maps `size` bytes of the file read-only; false when it cannot be opened
// (`opened` false) or holds fewer bytes than sized.
bool map_whole(const std::string& path, size_t size, MenuMap* out, bool* opened) {
    *out = MenuMap{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    *opened = fd >= 0;
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && uint64_t(st.st_size) >= size;
    if (ok && size > 0) {
        void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ok = m != MAP_FAILED;
        if (ok) *out = MenuMap{static_cast<BYTE*>(m), size};
    }
    ::close(fd);
    return ok;
}

void unmap_menu(const MenuMap& m) {
    if (m.addr != nullptr) ::munmap(m.addr, m.size);
}

// Deviation from a panel that registers nothing without a menu file: the two
// transfer screens are registered as empty screens. Only showing one of
// them puts the panel into transfer mode; without them a transfer command of
// the PC tool is held for good and every later frame of the tool goes
// unanswered, so a panel whose menu file is missing or unreadable could not
// even take the firmware that brings the file back.
constexpr size_t BLANK_SCREEN_BYTES = 512;
BYTE transfer_screen_records[2][BLANK_SCREEN_BYTES];

// Drops the screen entries that point into `m` (an earlier mapping).
void forget_menu_screens(const MenuMap& m) {
    if (m.addr == nullptr) return;
    const BYTE* first = m.addr;
    const BYTE* last = first + m.size;
    for (SCREEN_ADDRESS& e : screen_addr) {
        if (e.valid && e.data_addr >= first && e.data_addr < last) {
            e.data_addr = nullptr;
            e.valid = false;
        }
    }
}

void register_missing_menu_screens() {
    const WORD numbers[2] = {SCRNO_TRANSFER, SCRNO_TRANSFER2};
    for (int i = 0; i < 2; ++i) {
        BYTE* rec = transfer_screen_records[i];
        std::memset(rec, 0, BLANK_SCREEN_BYTES);
        put_be32(rec, BLANK_SCREEN_BYTES - 4);
        put_be32(rec + 4, BLANK_SCREEN_BYTES - 8);
        rec[8] = 1;
        rec[9] = MENU_RECORD_SCREEN;
        put_be16(rec + 12, numbers[i]);
        set_screen_address(numbers[i], rec);
    }
}

}  // namespace

uint16_t map_menu_screen_number(uint16_t stored) {
    if (stored >= 0xE500 && stored <= 0xE513) return stored;
    if ((stored & 0xF0FF) == 0xF0FF) return uint16_t(stored + 0x800);
    return uint16_t(stored - 0x2000);
}

int register_menu_records(BYTE* buf, uint32_t size) {
    int fonts = 0;
    uint64_t pos = 0;
    while (pos + FILE_HEADER_SIZE <= size) {
        BYTE* rec = buf + pos;
        const uint64_t step = uint64_t(get_be32(rec + 4)) + 8;
        if (step <= uint64_t(FILE_HEADER_SIZE)) break;
        // A cut file: a record's readers trust its stated length, so a
        // record reaching past the file's end is not registered.
        if (pos + step > size) break;
        const BYTE code = rec[9];
        if (code == MENU_RECORD_SCREEN) {
            const uint16_t scr = map_menu_screen_number(uint16_t(get_be32(rec + 10)));
            set_screen_address(scr, rec);
        } else if (code == MENU_RECORD_FONT) {
            if (fonts < TRUE_TYPE_MAX) menu_font[fonts] = rec;
            ++fonts;
        }
        pos += step;
    }
    return 0;
}

int init_menu() {
    const char* name = is_vertical_model() ? MENU_FILE_VERTICAL : MENU_FILE_HORIZONTAL;
    uint32_t size = 0;
    if (get_filesize(name, &size) != 0) {
        put_message("init_menu(): get_filesize failed. menu_file=%s", name);
        register_missing_menu_screens();
        return NG;
    }
    MenuMap map;
    bool opened = false;
    if (!map_whole(board_path(name), size, &map, &opened)) {
        put_message(opened ? "init_menu(): read failed. menu_file=%s" : "init_menu(): open failed. menu_file=%s",
                    name);
        register_missing_menu_screens();
        return NG;
    }
    // Entries of an earlier read point into the old mapping: they are
    // dropped (a screen the new file lacks must not keep one) and the new
    // mapping registers every record again before the old one goes.
    std::memset(menu_font, 0, sizeof menu_font);
    forget_menu_screens(menu_map);
    register_menu_records(map.addr, uint32_t(size));
    // The system screens' bitmaps and colour tables are drawn from the
    // file, and the drawers read only stored data they know of.
    if (size > 0) set_bmp_data_area(map.addr, size);
    const MenuMap old = menu_map;
    menu_map = map;
    if (old.addr != nullptr) clear_bmp_data_area(old.addr);
    unmap_menu(old);
    return OK;
}

STATUS init_menu_modules() {
    is_sd_function_running = FALSE;
    is_enable_sysmenu_com = TRUE;
    init_plc_list();
    init_lan_unit();
    return OK;
}

STATUS init_system_menu() {
    init_sysmenu_dev();
    init_system_menu_sd();
#if PANEL_HAS_ETHERNET
    init_netset_client();
#endif
    init_aes_fix_key();
    return OK;
}
