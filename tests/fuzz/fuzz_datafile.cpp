// The data-file loader on any bytes: the input becomes one stored data file
// (byte 0 picks which), the panel's start loads the data folders into the
// data image, and the store's start-up readers take what was loaded: the
// configuration, the IP-address and unit-number files and the LCD and touch
// settings. A configuration whose histories do not fit is taken as the
// operator takes it: the message, a touch, and the load goes on.
#include <cstdio>
#include <filesystem>

#include "fuzz_common.h"
#include "board/board_stop.h"
#include "store/config_load.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "store/machine_config.h"
#include "store/own_config.h"

namespace {

const char* const names[] = {
    "/qv/data/user/02-04-00000000",    // machine configuration
    "/qv/data/user/02-00-00000001",    // a screen
    "/qv/data/system/01-00-0000EE01",  // IP address
    "/qv/data/user/02-00-0000EE21",    // unit number
    "/qv/data/system/01-61-00000000",  // user LCD and touch settings
    "/qv/data/system/01-60-00000000",  // factory LCD and touch settings
    "/qv/data/user/02-20-00000000",    // a recipe
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The board's memory map as at power-on: the configuration's history
    // devices lie in it.
    fuzz_start_panel(false);
    // A configuration whose histories do not fit stops the panel with its
    // message until the operator touches the screen: here the stop of the
    // host board stands for that touch, and the load goes on as after it.
    board_request_stop();
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    for (const char* folder : {"/qv/data/user", "/qv/data/system"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fuzz_root() + folder, ec))
            std::filesystem::remove_all(e.path(), ec);
    }
    fuzz_write_file(names[data[0] % (sizeof names / sizeof names[0])], data + 1, size - 1);
    init_write_file_from();
    abort_from_write();
    if (start_from() != 0) return 0;
    init_from();
    init_machine_config();
    init_own_config_data();
    init_shipment_data();
    init_usersetlcd_data();
    load_machine_config();
    return 0;
}
