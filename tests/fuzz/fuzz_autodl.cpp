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
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "board/board_path.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_screen_copy.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    fuzz_mount_card();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_clear_folder("/mnt/card");
    make_board_dirs("/mnt/card/plc_data");
    make_board_dirs("/mnt/card/qv_data");
    std::string folder;  // the last program folder
    size_t at = 0;
    for (int n = 0; at <= size && n < 32; ++n) {
        const auto rec = fuzz_next_record(data, size, &at);
        if (n == 0) {
            if (!rec.empty()) fuzz_write_file("/mnt/card/AUTO_DL.txt", rec.data(), rec.size());
            continue;
        }
        if (rec.size() < 2) continue;
        const auto [name, body] = fuzz_split_file(rec.subspan(1));
        switch (rec[0] % 4) {
        case 0: fuzz_write_file(std::string(PLC_FOLDER_CARD) + "/" + name, body.data(), body.size()); break;
        case 1:
            folder = name;
            make_board_dirs((std::string(PLC_FOLDER_CARD) + "/" + name).c_str());
            break;
        case 2:
            if (!folder.empty())
                fuzz_write_file(std::string(PLC_FOLDER_CARD) + "/" + folder + "/" + name, body.data(), body.size());
            break;
        default:
            fuzz_write_file(std::string(SD_QVDATA_FOLDER) + "/" + name + "/" + get_sd_config_filename(), body.data(),
                            body.size());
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
    return 0;
}
