/*
 * Turns sections of PLC values into CSV text and CSV text back into values. For a read job,
 * make_csvfile_plcdata appends one section per call through a buffered SD stream. For a write job,
 * check_plcfile_csv first records layout, data position and row count in plcfile_info.csv; each
 * section then opens the file, takes header values, takes items in rising order and closes it. The
 * reader's window and the writer's stream share the general work area, so they must not be in use
 * together. Opening the file resets the reader, so the place in a long row is kept outside it.
 */
#include "recipe/plc_file_csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/analysis_recipe.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "recipe/plc_file.h"
#include "recipe/plc_file_job.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_job.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "sdcard/sd_file.h"
#include "store/data_address.h"

SD_STREAM_MNG plcfile_stream_mng{};
uint32_t csvfile_size = 0;

namespace {

constexpr const char* FILE_INFO = ";FILE_INFO=";
constexpr size_t FILE_INFO_LEN = 11;
constexpr int CSV_EOF = -1;
constexpr int CSV_FAIL = -2;
// Longest device name or comment the writer takes from a setting.
constexpr size_t SETTING_TEXT_MAX = 4096;

// ---- the windowed reader -------------------------------------------------------------
// One file open at a time; the window holds bytes [win_off, win_off + win_len).
struct Reader {
    // -1 marks that no file is open; reader_close relies on it.
    PCFD fd = -1;
    uint32_t win_off = 0;
    // A length of 0 makes the window empty, so the first next_byte after an open loads it.
    uint32_t win_len = 0;
    uint32_t pos = 0;  // next byte to hand out
};
Reader rd{};
// Where a later section of the same continuous row goes on.
uint32_t row_resume_pos = 0;
// Layout 0x20: the data line the reader stands at the start of (-1 none).
int line_at = -1;
// Holds the last field read, ended by a zero. The next read_field overwrites it, so a caller must
// convert the text before reading on.
char csv_buff[CSV_BUFF_BYTES] = {};

uchar* work_area() { return static_cast<uchar*>(get_mmap_address(MMAP_ID_GENERAL_WORK)); }

// Writing and reading both use this test to grant one extra character for the minus sign, so the
// two widths stay in step.
bool is_signed(uint8_t t) { return t == 6 || t == 17 || t == 145; }
bool is_hex(uint8_t t) { return t == 2 || t == 18; }

int reader_open(const char* name) {
    rd = Reader{};
    // The work area is tested before the file is opened, so when it is missing there is no
    // descriptor to give back.
    if (work_area() == nullptr || open_sd_file_read(name, &rd.fd) != OK) {
        rd.fd = -1;
        return PLCFILE_ERR_SD_READ;
    }
    // next_byte takes this size as the end of the file, so it must be set before the first byte is
    // read.
    csvfile_size = get_opened_file_size(rd.fd);
    return PLCFILE_OK;
}

// Can be called with no file open. Resetting the reader also drops the window, so bytes of one
// file are not handed out for the next.
void reader_close() {
    if (rd.fd >= 0) close_sd_file(rd.fd, 0);
    rd = Reader{};
}

// Fills the window from `at` on (never past the file's end, where reading
// would report an SD error).
bool load_window(uint32_t at) {
    if (file_seek(rd.fd, long(at), SEEK_SET) != OK) return false;
    // For a 10,000-byte file loaded at 6,800 this is min(6800, 3200) = 3200. The subtraction
    // cannot wrap, because next_byte has already turned away positions at or past the file's end.
    const uint32_t want = std::min<uint32_t>(uint32_t(PLCFILE_WINDOW_BYTES), csvfile_size - at);
    uchar* win = work_area();
    uint32_t got = 0;
    while (got < want) {
        // A read may deliver less than was asked for, so the loop goes on until the window is
        // full; no progress counts as failure.
        const long n = read_sd_file(rd.fd, win + got, want - got);
        if (n <= 0) return false;
        got += uint32_t(n);
    }
    if (got < uint32_t(PLCFILE_WINDOW_BYTES)) std::memset(win + got, 0, size_t(PLCFILE_WINDOW_BYTES) - got);
    rd.win_off = at;
    rd.win_len = got;
    return true;
}

// Moves the position and nothing else. next_byte loads a window if the target lies outside the
// present one, so a seek within it costs no card access.
void seek_to(uint32_t at) { rd.pos = at; }

// The next byte, CSV_EOF at the file's end, CSV_FAIL when it cannot be read.
int next_byte() {
    if (rd.pos >= csvfile_size) return CSV_EOF;
    if (rd.pos < rd.win_off || rd.pos >= rd.win_off + rd.win_len) {
        if (!load_window(rd.pos)) return CSV_FAIL;
    }
    return work_area()[rd.pos++ - rd.win_off];
}
// Gives the byte back by stepping one position back. This holds at a window's edge too: if the
// peek loaded a new window, the position returns to its first byte. An end or failure moved
// nothing, so nothing is undone.
int peek_byte() {
    const int c = next_byte();
    if (c >= 0) --rd.pos;
    return c;
}

// Skips to the start of the next line; quotes hide line ends when
// `quoted` (data lines and rows), never in line 1 and the header lines.
int skip_line(bool quoted) {
    bool in_quote = false;
    for (;;) {
        const int c = next_byte();
        if (c < 0) return c;
        // A doubled quote flips the state twice and leaves it as it was, so no look-ahead is
        // needed here.
        if (quoted && c == '"') in_quote = !in_quote;
        if (c == '\n' && !in_quote) return 0;
    }
}

// How a field ended.
enum class FieldEnd { comma, line, eof, fail };

// Reads one field into csv_buff (cut, *too_long set when longer than 23
// characters). A field ends at a comma or a line feed; a carriage return
// ends it too (`cr_ends`) or is left out. A field opened by a quote runs to
// its closing quote, a doubled quote standing for one.
FieldEnd read_field(bool cr_ends, bool* too_long) {
    size_t n = 0;
    *too_long = false;
    const auto put = [&](int c) {
        // One place stays free for the ending zero, hence 23 characters in 24 bytes. Further
        // characters are dropped but still consumed, so the reader ends up at the field's real
        // end.
        if (n + 1 < CSV_BUFF_BYTES)
            csv_buff[n++] = char(c);
        else
            *too_long = true;
    };
    int c = next_byte();
    // Example: "A,""B""" is read as A,"B" because the comma is plain text inside the quotes and
    // each pair of quotes gives one.
    if (c == '"') {
        for (;;) {
            c = next_byte();
            // When the file ends or fails inside the quotes, the negative code is passed to the
            // loop below, which reports it as eof or fail.
            if (c < 0) break;
            if (c == '"') {
                // One byte of look-ahead tells a closing quote from a doubled one. After a closing
                // quote the next byte is fetched here, so that the loop below can take it as a
                // comma, a line end or further text.
                if (peek_byte() != '"') {
                    c = next_byte();
                    break;
                }
                c = next_byte();
            }
            put(c);
        }
    }
    // Entered with a byte already in c, either the first of a bare field or the one behind a
    // closing quote. That is why the loop fetches at its end and not at its start.
    for (;; c = next_byte()) {
        if (c == CSV_FAIL) {
            csv_buff[n] = '\0';
            return FieldEnd::fail;
        }
        if (c == CSV_EOF) {
            csv_buff[n] = '\0';
            return FieldEnd::eof;
        }
        if (c == ',') break;
        if (c == '\n') {
            csv_buff[n] = '\0';
            return FieldEnd::line;
        }
        if (c == '\r') {
            if (cr_ends) {
                csv_buff[n] = '\0';
                // The rest of the line goes with the line end.
                const int rest = skip_line(true);
                return rest == CSV_FAIL ? FieldEnd::fail : FieldEnd::line;
            }
            // The carriage return is left out and the line feed behind it ends the field, so "12"
            // followed by CR LF still gives 12.
            continue;
        }
        put(c);
    }
    csv_buff[n] = '\0';
    return FieldEnd::comma;
}

// Counts the fields of the line at the reader, up to `want`, and moves to
// the next line. -1 when the file cannot be read.
int count_fields(int want, bool* at_eof) {
    int n = 0;
    bool too_long = false;
    *at_eof = false;
    for (;;) {
        const FieldEnd e = read_field(false, &too_long);
        if (e == FieldEnd::fail) return -1;
        // Counted before the ending is looked at, so an empty line has one field, not none.
        ++n;
        if (e == FieldEnd::eof) {
            *at_eof = true;
            return n;
        }
        if (e == FieldEnd::line) return n;
        // Columns beyond the wanted ones are accepted unread. If the file ends during this skip,
        // at_eof stays false; check_table_cnt notices the end by peeking before its next line.
        if (n >= want) return skip_line(true) == CSV_FAIL ? -1 : n;
    }
}

int setting_text(int file_num, int item, bool device, std::string* out) {
    // One static buffer serves all calls; the text is copied to *out before returning.
    static std::array<char, SETTING_TEXT_MAX> text;
    const uchar* f = get_plc_file_address(WORD(file_num));
    const int n = device ? Get_plcfile_dev_letter(f, nullptr, item, text.data(), text.size())
                         : Get_plcfile_comment(f, nullptr, item, text.data(), text.size());
    // A negative length becomes an empty text, so the column is still written and the fields
    // behind it keep their places.
    out->assign(text.data(), size_t(std::max(n, 0)));
    return n;
}

// Device names and comments go in quotes when they hold a separator.
std::string csv_text(const std::string& s) {
    // Example: A,"B" becomes "A,""B""", which read_field turns back into the same text.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// ---- writer ------------------------------------------------------------------------------
struct Writer {
    // Once a write has failed, later puts do nothing, so the caller can write everything and test
    // this flag once at the end.
    bool ok = true;
    void put(const std::string& s) {
        if (ok && !s.empty() && write_sd_stream_write(s.data(), long(s.size()), &plcfile_stream_mng) != OK)
            ok = false;
    }
};

// Wraps at 100: 7 gives 07 and 124 gives 24. Callers put the century in front themselves.
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

std::string value_text(const RECIPE_TABLE& e) {
    char b[DATA_WORK_TEXT_BYTES + 8];
    format_plcfile_value(e, b, sizeof b);
    return b;
}

// dev walks the header entries at the front of the table, one per line of info_type 3, so these
// lines and entries must come in the same order. When the entries run out, the line is written
// with its title alone.
void write_head_lines(Writer& w, const RECIPE_TABLE* table, int headers) {
    char info[32];
    std::snprintf(info, sizeof info, "%s%04X\n", FILE_INFO, unsigned(plcfile_info.csv.fileinfo));
    w.put(info);
    const DATETIME& t = machine_info.systime;
    int dev = 0;
    for (int i = 0; i < plcfile_info.config.header_cnt && i < PLCFILE_HEADER_MAX; ++i) {
        const PLCFILE_HEADER_CONFIG& h = plcfile_header[i];
        std::string line = ";" + std::string(h.text, std::min<size_t>(h.text_size, PLCFILE_HEADER_TEXT_MAX));
        if (h.info_type == 1 && h.data_type == 0)
            line += "20" + two(t.tm_year) + "/" + two(t.tm_mon) + "/" + two(t.tm_mday);
        else if (h.info_type == 1 && h.data_type == 1)
            line += two(t.tm_mon) + "/" + two(t.tm_mday) + "/20" + two(t.tm_year);
        else if (h.info_type == 2 && h.data_type == 0)
            line += two(t.tm_hour) + ":" + two(t.tm_min) + ":" + two(t.tm_sec);
        else if (h.info_type == 3 && dev < headers)
            line += value_text(table[dev++]);
        // Every header line ends with its line feed, also one whose date
        // or time format is unknown: the reader counts header lines by them.
        w.put(line + "\n");
    }
}

}  // namespace

void init_recipe_func_csv() {
    // The descriptor is held in the reader alone, so an open file must be closed before the state
    // is cleared.
    reader_close();
    csvfile_size = 0;
    row_resume_pos = 0;
    line_at = -1;
    plcfile_stream_mng = SD_STREAM_MNG{};
}

int get_plcfile_csv_option_count() {
    // In layout 0x20 this is also the index of the value column; in 0x21 it is the number of name
    // and comment rows in front of the data.
    return (plcfile_check_format_comment() ? 1 : 0) + (plcfile_check_format_device() ? 1 : 0);
}
BOOL plcfile_check_format_comment() { return (plcfile_info.config.format & PLCFILE_FORMAT_COMMENT) ? TRUE : FALSE; }
BOOL plcfile_check_format_device() { return (plcfile_info.config.format & PLCFILE_FORMAT_DEVICE) ? TRUE : FALSE; }

int convert_str_to_digit(const char* text, uint8_t data_type, uint8_t decimal, uint8_t digit, uint32_t* value) {
    // The length search stops at 24 bytes, so a text without an ending zero in that range is
    // refused instead of being read further.
    const size_t len = text != nullptr ? strnlen(text, CSV_BUFF_BYTES) : 0;
    if (len == 0 || len >= CSV_BUFF_BYTES) return PLCFILE_ERR_CONTENT;
    // Example: digit 4, decimal 2 and a signed type allow 4 + 1 + 1 = 6 characters. "-12.34" fits,
    // "-123.45" has 7 and is refused.
    const size_t allowed = size_t(digit) + (decimal != 0 ? 1 : 0) + (is_signed(data_type) ? 1 : 0);
    if (len > allowed) return PLCFILE_ERR_CONTENT;
    size_t i = 0;
    while (i < len && text[i] == ' ') ++i;
    // For an unsigned type the minus is not consumed here, so the loop below meets it and refuses
    // the text.
    if (i < len && text[i] == '-' && is_signed(data_type)) ++i;
    int digits = 0, points = 0;
    // Example for the point with decimal 2: "12.34" has 3 characters from the point on, exactly
    // the limit of 2 + 1, while "1.234" has 4 and is refused.
    for (; i < len; ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || (is_hex(data_type) && c >= 'A' && c <= 'F')) {
            ++digits;
        } else if (c == '.') {
            // A point only among the last decimal + 1 characters, and once.
            if (len - i > size_t(decimal) + 1 || ++points > 1) return PLCFILE_ERR_CONTENT;
        } else {
            return PLCFILE_ERR_CONTENT;
        }
    }
    // Catches texts such as a lone minus, a lone point or spaces, which pass the character checks
    // above.
    if (digits == 0) return PLCFILE_ERR_CONTENT;
    const uint32_t* v = str2value_recipe(text, decimal, data_type);
    if (v == nullptr) return PLCFILE_ERR_CONTENT;
    *value = *v;
    return PLCFILE_OK;
}

