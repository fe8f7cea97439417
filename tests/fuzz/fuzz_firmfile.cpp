// The firmware file on any bytes, the three ways one arrives. Byte 0
// chooses:
//  0: the PC tool's reception: the rest arrives in blocks of a size byte 1
//     chooses (the first block carries the 186-byte header: hardware code,
//     image sizes), each image into its update work file; a complete file
//     is checked as the tool's last answer does: each present image's MD5
//     text against the header's, the kernel's legacy image header.
//  1: the stored or card file: its 186-byte header is read and the file is
//     divided into the work files by the header's offsets and sizes, each
//     checked against its MD5 text.
//  2: the factory's shipping file: the 182-byte variant of the header, then
//     the same division.
// Whatever the header claims, nothing is read outside the input, written
// outside the work files, or accepted with an MD5 text that does not match.
//
// Two things of the update are not part of the loop. md5sum runs
// in-process (fuzz_md5sum_in_process: the same text md5sum prints) rather
// than as a program per input; and sync() is a no-op here (below): it
// flushes every file system of the machine, which costs milliseconds to
// seconds on a shared host while the scratch files it would flush are
// thrown away with the input.
//
// Seeds: firmware files written in the format (make_seeds).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_path.h"
#include "firmware/firm_file.h"
#include "firmware/firm_update.h"
#include "fuzz_common.h"
#include "store/data_sector.h"

extern "C" void sync() noexcept {}

namespace {
constexpr const char* kCardFile = "/mnt/card/firm.bin";

void divide(bool shipment) {
    const int fd = ::open(board_path(kCardFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    FIRM_HEADER header;
    const int r = shipment ? read_firm_shipment_header(fd, &header) : read_firm_header(fd, &header);
    ::close(fd);
    if (r != 0) return;
    if (!shipment && read_firm_file_hdr(kCardFile) != 0) return;
    firm_header = header;
    if (!is_able_copy_version(firm_header.hw_version)) return;
    divide_firm_file(kCardFile);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    fuzz_md5sum_in_process();
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t how = data[0] % 3;
    const size_t piece = 1 + data[1] * 16u;
    data += 2;
    size -= 2;
    set_updating_flag(UPDATING_IDLE);
    if (how == 0) {
        size_t at = 0;
        int r = 0;
        do {
            const size_t n = std::min(piece, size - at);
            BYTE flags = 0;
            if (at == 0) flags |= BLOCK_FIRST;
            if (at + n == size) flags |= BLOCK_LAST;
            r = toolcom_recv_firmware(data + at, uint32_t(n), flags);
            at += n;
        } while (r == 0 && at < size);
        if (r == 0 && get_updating_flag() == UPDATING_RUNNING) toolcom_check_md5sum();
    } else {
        fuzz_write_file(kCardFile, data, size);
        divide(how == 2);
    }
    clear_all_firm_update_work_file();
    set_updating_flag(UPDATING_IDLE);
    return 0;
}
