/*
 * Decodes one alarm-list record in a single forward pass, pushing each setting into the widget as
 * soon as it is known and appending the entries that draw the list and answer touches.
 * Analysis_alarm_list drives it: record head, the decoder for the display mode, the common
 * settings, guidance, the alarm blocks, then the bitmaps. The readers share one byte offset, so a
 * field must be read or skipped exactly as stored or everything after it shifts. The bitmap
 * functions share counter_analysis_part instead and must run in stored order: messages, guidance,
 * event names. A failed read ends the decode with the reported length still 0.
 */
#include "compiler/alarm_list.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/part_bitmap.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/self_built_parts.h"
#include "graphics/rect_geometry.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "plccom/device_work.h"
#include "store/machine_config.h"

namespace {

// A device reference; false only when it passes the end of the file (a
// device the read list refuses is still decoded).
bool take_device(const uchar* f, PLC_DEVICE* dev, DWORD* cnt, int bytes, uint8_t format, int set) {
    dtoDEV(f, dev, cnt, bytes, format, set);
    return !is_analysis_overrun();
}

// The position in this table pairs each bit with its entry in the sizes array of
// analysis_mode_time, and walking it fixes the order in which bitmaps are taken. Reordering it
// would give events each other's sizes and pictures.
constexpr uint8_t EVENT_BITS[3] = {ALARM_EVENT_OCCUR, ALARM_EVENT_RETURN, ALARM_EVENT_CHECK};

// Clears the whole entry before writing the header, so it must run before the caller fills in
// other fields. Whatever the caller leaves alone, such as Address_Write in a touch entry, goes out
// as zero.
void put_alarm_head(void* entry, size_t bytes, uint8_t attr, uint16_t func) {
    auto* e = static_cast<uchar*>(entry);
    std::memset(e, 0, bytes);
    put_le16(e + SCAN_TBL_BYTES_OFFSET, uint16_t(bytes));
    e[SCAN_TBL_ATTR_OFFSET] = attr;
    put_le16(e + SCAN_FUNC_CODE_OFFSET, func);
}

uchar* append_exec(uint8_t attr, uint16_t func) {
    ALARM_DRAW_EXEC e;
    put_alarm_head(&e, sizeof e, attr, func);
    return append_scantable_entry(&e, sizeof e);
}

// A touch entry over `area` whose link names the entry appended next.
void append_touch(uint16_t func, const TOUCH_AREA& area) {
    ALARM_SELECT_TOUCH e;
    put_alarm_head(&e, sizeof e, SCAN_ACTIVE | SCAN_TOUCH_ON, func);
    auto* b = reinterpret_cast<uchar*>(&e);
    // The fields are written as bytes at their offsets, which fixes the little-endian order and
    // avoids unaligned access to the packed struct. After the 6-byte header the coordinates stand
    // at 6, 8, 10 and 12, the link at 14.
    const size_t at = offsetof(ALARM_SELECT_TOUCH, Coordinates_Real);
    put_le16(b + at, uint16_t(area.start.x));
    put_le16(b + at + 2, uint16_t(area.start.y));
    put_le16(b + at + 4, uint16_t(area.end.x));
    put_le16(b + at + 6, uint16_t(area.end.y));
    // NexttableAddress is still the place this entry will take, so adding the entry's own size
    // gives the one after it. The caller must append the target immediately afterwards, with
    // nothing in between.
    put_le32(b + offsetof(ALARM_SELECT_TOUCH, Address_Table),
             uint32_t(scantable_link(NexttableAddress + sizeof(ALARM_SELECT_TOUCH))));
    append_scantable_entry(&e, sizeof e);
}

bool take_rgb(const uchar* f, DWORD* cnt, RGB* c) {
    return take_u8(f, cnt, &c->red) && take_u8(f, cnt, &c->green) && take_u8(f, cnt, &c->blue);
}

// A size, width and height exchanged in portrait.
bool take_size(const uchar* f, DWORD* cnt, SIZE* s) {
    // Both values go into locals first, so a failed read leaves *s as it was. In portrait a stored
    // 200 by 16 becomes width 16 and height 200.
    uint16_t w = 0, h = 0;
    if (!take_be16(f, cnt, &w) || !take_be16(f, cnt, &h)) return false;
    *s = is_vertical() ? SIZE{short(h), short(w)} : SIZE{short(w), short(h)};
    return true;
}

// Position and size of a rectangle, turned in portrait: (X - y, x + w),
// the size (h, w).
void turn_area(const COORDINATES_SIZE& c, POINT* pos, SIZE* size) {
    *pos = POINT{short(c.Startx), short(c.Starty)};
    *size = SIZE{short(c.Sizex), short(c.Sizey)};
    // With an lcd_width of 480, a start of (10, 100) and a size of 50 by 20 turn into position
    // (379, 60) and size 20 by 50: 480 - 1 - 100 and 10 + 50.
    if (is_vertical()) {
        *pos = POINT{short(model::lcd_width - 1 - c.Starty), short(c.Startx + c.Sizex)};
        *size = SIZE{short(c.Sizey), short(c.Sizex)};
    }
}

// Touch area of a rectangle from its left-bottom corner, in the canvas.
TOUCH_AREA touch_of(POINT pos, SIZE size) {
    // The position is the bottom edge and y grows downwards, so the top lies at y - height + 1.
    // Both corners belong to the area: position (10, 100) with size 50 by 20 spans (10, 100) to
    // (59, 81).
    RECT r{{pos.x, pos.y}, {short(pos.x + size.width - 1), short(pos.y - size.height + 1)}};
    revise_rect_outside__(&r, &r);
    return *rect_to_touch_area(&r);
}

bool take_coordinates(const uchar* f, DWORD* cnt, COORDINATES_SIZE* c) {
    return take_be16(f, cnt, &c->Startx) && take_be16(f, cnt, &c->Starty) && take_be16(f, cnt, &c->Sizex) &&
           take_be16(f, cnt, &c->Sizey);
}

// Reads the mode 0 settings. Colours and sizes are stored just for the events set in
// display_event, which is why that byte is read before them. keep_devices decides the set argument
// with which the stop device is decoded.
bool analysis_mode_time(const uchar* f, DWORD* cnt, ALARM_ORDER_TIME* t, uint8_t* no_group, bool keep_devices) {
    if (!take_u8(f, cnt, &t->history_reference) || !take_be16(f, cnt, &t->number_of_viewalarm) ||
        !take_u8(f, cnt, &t->displayformat_day) || !take_u8(f, cnt, &t->displayformat_clock) ||
        !take_u8(f, cnt, &t->display_event))
        return false;
    const uint8_t ev = t->display_event;
    if ((ev & ALARM_EVENT_OCCUR) != 0 && !take_rgb(f, cnt, &t->color_occur)) return false;
    if ((ev & ALARM_EVENT_RETURN) != 0 && !take_rgb(f, cnt, &t->color_return)) return false;
    if ((ev & ALARM_EVENT_CHECK) != 0 && !take_rgb(f, cnt, &t->color_check)) return false;
    if (!take_rgb(f, cnt, &t->color_back)) return false;
    // The sizes form a second run after all the colours, background included, rather than each
    // following its own event colour.
    SIZE* sizes[3] = {&t->size_occur, &t->size_return, &t->size_check};
    for (int i = 0; i < 3; ++i)
        if ((ev & EVENT_BITS[i]) != 0 && !take_size(f, cnt, sizes[i])) return false;
    *no_group = t->history_reference;
    set_alarmdata_group(t->history_reference);
    // The widget gets the capped count while t keeps the stored one. Analysis_alarm_list needs the
    // stored count to step through every alarm block.
    set_alarmdata_watch_count(std::min<uint16_t>(t->number_of_viewalarm, ALARM_POINT_MAX));
    const uint8_t formats[2] = {t->displayformat_day, t->displayformat_clock};
    set_alarmdata_formattype(formats);
    set_alarmdata_events(ev);
    // An event that is not shown still passes a colour here: the zero left by the caller's
    // initialisation of the record.
    set_alarmdata_event_color(&t->color_occur, &t->color_return, &t->color_check, &t->color_back);
    for (int i = 0; i < 3; ++i)
        if ((ev & EVENT_BITS[i]) != 0) set_alarmdata_event_bmpsize(EVENT_BITS[i], *sizes[i]);
    CHARACTER_ALARM& c = t->character_alarm;
    if (!take_u8(f, cnt, &c.number_of_regist_languages)) return false;
    if (c.number_of_regist_languages != 0 && !take_be16(f, cnt, &c.use_language)) return false;
    // A stored count of 0 means that no use_language word follows, yet one set of texts is still
    // present. The count becomes 1 so that the skip below covers it.
    if (c.number_of_regist_languages == 0) c.number_of_regist_languages = 1;
    // The event-name texts are skipped, since the names are shown as bitmaps. Two languages with
    // occur and return set give 18 * 2 * 2 = 72 bytes. The mask keeps bits outside the three
    // events from being counted.
    const uint32_t texts = ALARM_EVENT_TEXT_BYTES * c.number_of_regist_languages * uint32_t(std::popcount(unsigned(ev & 7)));
    if (!skip_analysis_bytes(f, cnt, texts) || !take_u8(f, cnt, &t->line_of_message) ||
        !take_u8(f, cnt, &t->stop_reading))
        return false;
    // The device reference is stored just when stop_reading is set. Without it there is nothing to
    // decode and no scan entry to append.
    if (t->stop_reading != 0) {
        if (!take_device(f, &t->device_plc, cnt, 0, 0, keep_devices ? 1 : 0)) return false;
        ALARM_STOP_DISPLAYRENEWAL e;
        put_alarm_head(&e, sizeof e, SCAN_ACTIVE | SCAN_CHANGE_DEVICE, FUNC_ALARM_STOP_DISPLAYRENEWAL);
        e.device = {t->device_plc, 0};
        append_scantable_entry(&e, sizeof e);
    }
    return true;
}

// Reads the mode 1 settings, a run of fixed length with no optional fields. The display format is
// used twice: here for the widget's data, and by init_alarmlist_freq once the whole record has
// been read.
bool analysis_mode_frequency(const uchar* f, DWORD* cnt, ALARM_ORDER_FREQUENCY* q, uint8_t* no_group) {
    if (!take_u8(f, cnt, &q->history_reference) || !take_be16(f, cnt, &q->number_of_viewalarm) ||
        !take_u8(f, cnt, &q->display_format) || !take_rgb(f, cnt, &q->color_character) ||
        !take_rgb(f, cnt, &q->color_back))
        return false;
    *no_group = q->history_reference;
    set_alarmdata_group(q->history_reference);
    set_alarmdata_watch_count(std::min<uint16_t>(q->number_of_viewalarm, ALARM_POINT_MAX));
    // The setter takes two format bytes, as for the day and clock formats of mode 0. This mode has
    // one, so the second is zero.
    const uint8_t formats[2] = {q->display_format, 0};
    set_alarmdata_formattype(formats);
    set_alarmdata_text_color(&q->color_character, &q->color_back);
    return true;
}

// Reads the mode 2 settings. The source is a run of PLC bits instead of a history group, so there
// is no group number to report to the caller.
bool analysis_mode_occurring(const uchar* f, DWORD* cnt, ALARM_DURING_GENERATING* o) {
    if (!take_device(f, &o->device_plc, cnt, 2, 0, 1) || !take_be16(f, cnt, &o->number_of_viewalarm)) return false;
    // The widget watches at most ALARM_POINT_MAX bits.
    const uint16_t n = std::min<uint16_t>(o->number_of_viewalarm, ALARM_POINT_MAX);
    // The device is stored ahead of the count, so its length can be set only now. Bits are rounded
    // up to whole bytes: 17 alarms need (17 + 7) / 8 = 3 bytes.
    set_plc_device_(&o->device_plc, int32_t((n + 7) / 8), 0, FALSE, FALSE, 255, FALSE, -1);
    if (!take_u8(f, cnt, &o->level_abnormal) || !take_rgb(f, cnt, &o->color_character) ||
        !take_rgb(f, cnt, &o->color_back))
        return false;
    set_alarmdata_watch_device(&o->device_plc);
    set_alarmdata_watch_count(n);
    set_alarmdata_level(o->level_abnormal);
    set_alarmdata_text_color(&o->color_character, &o->color_back);
    ALARM_REFERENCE_DEVICE_DURING_GENERATING e;
    // The entry carries the capped count n, matching the length set on the device above. Using the
    // stored count here would make the entry cover bits the widget has no points for.
    put_alarm_head(&e, sizeof e, SCAN_ACTIVE | SCAN_CHANGE_DEVICE, FUNC_ALARM_DURING_GENERATING);
    e.view_device = o->device_plc;
    put_le16(reinterpret_cast<uchar*>(&e) + offsetof(ALARM_REFERENCE_DEVICE_DURING_GENERATING, number_of_viewalarm), n);
    e.level_abnormal = o->level_abnormal;
    append_scantable_entry(&e, sizeof e);
    return true;
}

// One alarm block; its sizes are handed on for points the widget holds.
bool analysis_fact_alarm(const uchar* f, DWORD* cnt, const ALARM_LIST& a, int i, const RGB& guide_back) {
    FACT_ALARM fact{};
    // Points beyond the widget's limit are parsed like the others, because the next block can be
    // found only by walking through this one. They merely hand nothing on.
    const bool held = i < ALARM_POINT_MAX;
    if (held) set_alarmdata_guide_color(i, &guide_back);
    if (!skip_analysis_bytes(f, cnt, 4) || !take_size(f, cnt, &fact.size_bitmap) ||
        !take_u8(f, cnt, &fact.number_of_regist_languages) || !skip_analysis_bytes(f, cnt, 2))
        return false;
    // Each language has one skipped byte, a length byte and that many text bytes. The text is
    // dropped because the message is drawn from a bitmap; zero languages means no text at all.
    for (int k = 0; k < fact.number_of_regist_languages; ++k) {
        uint8_t len = 0;
        if (!skip_analysis_bytes(f, cnt, 1) || !take_u8(f, cnt, &len) || !skip_analysis_bytes(f, cnt, len)) return false;
    }
    if (!skip_analysis_bytes(f, cnt, 2)) return false;
    // The guidance text exists in the block only for a guidance window. Its lengths are 16 bits
    // wide, unlike the 8-bit lengths of the message texts above.
    if (a.attribute_display_guidance == ALARM_GUIDE_WINDOW) {
        uint8_t g = 0;
        if (!take_u8(f, cnt, &g) || (g != 0 && !skip_analysis_bytes(f, cnt, 2))) return false;
        // A language count of 0 still has one text, but lacks the two extra bytes that follow a
        // nonzero count. Counts 0 and 1 therefore both run this loop once.
        for (int k = 0; k < std::max<int>(g, 1); ++k) {
            uint16_t len = 0;
            if (!skip_analysis_bytes(f, cnt, 1) || !take_be16(f, cnt, &len) || !skip_analysis_bytes(f, cnt, len))
                return false;
        }
    }
    if (!held) return true;
    // A block stores one bitmap size. In mode 0 it is registered under each event shown, because
    // each has its own message bitmap; the other modes file it under event 0, the key
    // Set_Alarm_Bitmap_Message uses too.
    if (a.display_mode == ALARM_MODE_TIME) {
        const uint8_t ev = a.displaymode_alarm.alarm_order_time.display_event;
        for (uint8_t bit : EVENT_BITS)
            if ((ev & bit) != 0) set_alarmdata_message_bmpsize(i, bit, fact.size_bitmap);
    } else {
        set_alarmdata_message_bmpsize(i, 0, fact.size_bitmap);
    }
    return true;
}

}  // namespace

