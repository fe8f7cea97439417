// The PC tool's SD-card commands 35, 36, 38 and 136.
#include "toolcom/tool_sd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_card.h"
#include "board/board_path.h"
#include "kernel/message.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "toolcom/tool_com.h"

namespace {
// The mount point counts too: "/mnt/card" takes 9 of the 263 characters, so 254 stay for the part
// the tool sends.
constexpr size_t PATH_CUT = 263;
constexpr int LINE_MALLOC = 1;
constexpr uint8_t ENTRY_FOUND = 1;
constexpr uint8_t ENTRY_NONE = 0;
constexpr uint8_t ENTRY_CHANGED = 2;
constexpr uint8_t ATTR_FOLDER = 0x10;
// Answers carry the block count in 16 bits, so the largest file that can be read has 65535 * 16374
// = 1073070090 bytes.
constexpr uint32_t BLOCKS_MAX = 0xFFFF;

// The folder list of the last find first.
std::vector<FILE_CHECK>& save_sd_list_info = *new std::vector<FILE_CHECK>;
bool list_made = false;
// Index of the entry answered last. It equals total_cnt when the list is empty or used up, and
// answer_entry turns that into the no-entry answer.
int now_cnt = 0;
int total_cnt = 0;
// Folder of the last find first that could be entered, without trailing slashes.
// sd_file_find_check needs it to tell the card's root from the folders below.
char directry_path[SD_PATH_MAX];
size_t directry_path_len = 0;

// Visible folders of the card's root, and the files each folder tree
// shows by extension (an empty one: files without extension).
constexpr const char* ROOT_FOLDERS[] = {"QV_ALARM", "QV_LOG", "QV_RECIPE", "QV_DATA", "PLC_DATA", "QV_SOUND"};
// Unused extension slots are null and skipped by the lookup, whereas an empty string is a real
// entry: it matches a name with no dot, or one that ends in a dot.
struct FileRule {
    const char* prefix;
    const char* extensions[3];
};
constexpr FileRule FILE_RULES[] = {
    {"/MNT/CARD/QV_ALARM", {"CSV"}},      {"/MNT/CARD/QV_LOG", {"CSV"}},
    {"/MNT/CARD/QV_RECIPE", {"CSV"}},     {"/MNT/CARD/QV_DATA", {""}},
    {"/MNT/CARD/PLC_DATA", {"ZB", "KPX", "ZB0H"}}, {"/MNT/CARD/QV_SOUND", {"QSD"}},
};

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool is_root_folder(std::string_view name) {
    std::string u = upper(name);
    return std::any_of(std::begin(ROOT_FOLDERS), std::end(ROOT_FOLDERS), [&](const char* f) { return u == f; });
}

// ---- answers ------------------------------------------------------------------------
size_t answer_len = 0;

// Answers are built in a fixed order: begin_answer, the put calls, end_answer. Bytes 2 and 3 stay
// open here because the length is known only at the end. The response code is the one
// com_response_code holds at this moment.
void begin_answer(uint8_t cmd, uint16_t block) {
    uint8_t* a = tool_send_buff;
    a[0] = 0x7E;
    a[1] = 0x01;
    a[4] = cmd;
    a[5] = com_response_code;
    a[6] = static_cast<uint8_t>(block >> 8);
    a[7] = static_cast<uint8_t>(block);
    answer_len = TOOL_RES_DATA;
}
void put_byte(uint8_t b) { tool_send_buff[answer_len++] = b; }
void put_be16(uint32_t v) {
    put_byte(static_cast<uint8_t>(v >> 8));
    put_byte(static_cast<uint8_t>(v));
}
void put_be32(uint32_t v) {
    put_be16(v >> 16);
    put_be16(v & 0xFFFF);
}
// The length counts from byte 4 to the last data byte, without the check byte. A one-byte answer
// has answer_len 9: length 5, check byte at index 9, 10 bytes to send. The length must be in place
// before calc_bcc runs over the frame.
void end_answer() {
    uint8_t* a = tool_send_buff;
    size_t len = answer_len - 4;
    a[2] = static_cast<uint8_t>(len >> 8);
    a[3] = static_cast<uint8_t>(len);
    a[answer_len] = static_cast<uint8_t>(calc_bcc(a, static_cast<int>(answer_len)));
    tool_send_len = static_cast<uint32_t>(answer_len + 1);
}

uint8_t request_cmd() { return tool_recv_buff[TOOL_REQ_CMD]; }
uint16_t request_block() {
    return static_cast<uint16_t>(tool_recv_buff[TOOL_REQ_BLOCK] << 8 | tool_recv_buff[TOOL_REQ_BLOCK + 1]);
}

// A one-byte answer (byte 8) to the request.
int answer_flag(uint8_t flag, uint16_t block) {
    begin_answer(request_cmd(), block);
    put_byte(flag);
    end_answer();
    return 0;
}

int answer_basic(uint8_t code, int cmd) {
    com_response_code = code;
    make_basic_res_(cmd);
    return 0;
}

// ---- request path ---------------------------------------------------------------------
// The card path the request names ("/mnt/card" and the path, '\' made
// '/', cut to 263 characters). false when the path is empty or runs past
// the end of the frame.
bool request_path(std::string* full) {
    const uint8_t* r = tool_recv_buff;
    if (tool_recv_len < TOOL_REQ_DATA + 3) return false;
    size_t p = static_cast<size_t>(r[TOOL_REQ_DATA] << 8 | r[TOOL_REQ_DATA + 1]);
    // The last byte of the frame is kept out of the path: with p = 10 the frame needs at least
    // TOOL_REQ_DATA + 13 bytes.
    if (p == 0 || TOOL_REQ_DATA + 2 + p > tool_recv_len - 1) return false;
    *full = SD_MOUNT_POINT;
    full->append(reinterpret_cast<const char*>(r + TOOL_REQ_DATA + 2), p);
    if (full->size() > PATH_CUT) full->resize(PATH_CUT);
    std::replace(full->begin(), full->end(), '\\', '/');
    // A zero byte ends the path, as it would for the system.
    full->resize(std::strlen(full->c_str()));
    return true;
}

// The host folder the card's files are in, with every link resolved.
std::string real_card_folder() {
    char buf[PATH_MAX];
    if (::realpath(board_path(SD_MOUNT_POINT).c_str(), buf) == nullptr) return "";
    return buf;
}

// The path stays inside the card: no ".." component, and the folder it
// lies in (or, with `whole`, the path itself) resolves, links included,
// to a place inside the card's folder.
bool is_confined(const std::string& full, bool whole) {
    std::string_view rest = std::string_view(full).substr(std::strlen(SD_MOUNT_POINT));
    // request_path appends the tool's part directly, so a part without a leading slash would name
    // a neighbour such as "/mnt/card2".
    if (!rest.empty() && rest[0] != '/') return false;
    // "<=" lets the piece behind a last slash be looked at too; "at" then steps past the size and
    // ends the loop. Only a whole component counts: "/a/../b" is refused, "/a..b" passes.
    for (size_t at = 0; at <= rest.size();) {
        size_t slash = rest.find('/', at);
        if (slash == std::string_view::npos) slash = rest.size();
        if (rest.substr(at, slash - at) == "..") return false;
        at = slash + 1;
    }
    std::string check = full;
    // Without "whole" only the parent folder is resolved, so the last component may still be
    // missing or a link; the read and delete commands test it themselves.
    if (!whole) {
        size_t slash = full.rfind('/');
        check = full.substr(0, slash == 0 ? 1 : slash);
    }
    std::string card = real_card_folder();
    char buf[PATH_MAX];
    if (card.empty() || ::realpath(board_path(check).c_str(), buf) == nullptr) return false;
    std::string_view real = buf;
    return real == card || (real.size() > card.size() && real.compare(0, card.size(), card) == 0 &&
                            real[card.size()] == '/');
}

// A file path the panel shows the tool: inside one of the root folders,
// of the kind that folder tree holds.
bool is_visible_file(const std::string& full) {
    // Expects a path that is_confined has passed, since substr throws when the folder is shorter
    // than the mount point. For "/mnt/card/QV_LOG/A/X.CSV", below is "/QV_LOG/A" and top is
    // "QV_LOG". A file directly in the card's root leaves below empty and stays hidden.
    size_t slash = full.rfind('/');
    std::string folder = full.substr(0, slash);
    std::string name = full.substr(slash + 1);
    std::string_view below = std::string_view(folder).substr(std::strlen(SD_MOUNT_POINT));
    if (below.size() < 2 || below[0] != '/') return false;
    std::string_view top = below.substr(1, below.find('/', 1) == std::string_view::npos ? std::string_view::npos
                                                                                          : below.find('/', 1) - 1);
    // The file rules compare only a path prefix, so the exact folder name is tested as well:
    // "QV_LOG2" would fit the rule of "QV_LOG".
    return is_root_folder(top) && is_sd_tool_file_visible(folder.c_str(), name.c_str());
}

// A new, empty list.
void reset_list() {
    // An empty list counts as made too, so that a following find next gets the no-entry answer and
    // not the no-card one.
    save_sd_list_info.clear();
    list_made = true;
    now_cnt = 0;
    total_cnt = 0;
}

// The answer of one list entry, or the no-entry answer past the end.
int answer_entry(int index) {
    begin_answer(request_cmd(), request_block());
    if (index >= total_cnt) {
        put_byte(ENTRY_NONE);
        end_answer();
        return 0;
    }
    // After the found byte come kind (0 folder, 1 file), name length and name; a file adds size
    // and time. "A.CSV" gives 1 + 1 + 2 + 5 + 4 + 6 = 19 data bytes, the folder "QV_LOG" 10.
    const FILE_CHECK& e = save_sd_list_info[static_cast<size_t>(index)];
    bool folder = (e.file_stat.fattribute & ATTR_FOLDER) != 0;
    size_t n = strnlen(e.file_stat.lfname, sizeof e.file_stat.lfname);
    put_byte(ENTRY_FOUND);
    put_byte(folder ? 0 : 1);
    put_be16(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) put_byte(static_cast<uint8_t>(e.file_stat.lfname[i]));
    if (!folder) {
        put_be32(e.file_stat.fsize);
        // Year, month, day, hour, minute, second.
        for (int i = 5; i >= 0; --i) put_byte(e.datetime[i]);
    }
    end_answer();
    return 0;
}
}  // namespace