int format_plcfile_value(const RECIPE_TABLE& e, char* out, size_t size) {
    // Same sum as the length limit in convert_str_to_digit, so a written value is not too wide to
    // be read back.
    int digits = e.digit + (e.decimal != 0 ? 1 : 0) + (is_signed(e.data_type) ? 1 : 0);
    digits = std::min(digits, DATA_TEXT_MAX);
    uchar text[DATA_WORK_TEXT_BYTES + 8] = {};
    uint8_t bytes[4];
    std::memcpy(bytes, &e.value, sizeof bytes);
    get_datastring_unmasked(bytes, e.data_type, uint8_t(digits), e.decimal != 0 ? uint8_t(e.decimal | 0x80) : 0,
                            e.suppress, 17, text);
    return std::snprintf(out, size, "%s", reinterpret_cast<const char*>(text));
}

void get_plcfile_csv_name(char* out, size_t size) {
    const char* n = plcfile_info.csv.filename;
    size_t i = 0;
    while (i < PLCFILE_NAME_MAX && n[i] == ' ') ++i;
    // The search for the end is bounded by what is left of the name field, so a name that fills
    // the field needs no ending zero. Two spaces and AB give AB.csv.
    std::snprintf(out, size, "%.*s.csv", int(strnlen(n + i, PLCFILE_NAME_MAX - i)), n + i);
}