void Set_Alarm_Bitmap_Message(uint8_t mode, uint8_t event, int number_viewalarm, BASESCREEN* basescreen,
                              PARTBITADDRESS* bits) {
    // Counts the bitmaps taken from the shared counter, which moves once at the end. With the
    // counter at 40 and events occur and check set, bitmaps 40 and 41 are taken and the counter
    // ends at 42; the unset return event leaves no gap.
    int used = 0;
    const bool held = number_viewalarm < ALARM_POINT_MAX;
    auto attach = [&](uint8_t ev) {
        PART_BITMAP b;
        get_part_bitmap(basescreen, bits, counter_analysis_part + used, FALSE, &b);
        // This comes before the held test so that the bitmaps of points the widget cannot hold are
        // counted as well. Otherwise the guidance and event-name bitmaps behind them would be
        // looked up too early.
        ++used;
        if (!held) return;
        set_alarmdata_message_bitmap(number_viewalarm, ev, b.address, b.bank, b.is_across);
        set_alarmdata_message_bmp_packed(number_viewalarm, ev, b.packed);
        set_alarmdata_message_bmp_ctbl(number_viewalarm, ev, part_bitmap_ctbl(&b));
    };
    if (mode == ALARM_MODE_TIME) {
        for (uint8_t bit : EVENT_BITS)
            if ((event & bit) != 0) attach(bit);
    } else {
        attach(0);
    }
    counter_analysis_part = uint16_t(counter_analysis_part + used);
}

