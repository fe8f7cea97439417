// The flowing-display file: every message is registered with the
// flowing-message widget in the language in force, and at start-up the
// start-device watcher and the runner are appended to the watch segment.
// The file is read in place, in three passes, instead of keeping state per
// message.
#include "compiler/flowingdata_to_scantable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/board_path.h"
#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "compiler/scantable_build.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "parts/flowdisplay.h"
#include "scan/scan_flowdisplay.h"
#include "scan/scanning.h"
#include "store/data_file.h"

namespace {

// Turns a flowing-display file into registered messages and, when asked, a watcher entry and a
// runner entry in the scan table. FlowingdataToScantable borrows work memory and calls
// Analysis_flowing_display, which runs read_flow_head, read_flow_details and register_flow_bitmaps
// in that order. The first calls init_flowdisplay ahead of the per-message calls and fills the
// FlowHead offsets from which the other two start. A failed read in one pass ends the compile with
// -1. SearchFlowingFileInfo stands apart: it walks the same layout in the stored file with pread.
constexpr DWORD FLOW_COUNT_POS = 14;
// An information record without language bitmaps.
constexpr uint32_t FLOW_INFO_K0_BYTES = 13;
// Seven bytes hold the number, k and the use and compress words; each language adds eight (four of
// length, two each of x and y). k = 2 gives 7 + 16 = 23. SearchFlowingFileInfo repeats this sum,
// so a layout change has to be made in both places.
constexpr uint32_t flow_info_bytes(uint8_t k) { return k == 0 ? FLOW_INFO_K0_BYTES : 7u + 8u * k; }

// An image address lies in bank index 1 outside the first span of the
// image, else in the bank selected now.
constexpr uintptr_t FLOW_BANK_SPAN = 0x2600000;
// The test against malloc_area1 comes first to keep the unsigned difference from wrapping. An
// offset of 0x25FFFFF still yields from_bank_index, 0x2600000 yields 1.
int flow_bank_index(const uchar* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto top = reinterpret_cast<uintptr_t>(malloc_area1);
    if (at < top || at - top >= FLOW_BANK_SPAN) return 1;
    return from_bank_index;
}

// The message count the widget and the watcher work with: their tables
// hold FLOW_MESSAGE_MAX messages.
uint16_t usable_count(uint16_t n) { return std::min<uint16_t>(n, FLOW_MESSAGE_MAX); }

// Offsets count from the start of the file. n is the stored count, not cut to FLOW_MESSAGE_MAX,
// because the passes must step over every record. device and status_run are read only when
// select_viewdevice is 0.
struct FlowHead {
    uint16_t n;
    uint32_t byte_bitdata;
    DWORD info;    // first information record
    DWORD bitmap;  // bitmap section
    uint8_t select_viewdevice;
    PLC_DEVICE device;
    uint8_t status_run;
    DWORD details;  // first detail record
};

// Head, pass 1 and the information block.
bool read_flow_head(const uchar* f, FlowHead* h) {
    DWORD cnt = FLOW_COUNT_POS;
    if (!take_be16(f, &cnt, &h->n) || !take_be32(f, &cnt, &h->byte_bitdata)) return false;
    init_flowdisplay(usable_count(h->n));
    h->info = cnt;
    // Only k is read, through a separate offset, so that cnt stays at the record's start until its
    // length is known. Two records with k 0 and 1 put the bitmap section at 20 + 13 + 15 = 48.
    for (uint16_t i = 0; i < h->n; ++i) {
        DWORD at = cnt + 2;
        uint8_t k = 0;
        if (!take_u8(f, &at, &k) || !skip_analysis_bytes(f, &cnt, flow_info_bytes(k))) return false;
    }
    h->bitmap = cnt;
    uint8_t title = 0;
    if (!skip_analysis_bytes(f, &cnt, h->byte_bitdata) || !skip_analysis_bytes(f, &cnt, 13) ||
        !take_u8(f, &cnt, &title) || !skip_analysis_bytes(f, &cnt, uint32_t(title) + 1) ||
        !take_u8(f, &cnt, &h->select_viewdevice))
        return false;
    // One device bit per usable message, rounded up to bytes: 20 messages take 3. With another
    // value each detail record carries a condition instead.
    if (h->select_viewdevice == 0) {
        const int width = (usable_count(h->n) + 7) / 8;
        dtoDEV_for_global(f, &h->device, &cnt, width, 0, 1);
        if (!take_u8(f, &cnt, &h->status_run)) return false;
    }
    h->details = cnt;
    return !is_analysis_overrun();
}

// Pass 2: the detail records.
bool read_flow_details(const uchar* f, const FlowHead& h) {
    DWORD cnt = h.details;
    for (uint16_t i = 0; i < h.n; ++i) {
        uint16_t no = 0;
        uint8_t comment = 0, code = 0, kind = 0;
        uint32_t block = 0;
        if (!take_be16(f, &cnt, &no) || !skip_analysis_bytes(f, &cnt, 4) || !take_u8(f, &cnt, &comment) ||
            !skip_analysis_bytes(f, &cnt, comment))
            return false;
        if (h.select_viewdevice != 0) {
            COMMON_CONDITION cond{};
            // NG ends the pass only together with an overrun; otherwise the rest of the record can
            // still be read.
            if (Common_Analysis_Condition_(f, 0, &cnt, &cond) == NG && is_analysis_overrun()) return false;
            // The condition is only read over here: nothing of it is built,
            // so nothing is refused.
            clear_analysis_record_refused();
        }
        if (!take_u8(f, &cnt, &code) || !take_be32(f, &cnt, &block)) return false;
        // The next record starts at end, whatever was read of the block, so trailing bytes are
        // stepped over. kind lies at offset 5, and its bit 0 chooses 5 or 1 bytes to skip before
        // the colour. An odd kind thus needs a block of at least 5 + 1 + 5 + 3 = 14 bytes, an even
        // one 10.
        const DWORD end = cnt + block;
        DWORD at = cnt + 5;
        RGB back{};
        if (!check_analysis_read(f + cnt, block) || !take_u8(f, &at, &kind) ||
            !skip_analysis_bytes(f, &at, (kind & 1) != 0 ? 5 : 1) || !take_u8(f, &at, &back.red) ||
            !take_u8(f, &at, &back.green) || !take_u8(f, &at, &back.blue) || at > end)
            return false;
        if (no < FLOW_MESSAGE_MAX) init_flowdisplay_mes_detail(no, kind, back);
        cnt = end;
    }
    return true;
}

// Pass 3: each message's bitmap of the language in force.
bool register_flow_bitmaps(const uchar* f, const FlowHead& h) {
    // Must precede the first read below, which goes through the bank selected here.
    // Analysis_flowing_display puts the former bank back.
    from_bank_enabled(from_bank_info[flow_bank_index(f + h.info)].bank_num);
    const uchar head_bank = uchar(flow_bank_index(f + h.bitmap));
    const uchar* bmp = f + h.bitmap;
    DWORD cnt = h.info;
    for (uint16_t i = 0; i < h.n; ++i) {
        const DWORD start = cnt;
        uint16_t no = 0, use = 0, compress = 0;
        uint8_t k = 0;
        if (!take_be16(f, &cnt, &no) || !take_u8(f, &cnt, &k)) return false;
        if (k != 0) {
            if (!take_be16(f, &cnt, &use) || !take_be16(f, &cnt, &compress)) return false;
            uchar lang = get_lang_index_(use, FALSE);
            if (lang >= k) lang = 0;  // a mask naming more languages than there are bitmaps
            // bmp runs through the bitmap section in step with the records, so it must advance
            // past the bitmaps of other languages and of unregistered numbers too. Bitmaps of 100
            // and 60 bytes put the next message at offset 160.
            for (uint8_t j = 0; j < k; ++j) {
                uint32_t bytes = 0;
                uint16_t x = 0, y = 0;
                if (!take_be32(f, &cnt, &bytes) || !take_be16(f, &cnt, &x) || !take_be16(f, &cnt, &y)) return false;
                // A bitmap must lie inside the bitmap section.
                if (uint64_t(bmp - (f + h.bitmap)) + bytes > h.byte_bitdata) return false;
                if (j == lang && no < FLOW_MESSAGE_MAX)
                    init_flowdisplay_mes(no, SIZE{short(x), short(y)}, bmp, is_packed_bmp(use, compress, lang), FALSE,
                                         head_bank);
                bmp += bytes;
            }
        }
        // Counted from start because a record with k = 0 has ten more bytes that were not read.
        cnt = start + flow_info_bytes(k);
    }
    return true;
}

int append_flow_entries(const FlowHead& h, FLOW_DISP_REFDEVICE* ref, FLOW_DISP_EXEC* exec) {
    const uint16_t n = usable_count(h.n);
    ref->Scan_Header = SCAN_HEADER{int16_t(sizeof *ref), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_FLOW_REFDEVICE};
    ref->number_of_flowdisp_data = n;
    if (h.select_viewdevice == 0) ref->Reference_Device = REFERENCE_DEVICE{h.device, uint8_t((n + 7) / 8)};
    ref->Starting_State = h.status_run;
    // Worked out before either entry is appended, so the runner has to be the very next entry
    // after the watcher. Address_Write names the field inside it.
    ref->Address_Table = scantable_link(NexttableAddress + sizeof *ref);
    ref->Address_Write = uint8_t(offsetof(FLOW_DISP_EXEC, No_Flow_Disp));
    exec->Scan_Header = SCAN_HEADER{int16_t(sizeof *exec), SCAN_EXTEND, EXT_FLOW_TIMER, FUNC_FLOW_EXEC};
    if (append_scantable_entry(ref, sizeof *ref) == nullptr || append_scantable_entry(exec, sizeof *exec) == nullptr)
        return -1;
    return set_watch_scantable_eot(NexttableAddress) == OK ? 0 : -1;
}

}  // namespace

