// bootmark: prints or writes one boot-flag byte, for service use and boot
// scripts.
//
//   bootmark [-u] [VALUE]      (host board: bootmark --root DIR [-u] [VALUE])
//
// -u selects the pending flag, else the active one. Without a value the
// byte is printed; with one (decimal, 0x hexadecimal or 0 octal) its low
// 8 bits are written as they are, without adding a parity bit. Exit status
// 1 when the value is no number or the device cannot be read or written,
// 2 for another option than -u (a stray letter must not pick a flag) or
// more than one value, else 0. --help prints the usage. A host build needs
// --root: without it the device would be the PC's own.
#include "board/board_path.h"
#include "tools/bootflag/boot_flag.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* usage_text =
    "usage: bootmark [--root DIR] [-u] [VALUE]\n"
    "Prints the active boot-flag byte of the eMMC (-u: the pending one) as\n"
    "\"flag  : XX\", or writes VALUE's low 8 bits (decimal, 0x hexadecimal or 0\n"
    "octal) into it. --root DIR: the host board's root folder, whose\n"
    "dev/mmcblk0 is the eMMC (a host build needs it; --root / is this\n"
    "machine's own /dev/mmcblk0). Status 1 when the device cannot be read or\n"
    "written or VALUE is no number, 2 for another option than -u.\n";

int refuse(const char* what, const char* name) {
    std::fprintf(stderr, "bootmark: %s%s\n%s", what, name, usage_text);
    return 2;
}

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
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
    }
    argc = take_board_root_option(argc, argv);
    if (argc < 0) return refuse("--root needs a folder, not an empty value or slashes only", "");
#if !PANEL_BOARD_BUILD
    if (!is_board_root_given()) return refuse("no --root DIR: on a PC bootmark works on a root folder made by mkroot", "");
#endif
    // Only -u is an option: "--bogus" must not count as -u for its letter u.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.size() > 1 && arg[0] == '-' && arg.find_first_not_of('u', 1) != std::string_view::npos)
            return refuse("unknown option ", argv[i]);
    }
    off_t offset = BOOT_FLAG_ACTIVE;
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
    // The device's open or read error is already on standard error.
    if (get_flag(offset, &flag) != 0) return 1;
    std::printf("flag  : %02x\n", flag);
    return 0;
}
