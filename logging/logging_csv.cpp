// Data-logging CSV files on the SD card.
#include "logging/logging_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/analysis_datalogging.h"
#include "kernel/message.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_add.h"
#include "logging/logging_area.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logging/logging_schedule.h"
#include "scan/data_part.h"
#include "sdcard/sd_buffer.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"

namespace {

// The area folder the names are relative to.
std::string logging_dir = LOGGING_FOLDER;
// Name of the work file chosen by data_log_sd_write_prepare, without its folder; in_dir adds that
// when the path is handed to the SD buffer.
char logging_file_name[LOGGING_FILE_NAME_SIZE];
// Old and new name of the rename in progress. The closing, recovery and card-full renames share
// this pair, so neither name outlives the next of them.
char logging_srce[LOGGING_FILE_NAME_SIZE];
char logging_dest[LOGGING_FILE_NAME_SIZE];

// Data type codes and their names in header line 5.
struct TypeName {
    uint8_t code;
    const char* name;
};
constexpr TypeName TYPE_NAMES[] = {{32, "BCD4"}, {16, "BCD8"}, {1, "US16"}, {17, "S16"},  {129, "US32"}, {145, "S32"},
                                   {2, "HEX4"},  {18, "HEX8"}, {4, "BIN16"}, {5, "ASC"}, {6, "FLT"},    {7, "ZB7ASC"}};
constexpr uint8_t CODE_S16 = 17, CODE_S32 = 145, CODE_FLT = 6, CODE_US32 = 129, CODE_HEX8 = 18, CODE_ASC = 5,
                  CODE_ZB7ASC = 7;
constexpr uint8_t DIFFERENCE = 1;
// Bit of attribute_decimal_point that says the value is shown with a decimal point, which costs
// the column one more character.
constexpr uint8_t DEC_POINT_SET = 0x80;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }

// Built from the stored byte count, so the configured name needs no terminating zero.
std::string area_name(int area) { return std::string(cfg(area).save.file_name, cfg(area).save.file_byte); }
// Uses whatever folder logging_dir holds at the moment, so one of the change_dir calls for the
// right area has to come before any lookup, rename or delete by name.
std::string in_dir(const char* name) { return logging_dir + "/" + name; }
bool exists(const char* name) { return is_exist_sd_file(in_dir(name).c_str()) != 0; }

// The literal 16 is BCD8 of TYPE_NAMES. Numeric codes not named here are read and written as two
// bytes.
bool is_four_byte_code(uint8_t code) { return code == CODE_US32 || code == CODE_S32 || code == CODE_HEX8 || code == 16; }
bool is_text_code(uint8_t code) { return code == CODE_ASC || code == CODE_ZB7ASC; }

// FILE_ERROR1 to FILE_ERROR7 have no case of their own and take "ERR" from the default.
const char* kind_of(FILE_NAME_TYPE type) {
    switch (type) {
    case FILE_POWER_ON: return "POW";
    case FILE_TRIG: return "TRG";
    case FILE_COMMIT: return "SET";
    case FILE_TIME: return "TIM";
    default: return "ERR";
    }
}

// Text for the work form's name and the backup number "%02d".
void work_name(const char* file_name, char* out, size_t size) {
    std::snprintf(out, size, LOGGING_WORK_FORMAT, file_name);
}

// Sequences the walk over the area's device records.
struct DeviceWalk {
    // The constructor opens the walk and the destructor closes it, so the end call also runs when
    // a caller leaves its loop early.
    explicit DeviceWalk(int area) : left(cfg(area).data_group_cnt) { start_analysis_data_logging_device(area); }
    ~DeviceWalk() { end_analysis_data_logging_device(); }
    bool next(DEVICE_INFO_DETAIL* d) {
        // Ends at the configured group count or at the first record that cannot be read, whichever
        // comes first. With data_group_cnt 3, left goes 3, 2, 1 and the fourth call returns false.
        if (left-- <= 0) return false;
        return get_analysis_data_logging_dev_detail(d, nullptr) == 0;
    }
    int left;
};