int make_csvfile_plcdata(int file_num, int count, const RECIPE_TABLE* table) {
    // The folder is entered first because the file tests and the open below use a bare file name.
    if (set_plcfile_sd_write_directry(file_num) != 0 || work_area() == nullptr) return PLCFILE_ERR_SD_WRITE;
    char name[SD_STREAM_NAME_SIZE + 8];
    get_plcfile_csv_name(name, sizeof name);
    const PLCFILE_CONFIG_INFO& cfg = plcfile_info.config;
    PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    // A job's first section opens the file with SD_BUFF_CREATE even if one of that name exists;
    // later sections append. If the file has gone in between, a later section starts a new one,
    // whose head lines have no device values because its table has no header entries.
    const bool first = plcfile_check_1st_time() != 0;
    const bool fresh = first || !is_exist_sd_file(name);
    const int headers = first ? std::min<int>(cfg.device_cnt, count) : 0;
    init_sd_stream_write(work_area(), PLCFILE_STREAM_BYTES, &plcfile_stream_mng);
    open_sd_stream_write(name, fresh ? SD_BUFF_CREATE : SD_BUFF_APPEND, &plcfile_stream_mng);
    Writer w;
    const bool dev_col = plcfile_check_format_device() != 0;
    const bool comment_col = plcfile_check_format_comment() != 0;
    std::string text;
    if (fresh) write_head_lines(w, table, headers);
    if (csv.fileinfo == PLCFILE_LAYOUT_CONTINUE) {
        if (fresh) {
            // Names come first, then comments. Each text has a comma in front, which leaves the
            // block-number column empty: ",D100,D101".
            for (int kind = 0; kind < 2; ++kind) {
                const bool device = kind == 0;
                if (!(device ? dev_col : comment_col)) continue;
                std::string row;
                for (int i = 0; i < cfg.table_cnt; ++i) {
                    setting_text(file_num, i, device, &text);
                    row += "," + csv_text(text);
                }
                w.put(row + "\n");
            }
        }
        // A row may be put together by several calls, so the block number is written just by the
        // one that starts it.
        if (csv.table_idx == 0) w.put(std::to_string(recipe_mng.block_num));
        for (int j = headers; j < count; ++j) {
            // Header entries do not count as items. With 2 headers, entry 2 of the first section
            // is item 0; if that section ended at item 57, entry 0 of the next is item 58. The
            // line feed follows the table's last item and no other, so a row can span sections.
            const int item = csv.table_idx + j - headers;
            w.put("," + value_text(table[j]) + (item == cfg.table_cnt - 1 ? "\n" : ""));
        }
    } else {
        if (fresh) w.put(std::string(dev_col ? "Device," : "") + (comment_col ? "Comment," : "") + "Value\n");
        for (int j = headers; j < count; ++j) {
            const int item = csv.table_idx + j - headers;
            std::string line;
            // The order device, comment, value must match the title line above. The reader finds
            // the value by counting the columns, not by their titles.
            if (dev_col) {
                setting_text(file_num, item, true, &text);
                line += csv_text(text) + ",";
            }
            if (comment_col) {
                setting_text(file_num, item, false, &text);
                line += csv_text(text) + ",";
            }
            w.put(line + value_text(table[j]) + "\n");
        }
    }
    // Closed after a failed write as well. Its result counts, since the stream may still hold
    // bytes to be written.
    if (close_sd_stream_write(&plcfile_stream_mng) != OK) w.ok = false;
    return w.ok ? PLCFILE_OK : PLCFILE_ERR_SD_WRITE;
}

