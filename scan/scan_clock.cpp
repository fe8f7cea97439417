// Clock handlers (scan codes 0x0F, 0x80, 0x81, 0x83).
#include "scan/scan_clock.h"

#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "plccom/device_value.h"
#include "scan/data_part.h"
#include "store/clock_data.h"
#include "store/machine_config.h"

namespace {
// Run modes of the system menu, in which the panel clock is being set by
// hand and is not written out.
bool is_clock_menu_mode(RUN_MODE mode) {
    return mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_ENV ||
           mode == RUNMODE_SET_SHUKKA;
}

// Both PLC clock layouts fit: seven words, or eight BCD bytes.
constexpr int CLOCK_AREA_WORDS = 7;
}  // namespace

STATUS check_plc_clock_value(uchar* entry) {
    CLOCK_REFERENCEDEVICE e;
    std::memcpy(&e, entry, sizeof e);
    // Only a real change sets the clock: the first walk of a screen does
    // not, or every screen change would set the clock back to the PLC's.
    if (!is_changed_device_value_(&e.Device.device, e.Device.Byte_Device, FALSE, FALSE)) return OK;
    int words = (e.Device.Byte_Device + 1) / 2;
    if (words > CLOCK_AREA_WORDS) words = CLOCK_AREA_WORDS;
    uint16_t area[CLOCK_AREA_WORDS] = {};
    get_device_value(&e.Device.device, area, 2, words, 0);
    set_rtc_from_device(area);
    return OK;
}

STATUS check_system_time(uchar* /*entry*/) {
    if (is_clock_menu_mode(machine_info.run_mode)) return OK;
    if (machine_config.clock_config.output.setting == 0) return OK;
    set_output_clock();
    return OK;
}

STATUS check_clock_display(uchar* entry) {
    const uint8_t kind = entry[offsetof(CLOCK_RENEW_SYSTEMTIME, Kind_Clock)];
    const int16_t last = int16_t(get_le16(entry + offsetof(CLOCK_RENEW_SYSTEMTIME, LastValue)));
    if (!is_clock_changed(kind, last)) return OK;
    put_le16(entry + offsetof(CLOCK_RENEW_SYSTEMTIME, LastValue), uint16_t(get_clock_value(kind)));
    set_scan_active(get_link_entry(entry, offsetof(CLOCK_RENEW_SYSTEMTIME, Address_Table)));
    return OK;
}

STATUS draw_clock(uchar* entry) {
    CLOCK_DRAWINGTASK e;
    std::memcpy(&e, entry, sizeof e);
    const RECT rect = e.Coordinates;
    if (e.Attribute_Reversal == 2) {
        if (machine_info.event_id == EVENT_REDRAW_PARTS) return OK;
        if (add_redraw_rect(&rect) == NG) return NG;
        forward_bitmap_mask_core(&rect, &rect, MMAP_BASE_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect, &vdisplay_rect,
                                 nullptr);
    } else {
        const uint16_t size = get_le16(&e.Size);
        const FRAME_ATTR frame{e.Frame, e.Color_Frame, e.Kind_Line};
        draw_datatext_main(reinterpret_cast<const uchar*>(get_clockstring(e.Kind_Clock)), e.Font, e.Font_Num,
                           uchar(size & 0xFF), size, get_le16(&e.Width), &rect, uint8_t(get_le16(&e.Mask_Pattern)),
                           &e.Color_Char, &e.Color_Background, &frame, &vdisplay_rect, MMAP_WORK_CANVAS);
        if (e.Attribute_Reversal == 1) {
            RECT r = rect;
            if (e.Frame != 0) {
                r.leftbottom.x = short(r.leftbottom.x + 1);
                r.leftbottom.y = short(r.leftbottom.y - 1);
                r.righttop.x = short(r.righttop.x - 1);
                r.righttop.y = short(r.righttop.y + 1);
            }
            turnover_bmp_core(&vdisplay_rect, &r, get_canvas_address(MMAP_WORK_CANVAS));
        }
    }
    add_canvas_(&rect, TRUE);
    return OK;
}