// Writes text into the SD buffer; the buffer's result, or -1.
int put(const std::string& text) {
    return sd_buffer_write(text.data(), static_cast<uint32_t>(text.size()));
}

std::string header_lines(int area) {
    std::string l1 = "Date,Time", l2 = ",", l3 = ",", l4 = ",", l5 = ",", l6 = ",";
    int column = 0;
    DeviceWalk walk(area);
    DEVICE_INFO_DETAIL d;
    while (walk.next(&d)) {
        // The group's device names, as the setting file keeps them (already
        // separated by commas).
        l3 += ",";
        start_device_ascii_name(d.byte_character, d.Address_refdevinf_char, d.Bank_refdevinf_char);
        char part[256];
        // The name list may be longer than the buffer, so it is fetched piece by piece until a
        // call returns 0 or less.
        for (int n; (n = get_device_ascii_name(nullptr, part, sizeof part)) > 0;) l3.append(part, size_t(n));
        end_device_ascii_name();
        const char* type = "";
        for (const TypeName& t : TYPE_NAMES)
            if (t.code == d.data_format.code_data) type = t.name;
        std::string type_text = type;
        // A text column with display_beams 8 and code ASC is headed "ASC8".
        if (is_text_code(d.data_format.code_data)) type_text += std::to_string(d.display_beams);
        for (int k = 0; k < d.continue_num; ++k) {
            // The number runs on across groups: a first group of three columns takes 1 to 3 and
            // the next group starts at 4.
            l1 += "," + std::to_string(++column);
            l2 += "," + std::string(d.name, d.byte_name);
            l4 += d.accumeration == DIFFERENCE ? ",DIFFERENCE" : ",MOMENT";
            l5 += "," + type_text;
            l6 += "," + std::string(d.unit, d.byte_unit);
        }
    }
    return l1 + "\r\n" + l2 + "\r\n" + l3 + "\r\n" + l4 + "\r\n" + l5 + "\r\n" + l6 + "\r\n";
}

