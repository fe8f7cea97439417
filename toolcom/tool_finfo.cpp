// File information (command 132) and the file list step (command 133) for
// the PC tool (see tool_fread.h).
#include <sys/stat.h>

#include <algorithm>

#include "board/board_path.h"
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "plcutil/plcutil.h"
#include "kernel/qv_error.h"
#include "recipe/plc_file.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/file_list.h"
#include "store/file_write.h"
#include "store/own_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_fread.h"

namespace {
constexpr uint8_t COMMAND_FILE_INFO = 132;
constexpr uint8_t COMMAND_FILE_LIST = 133;
constexpr WORD NUMBER_NONE = SEARCH_NONE;
constexpr WORD KEYBOARD_FIRST = 0xF0FF;
constexpr int RECIPE_NUM = 100;

// Kinds in list order.
constexpr uint8_t list_kinds[] = {FILECODE_BASE,   FILECODE_FLOW,    FILECODE_CONFIG,   FILECODE_SOUND,
                                  FILECODE_WRDEV,  FILECODE_RECIPE,  FILECODE_DATALOG,  FILECODE_PLCFILE,
                                  FILECODE_TRUETYPE, FILECODE_OTHER, FILECODE_VARIABLE};

bool is_numbered_kind(uint8_t code) {
    return code == FILECODE_BASE || code == FILECODE_SOUND || code == FILECODE_RECIPE || code == FILECODE_PLCFILE ||
           code == FILECODE_TRUETYPE;
}

// An information block and where its fields lie: the date's six bytes, the
// title length and the title; `end` is the index behind its last byte.
struct INFO_BLOCK {
    const BYTE* bytes = nullptr;
    int date_at = 0;
    int title_len_at = 0;
    int end = 0;
};

// A block of SearchFileInfo (screen-kind files).
INFO_BLOCK screen_block(const BYTE* b) { return {b, 8, 16, FILE_INFO_BYTES}; }
// A block of SearchFlowingFileInfo.
INFO_BLOCK flowing_block(const BYTE* b) { return {b, 5, 13, FILE_INFO_BYTES}; }
// A block of SearchFileAttribute (its bytes start at offset 5 of the buffer).
INFO_BLOCK attribute_block(const BYTE* b) {
    return {b, 5, 13, FILE_ATTRIBUTE_OFFSET + FILE_ATTRIBUTE_READ_MAX};
}

// ---- presence -------------------------------------------------------------

bool is_screen_stored(WORD number) {
    const int index = get_screen_index(number);
    return index >= 0 && screen_addr[index].valid;
}

bool is_font_number(WORD number) { return number >= FILENUM_FONT && number <= FILENUM_FONT_LAST; }

bool is_special_number(WORD number) {
    return number == FILENUM_SCREEN_PASSWD || number == FILENUM_IP_ADDR || number == FILENUM_UNIT_NUM ||
           number == FILENUM_SECURITY || is_font_number(number);
}

bool is_special_stored(WORD number) {
    switch (number) {
    case FILENUM_SCREEN_PASSWD: return is_exist_passwd_data() != 0;
    case FILENUM_IP_ADDR: return is_exist_ip_addr_data() != 0;
    case FILENUM_UNIT_NUM: return is_exist_unit_num_data() != 0;
    case FILENUM_SECURITY: return is_exist_security_data_num(current_security) != 0;
    default: return is_exist_font_data() != 0 && get_font_data_screen_num() == number;
    }
}

bool is_user_splash_stored() {
    struct stat st;
    return ::stat(board_path(get_filename(1, FILECODE_OTHER, 0)).c_str(), &st) == 0;
}

// Numbers outside a kind's table are not stored.
bool is_numbered_stored(uint8_t code, WORD number) {
    switch (code) {
    case FILECODE_RECIPE: return number < RECIPE_NUM && get_recipe_file_address(number) != nullptr;
    case FILECODE_PLCFILE: return number < PLC_FILE_ADDR_NUM && plc_file_addr[number].valid;
    case FILECODE_TRUETYPE: return number < TRUE_TYPE_ADDR_NUM && true_type_addr[number].valid;
    default: return false;
    }
}

WORD next_numbered(uint8_t code, WORD number) {
    switch (code) {
    case FILECODE_RECIPE: return search_next_recipe(number);
    case FILECODE_PLCFILE: return search_next_plc_file(number);
    case FILECODE_TRUETYPE: return search_next_true_type(number);
    default: return NUMBER_NONE;
    }
}

// The single-file kinds whose information SearchFileAttribute reads.
bool is_single_stored(uint8_t code) {
    switch (code) {
    case FILECODE_CONFIG: return is_exist_machine_config() != 0;
    case FILECODE_OTHER: return is_user_splash_stored();
    case FILECODE_WRDEV: return is_exist_wrdev_data() != 0;
    case FILECODE_DATALOG: return data_log_addr.valid;
    case FILECODE_VARIABLE: return variable_file_addr.valid;
    default: return false;
    }
}

// The presence test both commands share (command 132 also needs the
// information block to be readable).
bool is_stored(uint8_t code, WORD number) {
    switch (code) {
    case FILECODE_BASE: return is_special_number(number) ? is_special_stored(number) : is_screen_stored(number);
    case FILECODE_FLOW: return flow_addr.valid;
    case FILECODE_SOUND: return false;
    case FILECODE_RECIPE:
    case FILECODE_PLCFILE:
    case FILECODE_TRUETYPE: return is_numbered_stored(code, number);
    default: return is_single_stored(code);
    }
}

// ---- command 132 ------------------------------------------------------------

struct SEARCH_RESULT {
    bool present = false;
    bool unreadable = false;  // stored, but the information block cannot be read
    INFO_BLOCK block;
    WORD next = NUMBER_NONE;
};

void search_files_base(WORD number, SEARCH_RESULT* res) {
    const bool special = is_special_number(number);
    if (!special) res->next = search_next_base(number);
    if (!is_stored(FILECODE_BASE, number)) return;
    uint32_t pos = 0;
    const BYTE* b = SearchFileInfo(FILECODE_BASE, tool_stored_number(FILECODE_BASE, number), &pos);
    if (b == nullptr) {
        res->unreadable = true;
        return;
    }
    res->present = true;
    res->block = screen_block(b);
}

// Sound files are never reported as stored.
void search_files_sound(SEARCH_RESULT*) {}

void search_files(uint8_t code, WORD number, SEARCH_RESULT* res) {
    if (code == FILECODE_BASE) return search_files_base(number, res);
    if (code == FILECODE_SOUND) return search_files_sound(res);
    if (code == FILECODE_RECIPE || code == FILECODE_PLCFILE || code == FILECODE_TRUETYPE)
        res->next = next_numbered(code, number);
    if (!is_stored(code, number)) return;
    uint32_t pos = 0;
    if (code == FILECODE_FLOW) {
        const BYTE* b = SearchFlowingFileInfo(&pos);
        if (b == nullptr) {
            res->unreadable = true;
            return;
        }
        res->present = true;
        res->block = flowing_block(b);
        return;
    }
    const WORD stored = is_numbered_kind(code) ? number : 0;
    const BYTE* b = SearchFileAttribute(code, stored, &pos);
    if (b == nullptr) {
        res->unreadable = true;
        return;
    }
    res->block = attribute_block(b);
    // A configuration the panel wrote itself (no date) does not count.
    res->present = code != FILECODE_CONFIG || get_be16(b + 5) != 0xFFFF;
}

// Puts the next-number flag and the number behind `at`; the bytes written.
uint32_t set_next_tool(uint8_t* at, uint8_t code, WORD next) {
    if (!is_numbered_kind(code) || next == NUMBER_NONE) {
        at[0] = 0;
        return 1;
    }
    at[0] = 1;
    put_be32(at + 1, next);
    return 5;
}

// ---- command 133 ------------------------------------------------------------

WORD search_files_base_seq(WORD number) {
    switch (number) {
    case FILENUM_IP_ADDR: return FILENUM_UNIT_NUM;
    case FILENUM_UNIT_NUM: return FILENUM_SECURITY;
    case FILENUM_SECURITY: return is_exist_font_data() ? get_font_data_screen_num() : KEYBOARD_FIRST;
    default: return is_font_number(number) ? KEYBOARD_FIRST : search_next_base_seq(number);
    }
}

// Present flag; the next number of the asked kind.
bool search_files_seq(uint8_t code, WORD number, WORD* next) {
    if (code == FILECODE_BASE)
        *next = search_files_base_seq(number);
    else
        *next = next_numbered(code, number);
    return is_stored(code, number);
}

// Bytes 10-12: the next number, by kind.
void set_next_num_seq(uint8_t* at, uint8_t code, WORD next) {
    if (next == NUMBER_NONE) {
        at[0] = at[1] = at[2] = 0xFF;
    } else if (code == FILECODE_BASE) {
        put_be16(at, next);
        at[2] = 0;
    } else {
        at[0] = 0;
        put_be16(at + 1, next);
    }
}

// Byte 9: the kind the next step asks for; without a next number the kind
// after the asked one, with its first number where the list gives one.
void set_next_code_seq(uint8_t* at, uint8_t code, WORD next) {
    if (next != NUMBER_NONE) {
        at[0] = code;
        return;
    }
    const uint8_t* end = list_kinds + sizeof list_kinds;
    const uint8_t* it = std::find(list_kinds, end, code);
    if (it == end || it + 1 == end) {
        at[0] = TOOL_LIST_END;
        return;
    }
    at[0] = *(it + 1);
    if (at[0] == FILECODE_SOUND || at[0] == FILECODE_RECIPE || at[0] == FILECODE_PLCFILE) at[1] = at[2] = at[3] = 0;
}

bool take_file_ref(uint8_t* code, WORD* number) {
    if (!tool_request_has(TOOL_FILE_REF_BYTES)) return false;
    *code = tool_recv_buff[TOOL_FILE_CODE_AT];
    *number = tool_request_number();
    return true;
}
}  // namespace

