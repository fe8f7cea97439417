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
#include "board/board_card.h"
#include "board/board_path.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_screen_copy.h"

namespace {
std::string plain_name(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && s.size() < 40; ++i) s += p[i] == '/' ? '_' : char(p[i]);
    if (s.empty() || s == "." || s == "..") s = "_" + s;
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    std::freopen("/dev/null", "w", stdout);
    init_sd_drv();
    init_sd_file();
    if (!board_card_create(true) || !mount_sd_card()) std::abort();
    sd_exist_status = SD_STATUS_MOUNTED;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_clear_folder("/mnt/card");
    make_board_dirs("/mnt/card/plc_data");
    make_board_dirs("/mnt/card/qv_data");
    std::string folder;  // the last program folder
    size_t at = 0;
    for (int n = 0; at <= size && n < 32; ++n) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        const size_t len = end != nullptr ? size_t(end - (data + at)) : size - at;
        const uint8_t* rec = data + at;
        at += len + 1;
        if (n == 0) {
            if (len > 0) fuzz_write_file("/mnt/card/AUTO_DL.txt", rec, len);
            continue;
        }
        if (len < 2) continue;
        const uint8_t* sep = static_cast<const uint8_t*>(std::memchr(rec + 1, 1, len - 1));
        const size_t name_len = sep != nullptr ? size_t(sep - (rec + 1)) : len - 1;
        const std::string name = plain_name(rec + 1, name_len);
        const uint8_t* body = sep != nullptr ? sep + 1 : rec + len;
        const size_t body_len = size_t(rec + len - body);
        switch (rec[0] % 4) {
        case 0: fuzz_write_file(std::string(PLC_FOLDER_CARD) + "/" + name, body, body_len); break;
        case 1:
            folder = name;
            make_board_dirs((std::string(PLC_FOLDER_CARD) + "/" + name).c_str());
            break;
        case 2:
            if (!folder.empty()) fuzz_write_file(std::string(PLC_FOLDER_CARD) + "/" + folder + "/" + name, body, body_len);
            break;
        default:
            fuzz_write_file(std::string(SD_QVDATA_FOLDER) + "/" + name + "/" + get_sd_config_filename(), body,
                            body_len);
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
