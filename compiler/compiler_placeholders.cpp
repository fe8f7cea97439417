// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "kernel/screen_links.h"
#include "compiler/analysis_screendata.h"
#include "compiler/make_scantable_data_main.h"
#include "compiler/screendata_to_scantable.h"

int is_version_NG;
int16_t No_Datapart_UseIndexRef = 0;
// PLACEHOLDERS of the screen and data compiler's start-up builders; they do
// nothing and go away when the real code lands.
#include "compiler/scantable_build.h"

STATUS init_custom_parts_module() { return OK; }
STATUS init_file_data() { return OK; }

// PLACEHOLDERS of the screen-record decoder the pop-up messages call: no
// record is decoded and nothing is drawn.
uchar compress_mode = 0;
uchar* SearchAddressBasebit(uchar*, COLOR_FACT*, uchar** partbit_head_addr, int* basebit_bank_index,
                            int* partbit_bank_index) {
    *partbit_head_addr = nullptr;
    *basebit_bank_index = 0;
    *partbit_bank_index = 0;
    return nullptr;
}
DWORD Analysis_BaseScreen(uchar*, BASESCREEN*, uchar*, int, BOOL, DWORD* byte_base) {
    *byte_base = 0;
    return 0;
}

// PLACEHOLDERS: no screen has attribute-replacement entries.
BOOL is_change_replace() { return FALSE; }
STATUS clear_Flag_Attrchange() { return OK; }
// PLACEHOLDERS of the compiler's work memory and the watch entry builders
// of the configuration: no entry is appended.
MEM_MNG Analysis_data_work = {};
int Make_Scantable_Backlight() { return 0; }
int Make_Scantable_Clock_Referencedevice() { return 0; }
int Make_Scantable_Recipe() { return 0; }
int Make_Scantable_Soundplay_Refdev() { return 0; }
int Make_Scantable_Soundplay_Exec() { return 0; }
int Make_Scantable_Clock_RenewSystime_Output() { return 0; }
int Make_Scantable_Stop_Write_SD() { return 0; }
int Make_Scantable_Plcfile() { return 0; }

// PLACEHOLDERS of the compilers the screen load calls: a screen compiles to
// no entries (only the screen segment's end mark), the write-device and
// flowing-display files to nothing.
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/writedevice_to_scantable.h"
#include "kernel/machine_info.h"
#include "scan/scanning.h"

int ScreendataToScantable(uchar*) {
    set_screen_scantable_eot(get_screen_scantable());
    return 0;
}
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
BYTE file_info_buf[FILE_INFO_BLOCK_SIZE];
BYTE flowing_info_buf[FILE_INFO_BLOCK_SIZE];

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
    std::memset(buf, 0, FILE_INFO_BLOCK_SIZE);
    if (read_at(fd, buf, FILE_INFO_BLOCK_SIZE, pos) < 0) {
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

BYTE* SearchFileInfo(BYTE file_type, WORD file_no, uint32_t* read_pos) {
    int fd = open_stored(file_type, file_no, "SearchFileInfo");
    if (fd < 0) return nullptr;
    BYTE word[4];
    BYTE* result = nullptr;
    if (read_at(fd, word, 4, 14) != 4) {
        put_call_error("read", "SearchFileInfo", __LINE__, "errno", errno);
    } else {
        const uint64_t pos = uint64_t(get_be32(word)) + 22;
        if (read_info_block(fd, off_t(pos), file_info_buf, "SearchFileInfo")) {
            *read_pos = uint32_t(pos);
            result = file_info_buf;
        }
    }
    ::close(fd);
    return result;
}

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