// The read bound and the bank are put back on success and failure alike. With call_status 0 stdata
// stays zero and nothing is appended.
int Analysis_flowing_display(const uchar* format, FLOWING_ENTRIES* stdata, int call_status) {
    std::memset(stdata, 0, sizeof *stdata);
    NexttableAddress = get_screen_scantable();
    set_analysis_file_bound(format);
    FlowHead h{};
    const BYTE bank_before = get_from_curr_bank();
    // A pass runs only if the one before succeeded, since it relies on offsets that a failed pass
    // may not have filled.
    const bool decoded = read_flow_head(format, &h) && read_flow_details(format, h) &&
                         register_flow_bitmaps(format, h);
    if (get_from_curr_bank() != bank_before) from_bank_enabled(bank_before);
    clear_analysis_bound();
    if (!decoded) {
        put_message("flowing-display file: cut short or malformed");
        return -1;
    }
    if (call_status == 0) return 0;
    return append_flow_entries(h, &stdata->refdevice, &stdata->exec);
}

// The work record is held for this call only. A null address or too little work memory returns -1,
// and the language flag is cleared even then.
int FlowingdataToScantable(BYTE* FlowingdataAddress, int call_status) {
    int result = -1;
    assign_memory(&Analysis_data_work, get_mmap_address(MMAP_ID_REFER_QUEUE));
    set_memory_max_length(&Analysis_data_work,
                          uint32_t(get_mmap_area_length(MMAP_ID_REFER_QUEUE, MMAP_ID_FLOW_STRIP)));
    auto* work = static_cast<FLOWING_ENTRIES*>(hold_memory(&Analysis_data_work, sizeof(FLOWING_ENTRIES)));
    if (work == nullptr) {
        put_message("MEMORY MAP : SRAM OVER [%d]=%d", MMAP_ID_REFER_QUEUE, int(sizeof(FLOWING_ENTRIES)));
    } else if (FlowingdataAddress != nullptr) {
        result = Analysis_flowing_display(FlowingdataAddress, work, call_status);
    }
    machine_info.flow_lang_changing = FALSE;
    restart_memory(&Analysis_data_work);
    return result;
}

