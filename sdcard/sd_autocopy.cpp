// The automatic download's instruction file.
#include "sdcard/sd_autocopy.h"

#include <array>
#include <cstring>
#include <string>

#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"

namespace {

// Turns the card's instruction text into three on/off flags and keeps them, with the sequence's
// status, two names and start-up error, as file-level state behind small accessors.
// load_autocopy_file clears old values, reads the text and hands it to analyze_autocopy_equal,
// which splits it into records and lets check_match_keyword store each known value. Look at the
// result before the flags, because values taken ahead of a bad record stay set. The key order must
// match the AUTOCOPY_ indexes, since one index picks the key, its seen mark and its flag.
constexpr std::array<const char*, 3> AUTOCOPY_KEYS = {";AUTO_DL", ";PRO_RUN", ";QV_SCR"};

std::array<BOOL, 3> autocopy_bool = {FALSE, FALSE, FALSE};
uint16_t startup_err_auto_download = 0;
std::array<char, AUTOCOPY_NAME_MAX + 1> autocopy_zb_name{};
std::array<char, AUTOCOPY_NAME_MAX + 1> autocopy_qv_name{};
BOOL is_first_autocopy_check = FALSE;
AUTOCOPY_STATUS autocopy_status = AUTOCOPY_STAT_NONE;

// Zero-filling first and copying at most 16 of the 17 bytes keeps the name terminated; null gives
// an empty name. The source must not be the target's own buffer, which is wiped before the copy.
void copy_name(std::array<char, AUTOCOPY_NAME_MAX + 1>& to, const char* name) {
    to.fill('\0');
    if (name == nullptr) return;
    std::strncpy(to.data(), name, AUTOCOPY_NAME_MAX);
}

// One record's key and value, with the known keys seen so far.
struct AutocopyRecord {
    std::string key;
    std::string value;
    bool overlong = false;
};

FORMAT_STATUS check_match_keyword(const AutocopyRecord& rec, std::array<bool, 3>& seen) {
    for (size_t i = 0; i < AUTOCOPY_KEYS.size(); ++i) {
        if (rec.key != AUTOCOPY_KEYS[i]) continue;
        // A repeated key is refused even with the same value, and the value must be one character:
        // "01" or no value fails.
        if (seen[i] || rec.overlong || rec.value.size() != 1 || (rec.value[0] != '0' && rec.value[0] != '1')) {
            return FORMAT_ERR;
        }
        seen[i] = true;
        autocopy_bool[i] = rec.value[0] == '1' ? TRUE : FALSE;
        return FORMAT_OK;
    }
    return FORMAT_NG;
}

BOOL check_valid_autocopy_data() {
    return autocopy_bool[AUTOCOPY_AUTO_DL] != FALSE || autocopy_bool[AUTOCOPY_QV_SCR] != FALSE ? TRUE : FALSE;
}

}  // namespace

int analyze_autocopy_equal(const char* text, size_t len) {
    autocopy_bool = {FALSE, FALSE, FALSE};
    std::array<bool, 3> seen = {false, false, false};
    int known = 0;
    AutocopyRecord rec;
    bool in_value = false;
    // Closes the record in rec: -1 invalid, 1 the three keys are in, 0 on.
    auto close_record = [&]() -> int {
        int r = 0;
        if (!rec.key.empty() || in_value) {
            FORMAT_STATUS st = check_match_keyword(rec, seen);
            if (st == FORMAT_ERR) r = -1;
            // Short-circuiting counts stored keys only; as repeats are refused, 3 means that each
            // key came once.
            if (st == FORMAT_OK && ++known == 3) r = 1;
        }
        rec = AutocopyRecord{};
        in_value = false;
        return r;
    };
    for (size_t i = 0; i < len; ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t') continue;
        // A carriage return is tolerated before the line feed only.
        if (c == '\r' && (i + 1 == len || text[i + 1] == '\n')) continue;
        if (c == '\n') {
            int r = close_record();
            if (r < 0) return -1;
            if (r > 0) return check_valid_autocopy_data() != FALSE ? 0 : -1;
            continue;
        }
        // Only the first equals sign splits the record: ";AUTO_DL=1=1" gets the value "1=1" and is
        // refused.
        if (c == '=' && !in_value) {
            in_value = true;
            continue;
        }
        std::string& word = in_value ? rec.value : rec.key;
        // Further characters are dropped, which bounds the record; a cut key cannot match, as the
        // known ones have at most 8 characters.
        if (word.size() == AUTOCOPY_WORD_MAX) {
            rec.overlong = true;
        } else {
            word += c;
        }
    }
    // The last record may lack its line feed. After a final line feed rec is empty and this does
    // nothing.
    if (close_record() < 0) return -1;
    return check_valid_autocopy_data() != FALSE ? 0 : -1;
}