// Little-endian and without sign extension: the two bytes FF FF give 65535 also for S16. The sign
// is left to the functions that receive the type code.
uint32_t read_value(const uint8_t* p, bool four) {
    return four ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                : uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
void write_value(uint8_t* p, uint32_t v, bool four) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    if (four) {
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
}

// One column's text of exactly its width.
std::string column_text(const DEVICE_INFO_DETAIL& d, const uint8_t* value, const uint8_t* prev) {
    // Turns one stored value into its cell: work out the width, scale the value or take its
    // difference to the previous record, format it, then force the text to the width.
    const uint8_t code = d.data_format.code_data;
    size_t width = d.display_beams;
    // One position each for the point and the sign: display_beams 5 with a point and type S16
    // gives a width of 7.
    if ((d.attribute_decimal_point & DEC_POINT_SET) != 0) ++width;
    if (code == CODE_S16 || code == CODE_S32 || code == CODE_FLT) ++width;
    // The value bytes, widened to what the formatter reads.
    uint8_t work[300] = {};
    // At most 296 bytes are copied, so at least four zero bytes follow the value in the
    // zero-filled buffer.
    std::memcpy(work, value, std::min<size_t>(d.dev_byte, sizeof work - 4));
    // Text and floating-point values skip this block and reach the formatter as they were stored,
    // with neither scaling nor difference.
    if (!is_text_code(code) && code != CODE_FLT) {
        const bool four = is_four_byte_code(code);
        uint32_t v = read_value(work, four);
        // Difference columns are left unscaled, because the subtraction below works on the raw
        // values of both records.
        if (d.data_format.scaling != 0 && d.accumeration != DIFFERENCE) {
            v = *get_scaled_value(uint32_t(d.data_format.maxinput), uint32_t(d.data_format.mininput), v,
                                  uint32_t(d.data_format.maxdisplay), uint32_t(d.data_format.mindisplay), code);
        }
        // Without a previous record the value itself is formatted in place of a difference.
        if (d.accumeration == DIFFERENCE && prev != nullptr) {
            uint32_t diff = 0;
            get_datalogging_difference(d.display_beams, read_value(prev, four), v, &diff);
            v = diff;
        }
        write_value(work, v, four);
    }
    uchar text[300] = {};
    // The formatter's character count holds the point and sign positions.
    get_datastring_unmasked(work, code, static_cast<uint8_t>(width), d.attribute_decimal_point, d.style_display,
                            d.rank_datareference, text);
    std::string s(reinterpret_cast<const char*>(text));
    // Short texts are padded on the left and long ones lose their leading characters, so the last
    // digits survive. At width 7 a text of six characters gets one space in front.
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    if (s.size() > width) s.erase(0, s.size() - width);
    return s;
}

// Names of the oldest file among `names` by the date in the name (the
// kind at file_byte + 15 POW, SET or TRG).
bool is_generation_file(const std::string& n, size_t file_byte) {
    // The length test keeps the substr below within the name. The offset is the name, "(", 13
    // characters of date and time and "_": for "LOG(240102_030405_SET).csv" file_byte is 3 and the
    // kind starts at 18. TIM and ERR files, the work file and its backups do not match and so
    // never count towards the generation limit.
    if (n.find(".csv") == std::string::npos || n.size() < file_byte + 18) return false;
    const std::string kind = n.substr(file_byte + 15, 3);
    return kind == "POW" || kind == "SET" || kind == "TRG";
}

int rename_in_dir(const char* from, const char* to) {
    return sd_mv(in_dir(from).c_str(), in_dir(to).c_str()) == 0 ? 0 : -1;
}

// The common start of the renames: the card, then the area's folder.
int enter_for_rename(int area) {
    // Returns -1 without a card and 1 when the folder cannot be entered. Most callers pass the 1
    // on as "nothing to rename", which differs from a failed rename.
    if (!is_exist_sd_card()) return -1;
    return change_dir_data_logging_task(area) == 0 ? 0 : 1;
}

}  // namespace

BOOL is_stopping_write_sd = FALSE;

// Resets the module's state only; the card is not touched and no folder is created.
int init_data_logging_sd() {
    logging_dir = LOGGING_FOLDER;
    is_stopping_write_sd = FALSE;
    logging_write_msg_status = MSG_STATUS_IDLE;
    return 0;
}

STATUS set_run_write_sd() {
    // Only the change from stopped to running does the work below, so repeated calls while running
    // have no effect.
    if (!is_stopping_write_sd) return OK;
    is_stopping_write_sd = FALSE;
    clear_data_log_error();
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area)
        if (cfg(area).is_valid) check_data_logging_over_error(area);
    return OK;
}

BOOL is_enable_access_sd(int area) {
    // The area range is tested before the configuration is read, since the index would otherwise
    // leave the table.
    return !is_stopping_write_sd && is_area(area) && cfg(area).save.valid == 1 ? TRUE : FALSE;
}

// An unlisted commit type falls back to the work form, which carries neither date nor kind.
FILE_NAME_TYPE get_normal_file_name(COMMIT_TYPE commit_type) {
    switch (commit_type) {
    case COMMIT_NORMAL: return FILE_COMMIT;
    case COMMIT_WRITE_TRIG: return FILE_TRIG;
    case COMMIT_POWER_ON: return FILE_POWER_ON;
    case COMMIT_TIME: return FILE_TIME;
    default: return FILE_WORK;
    }
}
FILE_NAME_TYPE get_error_file_name(COMMIT_TYPE) { return FILE_ERROR1; }

