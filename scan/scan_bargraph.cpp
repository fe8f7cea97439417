// Bar-graph handlers (scan codes 0x11, 0x8B).
#include "scan/scan_bargraph.h"

#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "parts/bargraph.h"
#include "plccom/device_value.h"
#include "scan/data_part.h"

// Turns PLC values into a drawn bar and an optional percentage text. A watcher entry reads its
// device, converts the value to binary, stores it in the linked drawing entry and activates that
// entry. The drawing then works from the stored value, maximum and minimum alone, without reading
// the PLC. Its percentage is kept in this global, from which the text is made.
uint8_t parcentage = 0;

namespace {
// Canvas y grows downwards, so the bottom edge moves by +1 and the top edge by -1.
void grow_by_one(RECT* r) {
    r->leftbottom.x = short(r->leftbottom.x - 1);
    r->leftbottom.y = short(r->leftbottom.y + 1);
    r->righttop.x = short(r->righttop.x + 1);
    r->righttop.y = short(r->righttop.y - 1);
}
}  // namespace

// The same handler serves value, maximum and minimum; Address_Write alone decides which field of
// the drawing entry is filled.
STATUS check_bargraph_value(uchar* entry) {
    BARGRAPH_GETVALUE e;
    std::memcpy(&e, entry, sizeof e);
    const int bytes = e.Reference_Device.Byte_Device;
    if (!is_changed_device_value_(&e.Reference_Device.device, bytes, TRUE, FALSE)) return OK;
    // The width follows the graph format, for the limits as well; a 16-bit
    // value fills the low half unextended.
    uchar raw[8] = {};
    // The byte count is rounded up to whole values and capped at the eight bytes of raw: 6 bytes
    // ask for two 32-bit or three 16-bit values. Only the first one is used below.
    if (get_bargraph_datasize(e.Data_Format) == 4)
        get_device_value(&e.Reference_Device.device, raw, 4, (bytes + 3) / 4 > 2 ? 2 : (bytes + 3) / 4, 0);
    else
        get_device_value(&e.Reference_Device.device, raw, 2, (bytes + 1) / 2 > 4 ? 4 : (bytes + 1) / 2, 0);
    uint32_t v = 0;
    if (get_bargraph_datasize(e.Data_Format) == 4) {
        std::memcpy(&v, raw, sizeof v);
    } else {
        uint16_t w = 0;
        std::memcpy(&w, raw, sizeof w);
        v = w;
    }
    // Conversion comes before storing, so the drawing entry holds binary: BCD 0x0150 is stored as
    // 150.
    if (is_bargraph_bcd_format(e.Data_Format)) v = bargraph_bcd_to_bin(v);
    uchar* draw = get_link_entry(entry, offsetof(BARGRAPH_GETVALUE, Address_Table));
    const uint8_t write_at = e.Address_Write;
    // The four bytes must end inside the 77-byte entry, so 73 is the highest offset written.
    if (write_at + sizeof v <= sizeof(BARGRAPH_DRAWINGTASK)) put_le32(draw + write_at, v);
    set_scan_active(draw);
    return OK;
}

STATUS draw_bargraph(uchar* entry) {
    BARGRAPH_DRAWINGTASK e;
    std::memcpy(&e, entry, sizeof e);
    RECT r = e.Coordinates_Drawing;
    int draw_flag = 1;
    // In the blink-off phase the background is copied back over the bar. The bar rectangle is
    // inset when there is a frame, so it is widened first to take the frame away too.
    if (e.Attribute_Reversal == 2) {
        if (machine_info.event_id == EVENT_REDRAW_PARTS) return OK;
        if (e.Frame != 0) grow_by_one(&r);
        if (add_redraw_rect(&r) == NG) return NG;
        forward_bitmap_mask_core(&r, &r, MMAP_BASE_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect, &vdisplay_rect, nullptr);
        draw_flag = 0;
    }
    const PATTERN pattern{e.Graph_Meter, e.Pattern, e.Color_Pattern, e.Color_Background, e.Color_Ground};
    const FRAME_ATTR frame{e.Frame, e.Color_Frame, e.Kind_Line};
    // This runs in the blink-off phase as well, with draw_flag 0, because the text below needs a
    // current percentage.
    parcentage = uint8_t(make_bargraph(get_le32(&e.Value_Max), get_le32(&e.Value_Min), get_le32(&e.Value_Device),
                                       e.Graph_Type, e.Data_Format, &pattern, &frame, &e.Coordinates_Drawing,
                                       draw_flag));
    if (e.Attribute_Reversal == 1 && !is_over_vdisplay(&e.Coordinates_Drawing))
        turnover_bmp_core(&vdisplay_rect, &e.Coordinates_Drawing, get_canvas_address(MMAP_WORK_CANVAS));
    add_canvas_(&r, TRUE);
    if ((e.Display & 0x10) == 0) return OK;
    // The percentage stays on the screen in the blink-off phase too.
    if (is_over_vdisplay(&e.P_Coordinates)) return OK;
    const uint16_t size = get_le16(&e.P_Size);
    const FRAME_ATTR text_frame{e.P_Frame, e.P_Color_Frame, e.P_Kind_Line};
    draw_datatext_main(reinterpret_cast<const uchar*>(get_bargraphstring(e.Display, parcentage)), e.P_Font,
                       e.P_Font_Num, uchar(size & 0xFF), size, get_le16(&e.P_Width), &e.P_Coordinates,
                       uint8_t(get_le16(&e.P_Mask_Pattern)), &e.P_Color_Char, &e.P_Color_Background, &text_frame,
                       &vdisplay_rect, MMAP_WORK_CANVAS);
    add_canvas_(&e.P_Coordinates, TRUE);
    return OK;
}
