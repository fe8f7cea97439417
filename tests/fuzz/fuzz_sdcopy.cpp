// The card-to-panel copy of screen data on any card folder: the input is a
// list of files of "/mnt/card/qv_data/NEW", records separated by 0x00
// bytes, each its name up to a 0x01 byte and then its bytes (names made
// plain: no '/', no "." or "..", at most 40 characters). The copy runs as
// the SD menu's copy loop drives it: the first step scans the folder and
// checks every file (a data file's head names it and states its length,
// the panel has a place for it, the project fits), the next ones stage one
// file each, the last one switches the project. A refused folder changes
// nothing on the panel; after a switch the panel's folders are emptied and
// the store loaded again, as the restart that follows a copy does.
// Whatever the folder holds, nothing is read outside a file.
//
// sync() and fsync() are no-ops here (below): they flush the machine's
// file systems, which costs milliseconds to seconds per input on a shared
// host, while the scratch files they would flush go with the input.
//
// Seeds: folders as tests/sdcopy lays them out (make_seeds.py).
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "board/board_path.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_screen_copy.h"
#include "store/data_file.h"

extern "C" void sync() noexcept {}
extern "C" int fsync(int) { return 0; }

namespace {
constexpr const char* kFolder = "/mnt/card/qv_data/NEW";

void reset_panel() {
    std::error_code ec;
    std::filesystem::remove_all(board_path(QV_COPY_STAGE_DIR), ec);
    std::filesystem::remove(board_path(QV_COPY_SWITCH_MARK), ec);
    fuzz_clear_folder("/qv/data/user");
    fuzz_clear_folder("/qv/data/system");
    start_from();
    init_from();
}
// The copy of the card folder as the SD menu's loop drives it.
void copy_folder() {
    init_sd_file();
    init_sd_copy();
    set_sd_error_code(0);
    if (set_sd_read_folder("NEW") != 0) return;
    int r = copy_sd_to_qv(1);
    if (r != 0) return;  // refused: nothing on the panel changed
    for (int step = 0; r == 0 && get_sd_file_datanum() > 0 && step < 64; ++step) r = copy_sd_to_qv(0);
    if (r != 0) cancel_sd_to_qv();
    finish_sd_copy_switch();
    reset_panel();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    fuzz_mount_card();
    static SD_LIST list;
    sd_list = &list;
    make_board_dirs(kFolder);
    reset_panel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> written;
    size_t at = 0;
    for (int n = 0; at < size && n < 32; ++n) {
        const auto rec = fuzz_next_record(data, size, &at);
        if (rec.empty()) continue;
        const auto [name, body] = fuzz_split_file(rec);
        written.push_back(std::string(kFolder) + "/" + name);
        fuzz_write_file(written.back(), body.data(), body.size());
    }
    copy_folder();
    // The copy only reads the card folder: the files written go, the
    // folder stays.
    for (const std::string& f : written) ::unlink(board_path(f).c_str());
    return 0;
}
