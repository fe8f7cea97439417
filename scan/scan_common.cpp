// Lamps and messages: the replace-device watcher and the drawing task; the
// switch's picture selector and touch beep.
#include "scan/scan_common.h"

#include <cstring>

#include "compiler/custom_parts.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "plccom/device_value.h"

// Chooses and draws the picture variant of lamps, messages and switches. A watcher turns its
// device value into a variant number, writes it into the linked drawing entry and activates that
// entry. The lamp and message drawing later looks the number up among the picture records at the
// end of its entry, and paints or erases the work canvas. This global holds the variant last taken
// up by the switch watcher or the lamp drawing.
uint8_t custom_rep_num = 0;

namespace {

// The system screen on which a variant without picture never erases.
constexpr uint16_t SCRNO_NO_ERASE = 0xE007;

// Entries are packed, so a field may lie at an unaligned address; copying it out avoids a direct
// read through a typed pointer.
template <typename T>
T field(const uchar* entry, size_t off) {
    T v;
    std::memcpy(&v, entry + off, sizeof v);
    return v;
}

}  // namespace

// Copies the rectangle from the base canvas back into the work canvas.
void erase_rect(const RECT& rect, const MARGINMASK& mask) {
    // The base canvas holds the background without the part, which makes this copy an erase.
    forward_bitmap_mask_core(&rect, &rect, MMAP_BASE_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect, &vdisplay_rect, &mask);
}

// The rectangle and mask are taken by value, so the core functions work on copies and the caller's
// rectangle stays valid for its later add_canvas_.
void draw_variant(const INF_BIT_DATA& inf, RECT rect, MARGINMASK mask, uint32_t bmp_size, int canvas) {
    RECT base = vdisplay_rect;
    uchar* bmp = image_link_address(inf.Address_Bitdata);
    uchar* target = get_canvas_address(canvas);
    // A colour table takes precedence over Attribute_Bitdata, which only separates packed from
    // plain pictures when there is no table.
    if (inf.use_ctbl != 0) {
        COLORTBL ct{};
        ct.compress = inf.ctbl.compress;
        ct.color_num = inf.ctbl.color_num;
        // The record stores the table's colours as a link address, which has to be turned into a
        // pointer just like that of the picture.
        ct.color = reinterpret_cast<FBMEM*>(image_link_address(inf.ctbl.color));
        ct.use_transparent_color = inf.ctbl.use_transparent_color;
        ct.transparent_color = inf.ctbl.transparent_color;
        draw_color_table_bmp_core(&base, bmp, inf.head_bank, bmp_size, inf.is_across_bank, &rect, &mask, target, &ct);
    } else if (inf.Attribute_Bitdata != 0) {
        draw_packed_bmp_core(&base, bmp, inf.head_bank, bmp_size, inf.is_across_bank, &rect, &mask, target);
    } else {
        draw_bitmap_core(&base, bmp, inf.head_bank, bmp_size, inf.is_across_bank, &rect, &mask, target);
    }
}

// The variant number is the only thing handed over; the picture itself is looked up when the
// drawing entry runs.
STATUS chk_lamp_message_dev(uchar* entry) {
    using E = LAMP_MESSAGE_REFERENCE_DEVICE;
    const REFERENCE_DEVICE ref = field<REFERENCE_DEVICE>(entry, offsetof(E, Reference_Device));
    if (!is_changed_device_value_(&ref.device, ref.Byte_Device, TRUE, FALSE)) return OK;
    const uint8_t variant = get_replace_num_(entry[offsetof(E, replace_mode)],
                                             field<uint16_t>(entry, offsetof(E, Number_of_Replace)), &ref.device,
                                             ref.Byte_Device, entry[offsetof(E, Digit_Position)], 0,
                                             field<uint16_t>(entry, offsetof(E, Index_Replacepart)), 0);
    uchar* drawing = get_link_entry(entry, offsetof(E, Address_Table));
    // Address_Write is a byte offset into the drawing entry, so this pointer changes that entry in
    // place.
    uchar* no_replace = drawing + entry[offsetof(E, Address_Write)];
    // Until the screen is up every change draws, so the first showing
    // carries the picture even when it is variant 0.
    if (!is_system_started() || machine_info.screen_changing || variant != *no_replace) {
        *no_replace = variant;
        set_scan_active(drawing);
    }
    return OK;
}

