// Fakes of the services the data-entry handlers call in other subsystems,
// for suites built with panel_add_scan_tests:
//
// - The stored screens (screen_addr, get_screen_index: screen n at index
//   n & 0x7FF), none stored until a test marks one valid.
// - The per-part data-input flags and the read tables' index errors, all
//   clear unless a test sets them.
// - A fixed 8 x 16 character cell (get_char_size).
// - System-menu word writes recorded (set_dev_sysmenu).
// - The login check (enter_login_screen) against login_password, and the
//   operator-password follow-ups recorded (inputted_security_user).
// - The PLC monitor's words and tables: system-menu words read from
//   sysmenu_words (0 when not set), the display styles and the kinds'
//   type codes from moni_styles and moni_kind_codes as a test sets them
//   (style: US16, 5 digits, 2 bytes; kind: type code 38 when not set), and
//   the shared-memory address rebuilds counted.
//
// reset_entry_service_fakes() clears them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct EntryServiceFakes {
    std::set<int> input_refused_parts;  // is_enable_input false
    std::set<int> index_error_tables;   // is_index_dberr_occured true
    struct SysmenuWrite {
        unsigned addr;
        int len;
        int value;
        std::string bytes;  // the whole value written
    };
    std::vector<SysmenuWrite> sysmenu_writes;
    std::string login_password = "1234";  // the login text accepted
    std::vector<unsigned> security_user_words;
    std::map<unsigned, uint16_t> sysmenu_words;
    struct MoniStyle {
        int type, digits, bytes;
    };
    std::map<int, MoniStyle> moni_styles;
    std::map<int, uint8_t> moni_kind_codes;
    int share_memory_rebuilds = 0;
};
extern EntryServiceFakes entry_services;

void reset_entry_service_fakes();