bool is_sd_tool_file_visible(const char* folder, const char* name) {
    std::string path = upper(folder);
    const char* dot = std::strrchr(name, '.');
    std::string ext = dot == nullptr ? "" : upper(dot + 1);
    if (ext.size() > 4) return false;
    for (const FileRule& rule : FILE_RULES) {
        if (path.compare(0, std::strlen(rule.prefix), rule.prefix) != 0) continue;
        for (const char* e : rule.extensions) {
            if (e != nullptr && ext == e) return true;
        }
        return false;
    }
    return false;
}

bool get_date_file_check(const char* path, FILE_CHECK* entry) {
    struct stat st {};
    // A link is never followed: it shows as what it is (and so stays hidden).
    if (::lstat(board_path(path).c_str(), &st) != 0) return false;
    entry->file_stat.fattribute = S_ISDIR(st.st_mode) ? ATTR_FOLDER : 0;
    // 0xFF contains the folder bit 0x10, so a reader of the attribute must test for 0xFF first, as
    // sd_file_find_check does.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) entry->file_stat.fattribute = 0xFF;
    entry->file_stat.fsize = static_cast<DWORD>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    std::tm tm{};
    time_t t = st.st_mtime;
    gmtime_r(&t, &tm);
    entry->datetime[0] = static_cast<uint8_t>(tm.tm_sec);
    entry->datetime[1] = static_cast<uint8_t>(tm.tm_min);
    entry->datetime[2] = static_cast<uint8_t>(tm.tm_hour);
    entry->datetime[3] = static_cast<uint8_t>(tm.tm_mday);
    entry->datetime[4] = static_cast<uint8_t>(tm.tm_mon + 1);
    entry->datetime[5] = static_cast<uint8_t>(tm.tm_year + 1900 - 2000);
    return true;
}

