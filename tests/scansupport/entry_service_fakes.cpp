// Fakes of the stored screens, the data-input flags, the character cell and
// the system-menu words for the data-entry handlers.
#include "scansupport/entry_service_fakes.h"

#include <algorithm>
#include <cstring>

#include "graphics/font.h"
#include "plccom/index_refdev.h"
#include "store/data_address.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/security.h"
#include "sysscreens/sysmenu.h"

EntryServiceFakes entry_services;
SCREEN_ADDRESS screen_addr[SCREEN_ADDR_NUM];

void reset_entry_service_fakes() {
    entry_services = EntryServiceFakes{};
    std::memset(screen_addr, 0, sizeof screen_addr);
}

// The mask keeps the low 11 bits, so numbers 0x800 apart share an index: 0x0100 and 0xE100 both
// give 0x100.
int get_screen_index(WORD number) { return number & 0x7FF; }
BOOL is_enable_input(int no) { return entry_services.input_refused_parts.count(no) == 0; }
BOOL is_index_dberr_occured(int no) { return entry_services.index_error_tables.count(no) != 0; }

STATUS get_char_size(uchar, uchar, WORD, WORD, SIZE* size) {
    *size = SIZE{8, 16};
    return OK;
}

// The recorded value is the first two bytes at most, zero-filled when the write is shorter, while
// bytes keeps everything written. A negative length counts as 0, so val is then not read.
int set_dev_sysmenu(int, DWORD dev_addr, int len, int, const void* val) {
    uint16_t v = 0;
    std::memcpy(&v, val, std::min<size_t>(sizeof v, size_t(std::max(len, 0))));
    const auto* p = static_cast<const char*>(val);
    entry_services.sysmenu_writes.push_back({unsigned(dev_addr), len, v, std::string(p, p + std::max(len, 0))});
    return 0;
}
int get_dev_sysmenu(int, DWORD dev_addr, int len, int, void* val) {
    const auto it = entry_services.sysmenu_words.find(unsigned(dev_addr));
    const uint16_t v = it == entry_services.sysmenu_words.end() ? 0 : it->second;
    // The whole destination is cleared before the word goes in, so a 4-byte read of a word set to
    // 5 gives 5, 0 as words, and a 1-byte read copies a single byte without running past the
    // buffer.
    std::memset(val, 0, size_t(std::max(len, 0)));
    std::memcpy(val, &v, std::min<size_t>(sizeof v, size_t(std::max(len, 0))));
    return 0;
}

namespace {
// An unset style answers with the default and is not added to the map, so a test can still tell
// which styles it set.
EntryServiceFakes::MoniStyle moni_style(int style) {
    const auto it = entry_services.moni_styles.find(style);
    return it == entry_services.moni_styles.end() ? EntryServiceFakes::MoniStyle{1, 5, 2} : it->second;
}
}  // namespace
int get_devsize_from_styleval(int style) { return moni_style(style).bytes; }
int get_devtype_from_styleval(int style) { return moni_style(style).type; }
int get_devdigit_from_styleval(int style) { return moni_style(style).digits; }
uint8_t change_plc_mon_datatype(int kind) {
    const auto it = entry_services.moni_kind_codes.find(kind);
    return it == entry_services.moni_kind_codes.end() ? uint8_t(38) : it->second;
}
void create_share_memory_index_dev() { ++entry_services.share_memory_rebuilds; }

// The login field's text up to its first NUL, spaces left out.
int enter_login_screen(const BYTE* text) {
    // At most 34 bytes are looked at, so a field without a NUL still ends. Typed "12 34" matches
    // the password "1234"; a space in login_password itself could never match.
    std::string typed;
    for (int i = 0; i < 34 && text[i] != 0; ++i)
        if (text[i] != ' ') typed.push_back(char(text[i]));
    return typed == entry_services.login_password ? 0 : -1;
}
int inputted_security_user(DWORD word) {
    entry_services.security_user_words.push_back(unsigned(word));
    return 0;
}