// ---- reader ------------------------------------------------------------------------------

int get_plcfile_csv_fileinfo(const char* name) {
    const int opened = reader_open(name);
    if (opened != PLCFILE_OK) return opened;
    std::string line;
    int c = 0;
    while ((c = next_byte()) >= 0 && c != '\n' && line.size() < size_t(PLCFILE_WINDOW_BYTES)) line += char(c);
    reader_close();
    if (c == CSV_FAIL) return PLCFILE_ERR_SD_READ;
    // A first line without a line feed is refused even if its text is right.
    if (c != '\n' || line.compare(0, FILE_INFO_LEN, FILE_INFO) != 0) return PLCFILE_ERR_CONTENT;
    std::string info = line.substr(FILE_INFO_LEN);
    if (!info.empty() && info.back() == '\r') info.pop_back();
    // Four digits are needed and anything behind them is ignored, so 0020 followed by commas still
    // passes.
    if (info.size() < 4) return PLCFILE_ERR_CONTENT;
    unsigned layout = 0;
    for (int i = 0; i < 4; ++i) {
        const char h = info[size_t(i)];
        unsigned d = 0;
        if (h >= '0' && h <= '9')
            d = unsigned(h - '0');
        else if (h >= 'A' && h <= 'F')
            d = unsigned(h - 'A' + 10);
        else if (h >= 'a' && h <= 'f')
            d = unsigned(h - 'a' + 10);
        else
            return PLCFILE_ERR_CONTENT;
        // 0020 runs through 0, 0, 2 and 32, which is 0x20.
        layout = layout * 16 + d;
    }
    if (layout == PLCFILE_LAYOUT_BLOCK) {
        plcfile_info.csv.fileinfo = PLCFILE_LAYOUT_BLOCK;
        return PLCFILE_OK;
    }
    if (layout != PLCFILE_LAYOUT_CONTINUE) return PLCFILE_ERR_CONTENT;
    if (is_plcfile_auto_setting()) return PLCFILE_ERR_CONTINUE;
    plcfile_info.csv.fileinfo = PLCFILE_LAYOUT_CONTINUE;
    // The PLC sees that a continuous write begins.
    set_continue_trans_on_plcfile();
    update_plcfile_ctrl_device();
    return PLCFILE_OK;
}

