// The password setting files on any bytes. Byte 0 even: the rest is the
// screen password's stored file (0xEE00), decoded in a heap block of
// exactly its size. Byte 0 odd: the rest is the operator password file
// (0xEE23) as the PC tool or a card copy leaves it on the panel; it is
// read into its area of the data image as a reload does, and every
// look-up of the login and password screens walks it: a password for
// each level, each user's record and its level and password. Whatever the
// bytes, nothing is read outside the file or its area.
//
// Seeds: files written in each format (make_seeds).
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"
#include "compiler/analysis_recipe.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "sysscreens/security.h"

namespace {
constexpr const char* kStored = "/qv/data/user/02-00-0000EE23";
constexpr const char* kArrived = "/qv/data/user/arrived-EE23";
bool area = false;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    // A stored operator file, so that the data image has its area.
    static const uint8_t minimal[58 + 4] = {0, 0, 0, 58, 0, 0, 0, 54, 2, 0, 0, 0, 0xEE, 0x23};
    fuzz_write_file(kStored, minimal, sizeof minimal);
    area = start_from() == 0;
    if (area) {
        init_from();
        init_security_data();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if ((data[0] & 1) == 0) {
        const auto file = fuzz_stored_file(data + 1, size - 1);
        if (!file) return 0;
        FILE_PASSWD pw;
        Analysis_passwd(file.get(), &pw);
        return 0;
    }
    if (!area) return 0;
    fuzz_write_file(kArrived, data + 1, size - 1);
    reload_security_file(kArrived);
    for (uint8_t level = 0; level <= 16; ++level) {
        BYTE pass[PASSWORD_LEN];
        std::memset(pass, '0' + level % 10, sizeof pass);
        uint8_t got = 0;
        check_registration_password(pass, &got);
    }
    for (int user = 0; user < 256; user += 1) {
        uint8_t level = 0;
        BYTE pass[PASSWORD_LEN];
        if (get_userlevel_password(uint8_t(user), &level, pass) != 0 && user > 40) break;
    }
    return 0;
}
