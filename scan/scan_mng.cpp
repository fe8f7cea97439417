// The scan table: its area and three segments, the end mark, the append
// routine of the entry builders, the walk for each event and the loading
// of a screen's entries.
#include <cstring>

#include "compiler/flowingdata_to_scantable.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/writedevice_to_scantable.h"
#include "drivers/plc_driver.h"
#include "graphics/redraw.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/task_table.h"
#include "parts/flowdisplay.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/data_address.h"
#include "store/own_config.h"

uchar* NexttableAddress = nullptr;

namespace {

uchar* global1_scan_top = nullptr;  // the area's start and the watch segment's top
uchar* global2_scan_top = nullptr;  // the second global segment's top
uchar* screen_scan_top = nullptr;   // the screen segment's top
int32_t scantable_length = 0;
uchar* scantable_eot = nullptr;     // where the end mark was last placed
uint16_t scantable_full = FALSE;
uint16_t scan_last_screen = 0xFFFF;

enum class Segment { watch, global2, screen };

uchar* scantable_end() { return global1_scan_top + scantable_length; }

// Places the end mark at addr and assigns what lies before it to `seg`
// by moving the tops of the segments behind it.
STATUS place_scantable_eot(uchar* addr, Segment seg) {
    if (scantable_full) return NG;
    if (global1_scan_top == nullptr || addr < global1_scan_top || addr + SCAN_EOT_BYTES > scantable_end()) {
        scantable_full = TRUE;
        return NG;
    }
    put_le16(addr, static_cast<uint16_t>(SCAN_EOT));
    scantable_eot = addr;
    switch (seg) {
    case Segment::watch:
        global2_scan_top = addr;
        screen_scan_top = addr;
        break;
    case Segment::global2:
        screen_scan_top = addr;
        break;
    case Segment::screen:
        break;
    }
    return OK;
}

// An entry length that is neither the end mark nor that of a whole entry
// (its head at least) inside the area means the table is corrupt: the walk
// stops there instead of looping or reading outside the area.
bool is_whole_entry(const uchar* p, int16_t len) {
    return len >= static_cast<int16_t>(sizeof(SCAN_HEADER)) && len <= scantable_end() - p;
}

STATUS report_missing_eot() {
    put_message("scan table : EOF not found !!");
    return NG;
}

}  // namespace

// ---- entries ----------------------------------------------------------------------------

uchar* get_link_entry(const uchar* entry, size_t link_offset) {
    return scantable_link_address(static_cast<int32_t>(get_le32(entry + link_offset)));
}

void set_scan_active(uchar* entry) { entry[SCAN_TBL_ATTR_OFFSET] |= SCAN_ACTIVE; }
void clear_scan_active(uchar* entry) { entry[SCAN_TBL_ATTR_OFFSET] &= static_cast<uchar>(~SCAN_ACTIVE); }

STATUS init_global_scantable() {
    NexttableAddress = global1_scan_top;
    return OK;
}

uchar* append_scantable_entry(const void* entry, size_t bytes) {
    if (scantable_full || NexttableAddress == nullptr) return nullptr;
    if (NexttableAddress < global1_scan_top || bytes > static_cast<size_t>(scantable_end() - NexttableAddress)) {
        scantable_full = TRUE;
        return nullptr;
    }
    uchar* at = NexttableAddress;
    std::memcpy(at, entry, bytes);
    NexttableAddress += bytes;
    return at;
}

uchar* Make_Scantable_Redraw(const RECT* rect) {
    uchar e[sizeof(REDRAW_CONTROL)] = {};
    put_le16(e + SCAN_TBL_BYTES_OFFSET, sizeof(REDRAW_CONTROL));
    e[SCAN_TBL_ATTR_OFFSET] = SCAN_ACTIVE | SCAN_EXTEND;
    e[SCAN_EXT_ATTR_OFFSET] = EXT_REDRAW_PARTS;
    put_le16(e + SCAN_FUNC_CODE_OFFSET, FUNC_REDRAW_CONTROL);
    uchar* r = e + offsetof(REDRAW_CONTROL, part_rect);
    put_le16(r + 0, static_cast<uint16_t>(rect->leftbottom.x));
    put_le16(r + 2, static_cast<uint16_t>(rect->leftbottom.y));
    put_le16(r + 4, static_cast<uint16_t>(rect->righttop.x));
    put_le16(r + 6, static_cast<uint16_t>(rect->righttop.y));
    return append_scantable_entry(e, sizeof e);
}

STATUS check_redraw_area(uchar* entry) {
    const uchar* r = entry + offsetof(REDRAW_CONTROL, part_rect);
    RECT rect;
    rect.leftbottom.x = static_cast<short>(get_le16(r + 0));
    rect.leftbottom.y = static_cast<short>(get_le16(r + 2));
    rect.righttop.x = static_cast<short>(get_le16(r + 4));
    rect.righttop.y = static_cast<short>(get_le16(r + 6));
    if (is_redraw_rect(&rect)) set_scan_active(get_link_entry(entry, offsetof(REDRAW_CONTROL, Address_Table)));
    return OK;
}