int get_relative_addr(const char* name) {
    const int opened = reader_open(name);
    if (opened != PLCFILE_OK) return opened;
    const PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    const int plain = 1 + plcfile_info.config.header_cnt + (csv.fileinfo == PLCFILE_LAYOUT_BLOCK ? 1 : 0);
    const int quoted = csv.fileinfo == PLCFILE_LAYOUT_CONTINUE ? get_plcfile_csv_option_count() : 0;
    int r = 0;
    for (int i = 0; i < plain + quoted && r == 0; ++i) r = skip_line(i >= plain);
    // Everything that later reads data starts from this offset, so the layout must be known before
    // it is computed.
    plcfile_info.csv.data_position = rd.pos;
    reader_close();
    if (r == CSV_FAIL) return PLCFILE_ERR_SD_READ;
    if (r != 0 || plcfile_info.csv.data_position == 0) return PLCFILE_ERR_CONTENT;
    return PLCFILE_OK;
}

int check_table_cnt(const char* name) {
    const int opened = reader_open(name);
    if (opened != PLCFILE_OK) return opened;
    // Relies on the position stored by get_relative_addr. A wrong layout or position here would
    // count the wrong lines.
    seek_to(plcfile_info.csv.data_position);
    const int items = plcfile_info.config.table_cnt;
    int code = PLCFILE_OK;
    bool eof = false;
    if (plcfile_info.csv.fileinfo == PLCFILE_LAYOUT_BLOCK) {
        const int want = get_plcfile_csv_option_count() + 1;
        for (int line = 0; line < items && code == PLCFILE_OK; ++line) {
            // The end of the file is met either as the end of the previous line's last field or,
            // after a final line feed, by peeking. Both mean that lines are missing.
            if (eof || peek_byte() == CSV_EOF) {
                code = PLCFILE_ERR_CONTENT;
                break;
            }
            const int n = count_fields(want, &eof);
            if (n < 0) code = PLCFILE_ERR_SD_READ;
            else if (n < want) code = PLCFILE_ERR_CONTENT;
        }
    } else {
        int rows = 0;
        // Counting stops at PLCFILE_BLOCK_MAX rows; rows behind that are not looked at and do not
        // enter block_max.
        while (rows < PLCFILE_BLOCK_MAX && code == PLCFILE_OK && !eof) {
            // Peeking first keeps a line feed at the very end from counting as one more row. A
            // blank line in between is a row with one field and fails the check.
            const int c = peek_byte();
            if (c == CSV_FAIL) code = PLCFILE_ERR_SD_READ;
            if (c < 0) break;
            const int n = count_fields(items + 1, &eof);
            if (n < 0) code = PLCFILE_ERR_SD_READ;
            else if (n < items + 1) code = PLCFILE_ERR_CONTENT;
            else ++rows;
        }
        // A continuous file without a single row has nothing to send.
        if (code == PLCFILE_OK && rows == 0) code = PLCFILE_ERR_CONTENT;
        plcfile_info.csv.block_max = uint16_t(rows);
    }
    reader_close();
    return code;
}