// ---- information block of the stored file ----------------------------------------------

namespace {
BYTE flowing_info_buf[FILE_INFO_BYTES];

// Reads n bytes at pos; the count read, or -1.
ssize_t read_at(int fd, void* out, size_t n, off_t pos) {
    size_t done = 0;
    // pread may deliver less than asked, so the loop goes on until n bytes are in. A result below
    // n therefore means the file ended.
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
    // Has to precede the read: a short read counts as success, and bytes of an earlier call would
    // otherwise show behind it.
    std::memset(buf, 0, FILE_INFO_BYTES);
    if (read_at(fd, buf, FILE_INFO_BYTES, pos) < 0) {
        put_call_error("read", func, __LINE__, "errno", errno);
        return false;
    }
    return true;
}

// The caller closes the descriptor; a negative one has already been reported.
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
        // The records start behind the six bytes read at 14. Records with k 0 and 2 and a section
        // of 1000 bytes put the block at 20 + 13 + 23 + 1000 = 1056.
        uint64_t pos = 20;
        bool ok = true;
        for (uint16_t i = 0; i < n; ++i) {
            BYTE k = 0;
            ok = read_at(fd, &k, 1, off_t(pos + 2)) == 1;
            if (!ok) break;
            pos += k == 0 ? 13 : 7 + 8u * k;
        }
        pos += get_be32(head + 2);
        // *read_pos is written only when the block was read; on failure the caller's value stays.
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
