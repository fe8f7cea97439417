// Input entries of a data part.
#include "compiler/make_scantable_data_input.h"

#include <cstring>

#include "compiler/make_scantable_condition.h"
#include "compiler/make_scantable_data_start.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/touch.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/reverse_blink.h"
#include "scan/scan_reverse_blink.h"
#include "store/true_type.h"

namespace {
constexpr uint8_t INPUT_GROUP = 1;  // DATA_CHANGEGROUP.Process of the input entries
// Condition_Output carries the keyboard number in its upper four bits, so 0x35 >> 4 gives keyboard
// 3; the lower four bits are dropped.
constexpr uint8_t KEYBOARD_NUMBER_SHIFT = 4;

bool input_font_truetype(uint8_t font) { return font == FONT_KIND_TRUETYPE || font == FONT_KIND_TRUETYPE_NAMED; }

// The link is worked out before the append, while NexttableAddress is still the place this entry
// will take. Own address plus own size is therefore the entry appended next, and the caller has to
// append the entry that belongs to the group directly after this call. Null means the table is
// full.
uchar* append_input_groupchange() {
    DATA_CHANGEGROUP e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_CHANGEGROUP};
    e.No_DataPart = No_Datapart;
    e.Process = INPUT_GROUP;
    e.Address_Table = int32_t(scantable_link(NexttableAddress) + int32_t(sizeof e));
    return append_scantable_entry(&e, sizeof e);
}

// Points a just-appended entry's link at the entry that follows it.
template <typename E>
uchar* append_linked_ahead(E& e, size_t link_offset, uint8_t write) {
    // NexttableAddress has not moved yet, so the sum is the address right behind e. The target
    // must be the very next append; anything put in between would receive the link instead. The
    // write offset goes into the byte after the four link bytes, which requires Address_Write to
    // follow Address_Table directly in E.
    put_le32(reinterpret_cast<uchar*>(&e) + link_offset, uint32_t(scantable_link(NexttableAddress) + int32_t(sizeof e)));
    reinterpret_cast<uchar*>(&e)[link_offset + 4] = write;
    return append_scantable_entry(&e, sizeof e);
}

// One set of display values is built once per part and copied into the key, drawing, enter and
// touch entries, so they all format the number alike.
DATA_INPUT_VALUES input_values(const CUSTOM_DATA* d, uint8_t beams) {
    return DATA_INPUT_VALUES{d->attribute_inputdata.attribute_setting, d->attribute_inputdata.condition_output,
                             d->data_format.code_data, beams, d->attribute_decimal_point, d->style_display};
}

// Borrows set_input_range for both pairs of bounds by wrapping them as input checks, so scaling
// bounds widen by the same rule as the accepted range. A signed 16-bit minimum of 0xFFF6 (-10)
// becomes 0xFFFFFFF6 in Display_Min.
void fill_scaling(const DATA_FORMAT* f, SCALING_RANGE* r) {
    *r = SCALING_RANGE{};
    // Bit 0 of scaling switches it on. When it is clear the range stays all zero, whatever bounds
    // the record holds.
    if ((f->scaling & 0x01) == 0) return;
    ATTRIBUTE_CHECKINPUT display{0, f->maxdisplay, f->mindisplay};
    ATTRIBUTE_CHECKINPUT input{0, f->maxinput, f->mininput};
    INPUT_RANGE d{}, i{};
    set_input_range(f->code_data, &display, &d);
    set_input_range(f->code_data, &input, &i);
    r->Display_Max = d.MaxInput;
    r->Display_Min = d.MinInput;
    r->Input_Max = i.MaxInput;
    r->Input_Min = i.MinInput;
}

// The start condition as the write and escape entries carry it.
void start_condition(const CUSTOM_DATA* d, uint8_t* on, REFERENCE_DEVICE* dev, uint8_t* value) {
    // Without a start condition the three outputs stay zero. With one, value is 0 for compare kind
    // 0 and 1 for the other kinds: code 0x00 gives 0, code 0x01 gives 1. For the two bit kinds
    // this is the opposite of the constant the compare entry tests against.
    const ATTRIBUTE_INPUTDATA& a = d->attribute_inputdata;
    *on = (a.attribute_setting & DATA_INPUT_CONDITION_START) != 0 ? 1 : 0;
    *dev = REFERENCE_DEVICE{};
    *value = 0;
    if (*on == 0) return;
    dev->device = a.common_condition.device_origin_compare.dev_plc;
    dev->Byte_Device = get_start_condition_width(a.common_condition);
    *value = (a.common_condition.code_compare & 0x0F) != 0 ? 1 : 0;
}

