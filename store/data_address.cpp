// Per-kind address tables of the variable area.
#include "store/data_address.h"

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "store/machine_config.h"

#include <cstring>

SCREEN_ADDRESS screen_addr[SCREEN_ADDR_NUM];
SOUND_ADDRESS sound_addr[SOUND_ADDR_NUM];
PLC_FILE_ADDRESS plc_file_addr[PLC_FILE_ADDR_NUM];
FLOW_ADDRESS flow_addr;
VARIABLE_FILE_ADDRESS variable_file_addr;
DATA_LOGGING_ADDRESS data_log_addr;
TRUE_TYPE_ADDRESS true_type_addr[TRUE_TYPE_ADDR_NUM];

WORD sound_playnum = 0;
SOUND_ADDRESS* sound_addrtbl = nullptr;
BYTE sound_locate = 0;

namespace {

// Entries that survive a rebuild of the tables belong to the system menu.
constexpr int SCREEN_USER_LAST = 1031;  // user screens and 0xF0FF-0xF7FF
constexpr int SCREEN_E400_FIRST = 1352;
constexpr int SCREEN_E300_FIRST = 1370;
constexpr int SCREEN_E500_FIRST = 1389;

// The built-in test sound: a sound data file of its own number.
BYTE test_sound[TEST_SOUND_SIZE];

void build_test_sound() {
    std::memset(test_sound, 0, sizeof test_sound);
    put_be32(test_sound, TEST_SOUND_SIZE - 4);
    put_be32(test_sound + 4, TEST_SOUND_SIZE - 8);
    test_sound[8] = LOCATION_USER;
    test_sound[9] = FILECODE_SOUND;
    put_be32(test_sound + 10, SOUND_TEST_NUMBER);
    put_be16(test_sound + 14, SOUND_TEST_NUMBER);
}

template <typename ENTRY>
void set_entry(ENTRY& entry, BYTE* address) {
    entry.data_addr = address;
    entry.bank = int8_t(get_from_curr_bank());
    entry.valid = true;
}

template <typename ENTRY>
BYTE* get_entry(ENTRY& entry) {
    if (!entry.valid) return nullptr;
    from_bank_enabled(BYTE(entry.bank));
    return entry.data_addr;
}

template <typename ENTRY>
void clear_entries(ENTRY* entries, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        entries[i].data_addr = nullptr;
        entries[i].bank = 0;
        entries[i].valid = false;
    }
}

}  // namespace

// ---- screens ------------------------------------------------------------------------

int get_screen_index(WORD number) {
    const int low = number & 0xFF;
    const int n = (number >> 8) & 0x0F;
    if (number <= 0x03FF) return number;
    if ((number & 0xF0FF) == 0xF0FF) return 1024 + n;
    // 0xE8FF-0xEFFF have no entries of their own; they must not fall onto the
    // entries of the status screens 0xE100-0xE107.
    if ((number & 0xF0FF) == 0xE0FF) return n <= 7 ? 1040 + n : -1;
    if (number >= 0xE100 && number <= 0xE12F) return 1048 + low;
    if (number >= 0xE000 && number <= 0xE0FF) return 1096 + low;
    if (number >= 0xE400 && number <= 0xE40F) return SCREEN_E400_FIRST + low;
    if (number >= 0xE200 && number <= 0xE201) return 1368 + low;
    if (number >= 0xE300 && number <= 0xE30F) return SCREEN_E300_FIRST + low;
    if (number == 0xE210) return 1386;
    if (number == 0xE211) return 1387;
    if (number == 0xE212) return 1388;
    if (number >= 0xE500 && number <= 0xE513) return SCREEN_E500_FIRST + low;
    return -1;
}

void init_screen_addr() { clear_entries(screen_addr, 0, SCREEN_ADDR_NUM); }

STATUS init_screen_data() {
    init_screen_addr();
    init_from_data();
    return OK;
}

void clear_screen_addr() {
    clear_entries(screen_addr, 0, SCREEN_USER_LAST + 1);
    clear_entries(screen_addr, SCREEN_E400_FIRST, 16);
    clear_entries(screen_addr, SCREEN_E300_FIRST, 16);
    clear_entries(screen_addr, SCREEN_E500_FIRST, 20);
}