int get_data_logging_filename(FILE_NAME_TYPE type, const DATETIME* date, const char* file_name,
                              const char* extention, char* out, size_t out_size) {
    // The work form ignores the date, so `date` may be null here, while the dated form below reads
    // it. `out` receives the plain work name even when an extension is given; the extension only
    // names the backup the present work file is moved to.
    if (type == FILE_WORK) {
        work_name(file_name, out, out_size);
        if (extention != nullptr && extention[0] != '\0') {
            char bak[LOGGING_FILE_NAME_SIZE];
            std::snprintf(bak, sizeof bak, LOGGING_WORK_FORMAT_ERR, file_name, extention);
            // Moves the file on the card, not just the text: after success the work name is free
            // for a new file.
            if (rename_in_dir(out, bak) != 0) return -1;
        }
        return 0;
    }
    // With name "LOG", 24-01-02 03:04:05 and kind SET this gives "LOG(240102_030405_SET).csv";
    // suffix "01" goes behind the bracket, as in "LOG(240102_030405_SET)01.csv".
    std::snprintf(out, out_size, LOGGING_NORMAL_FORMAT, file_name, date->tm_year, date->tm_mon, date->tm_mday,
                  date->tm_hour, date->tm_min, date->tm_sec, kind_of(type), extention != nullptr ? extention : "");
    return 0;
}

int get_data_logging_filename_easy(FILE_NAME_TYPE type, const DATETIME* date, int area, char* out, size_t out_size) {
    if (type == FILE_SRAM) {
        std::snprintf(out, out_size, "%s", LOGGING_SRAM_NAME);
        return 0;
    }
    // The empty extension means that asking for the work form here renames nothing.
    return get_data_logging_filename(type, date, area_name(area).c_str(), "", out, out_size);
}