// Appended without SCAN_ACTIVE, directly behind the enter or touch entry whose link names it.
// Reference_Device keeps the device as configured, while Adjusted_Device only starts as a copy of
// it: for an indexed part the caller records the offset of that field for the index watcher.
uchar* append_comtask(const CUSTOM_DATA* d) {
    DATA_COMTASK e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_DATA_COMTASK};
    e.Reference_Device = REFERENCE_DEVICE{d->device_plc, d->byte_device};
    e.Adjusted_Device = d->device_plc;
    e.Denbun_Table_No = d->index_serial_no;
    e.Data_Format = d->data_format.code_data;
    start_condition(d, &e.Start_Condition, &e.Start_Condition_Reference_Device, &e.Start_Condition_Value_Device);
    e.Security_config[0] = d->security_info.level_security_operate;
    e.Security_config[1] = d->security_info.denied_action;
    e.Security_config[2] = d->security_info.login_num;
    return append_scantable_entry(&e, sizeof e);
}

uchar* append_comtask_esc(const CUSTOM_DATA* d) {
    DATA_COMTASK_ESC e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_DATA_COMTASK_ESC};
    e.Reference_Device = REFERENCE_DEVICE{d->device_plc, d->byte_device};
    e.Adjusted_Device = d->device_plc;
    e.Denbun_Table_No = d->index_serial_no;
    start_condition(d, &e.Start_Condition, &e.Start_Condition_Reference_Device, &e.Start_Condition_Value_Device);
    return append_scantable_entry(&e, sizeof e);
}

// Reference_Device is the trigger output here, but Adjusted_Device is still the part's value
// device, so the index link works on the same kind of field as in the write entries.
uchar* append_triggeron(const CUSTOM_DATA* d) {
    DATA_TRIGGERON e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_DATA_TRIGGERON};
    e.Reference_Device = REFERENCE_DEVICE{d->attribute_inputdata.attribute_triggeroutput.device_plc, d->byte_device};
    e.Adjusted_Device = d->device_plc;
    e.Denbun_Table_No = d->index_serial_no;
    e.Triggerontime = d->attribute_inputdata.attribute_triggeroutput.on_time;
    return append_scantable_entry(&e, sizeof e);
}
}  // namespace

void set_input_range(uint8_t data_type, const ATTRIBUTE_CHECKINPUT* attr, INPUT_RANGE* range) {
    auto widen = [data_type](DATA_SIZE v) -> uint32_t {
        switch (data_type) {
        case DATA_TYPE_FLT:
        case DATA_TYPE_BCD8:
        case DATA_TYPE_HEX8:
        case DATA_TYPE_US32:
        case DATA_TYPE_S32: return v.value32;
        // The sign is extended before the value becomes unsigned: 0xFFFE as S16 gives 0xFFFFFFFE
        // (-2), while an unsigned 16-bit format gives 0x0000FFFE (65534). Floats take the 32-bit
        // branch, which copies their bit pattern without converting it.
        case DATA_TYPE_S16: return uint32_t(int32_t(int16_t(v.value16)));
        default: return v.value16;
        }
    };
    range->MaxInput = widen(attr->maxvalue);
    range->MinInput = widen(attr->minvalue);
}