BYTE* get_screen_address(WORD number) {
    int index = get_screen_index(number);
    if (index < 0 || index >= SCREEN_ADDR_NUM) return nullptr;
    return get_entry(screen_addr[index]);
}

int set_screen_address(WORD number, BYTE* address) {
    int index = get_screen_index(number);
    if (index < 0 || index >= SCREEN_ADDR_NUM) return -1;
    set_entry(screen_addr[index], address);
    if (number < 1024) machine_info.screen_cnt++;
    return 0;
}

// ---- sounds -------------------------------------------------------------------------

STATUS init_sound_data() {
    sound_addrtbl = nullptr;
    sound_locate = 0;
    return OK;
}

STATUS init_sound_info() {
    sound_locate = machine_config.sd_config.data_locate;
    return OK;
}

void init_sound_file() {}

void init_sound_addr() {
    clear_entries(sound_addr, 0, SOUND_ADDR_NUM);
    build_test_sound();
    sound_addr[SOUND_TEST_INDEX].data_addr = test_sound;
    sound_addr[SOUND_TEST_INDEX].bank = int8_t(FROM_BANK_NUM);
    sound_addr[SOUND_TEST_INDEX].valid = true;
}

int get_sound_index(WORD number) { return number == SOUND_TEST_NUMBER ? SOUND_TEST_INDEX : number; }

int set_sound_number(WORD number) {
    int index = get_sound_index(number);
    sound_playnum = number;
    sound_addrtbl = index < SOUND_ADDR_NUM ? &sound_addr[index] : nullptr;
    return 0;
}

BYTE* get_sound_address(WORD number) {
    int index = get_sound_index(number);
    if (index >= SOUND_ADDR_NUM) return nullptr;
    return get_entry(sound_addr[index]);
}

int set_sound_address(WORD number, BYTE* address) {
    int index = get_sound_index(number);
    if (index >= SOUND_ADDR_NUM) return -1;
    set_entry(sound_addr[index], address);
    return 0;
}

const BYTE* get_test_sound_data() { return test_sound; }

// ---- PLC files, flowing messages, variable file, data-logging setting ----------------

STATUS init_plc_file_data() { return OK; }
void init_plc_file_addr() { clear_entries(plc_file_addr, 0, PLC_FILE_ADDR_NUM); }

BYTE* get_plc_file_address(WORD number) {
    if (number >= PLC_FILE_ADDR_NUM) return nullptr;
    return get_entry(plc_file_addr[number]);
}

int set_plc_file_address(WORD number, BYTE* address) {
    if (number >= PLC_FILE_ADDR_NUM) return -1;
    set_entry(plc_file_addr[number], address);
    return 0;
}

STATUS init_flow_data() { return OK; }
void init_flow_addr() { clear_entries(&flow_addr, 0, 1); }
BYTE* get_flow_data_address() { return get_entry(flow_addr); }
int set_flow_address(BYTE* address) {
    set_entry(flow_addr, address);
    return 0;
}

STATUS init_variable_file_data() { return OK; }
void init_variable_file_addr() { clear_entries(&variable_file_addr, 0, 1); }
BYTE* get_variable_file_data_address() { return get_entry(variable_file_addr); }
int set_variable_file_address(BYTE* address) {
    set_entry(variable_file_addr, address);
    return 0;
}

STATUS init_data_log_data() { return OK; }
void init_data_log_addr() { clear_entries(&data_log_addr, 0, 1); }
BYTE* get_data_log_data_address() { return get_entry(data_log_addr); }
int set_data_log_address(BYTE* address) {
    set_entry(data_log_addr, address);
    return 0;
}

// ---- TrueType fonts -------------------------------------------------------------------

void init_true_type_addr() { clear_entries(true_type_addr, 0, TRUE_TYPE_ADDR_NUM); }

int set_true_type_address(WORD number, BYTE* address) {
    if (number >= TRUE_TYPE_ADDR_NUM) return -1;
    set_entry(true_type_addr[number], address);
    return 0;
}
