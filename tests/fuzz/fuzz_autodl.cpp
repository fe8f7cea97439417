// The automatic download's view of a card on any bytes: the instruction
// file "/mnt/card/AUTO_DL.txt", the program sources in "/mnt/card/plc_data"
// (".zb" program files and project folders) and the screen-data folders in
// "/mnt/card/qv_data" with their configuration files. The input is a list
// of records separated by 0x00 bytes:
//   record 0   the text of AUTO_DL.txt (none when the record is empty)
//   record n   byte 0 picks the entry (mod 4): 0 a file of plc_data,
//              1 a folder of plc_data, 2 a file in the last such folder,
//              3 a screen-data folder with its configuration file; then
//              the name up to a 0x01 byte, then the file's bytes
// Names are made plain (no '/', no "." or "..", at most 40 characters).
// The card is examined as a newly ready card is: the instruction file, the
// single program source, the single screen-data folder this panel takes,
// and the lists of the SD menu's program and screen-data pages. Whatever
// the card holds, nothing is read outside the files, and a found name fits
// its field.
//
// Seeds: cards as the automatic-download tests lay them out (make_seeds.py).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "board/board_path.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_screen_copy.h"

namespace {
// What an input put on the card (the card is only read): its files, then
// its folders, go after it; the card's two folders stay.
std::vector<std::string> files;
std::vector<std::string> folders;

void write_card_file(const std::string& path, std::span<const uint8_t> body) {
    files.push_back(path);
    fuzz_write_file(path, body.data(), body.size());
}

void make_card_folder(const std::string& path) {
    folders.push_back(path);
    make_board_dirs(path.c_str());
}

void remove_input_files() {
    for (const std::string& f : files) ::unlink(board_path(f).c_str());
    bool left = false;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (::rmdir(board_path(*it).c_str()) != 0 && errno != ENOENT) left = true;
    files.clear();
    folders.clear();
    if (left) {  // something the input did not name: the card emptied whole
        fuzz_clear_folder("/mnt/card");
        make_board_dirs(PLC_FOLDER_CARD);
        make_board_dirs(SD_QVDATA_FOLDER);
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    fuzz_mount_card();
    make_board_dirs(PLC_FOLDER_CARD);
    make_board_dirs(SD_QVDATA_FOLDER);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string folder;  // the last program folder
    size_t at = 0;
    for (int n = 0; at <= size && n < 32; ++n) {
        const auto rec = fuzz_next_record(data, size, &at);
        if (n == 0) {
            if (!rec.empty()) write_card_file("/mnt/card/AUTO_DL.txt", rec);
            continue;
        }
        if (rec.size() < 2) continue;
        const auto [name, body] = fuzz_split_file(rec.subspan(1));
        switch (rec[0] % 4) {
        case 0: write_card_file(std::string(PLC_FOLDER_CARD) + "/" + name, body); break;
        case 1:
            folder = name;
            make_card_folder(std::string(PLC_FOLDER_CARD) + "/" + name);
            break;
        case 2:
            if (!folder.empty()) write_card_file(std::string(PLC_FOLDER_CARD) + "/" + folder + "/" + name, body);
            break;
        default:
            make_card_folder(std::string(SD_QVDATA_FOLDER) + "/" + name);
            write_card_file(std::string(SD_QVDATA_FOLDER) + "/" + name + "/" + get_sd_config_filename(), body);
            break;
        }
    }
    if (load_autocopy_file() == 0) {
        search_download_zb_file();
        search_download_screen_file();
        if (std::strlen(get_autocopy_qv_name()) > AUTOCOPY_NAME_MAX) std::abort();
    }
    get_sd_plc_list(sd_list);
    get_sd_scr_list(sd_list);
    set_occured_auto_error(0);
    remove_input_files();
    return 0;
}