void Set_Alarm_Bitmap_Guidance(int number_viewalarm, uint8_t guidance, BASESCREEN* basescreen, PARTBITADDRESS* bits) {
    // Without a guidance window there are no guidance bitmaps in the record, so the counter must
    // stay where it is.
    if (guidance != ALARM_GUIDE_WINDOW) return;
    PART_BITMAP b;
    get_part_bitmap(basescreen, bits, counter_analysis_part, FALSE, &b);
    if (number_viewalarm < ALARM_POINT_MAX) {
        set_alarmdata_guide_bitmap(number_viewalarm, b.address, b.bank, b.is_across);
        set_alarmdata_guide_bmp_packed(number_viewalarm, b.packed);
        set_alarmdata_guide_bmp_ctbl(number_viewalarm, part_bitmap_ctbl(&b));
    }
    // Advances for points past the widget's limit too, for the same reason as with the message
    // bitmaps.
    counter_analysis_part = uint16_t(counter_analysis_part + 1);
}

// The event names belong to the list as a whole, so the alarm number is ignored and one call
// serves all points. It takes one bitmap for each event shown.
void Set_Alarm_Bitmap_Event(uint8_t mode, uint8_t event, int, BASESCREEN* basescreen, PARTBITADDRESS* bits) {
    if (mode != ALARM_MODE_TIME) return;
    int used = 0;
    for (uint8_t bit : EVENT_BITS) {
        if ((event & bit) == 0) continue;
        PART_BITMAP b;
        get_part_bitmap(basescreen, bits, counter_analysis_part + used, FALSE, &b);
        ++used;
        set_alarmdata_event_bitmap(bit, b.address, b.bank, b.is_across);
        set_alarmdata_event_bmp_packed(bit, b.packed);
        set_alarmdata_event_bmp_ctbl(bit, part_bitmap_ctbl(&b));
    }
    counter_analysis_part = uint16_t(counter_analysis_part + used);
}

