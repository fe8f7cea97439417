// bootmark: prints or writes one boot-flag byte, for service use and boot
// scripts.
//
//   bootmark [-u] [VALUE]      (host board: also --root DIR)
//
// -u selects the pending flag, else the active one. Without a value the
// byte is printed; with one (decimal, 0x hexadecimal or 0 octal) its low
// 8 bits are written as they are, without adding a parity bit. Exit status
// 1 when the value is no number or writing fails, else 0.
#include "board/board_path.h"
#include "tools/bootflag/boot_flag.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The value in C notation; false for anything but one whole unsigned
// number.
bool parse_value(const char* text, unsigned long* value) {
    if (text[0] == '\0' || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    argc = take_board_root_option(argc, argv);
    if (argc < 0) {
        std::fprintf(stderr, "bootmark: --root needs a folder\n");
        return 1;
    }
    off_t offset = BOOT_FLAG_ACTIVE;
    opterr = 0;  // other options are ignored
    for (int c; (c = getopt(argc, argv, "u")) != -1;) {
        if (c == 'u') offset = BOOT_FLAG_PENDING;
    }
    if (optind < argc) {
        unsigned long value = 0;
        if (!parse_value(argv[optind], &value)) {
            std::fprintf(stderr, "bootmark: %s is no number\n", argv[optind]);
            return 1;
        }
        return bootmark(offset, static_cast<uint8_t>(value & 0xFF)) == 0 ? 0 : 1;
    }
    uint8_t flag = 0;
    get_flag(offset, &flag);
    std::printf("flag  : %02x\n", flag);
    return 0;
}