STATUS draw_lamp_message(uchar* entry) {
    using E = LAMP_MESSAGE_DRAWINGTASK;
    const auto bytes = size_t(field<int16_t>(entry, offsetof(E, Scan_Header)));
    // The entry has no variant count, so it is worked out from the length in the header: the head
    // plus three records gives 3, and a length no greater than the head gives 0.
    const size_t variants = bytes > LAMP_DRAWING_HEAD_BYTES ? (bytes - LAMP_DRAWING_HEAD_BYTES) / sizeof(INF_BIT_DATA) : 0;
    uint8_t no = entry[offsetof(E, No_Replace)];
    if (variants == 0) return OK;
    // A variant the entry does not hold never reaches it; read the first.
    if (no >= variants) no = 0;
    // Set after the range check, so it names the variant really drawn: with three variants, number
    // 3 is drawn and reported as 0.
    custom_rep_num = no;
    const INF_BIT_DATA inf = field<INF_BIT_DATA>(entry, LAMP_DRAWING_HEAD_BYTES + sizeof(INF_BIT_DATA) * no);
    const RECT rect = field<RECT>(entry, offsetof(E, Rect));
    const MARGINMASK mask = field<MARGINMASK>(entry, offsetof(E, mask));
    const uint8_t shown = entry[offsetof(E, Dispon_off)];
    const uint8_t reverse = entry[offsetof(E, Reverse)];
    const EVENT_ID event = machine_info.event_id;

    // A variant without picture means showing the background. That is needed only when a device
    // change or a timer may have left an earlier picture standing; for other events there is
    // nothing to erase.
    if (inf.Address_Bitdata == 0) {
        if (curr_screen.screen_no == SCRNO_NO_ERASE ||
            (event != EVENT_CHANGE_DEVICE && event != EVENT_TIMER && event != EVENT_FLOW_TIMER))
            return OK;
        // The redraw region is asked before the canvas is touched, so a refusal leaves the old
        // picture whole.
        if (add_redraw_rect(&rect) != OK) return NG;
        erase_rect(rect, mask);
        // A part that is switched on goes on to the reversal below, so even an empty variant can
        // show as an inverted background.
        if (shown != 1) {
            add_canvas_(&rect, FALSE);
            return OK;
        }
    } else {
        // Switched off and blink-off phase look the same: the part is erased. During a redraw of
        // the parts nothing is done for it.
        if (shown != 1 || reverse == 2) {
            if (event == EVENT_REDRAW_PARTS) return OK;
            if (add_redraw_rect(&rect) != OK) return NG;
            erase_rect(rect, mask);
            add_canvas_(&rect, FALSE);
            return OK;
        }
        draw_variant(inf, rect, mask, field<uint32_t>(entry, offsetof(E, bmp_size)), MMAP_WORK_CANVAS);
    }
    // Inverting works on what the work canvas now holds, so it has to follow the drawing or the
    // erasing.
    if (reverse == 1) turnover_bmp_core(&vdisplay_rect, &rect, get_canvas_address(MMAP_WORK_CANVAS));
    add_canvas_(&rect, FALSE);
    return OK;
}

// Unlike the lamp watcher, this one makes no exception while a screen is starting: an unchanged
// variant never activates the drawing.
STATUS check_switch_device(uchar* entry) {
    using E = COMMON_REFERENCE_DEVICE;
    const REFERENCE_DEVICE ref = field<REFERENCE_DEVICE>(entry, offsetof(E, Reference_Device));
    if (!is_changed_device_value_(&ref.device, ref.Byte_Device, TRUE, FALSE)) return OK;
    const uint8_t variant = get_replace_num_(entry[offsetof(E, replace_mode)],
                                             field<uint16_t>(entry, offsetof(E, Number_of_Replace)), &ref.device,
                                             ref.Byte_Device, entry[offsetof(E, Digit_Position)], 0,
                                             field<uint16_t>(entry, offsetof(E, part_num)), 0);
    uchar* drawing = get_link_entry(entry, offsetof(E, Address_Table));
    uchar* status = drawing + entry[offsetof(E, Address_Write)];
    if (variant == *status) return OK;
    custom_rep_num = variant;
    // Variant and change flag are neighbouring bytes in the drawing entry, and both must be set
    // before it is activated.
    status[0] = variant;
    status[1] = 1;  // is_dev_changed
    set_scan_active(drawing);
    return OK;
}

STATUS sound_touch(uchar* entry) {
    // The first showing stays silent, so opening a screen does not beep for a switch whose status
    // is already set.
    if (!is_1st_showing() && entry[offsetof(SWITCH_SOUND, show_status)] != 0) beep_touch();
    return OK;
}
