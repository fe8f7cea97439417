// The system-menu file: the built-in screens and their fonts, read whole at
// start-up, and the binding text that ties a system screen or switch to a
// handler function code and a system-menu device.
#include "sysscreens/sysmenu.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// The whole file; it stays for the whole run (screens and fonts point in).
std::vector<BYTE> menu_buffer;

bool read_whole(const std::string& path, BYTE* buf, uint32_t size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint32_t done = 0;
    while (done < size) {
        ssize_t r = ::read(fd, buf + done, size - done);
        if (r <= 0) break;
        done += uint32_t(r);
    }
    ::close(fd);
    return done == size;
}

// Deviation from a panel that registers nothing without a menu file: the two
// transfer screens are registered as empty screens. Only showing one of
// them puts the panel into transfer mode; without them a transfer command of
// the PC tool is held for good and every later frame of the tool goes
// unanswered, so a panel whose menu file is missing or unreadable could not
// even take the firmware that brings the file back.
constexpr size_t BLANK_SCREEN_BYTES = 512;
BYTE transfer_screen_records[2][BLANK_SCREEN_BYTES];

// Drops the screen entries that point into `buffer` (an earlier read).
void forget_menu_screens(const std::vector<BYTE>& buffer) {
    if (buffer.empty()) return;
    const BYTE* first = buffer.data();
    const BYTE* last = first + buffer.size();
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
    std::vector<BYTE> buf(size);
    int fd = ::open(board_path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("init_menu(): open failed. menu_file=%s", name);
        register_missing_menu_screens();
        return NG;
    }
    ::close(fd);
    if (!read_whole(board_path(name), buf.data(), size)) {
        put_message("init_menu(): read failed. menu_file=%s", name);
        register_missing_menu_screens();
        return NG;
    }
    // Entries of an earlier read point into the old buffer: they are
    // dropped (a screen the new file lacks must not keep one) and the new
    // buffer registers every record again before the old one goes.
    std::memset(menu_font, 0, sizeof menu_font);
    forget_menu_screens(menu_buffer);
    register_menu_records(buf.data(), size);
    // The system screens' bitmaps and colour tables are drawn from the
    // buffer, and the drawers read only stored data they know of.
    if (size > 0) set_bmp_data_area(buf.data(), size);
    menu_buffer.swap(buf);
    if (!buf.empty()) clear_bmp_data_area(buf.data());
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
