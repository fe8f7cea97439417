// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "compiler/scantable_build.h"
#include "kernel/screen_links.h"

// PLACEHOLDERS of the compiler's start-up builders; they do nothing and go
// away when the real code lands.
STATUS init_file_data() { return OK; }

// PLACEHOLDERS of the watch entry builders of the configuration: no entry
// is appended.
int Make_Scantable_Backlight() { return 0; }
int Make_Scantable_Clock_Referencedevice() { return 0; }
int Make_Scantable_Recipe() { return 0; }
int Make_Scantable_Soundplay_Refdev() { return 0; }
int Make_Scantable_Soundplay_Exec() { return 0; }
int Make_Scantable_Clock_RenewSystime_Output() { return 0; }
int Make_Scantable_Stop_Write_SD() { return 0; }
int Make_Scantable_Plcfile() { return 0; }

// PLACEHOLDERS of the write-device and flowing-display compilers the
// screen load calls: the files compile to nothing.
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/writedevice_to_scantable.h"
#include "kernel/machine_info.h"

int WritedeviceToScantable(BYTE*, int, int, int) { return 0; }
int FlowingdataToScantable(BYTE*, int) {
    machine_info.flow_lang_changing = FALSE;
    return 0;
}

// PLACEHOLDERS of the information-block queries the PC-tool link makes, read
// from the stored files as the screen and flowing-display records lay them
// out, until the compilers that own them land.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "store/data_file.h"

namespace {
BYTE flowing_info_buf[FILE_INFO_BYTES];

// Reads n bytes at pos; the count read, or -1.
ssize_t read_at(int fd, void* out, size_t n, off_t pos) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<BYTE*>(out) + done, n - done, pos + off_t(done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += size_t(r);
    }
    return ssize_t(done);
}

// The block at `pos` into `buf`; false (reported for `func`) on a failed read.
bool read_info_block(int fd, off_t pos, BYTE* buf, const char* func) {
    std::memset(buf, 0, FILE_INFO_BYTES);
    if (read_at(fd, buf, FILE_INFO_BYTES, pos) < 0) {
        put_call_error("read", func, __LINE__, "errno", errno);
        return false;
    }
    return true;
}

int open_stored(BYTE code, WORD number, const char* func) {
    int fd = ::open(board_path(get_filename(1, code, number)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) put_call_error("open", func, __LINE__, "errno", errno);
    return fd;
}
}  // namespace

BYTE* SearchFlowingFileInfo(uint32_t* read_pos) {
    int fd = open_stored(FILECODE_FLOW, 0, "SearchFlowingFileInfo");
    if (fd < 0) return nullptr;
    BYTE head[6];
    BYTE* result = nullptr;
    if (read_at(fd, head, 6, 14) == 6) {
        const uint16_t n = get_be16(head);
        uint64_t pos = 20;
        bool ok = true;
        for (uint16_t i = 0; i < n; ++i) {
            BYTE k = 0;
            ok = read_at(fd, &k, 1, off_t(pos + 2)) == 1;
            if (!ok) break;
            pos += k == 0 ? 13 : 7 + 8u * k;
        }
        pos += get_be32(head + 2);
        if (ok && read_info_block(fd, off_t(pos), flowing_info_buf, "SearchFlowingFileInfo")) {
            *read_pos = uint32_t(pos);
            result = flowing_info_buf;
        }
        if (!ok) put_call_error("read", "SearchFlowingFileInfo", __LINE__, "errno", errno);
    } else {
        put_call_error("read", "SearchFlowingFileInfo", __LINE__, "errno", errno);
    }
    ::close(fd);
    return result;
}