// Returns 0 on every path, so the outcome is in the outputs: length->alarm_list stays 0 after a
// failed read, and *flag_maketable is 0 when the list is not to be shown. *no_group is set in
// modes 0 and 1, *display_mode in mode 2.
int Analysis_alarm_list(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN* basescreen,
                        PARTBITADDRESS* bitaddress, uint8_t* display_mode, uint8_t* no_group, uint8_t* flag_maketable) {
    const uchar* f = format;
    length->alarm_list = 0;
    // The guidance window stays up across the recompile: show it again at
    // once.
    if (alarmlist_guide_state != 0) append_exec(SCAN_ACTIVE | SCAN_DRAWTASK, FUNC_ALARM_GUIDE_FIRST);

    ALARM_LIST a{};
    // Starts behind the part code in byte 0, which is used further down through f[0]. Offsets
    // count from the start of the record, so the final value is also the number of bytes consumed.
    DWORD cnt = 1;
    uint16_t part_no = 0;
    if (!check_analysis_read(f, PART_HEAD_BYTES) || !take_be32(f, &cnt, &a.byte_part) ||
        !take_be16(f, &cnt, &part_no) || !take_u8(f, &cnt, &a.byte_partname) ||
        !skip_analysis_bytes(f, &cnt, uint32_t(a.byte_partname) + 1))
        return 0;
    *len_part = a.byte_part;
    // Sets up the bitmap counter for this part. It has to precede the Set_Alarm_Bitmap calls,
    // which look up bitmaps relative to it.
    update_counter_analysis_part(f[0], part_no, 0);

    if (!take_u8(f, &cnt, &a.display_mode)) return 0;
    set_alarmdata_mode(a.display_mode);
    // Copies of the two values that each mode keeps in its own union member, so the code after the
    // switch need not know the mode. points is the stored count, without the widget's cap.
    uint16_t points = 0;
    RGB back{};
    switch (a.display_mode) {
    case ALARM_MODE_TIME:
        if (!analysis_mode_time(f, &cnt, &a.displaymode_alarm.alarm_order_time, no_group, true)) return 0;
        points = a.displaymode_alarm.alarm_order_time.number_of_viewalarm;
        back = a.displaymode_alarm.alarm_order_time.color_back;
        break;
    case ALARM_MODE_FREQUENCY:
        if (!analysis_mode_frequency(f, &cnt, &a.displaymode_alarm.alarm_order_frequency, no_group)) return 0;
        points = a.displaymode_alarm.alarm_order_frequency.number_of_viewalarm;
        back = a.displaymode_alarm.alarm_order_frequency.color_back;
        break;
    case ALARM_MODE_OCCURRING:
        *display_mode = 1;
        if (!analysis_mode_occurring(f, &cnt, &a.displaymode_alarm.alarm_during_generating)) return 0;
        points = a.displaymode_alarm.alarm_during_generating.number_of_viewalarm;
        back = a.displaymode_alarm.alarm_during_generating.color_back;
        break;
    default:
        // No such list: nothing of it is shown.
        length->alarm_list = PART_HEAD_BYTES + a.byte_part;
        *flag_maketable = 0;
        return 0;
    }

    uint8_t security = 0;
    if (!skip_analysis_bytes(f, &cnt, 1) || !take_u8(f, &cnt, &a.number_of_display_line) ||
        !skip_analysis_bytes(f, &cnt, 3) || !take_u8(f, &cnt, &security) || !skip_analysis_bytes(f, &cnt, 1) ||
        !take_u8(f, &cnt, &a.frame_setting) || (a.frame_setting != 0 && !take_rgb(f, &cnt, &a.color_frame_setting)) ||
        !skip_analysis_bytes(f, &cnt, 1) || !take_coordinates(f, &cnt, &a.coordinates) ||
        !take_u8(f, &cnt, &a.attribute_display_guidance))
        return 0;
    // The display level is the low four bits: 0x35 gives level 5. The list is shown when security
    // is switched off or the current level is at least that high.
    a.security_info.level_security_display = security & 0x0F;
    *flag_maketable = machine_config.security_config.setting == 0 ||
                              machine_info.security_level >= a.security_info.level_security_display
                          ? 1
                          : 0;
    POINT pos;
    SIZE size;
    turn_area(a.coordinates, &pos, &size);
    // Computed here but appended further down, since the list's touch entry has to stand directly
    // in front of FUNC_ALARM_TOUCH_SELECT.
    const TOUCH_AREA list_touch = touch_of(pos, size);

    DISPLAY_GUIDANCE_MESSAGE& gm = a.display_guidance_message;
    if (a.attribute_display_guidance == ALARM_GUIDE_WINDOW) {
        if (!skip_analysis_bytes(f, &cnt, 6) || !take_rgb(f, &cnt, &gm.color_back) || !take_u8(f, &cnt, &gm.frame) ||
            (gm.frame != 0 && (!take_rgb(f, &cnt, &gm.color_frame) || !skip_analysis_bytes(f, &cnt, 1))) ||
            !take_coordinates(f, &cnt, &gm.coordinates))
            return 0;
        POINT gpos;
        SIZE gsize;
        turn_area(gm.coordinates, &gpos, &gsize);
        // The touch area is one pixel larger than the window in each direction. A window at (10,
        // 100) of 50 by 20 gives x from 10 to 60 and y from 80 to 100.
        TOUCH_AREA t = touch_of(gpos, SIZE{short(gsize.width + 1), short(gsize.height + 1)});
        // A window of no width still gets a touch area a finger can hit.
        if (t.start.x >= t.end.x) {
            // A start and end both at 10 become 8 and 13, six pixels counting both ends.
            t.start.x = short(t.start.x - 2);
            t.end.x = short(t.end.x + 3);
        }
        init_alarmlist_guide(gm.frame, &gm.color_frame, gpos, gsize, &t);
        // The touch entry links to the delete entry appended right after it, so these two calls
        // must stay together and in this order.
        append_touch(FUNC_ALARM_SELECTGUIDANCE_TOUCH, t);
        append_exec(SCAN_DRAWTASK, FUNC_ALARM_GUIDE_DELETE);
    } else if (a.attribute_display_guidance == ALARM_GUIDE_SCREEN) {
        if (!take_be16(f, &cnt, &a.offset_no_display)) return 0;
        init_alarmlist_change_screen(a.offset_no_display);
    }

    // The guidance settings have been handed over by now, and the drawing rectangle is asked for
    // below without arguments. This call must therefore stay ahead of get_alarmlist_draw_rect.
    init_alarmlist(a.number_of_display_line, a.frame_setting, &a.color_frame_setting, &back, pos, size);
    if (a.display_mode == ALARM_MODE_TIME) {
        const ALARM_ORDER_TIME& t = a.displaymode_alarm.alarm_order_time;
        init_alarmlist_time(t.displayformat_day, t.displayformat_clock, t.display_event);
    } else if (a.display_mode == ALARM_MODE_OCCURRING) {
        init_alarmlist_ing();
    }

    const RECT draw = get_alarmlist_draw_rect();
    // The redraw entry is linked to whatever is appended next, which must be the first-draw entry.
    // If no redraw entry was made, there is no link to fill in.
    uchar* redraw = Make_Scantable_Redraw(&draw);
    if (redraw != nullptr)
        put_le32(redraw + offsetof(REDRAW_CONTROL, Address_Table), uint32_t(scantable_link(NexttableAddress)));
    append_exec(SCAN_ACTIVE | SCAN_DRAWTASK, FUNC_ALARM_DRAW_FIRST);
    append_touch(FUNC_ALARM_SELECT_LIST, list_touch);
    append_exec(SCAN_DRAWTASK, FUNC_ALARM_TOUCH_SELECT);

    // Runs over the stored count so that the offset ends behind the last block. Without a guidance
    // window, gm.color_back is still zero from the initialisation.
    for (int i = 0; i < points; ++i)
        if (!analysis_fact_alarm(f, &cnt, a, i, gm.color_back)) return 0;

    const uint8_t events = a.display_mode == ALARM_MODE_TIME ? a.displaymode_alarm.alarm_order_time.display_event : 0;
    // The bitmaps are stored by kind, not by alarm, so these loops cannot be merged. Two alarms
    // with two events and a guidance window use numbers 0 to 3 for messages, 4 and 5 for guidance,
    // 6 and 7 for event names, counted from the part's first.
    for (int i = 0; i < points; ++i) Set_Alarm_Bitmap_Message(a.display_mode, events, i, basescreen, bitaddress);
    for (int i = 0; i < points; ++i)
        Set_Alarm_Bitmap_Guidance(i, a.attribute_display_guidance, basescreen, bitaddress);
    Set_Alarm_Bitmap_Event(a.display_mode, events, 0, basescreen, bitaddress);

    if (a.display_mode == ALARM_MODE_FREQUENCY)
        init_alarmlist_freq(a.displaymode_alarm.alarm_order_frequency.display_format);
    // Reached only after every block has been read and every bitmap attached; the early returns
    // above bypass it.
    init_alarmlist_analysed();

    length->alarm_list = cnt;
    // A communication error overrides the security result and hides the list, but the length stays
    // set because the record itself was read in full.
    if (check_com_error_alarmlist(&a) == -1) *flag_maketable = 0;
    return 0;
}
