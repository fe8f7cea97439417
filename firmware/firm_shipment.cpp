// Shipping-mode firmware update (QV350): a panel started with its DIP
// switch in the shipping pattern installs the newest "QV350C.XXXX" file of
// the card's top folder before anything else runs, then restarts. The file
// is the firmware file without its first four bytes. Every image is checked
// (size for its area, MD5 text) before anything is written, and the writing
// goes through the ordinary A/B update steps, stopping at the first failed
// step.
#include "firmware/firm_shipment.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_path.h"
#include "firmware/firm_file.h"
#include "firmware/firm_update.h"
#include "kernel/device_links.h"
#include "kernel/diag.h"
#include "kernel/lcd.h"
#include "kernel/message.h"
#include "sdcard/sd_file.h"

namespace {

constexpr const char* SHIPMENT_FOLDER = "/mnt/card";
constexpr const char* SHIPMENT_PREFIX = "QV350C.";
constexpr size_t SHIPMENT_NAME_LENGTH = 11;

unsigned long shipment_number(const std::string& name) { return std::strtoul(name.c_str() + 7, nullptr, 16); }

// Reports a failure of the writing and waits for the operator's touch.
void acknowledge_failure(const char* format) {
    put_message(format, "firmupdate_shipment");
    set_backlight(1);
    pause_plc("firmupdate_shipment");
}

}  // namespace

bool firmware_filter(const char* name) {
    if (std::strlen(name) != SHIPMENT_NAME_LENGTH || std::strncmp(name, SHIPMENT_PREFIX, 7) != 0) return false;
    for (size_t i = 7; i < SHIPMENT_NAME_LENGTH; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

bool firmware_sort(const std::string& a, const std::string& b) { return shipment_number(a) < shipment_number(b); }

int scan_firmware(std::string* path) {
    std::vector<std::string> names;
    if (list_sd_folder(SHIPMENT_FOLDER, &names) != 0) return -1;
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !firmware_filter(n.c_str()); }),
                names.end());
    if (names.empty()) return -1;
    std::stable_sort(names.begin(), names.end(), firmware_sort);
    *path = std::string(SHIPMENT_FOLDER) + "/" + names.back();
    return 0;
}

int read_firm_header_shipment(int fd, FIRM_HEADER* header) {
    if (read_firm_shipment_header(fd, header) != 0) {
        put_message("%s: read() - %s", "read_firm_header_shipment", std::strerror(errno));
        return -1;
    }
    return 0;
}

int read_firm_file_hdr_shipment(const char* path) {
    const int fd = ::open(board_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", "read_firm_file_hdr_shipment", path, std::strerror(errno));
        return -1;
    }
    const int r = read_firm_header_shipment(fd, &firm_header);
    ::close(fd);
    return r;
}

STATUS firmupdate_shipment() {
    constexpr const char* func = "firmupdate_shipment";
    lcd_clear();
    std::string path;
    if (scan_firmware(&path) != 0) return 0;
    if (read_firm_file_hdr_shipment(path.c_str()) != 0) {
        put_message("%s: Invalid firmware file", func);
        return -1;
    }
    if (!is_able_copy_version(firm_header.hw_version)) {
        put_message("%s: Invalid firmware hw_version", func);
        return -1;
    }
    set_update_firm_version(firm_header.version, firm_header.hw_version);
    init_firmware_update();
    if (!check_firm_update()) return 0;
    draw_firmup();
    // Sizes and MD5 texts of every image are checked while the images are
    // taken apart; a bad file leaves the eMMC untouched.
    if (divide_firm_file(path.c_str()) != 0) {
        clear_all_firm_update_work_file();
        acknowledge_failure("%s: Invalid firmware file");
        return -1;
    }
    int r;
    while ((r = firmware_update()) == 0) {
    }
    if (r != 2) {
        acknowledge_failure("%s: update failed");
        return -1;
    }
    // The update marked itself done: the restart reboots into the new sides.
    restart(0);
    return 0;
}