// Only searches; the callers store the result in now_cnt. In the card's root just the known
// folders show and no files; further down folders show whatever their name, and files by their
// extension.
int sd_file_find_check(int index) {
    bool at_root = std::strcmp(directry_path, SD_MOUNT_POINT) == 0;
    for (; index < total_cnt; ++index) {
        const DSTAT& s = save_sd_list_info[static_cast<size_t>(index)].file_stat;
        if (s.fattribute == 0xFF) continue;  // neither file nor folder
        bool folder = (s.fattribute & ATTR_FOLDER) != 0;
        if (at_root) {
            if (folder && is_root_folder(s.lfname)) return index;
            continue;
        }
        if (folder || is_sd_tool_file_visible(directry_path, s.lfname)) return index;
    }
    return total_cnt;
}

// A folder outside the card, or one that cannot be entered, is answered like an empty one.
// Otherwise the names are read, then the status of each, and find next goes on from this saved
// list.
int sd_file_find_first_process() {
    if (!is_exist_sd_card()) return answer_basic(TOOL_RES_NO_SD, 35);
    std::string full;
    if (!request_path(&full)) return answer_basic(TOOL_RES_BCC, 35);
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // Cleared before the folder is read, so a deletion afterwards makes find next report a change.
    is_sd_file_modified = 0;
    if (!is_confined(full, true) || chdir_sd(full.c_str()) != 0) {
        reset_list();
        return answer_entry(0);
    }
    std::snprintf(directry_path, sizeof directry_path, "%s", full.c_str());
    directry_path_len = std::strlen(directry_path);

    DIR* d = ::opendir(board_path(full).c_str());
    if (d == nullptr) return answer_basic(TOOL_RES_SD_ERROR, 35);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    reset_list();
    if (names.empty()) return answer_entry(0);
    try {
        // Room for the whole list is taken at once, so the push_back calls below need not grow it.
        // If this fails the list is already empty, and find next reports no entry.
        save_sd_list_info.reserve(names.size());
    } catch (const std::bad_alloc&) {
        put_message("malloc  func = [%s] Line = [%d] ret = [%s]", "sd_file_find_first_process", LINE_MALLOC,
                    std::strerror(ENOMEM));
        return answer_basic(TOOL_RES_SD_ERROR, 35);
    }
    for (const std::string& n : names) {
        FILE_CHECK e{};
        std::snprintf(e.file_stat.lfname, sizeof e.file_stat.lfname, "%s", n.c_str());
        if (!get_date_file_check((full + "/" + n).c_str(), &e)) e.file_stat.fattribute = 0xFF;
        save_sd_list_info.push_back(e);
    }
    // Must be set before the search, which stops at total_cnt.
    total_cnt = static_cast<int>(save_sd_list_info.size());
    now_cnt = sd_file_find_check(0);
    return answer_entry(now_cnt);
}