int load_autocopy_file() {
    autocopy_bool = {FALSE, FALSE, FALSE};
    autocopy_zb_name.fill('\0');
    autocopy_qv_name.fill('\0');
    if (is_exist_sd_file(AUTOCOPY_FILE) != TRUE) return -1;
    PCFD fd = -1;
    std::array<char, AUTOCOPY_FILE_MAX> text{};
    long n = -1;
    if (open_sd_file_read(AUTOCOPY_FILE, &fd) == 0) {
        n = read_sd_file(fd, text.data(), static_cast<DWORD>(text.size()));
        if (close_sd_file(fd, SD_ERR_READ) != 0) n = -1;
    }
    // A failed open or close leaves n at -1, and a count of 0 is reported as a read error too, not
    // as bad content.
    if (n <= 0) {
        startup_err_auto_download = SD_ERR_AUTODL_READ;
        return 1;
    }
    if (analyze_autocopy_equal(text.data(), static_cast<size_t>(n)) != 0) {
        startup_err_auto_download = SD_ERR_AUTODL_CONTENT;
        return 1;
    }
    return 0;
}

BOOL get_autocopy_bool(int index) {
    return index >= 0 && index < static_cast<int>(autocopy_bool.size()) ? autocopy_bool[static_cast<size_t>(index)]
                                                                         : FALSE;
}

uint16_t get_occured_auto_error() { return startup_err_auto_download; }

void set_occured_auto_error(uint16_t code) { startup_err_auto_download = code; }

// Called by init_sd_drive, so that the card is examined again. The flags and names stay until
// load_autocopy_file clears them.
STATUS init_sd_plc_autocopy() {
    autocopy_status = AUTOCOPY_STAT_NONE;
    is_first_autocopy_check = FALSE;
    startup_err_auto_download = 0;
    return OK;
}

AUTOCOPY_STATUS get_autocopy_status() { return autocopy_status; }
void set_autocopy_status(AUTOCOPY_STATUS status) { autocopy_status = status; }
BOOL is_auto_download_status() { return autocopy_status != AUTOCOPY_STAT_NONE ? TRUE : FALSE; }
BOOL is_auto_startup_error() { return autocopy_status == AUTOCOPY_STAT_ERROR ? TRUE : FALSE; }

BOOL test_and_set_autocopy_check() {
    const BOOL was = is_first_autocopy_check;
    is_first_autocopy_check = TRUE;
    return was;
}

const char* get_autocopy_zb_name() { return autocopy_zb_name.data(); }
const char* get_autocopy_qv_name() { return autocopy_qv_name.data(); }
void set_autocopy_zb_name(const char* name) { copy_name(autocopy_zb_name, name); }
void set_autocopy_qv_name(const char* name) { copy_name(autocopy_qv_name, name); }

BOOL is_auto_pro_run() { return autocopy_bool[AUTOCOPY_PRO_RUN]; }
BOOL is_auto_copy_screen() { return autocopy_bool[AUTOCOPY_QV_SCR]; }
void change_autocopy_screen() { autocopy_bool[AUTOCOPY_QV_SCR] = FALSE; }