int fileinforead_process() {
    uint8_t code;
    WORD number;
    if (!take_file_ref(&code, &number)) {
        com_response_code = TOOL_RES_UNKNOWN;
        return make_basic_res_(COMMAND_FILE_INFO);
    }
    SEARCH_RESULT res;
    search_files(code, number, &res);
    if (res.unreadable) {
        com_response_code = err_code_table[ERR_CLASS_SD] == SD_ERROR_NO_CARD ? TOOL_RES_NO_SD : TOOL_RES_SD_ERROR;
        return make_basic_res_(COMMAND_FILE_INFO);
    }
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    uint32_t n = 0;
    if (res.present) {
        const INFO_BLOCK& b = res.block;
        d[n++] = 1;
        std::copy(b.bytes + b.date_at, b.bytes + b.date_at + 6, d + n);
        n += 6;
        // The title is taken only as far as the block read holds it.
        const int room = b.end - (b.title_len_at + 1);
        const uint8_t title = uint8_t(std::min<int>(b.bytes[b.title_len_at], room));
        d[n++] = title;
        std::copy(b.bytes + b.title_len_at + 1, b.bytes + b.title_len_at + 1 + title, d + n);
        n += title;
    } else {
        d[n++] = 0;
    }
    n += set_next_tool(d + n, code, res.next);
    return make_data_res(COMMAND_FILE_INFO, 1, n);
}

int filesequential_process() {
    uint8_t code;
    WORD number;
    if (!take_file_ref(&code, &number)) {
        com_response_code = TOOL_RES_UNKNOWN;
        return make_basic_res_(COMMAND_FILE_LIST);
    }
    WORD next = NUMBER_NONE;
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    d[0] = search_files_seq(code, number, &next) ? 1 : 0;
    set_next_num_seq(d + 2, code, next);
    set_next_code_seq(d + 1, code, next);
    return make_data_res(COMMAND_FILE_LIST, 1, 5);
}