int sd_file_find_next_process() {
    if (!is_exist_sd_card() || !list_made) return answer_basic(TOOL_RES_NO_SD, 36);
    if (is_sd_file_modified) return answer_flag(ENTRY_CHANGED, request_block());
    if (now_cnt < total_cnt) now_cnt = sd_file_find_check(now_cnt + 1);
    return answer_entry(now_cnt);
}

// Block numbers run down to 1. Request 1 returns the first block with the number of blocks; after
// that a request names the number last answered. For 40000 bytes there are 3 blocks: request 1
// answers 3 from offset 0, request 3 answers 2 from 16374, request 2 answers 1 from 32748 with the
// last 7252 bytes. Each request opens the file anew.
int sd_file_read_process() {
    if (!is_exist_sd_card()) return answer_basic(TOOL_RES_NO_SD, 136);
    std::string full;
    if (!request_path(&full)) return answer_basic(TOOL_RES_BCC, 136);
    int fd = -1;
    if (is_confined(full, false) && is_visible_file(full) && board_card_check_read(full.c_str()) == 0)
        fd = board_card_open(full.c_str(), O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0) return answer_flag(ENTRY_NONE, 1);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        board_card_close(fd);
        return answer_flag(ENTRY_NONE, 1);
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t blocks = std::max<uint64_t>(1, (size + SD_TOOL_BLOCK - 1) / SD_TOOL_BLOCK);
    uint32_t c = request_block();
    // A file of more blocks than the block number can count, and a block
    // number past the file, are refused rather than wrapped.
    if (blocks > BLOCKS_MAX || c == 0 || c > blocks + 1) {
        board_card_close(fd);
        return answer_basic(TOOL_RES_SD_ERROR, 136);
    }
    uint32_t answer_block = c == 1 ? static_cast<uint32_t>(blocks) : c - 1;
    uint64_t from = c == 1 ? 0 : (blocks - c + 1) * SD_TOOL_BLOCK;
    // Block 1 carries the rest of the file. Since blocks is rounded up, the rest is never
    // negative, and an empty file gives one block of 0 bytes.
    uint64_t count = answer_block == 1 ? size - (blocks - 1) * SD_TOOL_BLOCK : SD_TOOL_BLOCK;
    begin_answer(request_cmd(), static_cast<uint16_t>(answer_block));
    put_byte(ENTRY_FOUND);
    bool ok = board_card_lseek(fd, static_cast<off_t>(from), SEEK_SET) >= 0;
    uint64_t got = 0;
    while (ok && got < count) {
        ssize_t n = board_card_read(fd, tool_send_buff + answer_len + got, static_cast<size_t>(count - got));
        // A short read goes on with the remainder, but 0 bytes (the file ended early) is a
        // failure, since the loop would otherwise never end.
        if (n <= 0) ok = false;
        else got += static_cast<uint64_t>(n);
    }
    board_card_close(fd);
    if (!ok) return answer_basic(TOOL_RES_SD_ERROR, 136);
    answer_len += static_cast<size_t>(count);
    end_answer();
    return 0;
}

int sd_file_delete_process() {
    if (!is_exist_sd_card()) return answer_basic(TOOL_RES_NO_SD, 38);
    std::string full;
    if (!request_path(&full)) return answer_basic(TOOL_RES_BCC, 38);
    bool deleted = false;
    struct stat st {};
    if (is_confined(full, false) && is_visible_file(full) && ::lstat(board_path(full).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
        deleted = delete_file(full.c_str()) == OK;
    // Set even when nothing was deleted; find next then reports a change until a new find first
    // clears it.
    is_sd_file_modified = 1;
    return answer_flag(deleted ? 1 : 0, request_block());
}