int check_plcfile_csv(const char* name) {
    int code = get_plcfile_csv_fileinfo(name);
    // The order is fixed: the position depends on the layout, and the table check on both. The
    // first code other than PLCFILE_OK ends the sequence.
    if (code == PLCFILE_OK) code = get_relative_addr(name);
    if (code == PLCFILE_OK) code = check_table_cnt(name);
    return code;
}

int open_plcfile_csv(const char* name) {
    // The reader starts again at byte 0, so a line number kept from the previous section would be
    // wrong.
    line_at = -1;
    return reader_open(name);
}

void close_plcfile_csv() { reader_close(); }

int set_header_comment_dev_data(RECIPE_TABLE* table, int headers) {
    seek_to(0);
    if (skip_line(false) != 0) return PLCFILE_ERR_CONTENT;
    int k = 0;
    for (int i = 0; i < plcfile_info.config.header_cnt && i < PLCFILE_HEADER_MAX; ++i) {
        const PLCFILE_HEADER_CONFIG& h = plcfile_header[i];
        // Lines that give no value still have to be passed one by one, or the next header would be
        // read from the wrong line.
        if (h.info_type != 3 || h.enable_write == 0 || k >= headers) {
            const int r = skip_line(false);
            if (r != 0) return r == CSV_FAIL ? PLCFILE_ERR_SD_READ : PLCFILE_ERR_CONTENT;
            continue;
        }
        // ';' and the title, then the value up to the line end.
        int c = 0;
        // With a title of 3 characters, 4 bytes are passed, the semicolon included. If the line
        // ends sooner, the value text stays empty and the conversion refuses it.
        for (int n = 0; n < 1 + h.text_size && (c = next_byte()) >= 0 && c != '\n'; ++n) {
        }
        std::string text;
        bool too_long = false;
        if (c != '\n') {
            while ((c = next_byte()) >= 0 && c != '\n') {
                // A comma does not separate anything here: "12,," is read as 12.
                if (c == '\r' || c == ',') continue;
                if (text.size() + 1 < CSV_BUFF_BYTES)
                    text += char(c);
                else
                    too_long = true;
            }
        }
        if (c == CSV_FAIL) return PLCFILE_ERR_SD_READ;
        RECIPE_TABLE& e = table[k++];
        if (too_long) return PLCFILE_ERR_CONTENT;
        const int code = convert_str_to_digit(text.c_str(), e.data_type, e.decimal, e.digit, &e.value);
        if (code != PLCFILE_OK) return code;
    }
    return PLCFILE_OK;
}