int get_file_name_chofuku(const char* file_name, FILE_NAME_TYPE name_type, const DATETIME* date, int* chofuku_num,
                          char* out, size_t out_size) {
    // For the work form a clash is solved by moving the existing file to a backup number; for the
    // dated forms below the new name gets a suffix and the existing file stays.
    if (name_type == FILE_WORK) {
        work_name(file_name, out, out_size);
        *chofuku_num = 0;
        // With no work file present there is nothing to back up, and the counter stays 0.
        if (!exists(out)) return 0;
        std::vector<std::string> names;
        if (list_sd_folder(logging_dir.c_str(), &names) != 0) return -1;
        const std::string bak_mark = std::string(file_name) + "(-----CURRENT BAK";
        std::vector<std::string> baks;
        for (const std::string& n : names)
            if (n.compare(0, bak_mark.size(), bak_mark) == 0) baks.push_back(n);
        // With 9 backups none is removed and the new one makes 10. From then on each call finds
        // 10, removes one and adds one, so the number settles at 10.
        if (int(baks.size()) > LOGGING_BAK_MAX) {
            // The backup with the oldest modification time goes.
            int oldest = -1;
            DATETIME oldest_time{};
            for (size_t i = 0; i < baks.size(); ++i) {
                DATETIME t{};
                // Age is judged by modification time because numbers are reused: the loop further
                // down takes the lowest free one, so 01 may be newer than 05. A time that cannot
                // be read ends the search, and the oldest file found up to then is still removed.
                if (get_sd_file_mtime(in_dir(baks[i].c_str()).c_str(), &t) != 0) {
                    put_message("stat  func = [%s] Line = [%d] ret = [%s]", "get_date_log_file_datetime", __LINE__,
                                baks[i].c_str());
                    break;
                }
                if (oldest < 0 || compare_time(&t, &oldest_time) == COMPARE_LEFT_SMALL) {
                    oldest = int(i);
                    oldest_time = t;
                }
            }
            if (oldest >= 0) remove_data_logging_sd(baks[size_t(oldest)].c_str());
        }
        char number[8];
        // Takes the first free number from 01 to 99. With all of them in use the work file stays
        // where it is and the call fails with a write error.
        for (int k = 1; k <= 99; ++k) {
            std::snprintf(number, sizeof number, "%02d", k);
            char bak[LOGGING_FILE_NAME_SIZE];
            std::snprintf(bak, sizeof bak, LOGGING_WORK_FORMAT_ERR, file_name, number);
            if (exists(bak)) continue;
            // This call does the rename to the backup number and leaves the freed work name in
            // `out`.
            if (get_data_logging_filename(FILE_WORK, date, file_name, number, out, out_size) != 0) return -1;
            *chofuku_num = k;
            return 0;
        }
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    char suffix[8] = "";
    // A counter carried in is tried first as the suffix; 0 means the plain name without one.
    if (*chofuku_num != 0) std::snprintf(suffix, sizeof suffix, "%02X", *chofuku_num & 0xFF);
    get_data_logging_filename(name_type, date, file_name, suffix, out, out_size);
    // The counter is two hexadecimal digits: after FF no name is left.
    int k = 0;
    // The search counts from 01 whatever number came in. If the plain name and suffix 01 exist, k
    // ends at 2, the suffix is "02" and the counter goes back as 2.
    while (exists(out)) {
        if (++k > 0xFF) {
            set_sd_error_code(SD_ERR_WRITE);
            return -1;
        }
        std::snprintf(suffix, sizeof suffix, "%02X", k);
        get_data_logging_filename(name_type, date, file_name, suffix, out, out_size);
    }
    // When the first name tried was free, the caller's counter keeps its value.
    if (k != 0) *chofuku_num = k;
    return 0;
}

int change_dir_data_logging(const char* file_name, int* resume_point) {
    // Stage 0 makes the common folder, stage 1 the area folder, and 2 means both are done. A
    // return of -1 with a non-zero *resume_point asks for another call with the same value, while
    // -1 with 0 is a failure. Every stage falls through to the next as long as the turn lasts.
    if (*resume_point == 0) {
        if (!is_exist_sd_card()) {
            set_sd_error_code(SD_ERR_WRITE);
            return -1;
        }
        const STATUS_MKDIR_CHDIR r = mkdir_sd(LOGGING_FOLDER);
        if (r == MKDIR_CHDIR_NG) {
            set_sd_error_code(SD_ERR_WRITE);
            return -1;
        }
        logging_dir = LOGGING_FOLDER;
        // Creating a folder takes card time, so the turn is checked only after MKDIR_OK. The
        // progress is stored before returning, so the next call does not repeat this stage.
        if (r == MKDIR_OK && is_sd_turn_over()) {
            *resume_point = 1;
            return -1;
        }
        *resume_point = 1;
    }
    if (*resume_point == 1) {
        const std::string dir = std::string(LOGGING_FOLDER) + "/" + file_name;
        const STATUS_MKDIR_CHDIR r = mkdir_sd(dir.c_str());
        if (r == MKDIR_CHDIR_NG) {
            set_sd_error_code(SD_ERR_WRITE);
            *resume_point = 0;
            return -1;
        }
        // A call resumed at stage 2 skips both blocks and relies on this assignment, so
        // logging_dir must still hold the area's folder at that point.
        logging_dir = dir;
        if (r == MKDIR_OK && is_sd_turn_over()) {
            *resume_point = 2;
            return -1;
        }
    }
    *resume_point = 0;
    return 0;
}

int change_dir_data_logging_no_create(const char* file_name) {
    const std::string dir = std::string(LOGGING_FOLDER) + "/" + file_name;
    // A missing folder leaves logging_dir on its former value, so the caller must not go on to use
    // names after a failure.
    if (!is_exist_sd_file(dir.c_str())) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    logging_dir = dir;
    return 0;
}

int change_dir_data_logging_task(int area) {
    if (!is_area(area)) return -1;
    return change_dir_data_logging_no_create(area_name(area).c_str());
}

// The pointer belongs to logging_dir and is good only until the next folder change.
const char* get_data_logging_dir() { return logging_dir.c_str(); }

int data_log_sd_write_prepare(int area, COMMIT_TYPE, const DATETIME* first_date, BOOL is_first, int* resume_point) {
    if (!is_area(area)) return -1;
    const std::string name = area_name(area);
    // The name becomes part of a path, so it is checked before any folder is made from it.
    if (!is_valid_logging_name(name.data(), name.size())) {
        set_sd_error_code(SD_ERR_WRITE);
        *resume_point = 0;
        return -1;
    }
    if (*resume_point == 0 && !is_exist_sd_card()) return -1;
    // This may only mean that the writer's turn is over. The work file is not looked at until the
    // folder stage has finished, so a resumed call cannot back it up twice.
    if (change_dir_data_logging(name.c_str(), resume_point) != 0) return -1;
    bool header = false;
    if (is_first) {
        int number = 0;
        // A work file left over from before is moved to a backup here, so the new file starts
        // empty under the work name.
        if (get_file_name_chofuku(name.c_str(), FILE_WORK, first_date, &number, logging_file_name,
                                  sizeof logging_file_name) != 0)
            return -1;
        sd_buffer_set(in_dir(logging_file_name).c_str(), SD_BUFF_CREATE);
        header = true;
    } else {
        work_name(name.c_str(), logging_file_name, sizeof logging_file_name);
        const bool there = exists(logging_file_name);
        // A continued work file that is no longer in the folder is started again, and then needs
        // its header like a first one.
        sd_buffer_set(in_dir(logging_file_name).c_str(), there ? SD_BUFF_APPEND : SD_BUFF_CREATE);
        header = !there;
    }
    if (header) {
        // The generation limit is applied only when a file is begun, before its header goes into
        // the buffer; appending to an existing file skips it.
        if (data_logging_generation(area) != 0) return -1;
        if (put(header_lines(area)) == BUF_WRITE_ERROR) return -1;
    }
    return 0;
}

int data_log_sd_write_record(int area, const DATETIME* date, int, const uint8_t* prev_dev, const uint8_t* dev_val,
                             BOOL, BOOL is_valid, BOOL is_valid_prev) {
    // Reports 0 as if the row had been flushed, so the caller counts the record as written and
    // moves on while writing is stopped or the area does not save to the card.
    if (!is_enable_access_sd(area)) return 0;
    if (!is_exist_sd_card()) return -1;
    char stamp[32];
    // Month and day are padded with a blank, not a zero: 24-1-2 3:04:05 gives "2024/ 1/
    // 2,03:04:05". The blank belongs to the file format.
    std::snprintf(stamp, sizeof stamp, "20%02d/%2d/%2d,%02d:%02d:%02d", date->tm_year, date->tm_mon, date->tm_mday,
                  date->tm_hour, date->tm_min, date->tm_sec);
    std::string row = stamp;
    DeviceWalk walk(area);
    DEVICE_INFO_DETAIL d;
    size_t offset = 0;
    while (walk.next(&d)) {
        for (int k = 0; k < d.continue_num; ++k) {
            // A difference needs both records, so either one being invalid turns the cell into
            // "-"; a momentary value depends on its own record alone.
            const bool valid = d.accumeration == DIFFERENCE ? (is_valid && is_valid_prev) : is_valid != 0;
            row += ",";
            if (!valid)
                row += "-";
            else
                row += column_text(d, dev_val + offset, prev_dev != nullptr ? prev_dev + offset : nullptr);
            // Advances for invalid cells too, since the same offset addresses every following
            // column in both records.
            offset += d.dev_byte;
        }
    }
    row += "\r\n";
    const int r = put(row);
    // The free-space check can turn a row that was already accepted into a failure, so -1 does not
    // prove that the row is absent from the buffer or the file.
    if (r == BUF_WRITE_ERROR || check_sd_free_space() == -1) return -1;
    return r;
}

// Rows may still be in the shared buffer until this call, so it belongs before the rename that
// closes the file.
int data_log_sd_write_end() { return sd_buffer_flush() == 0 ? 0 : -1; }

// Closes the work file by giving it its dated name: 0 when renamed, 1 when the folder or the work
// file is missing, -1 on failure. A clash with an existing file gets a suffix from
// get_file_name_chofuku.
int data_log_sd_finalize(int area, const DATETIME* date, COMMIT_TYPE commit_type) {
    const int entered = enter_for_rename(area);
    if (entered != 0) return entered;
    const std::string name = area_name(area);
    work_name(name.c_str(), logging_srce, sizeof logging_srce);
    if (!exists(logging_srce)) return 1;
    int number = 0;
    if (get_file_name_chofuku(name.c_str(), get_normal_file_name(commit_type), date, &number, logging_dest,
                              sizeof logging_dest) != 0)
        return -1;
    return rename_in_dir(logging_srce, logging_dest);
}

int recover_data_logging_sd(int area, const DATETIME* date, COMMIT_TYPE commit_type) {
    const int entered = enter_for_rename(area);
    if (entered != 0) return entered;
    const std::string name = area_name(area);
    // Renames an already closed file to the "ERR" kind with the same date:
    // "LOG(240102_030405_SET).csv" becomes "LOG(240102_030405_ERR).csv". Only the name without a
    // suffix is looked up; if it is absent the result is 1.
    get_data_logging_filename(get_normal_file_name(commit_type), date, name.c_str(), "", logging_srce,
                              sizeof logging_srce);
    if (!exists(logging_srce)) return 1;
    int number = 0;
    if (get_file_name_chofuku(name.c_str(), get_error_file_name(commit_type), date, &number, logging_dest,
                              sizeof logging_dest) != 0)
        return -1;
    return rename_in_dir(logging_srce, logging_dest);
}

int recover_data_logging_sd_restart(int area, const DATETIME* date, COMMIT_TYPE commit_type) {
    // A result of 1, nothing to close, counts as success. Only -1 leaves a rename pending as
    // RENAME_POW, and an already pending RENAME_ERR is kept.
    if (data_log_sd_finalize(area, date, commit_type) != -1) return 0;
    if (data_log_status[area].next_rename_type != RENAME_ERR) data_log_status[area].next_rename_type = RENAME_POW;
    return -1;
}

int data_logging_sd_full_chg_filename(int area, const DATETIME* date) {
    // Unlike the other renames, a folder that cannot be entered is reported as -1 here.
    if (enter_for_rename(area) != 0) return -1;
    const std::string name = area_name(area);
    work_name(name.c_str(), logging_srce, sizeof logging_srce);
    int number = 0;
    if (get_file_name_chofuku(name.c_str(), FILE_ERROR1, date, &number, logging_dest, sizeof logging_dest) != 0)
        return -1;
    return rename_in_dir(logging_srce, logging_dest);
}

int remove_data_logging_sd(const char* name) { return delete_file(in_dir(name).c_str()) == 0 ? 0 : -1; }

int data_logging_generation(int area) {
    const uint8_t generation = cfg(area).save.generation;
    // A generation of 0 sets no limit, and the folder is not even listed.
    if (generation == 0) return 0;
    std::vector<std::string> names;
    if (list_sd_folder(logging_dir.c_str(), &names) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    const size_t file_byte = cfg(area).save.file_byte;
    int count = 0;
    int oldest = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!is_generation_file(names[i], file_byte)) continue;
        ++count;
        // YYMMDD_hhmmss right after the name's "(": compared as text.
        if (oldest < 0 || names[i].compare(file_byte + 1, 13, names[size_t(oldest)], file_byte + 1, 13) < 0)
            oldest = int(i);
    }
    // At most one file goes per call. With generation 3 and three closed files one is deleted, so
    // the file now begun makes three again once it is closed. A folder that already holds more
    // stays above the limit.
    if (count < generation || oldest < 0) return 0;
    // A dash sorts before the digits, so a name without a real date would come out as the oldest;
    // it is kept and nothing is deleted.
    if (names[size_t(oldest)][file_byte + 1] == '-') return 0;
    // The result is not passed on: a file that cannot be deleted does not keep the new one from
    // being started.
    remove_data_logging_sd(names[size_t(oldest)].c_str());
    return 0;
}