// ---- segments ---------------------------------------------------------------------------

STATUS init_scanning() {
    scan_last_screen = 0xFFFF;
    global1_scan_top = static_cast<uchar*>(get_mmap_address(MMAP_ID_SCAN_TABLE));
    scantable_length = global1_scan_top != nullptr ? get_mmap_length(MMAP_ID_SCAN_TABLE) : 0;
    global2_scan_top = screen_scan_top = global1_scan_top;
    scantable_eot = nullptr;
    return clear_all_scantable();
}

uchar* get_watch_scantable() { return global1_scan_top; }
uchar* get_screen_scantable() { return screen_scan_top; }
uchar* get_scantable_end() { return global1_scan_top != nullptr ? scantable_end() : nullptr; }
uint16_t get_scan_last_screen() { return scan_last_screen; }
BOOL is_full_scantable() { return scantable_full; }

STATUS set_watch_scantable_eot(uchar* addr) { return place_scantable_eot(addr, Segment::watch); }
STATUS set_global2_scantable_eot(uchar* addr) { return place_scantable_eot(addr, Segment::global2); }
STATUS set_screen_scantable_eot(uchar* addr) { return place_scantable_eot(addr, Segment::screen); }

STATUS clear_all_scantable() {
    scantable_full = FALSE;
    if (global1_scan_top == nullptr) return OK;
    std::memset(global1_scan_top, 0, static_cast<size_t>(scantable_length));
    global2_scan_top = screen_scan_top = global1_scan_top;
    place_scantable_eot(global1_scan_top, Segment::watch);
    return OK;
}

STATUS clear_global2_scantable() {
    set_global2_scantable_eot(global2_scan_top);
    set_screen_scantable_eot(global2_scan_top);
    scantable_full = FALSE;
    return OK;
}

STATUS clear_screen_scantable() {
    set_screen_scantable_eot(screen_scan_top);
    scantable_full = FALSE;
    return OK;
}

int load_scantable(uint16_t scr) {
    if (get_active_plc_driver() != nullptr) {
        if (machine_info.flow_lang_changing && flow_addr.valid) {
            init_flowdisplay_use();
            FlowingdataToScantable(get_flow_data_address(), 0);
        }
        if (is_exist_wrdev_data()) {
            // A system screen keeps running the rows of the last user
            // screen: they are decoded again (their reads registered) but
            // not appended.
            const bool new_user_screen = is_user_screen(scr) && scr != scan_last_screen;
            const uint16_t rows_of = is_user_screen(scr) ? scr : scan_last_screen;
            WritedeviceToScantable(get_wrdev_data_address(), static_cast<int16_t>(rows_of), 0, new_user_screen ? 1 : 0);
        }
    }
    if (is_user_screen(scr)) scan_last_screen = scr;

    uchar* record = get_screen_address(scr);
    if (record == nullptr) return -1;
    return ScreendataToScantable(record) != 0 ? -1 : 0;
}

// ---- the walk ---------------------------------------------------------------------------

int scanning(int attr_bit, int attr_ext) {
    if (scantable_full) return NG;
    if (scantable_eot == nullptr || static_cast<int16_t>(get_le16(scantable_eot)) != SCAN_EOT) return report_missing_eot();

    const auto attr = static_cast<uint8_t>(attr_bit);
    const auto ext = static_cast<uint8_t>(attr_ext);
    // Each head is read after the handlers of the entries before it ran, so
    // an entry switched on earlier in this walk is seen active.
    for (uchar* p = global1_scan_top;;) {
        if (scantable_end() - p < SCAN_EOT_BYTES) return report_missing_eot();
        const auto len = static_cast<int16_t>(get_le16(p + SCAN_TBL_BYTES_OFFSET));
        if (len == SCAN_EOT) return OK;
        if (!is_whole_entry(p, len)) return report_missing_eot();

        const uint8_t tbl_attr = p[SCAN_TBL_ATTR_OFFSET];
        if (tbl_attr & SCAN_ACTIVE) {
            const uint16_t func_code = get_le16(p + SCAN_FUNC_CODE_OFFSET);
            if (tbl_attr & attr) {
                // An extended event runs only the entries naming its bit.
                if (attr != SCAN_EXTEND || (p[SCAN_EXT_ATTR_OFFSET] & ext)) run_scanfunc(func_code, p);
            } else if ((tbl_attr & SCAN_EXTEND) && (p[SCAN_EXT_ATTR_OFFSET] & EXT_NEXT_SCAN)) {
                run_scanfunc(func_code, p);
                clear_scan_active(p);
            } else if (tbl_attr & SCAN_DRAWTASK) {
                enq_tasktable(func_code, p);
                clear_scan_active(p);
            }
        }
        p += len;
    }
}