int set_data_value_csvfile(RECIPE_TABLE* table, int j, int headers) {
    PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    bool too_long = false;
    FieldEnd e = FieldEnd::comma;
    if (csv.fileinfo == PLCFILE_LAYOUT_CONTINUE) {
        if (j == headers) {
            if (csv.table_idx == 0) {
                seek_to(csv.data_position);
                // Rows have no fixed length, so a block is found by passing all rows before it,
                // counted from the data position.
                for (int i = 0; i < csv.block_idx; ++i) {
                    const int r = skip_line(true);
                    if (r != 0) return r == CSV_FAIL ? PLCFILE_ERR_SD_READ : PLCFILE_ERR_CONTENT;
                }
                e = read_field(false, &too_long);
                if (e == FieldEnd::fail) return PLCFILE_ERR_SD_READ;
                if (e == FieldEnd::eof) return PLCFILE_ERR_CONTENT;
                if (e == FieldEnd::line) return -1;
                char* end = nullptr;
                const long block = std::strtol(csv_buff, &end, 10);
                // A field that does not start with a number, or is too long, counts as block 0 and
                // does not stop the job.
                recipe_mng.block_num = end != csv_buff && !too_long ? int16_t(block) : 0;
            } else {
                // Later sections of a row go on behind the last value taken, since opening the
                // file has put the reader back to byte 0.
                seek_to(row_resume_pos);
            }
        }
        e = read_field(false, &too_long);
        // Stored after every value, because the reader does not know which one is the last of the
        // section.
        row_resume_pos = rd.pos;
    } else {
        const int line = csv.table_idx + j - headers;
        // After an open, or when an earlier line is wanted, counting restarts at the data
        // position. For table_idx 58 the first item passes 58 lines; the next finds line_at at 59
        // already and passes none.
        if (line_at < 0 || line < line_at) {
            seek_to(csv.data_position);
            line_at = 0;
        }
        for (; line_at < line; ++line_at) {
            const int r = skip_line(true);
            if (r != 0) return r == CSV_FAIL ? PLCFILE_ERR_SD_READ : PLCFILE_ERR_CONTENT;
        }
        const int cols = get_plcfile_csv_option_count();
        bool short_line = false;
        // Name and comment columns are read and thrown away. read_field resets too_long each time,
        // so a long name does no harm; just the value's length counts.
        for (int f = 0; f <= cols && !short_line; ++f) {
            e = read_field(true, &too_long);
            short_line = f < cols && e != FieldEnd::comma;
        }
        // A comma behind the value means more columns, which are passed so that the reader stands
        // at a line start again, as line_at promises.
        if (e == FieldEnd::comma && skip_line(true) == CSV_FAIL) return PLCFILE_ERR_SD_READ;
        if (e != FieldEnd::eof)
            ++line_at;
        else
            line_at = -1;
        // The table check refuses lines short of the value; a file changed
        // since is refused here.
        if (short_line && e != FieldEnd::fail) return PLCFILE_ERR_CONTENT;
    }
    if (e == FieldEnd::fail) return PLCFILE_ERR_SD_READ;
    if (too_long) return PLCFILE_ERR_CONTENT;
    RECIPE_TABLE& t = table[j];
    return convert_str_to_digit(csv_buff, t.data_type, t.decimal, t.digit, &t.value);
}