// Each step relies on the order of appends, because most links point at the entry right behind.
// The cursor, redraw and event entries come before the drawing entry they refer to, so their links
// are filled in once its address is known. Every path returns 0, a full table included; entries
// appended up to then stay in the table.
int Make_Scantable_Kybd_Exe_DataInput(const CUSTOM_DATA* stdata, const RECT* rect, const MARGINMASK* mask,
                                      uint8_t beams, INF_ADDRESS_DATA** inf_adr, uint8_t* inf_adr_cnt) {
    const CUSTOM_DATA* d = stdata;
    // Records one link for the index watcher and moves the caller's pointer and count together. It
    // does nothing for a failed append, a part without an index or a full list. The count comes
    // from the caller and already includes the links found there. An indexed part with a trigger
    // offers six entries from this function: event, escape, two writes and two triggers.
    auto collect = [&](const uchar* entry, size_t offset) {
        if (entry == nullptr || !d->is_index || *inf_adr_cnt >= DATA_INDEX_LINK_MAX) return;
        put_le32(&(*inf_adr)->Address_Table, uint32_t(scantable_link(entry)));
        (*inf_adr)->Address_Write = uint8_t(offset);
        ++*inf_adr;
        ++*inf_adr_cnt;
    };
    const DATA_INPUT_VALUES values = input_values(d, beams);
    INPUT_RANGE range{};
    set_input_range(d->data_format.code_data, &d->attribute_inputdata.attribute_checkinput, &range);
    SCALING_RANGE scaling{};
    fill_scaling(&d->data_format, &scaling);

    // The redraw of the text box, woken only through its link.
    if (append_input_groupchange() == nullptr) return 0;
    // The redraw builder gets a copy, so the caller's const rectangle cannot change.
    RECT box = *rect;
    uchar* redraw = Make_Scantable_Redraw(&box);
    if (redraw == nullptr) return 0;
    clear_scan_active(redraw);

    // The cursor: a blink-timer entry that reverses the typed text's cell.
    if (append_input_groupchange() == nullptr) return 0;
    // The builder below returns only a status, so the address of its entry is taken beforehand;
    // the link is patched through it later. Nothing may be appended between this line and that
    // call.
    uchar* cursor = NexttableAddress;
    REVERSE_CONTROL cursor_image{};
    if (Make_Scantable_Control_Reverse(d->reversal_normal.code, REVERSE_PART_DATA, 1, 1, &cursor_image) != 0)
        return 0;

    DATA_INPUTEVENT ev{};
    ev.Scan_Header = SCAN_HEADER{int16_t(sizeof ev), SCAN_ACTIVE | SCAN_EXTEND, EXT_ENABLE_INPUT, FUNC_DATA_INPUTEVENT};
    ev.Attribute_Setting = d->attribute_inputdata.attribute_setting;
    START_INP_CORE& c = ev.start_inp_core;
    c.Condition_Output = d->attribute_inputdata.condition_output;
    c.Data_Format = d->data_format.code_data;
    c.Display_Beams = beams;
    c.Attribute_Decimal_Point = d->attribute_decimal_point;
    c.Style_Display = d->style_display;
    // The keyboard number, for example 2 for a Condition_Output of 0x25.
    c.No_Part = uint8_t(d->attribute_inputdata.condition_output >> KEYBOARD_NUMBER_SHIFT);
    c.No_DataPart = No_Datapart;
    c.Reference_Device_Data = REFERENCE_DEVICE{d->device_plc, d->byte_device};
    c.Adjusted_Device_Data = d->device_plc;
    c.Denbun_Table_No = d->index_serial_no;
    c.Rank_Datareference = d->rank_datareference;
    c.Scaling = d->data_format.scaling;
    c.scaling_range = scaling;
    uchar* event = append_scantable_entry(&ev, sizeof ev);
    if (event == nullptr) return 0;
    // The field lies inside a nested structure, so both offsets are added. collect stores the sum
    // in eight bits, so the field has to stay within the first 256 bytes of the entry.
    collect(event, offsetof(DATA_INPUTEVENT, start_inp_core) + offsetof(START_INP_CORE, Adjusted_Device_Data));

    if (append_input_groupchange() == nullptr) return 0;
    DATA_DATAINPUT key{};
    key.Scan_Header = SCAN_HEADER{int16_t(sizeof key), SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_DATAINPUT};
    key.values = values;
    // Links to the drawing entry, which therefore has to be the next append.
    if (append_linked_ahead(key, offsetof(DATA_DATAINPUT, Address_Table), 0) == nullptr) return 0;

    DATA_DRAWINGTASK_INPUT dr{};
    // When the screen is rebuilt while this part is being entered, the input drawing starts
    // active; otherwise it waits for an entry that links to it.
    const uint8_t drawing_attr = uint8_t(SCAN_DRAWTASK | (is_inputting_data(No_Datapart) ? SCAN_ACTIVE : 0));
    dr.Scan_Header = SCAN_HEADER{int16_t(sizeof dr), drawing_attr, 0, FUNC_DATA_DRAWINGTASK_INPUT};
    dr.Coordinates_Drawing = *rect;
    std::memcpy(&dr.Mask_Pattern_Drawing, mask, sizeof dr.Mask_Pattern_Drawing);
    // TrueType parts are described by height, width and a font number looked up from the stored
    // fonts. Other fonts use only the size code, and Font_Num and Width stay 0.
    if (input_font_truetype(d->font)) {
        BYTE work[4];
        dr.Font_Num = uint8_t(search_true_type_num(d->height, d->width, d->font_name_size,
                                                   reinterpret_cast<const BYTE*>(d->font_name), work));
        dr.Size = d->height;
        dr.Width = d->width;
    } else {
        dr.Size = d->size;
    }
    // The whole range 0x20 to 0x3F is drawn as 0x1F during input: 0x25 becomes 0x1F, while 0x12
    // stays 0x12.
    dr.Font = (d->font >= 0x20 && d->font <= 0x3F) ? uint8_t(0x1F) : d->font;
    dr.Color_Char = d->color_numericalvalue;
    if (d->backcolor != 0) dr.Color_Background = d->color_backcolor;
    dr.Frame = d->framedisplay;
    dr.Color_Frame = d->color_frame;
    dr.Kind_Line = d->kind_line;
    dr.show_status = 1;
    dr.values = values;
    uchar* drawing = append_scantable_entry(&dr, sizeof dr);
    if (drawing == nullptr) return 0;
    // The drawing entry now has an address, so the three earlier entries can be pointed at it. The
    // cursor writes into Attribute_Reversal; the redraw and event entries get only their link
    // here.
    put_le32(cursor + offsetof(REVERSE_CONTROL, Address_Table), uint32_t(scantable_link(drawing)));
    cursor[offsetof(REVERSE_CONTROL, Address_Write)] = offsetof(DATA_DRAWINGTASK_INPUT, Attribute_Reversal);
    put_le32(redraw + offsetof(REDRAW_CONTROL, Address_Table), uint32_t(scantable_link(drawing)));
    put_le32(event + offsetof(DATA_INPUTEVENT, start_inp_core) + offsetof(START_INP_CORE, Address_Table),
             uint32_t(scantable_link(drawing)));

    // Escape.
    if (append_input_groupchange() == nullptr) return 0;
    DATA_ESCINPUT esc{};
    esc.Scan_Header = SCAN_HEADER{int16_t(sizeof esc), SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_ESCINPUT};
    if (append_linked_ahead(esc, offsetof(DATA_ESCINPUT, Address_Table), 0) == nullptr) return 0;
    collect(append_comtask_esc(d), offsetof(DATA_COMTASK_ESC, Adjusted_Device));

    // Enter from the keyboard, then a second touch on the part.
    const uint8_t value_write = offsetof(DATA_COMTASK, Value_Device);
    if (append_input_groupchange() == nullptr) return 0;
    DATA_ENTINPUT_FOR_COM ent{};
    ent.Scan_Header = SCAN_HEADER{int16_t(sizeof ent), SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_ENTINPUT_FOR_COM};
    ent.input_range = range;
    ent.values = values;
    ent.Rank_Datareference = d->rank_datareference;
    ent.Scaling = d->data_format.scaling;
    ent.scaling_range = scaling;
    // value_write makes this entry's link point at Value_Device of the write task appended next,
    // so that task must follow at once.
    if (append_linked_ahead(ent, offsetof(DATA_ENTINPUT_FOR_COM, Address_Table), value_write) == nullptr) return 0;
    collect(append_comtask(d), offsetof(DATA_COMTASK, Adjusted_Device));

    RECT touch_rect = *rect;
    // The returned area is copied out at once because it is needed again for the trigger touch
    // entry at the end.
    const TOUCH_AREA touch = *rect_to_touch_area(&touch_rect);
    if (append_input_groupchange() == nullptr) return 0;
    DATA_REPUSHDOWN_FOR_COM push{};
    push.Scan_Header = SCAN_HEADER{int16_t(sizeof push), SCAN_TOUCH_ON, 0, FUNC_DATA_REPUSHDOWN_FOR_COM};
    push.Coordinates_Real = touch;
    push.input_range = range;
    push.values = values;
    push.Rank_Datareference = d->rank_datareference;
    push.Scaling = d->data_format.scaling;
    push.scaling_range = scaling;
    if (append_linked_ahead(push, offsetof(DATA_REPUSHDOWN_FOR_COM, Address_Table), value_write) == nullptr)
        return 0;
    collect(append_comtask(d), offsetof(DATA_COMTASK, Adjusted_Device));

    // Parts without a trigger output end here. With one, a second enter entry and a second touch
    // entry are added beside the write pair, each followed by its own trigger task.
    if ((d->attribute_inputdata.attribute_setting & DATA_INPUT_TRIGGER) == 0) return 0;
    if (append_input_groupchange() == nullptr) return 0;
    // The trigger entries check the same range but carry no scaling, and their write offset is 0
    // instead of that of Value_Device.
    DATA_ENTINPUT_FOR_TRIGGER et{};
    et.Scan_Header = SCAN_HEADER{int16_t(sizeof et), SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_ENTINPUT_FOR_TRIGGER};
    et.input_range = range;
    et.values = values;
    et.Rank_Datareference = d->rank_datareference;
    if (append_linked_ahead(et, offsetof(DATA_ENTINPUT_FOR_TRIGGER, Address_Table), 0) == nullptr) return 0;
    collect(append_triggeron(d), offsetof(DATA_TRIGGERON, Adjusted_Device));
    if (append_input_groupchange() == nullptr) return 0;
    DATA_REPUSHDOWN_FOR_TRIGGER pt{};
    pt.Scan_Header = SCAN_HEADER{int16_t(sizeof pt), SCAN_TOUCH_ON, 0, FUNC_DATA_REPUSHDOWN_FOR_TRIGGER};
    pt.Coordinates_Real = touch;
    pt.input_range = range;
    pt.values = values;
    pt.Rank_Datareference = d->rank_datareference;
    if (append_linked_ahead(pt, offsetof(DATA_REPUSHDOWN_FOR_TRIGGER, Address_Table), 0) == nullptr) return 0;
    collect(append_triggeron(d), offsetof(DATA_TRIGGERON, Adjusted_Device));
    return 0;
}
