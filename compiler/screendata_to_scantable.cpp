// The screen compiler driver: lays out a compile's work memory, draws the
// base screen, reads the directory and the attribute section, walks the
// part records and hands each part to its decoder and builder, and ends the
// screen segment. Also the walks of a record's head that other subsystems
// use, and the information-block query on stored data files.
#include "compiler/screendata_to_scantable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_path.h"
#include "compiler/analysis_data.h"
#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "compiler/clock_bargraph.h"
#include "compiler/custom_lamp_message.h"
#include "compiler/custom_switch.h"
#include "compiler/make_scantable_data_main.h"
#include "compiler/plc_com_error.h"
#include "compiler/scantable_build.h"
#include "compiler/self_built_parts.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/rect_geometry.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/basic_com.h"
#include "store/data_file.h"
#include "store/machine_config.h"

MEM_MNG Analysis_data_work = {};
uint32_t Nokori = 0;
uint16_t counter_analysis_part = 0;
uint16_t cnt_custom_part = 0;
uint16_t No_Datapart = 1;
uint8_t No_Linepart = 0;
int16_t No_Datapart_UseIndexRef = 0;
uint8_t analysing_menu = 0;

namespace {

// The compile work span: memory-map areas 12, 2, 5 and 4, one behind the
// other.
constexpr int WORK_SPAN_FIRST = MMAP_ID_REFER_QUEUE;
constexpr int WORK_SPAN_LAST = MMAP_ID_FLOW_STRIP;

// Attribute section: the second offset word.
constexpr uint64_t ATTR_SECOND_WORD_POS = 4;
// The part-record area counts from the second offset word: its length is
// b - a + 4 minus the attribute bytes, the 5-byte end record included.
constexpr int64_t PART_AREA_BIAS = 4;

// The flowing message is drawn again at the first walk of a new screen.
constexpr uint16_t FUNC_FLOW_INITEXEC = 0x9B;

// An easy part: code, byte_part (1-4), 2 bytes, byte_for_edtool (7-10).
constexpr uint32_t EASY_PART_HEAD_BYTES = 11;
constexpr uint32_t EASY_PART_EDTOOL_POS = 7;

// From this format version on, the switch and alarm-list decoders find
// their bitmaps by part code and number.
constexpr int16_t VERSION_DIRECTORY_LOOKUP = 1040;
// Alarm groups the alarm-history setting can enable, and the list mode
// that does not depend on one.
constexpr uint8_t ALARM_GROUPS = 8;
constexpr uint8_t ALARM_LIST_OCCURRING = 1;

// Bytes of SearchFileInfo's block: its offset lies at file offset 14, less 22.
constexpr off_t FILE_INFO_OFFSET_POS = 14;
constexpr uint32_t FILE_INFO_BIAS = 22;

uchar file_info_buffer[FILE_INFO_BYTES];

// The decoded records of one compile, held in the work span.
struct CompileRecords {
    BASESCREEN* basescreen;
    ATTRIBUTE* attribute;
    LEN_ANALYSIS* length;
    CUSTOM_LAMP_MESSAGE* lamp;
    CUSTOM_DATA* data;
    CUSTOM_SWITCH* sw;
    CUSTOM_BARGRAPH* bargraph;
    CUSTOM_CLOCK* clock;
    EASY_PART* easy;
    SCAN_HEADER* entry;  // a 6-byte entry buffer
    CUSTOM_DATA* data_for_key;
    COLOR_FACT* color_fact;
};

bool is_menu_run_mode(RUN_MODE mode) {
    return mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_ENV ||
           mode == RUNMODE_SET_SHUKKA;
}

// Holds one record in the work span. The records hold pointers and wide
// fields, and the one before may end anywhere: each starts on its own
// type's boundary, the bytes skipped to reach it held with it.
template <typename T>
bool hold(T** record) {
    const uintptr_t next = Analysis_data_work.next_addr;
    const uintptr_t skip = (alignof(T) - next % alignof(T)) % alignof(T);
    auto* held = static_cast<uchar*>(hold_memory(&Analysis_data_work, int32_t(skip + sizeof(T))));
    *record = held != nullptr ? reinterpret_cast<T*>(held + skip) : nullptr;
    if (*record != nullptr) return true;
    put_message("MEMORY MAP : SRAM OVER [%d]=%d", WORK_SPAN_FIRST, int(sizeof(T)));
    return false;
}

// Points the work memory at the span, holds the compile's records and
// zeroes the span (the records included). False, after the internal-fault
// message, when the span is missing or too small.
bool lay_out_work_span(CompileRecords* r) {
    void* span = get_mmap_address(WORK_SPAN_FIRST);
    const int32_t span_bytes = get_mmap_area_length(WORK_SPAN_FIRST, WORK_SPAN_LAST);
    if (span == nullptr || span_bytes <= 0) {
        put_message("MEMORY MAP : SRAM OVER [%d]=%d", WORK_SPAN_FIRST, int(span_bytes));
        return false;
    }
    assign_memory(&Analysis_data_work, span);
    set_memory_max_length(&Analysis_data_work, uint32_t(span_bytes));
    Nokori = uint32_t(span_bytes);
    const bool held = hold(&r->basescreen) && hold(&r->attribute) && hold(&r->length) && hold(&r->lamp) &&
                      hold(&r->data) && hold(&r->sw) && hold(&r->bargraph) && hold(&r->clock) &&
                      hold(&r->easy) && hold(&r->entry) &&
                      hold(&r->data_for_key) && hold(&r->color_fact);
    if (!held) return false;
    std::memset(span, 0, size_t(span_bytes));
    std::memset(&partbitaddress, 0, sizeof partbitaddress);
    partbitaddress_rows = 0;
    return true;
}

void reset_counters() {
    No_Datapart = 1;
    No_Linepart = 0;
    counter_analysis_part = 0;
    cnt_custom_part = 0;
    No_Datapart_UseIndexRef = 0;
}

// Portrait on a vertical-mount model, except the landscape-only screens.
void choose_orientation(uint16_t scr) {
    set_vertical_type(is_vertical_model() && !is_landscape_only_screen(scr) ? TRUE : FALSE);
}

// The base canvas goes to the LCD at once, with the battery mark and the
// error box, unless a menu run mode shows it later or the screen is only
// redrawn in place; then the screen's backlight.
void show_base_screen(uint16_t scr) {
    const bool shown_later = (is_menu_run_mode(machine_info.run_mode) && !is_monitor_screen(scr)) ||
                             is_chgscr_redrawing;
    if (!shown_later) {
        forward_bitmap_mask_core(&display_rect, &real_rect, MMAP_ID_BASE_CANVAS, MMAP_ID_LCD, &vdisplay_rect,
                                 &real_rect, get_marginmask_rect(&display_rect));
        check_draw_battery_mark();
        redraw_error_code();
    }
#if !PANEL_RGB565
    if (is_enabled_backlight_basic_com() || is_chgscr_redrawing) return;
    if (curr_screen.backlightcolor != machine_info_backlightcolor) {
        machine_info_backlightcolor = curr_screen.backlightcolor;
        int white = 0, red = 0;
        if (machine_info_backlightcolor >= 1 && machine_info_backlightcolor <= BACKLIGHT_COLORS) {
            const BACKLIGHT_LED_BRIGHTNESS& row = machine_info_backlight_led_brightness[machine_info_backlightcolor - 1];
            const int level = machine_info_brightness < BRIGHTNESS_LEVELS ? machine_info_brightness : BRIGHTNESS_LEVELS - 1;
            white = row.led_white[level];
            red = row.led_red[level];
        }
        set_backlight_bright_white(white);
        set_backlight_bright_red(red);
        if (machine_info.backlight_on) set_backlight(1);
    }
    machine_info_backlightblink = curr_screen.backlightblink;
    set_backlight_only(1);
    set_backlight_on();
#else
    if (!shown_later && !is_enabled_backlight_basic_com()) set_backlight_on();
#endif
}

// FLOW_INITEXEC: a lone head that queues the flowing message's redraw.
void append_flow_initexec(SCAN_HEADER* entry) {
    auto* e = reinterpret_cast<uchar*>(entry);
    std::memset(e, 0, sizeof(SCAN_HEADER));
    put_le16(e + SCAN_TBL_BYTES_OFFSET, sizeof(SCAN_HEADER));
    e[SCAN_TBL_ATTR_OFFSET] = SCAN_ACTIVE | SCAN_DRAWTASK;
    put_le16(e + SCAN_FUNC_CODE_OFFSET, FUNC_FLOW_INITEXEC);
    append_scantable_entry(e, sizeof(SCAN_HEADER));
}

bool is_shown_at_security_level(const SECURITY_INFO& security) {
    return machine_config.security_config.setting == 0 ||
           machine_info.security_level >= security.level_security_display;
}

// A lamp, message or switch left out still steps the directory counter past
// its bitmaps.
void skip_custom_part_bitmaps(uint16_t number_of_replace) {
    counter_analysis_part = uint16_t(counter_analysis_part + (number_of_replace != 0 ? number_of_replace : 1));
}

// Builds the composite of kind `kind` once its records are decoded. An
// easy-switch container builds a switch only when a switch record was
// decoded inside it: the switch record is shared by every switch of the
// screen, and without one of its own the container would rebuild the last.
void build_composite(int kind, const CompileRecords& r, bool switch_decoded) {
    switch (kind) {
    case PART_CLOCK:
        if (is_shown_at_security_level(r.clock->security_info) && check_com_error_clock(r.clock) == 0)
            Make_Scantable_Clock(r.clock);
        break;
    case PART_DATA:
        // On a keyboard screen opened for an entry the entered part is built
        // after the loop instead.
        if (!is_board_scr() && is_shown_at_security_level(r.data->security_info) && check_com_error_data(r.data) == 0)
            Make_Scantable_Data_Main(r.data, r.data_for_key, r.basescreen);
        break;
    case PART_BARGRAPH:
        if (is_shown_at_security_level(r.bargraph->security_info) && check_com_error_bargraph(r.bargraph) == 0)
            Make_Scantable_Bargraph(r.bargraph, r.basescreen);
        break;
    case PART_LAMP_MESSAGE:
        if (is_shown_at_security_level(r.lamp->security_info) && check_com_error_lamp(r.lamp) == 0)
            Make_Scantable_Custom_Display(r.lamp, r.basescreen, &partbitaddress);
        else
            skip_custom_part_bitmaps(r.lamp->replace_condition.number_of_replace);
        ++cnt_custom_part;
        break;
    case PART_EASY_SWITCH_97:
    case PART_EASY_SWITCH_98:
        if (!switch_decoded) break;
        if (is_shown_at_security_level(r.sw->security_info) && check_com_error_switch(r.sw) == 0)
            Make_Scantable_Switch(r.sw, r.basescreen, &partbitaddress);
        else
            skip_custom_part_bitmaps(r.sw->replace_condition.number_of_replace);
        ++cnt_custom_part;
        break;
    default:
        break;
    }
}

// A part the compiler cannot build (a refused value, a record that does not
// fit its file): what its decoders appended goes, the counters step over it
// as over a part left out for security, and it is counted.
void leave_out_composite(int kind, const CompileRecords& r, bool switch_decoded, uchar* entries, uint8_t code) {
    NexttableAddress = entries;
    switch (kind) {
    case PART_LAMP_MESSAGE:
        skip_custom_part_bitmaps(r.lamp->replace_condition.number_of_replace);
        ++cnt_custom_part;
        break;
    case PART_EASY_SWITCH_97:
    case PART_EASY_SWITCH_98:
        if (!switch_decoded) break;
        skip_custom_part_bitmaps(r.sw->replace_condition.number_of_replace);
        ++cnt_custom_part;
        break;
    default:
        break;
    }
    if (code == PART_ALARM_LIST) init_alarmlist_use();
    put_message("screen %u: part %u left out", unsigned(curr_screen.screen_no), unsigned(code));
    count_analysis_left_out();
}

// Text and figures are drawn into the base bitmaps by the PC tool: their
// records are only stepped over.
uint64_t Analysis_character(const uchar* format, LEN_ANALYSIS* length) {
    const uint64_t bytes = PART_HEAD_BYTES + uint64_t(get_be32(format + 1));
    length->character = uint32_t(bytes);
    return bytes;
}

uint64_t Analysis_figure(const uchar* format, LEN_ANALYSIS* length) {
    const uint64_t bytes = PART_HEAD_BYTES + uint64_t(get_be32(format + 1));
    length->figure = uint32_t(bytes);
    return bytes;
}

// An easy part's own bytes: its head and the block only the PC tool reads.
uint64_t Analysis_easy_part(const uchar* format, LEN_ANALYSIS* length, EASY_PART* stdata) {
    if (!check_analysis_read(format, EASY_PART_HEAD_BYTES)) return 0;
    stdata->byte_part = get_be32(format + 1);
    stdata->byte_for_edtool = get_be32(format + EASY_PART_EDTOOL_POS);
    const uint64_t bytes = EASY_PART_HEAD_BYTES + uint64_t(stdata->byte_for_edtool);
    length->easy_part = uint32_t(bytes);
    return bytes;
}

bool is_character_code(uint8_t code) {
    return (code >= 1 && code <= 3) || (code >= 7 && code <= 9);
}

// The alarm-list entries stay unless their group is not enabled; system
// lists and lists of the alarms now occurring do not depend on a group.
bool keeps_alarm_list(uint16_t scr, uint8_t display_mode, uint8_t group) {
    if (is_sysmenu_screen(scr) || (is_keyboard_screen(scr) && !is_user_keyboard_screen(scr)) ||
        (scr & 0xF0FF) == 0xE0FF || scr == 0xE210 || display_mode == ALARM_LIST_OCCURRING)
        return true;
    return group < ALARM_GROUPS && (machine_config.alarm_history.setting & (1u << group)) != 0;
}

// The part-record loop. R: bytes left in the part-record area; K: the kind
// of the open composite; C: the bytes it still owes.
//
// A part whose record does not fit the file (its head or its stated length
// passes the file's end, or its decoder reads past it) is left out and
// counted; what lies before it stays built and the screen is shown. A part
// holding a value the panel refuses is left out and counted the same way,
// and the loop goes on behind it.
int compile_part_records(uchar* cursor, int64_t R, const CompileRecords& r) {
    const uint16_t scr = curr_screen.screen_no;
    const RECORD_READER file = *get_analysis_bound();
    int K = 0;
    int64_t C = 0;
    // The part being compiled: its first record's code, where its entries
    // begin, and whether a switch record was decoded inside it.
    uint8_t part_code = 0;
    uchar* part_entries = NexttableAddress;
    bool switch_decoded = false;
    auto leave_out_open_part = [&] {
        if (C > 0) leave_out_composite(K, r, switch_decoded, part_entries, part_code);
    };
    while (R > 0) {
        const bool begins_part = C == 0;
        if (!check_analysis_read(cursor, PART_HEAD_BYTES)) {
            // The file ends inside a record's head (or, without its end
            // record, right behind the last part).
            set_analysis_bound(&file);
            if (!begins_part) {
                leave_out_open_part();
            } else if (get_analysis_room(cursor) > 0) {
                leave_out_composite(0, r, false, NexttableAddress, cursor[0]);
            }
            return OK;
        }
        const uint8_t code = cursor[0];
        const int64_t part_bytes = int64_t(get_be32(cursor + 1)) + PART_HEAD_BYTES;
        if (begins_part) {
            clear_analysis_record_refused();
            part_code = code;
            part_entries = NexttableAddress;
            switch_decoded = false;
        }
        // The record as its head frames it must lie in the file.
        if (code != PART_END && !check_analysis_read(cursor, uint64_t(part_bytes))) {
            set_analysis_bound(&file);
            if (begins_part) {
                leave_out_composite(0, r, false, part_entries, code);
            } else {
                leave_out_open_part();
            }
            return OK;
        }
        uchar* const entries_before = NexttableAddress;
        uint64_t D = 0;
        bool opens = false;
        switch (code) {
        case PART_LAMP_MESSAGE:
            Analysis_custom_lamp_message(cursor, r.length, r.lamp);
            D = r.length->custom_lamp_message;
            opens = true;
            K = PART_LAMP_MESSAGE;
            break;
        case PART_DATA:
            Analysis_data(cursor, r.length, r.data, No_Datapart_UseIndexRef);
            D = r.length->partdata;
            opens = true;
            K = PART_DATA;
            break;
        case PART_SWITCH:
        case PART_SWITCH_51:
        case PART_SWITCH_52:
        case PART_SWITCH_53:
            Analysis_custom_switch(cursor, r.length, r.sw);
            D = r.length->custom_switch;
            opens = true;
            K = PART_EASY_SWITCH_98;
            switch_decoded = true;
            break;
        case PART_LINEGRAPH: {
            uint32_t len_part = 0;
            uint8_t keep = 1;
            Analysis_linegraph(cursor, r.length, &len_part, r.basescreen, &partbitaddress, &keep);
            D = r.length->custom_linegraph;
            opens = true;
            if (!keep) NexttableAddress = entries_before;
            break;
        }
        case PART_BARGRAPH:
            Analysis_circle_bargraph(cursor, r.length, r.bargraph);
            D = r.length->custom_bargraph;
            opens = true;
            K = PART_BARGRAPH;
            break;
        case PART_CLOCK:
            Analysis_clock(cursor, r.length, r.clock);
            D = r.length->custom_clock;
            opens = true;
            K = PART_CLOCK;
            break;
        case PART_KEYBOARD: {
            uint32_t len_part = 0;
            uint8_t keep = 1;
            Analysis_keyboard(cursor, r.length, r.basescreen, r.sw, &len_part, &partbitaddress, &keep);
            D = r.length->keyboard;
            opens = true;
            if (!keep) NexttableAddress = entries_before;
            break;
        }
        case PART_ALARM_LIST: {
            uint32_t len_part = 0;
            uint8_t keep = 1, display_mode = 0, group = 0;
            Analysis_alarm_list(cursor, r.length, &len_part, r.basescreen, &partbitaddress, &display_mode, &group,
                                &keep);
            D = r.length->alarm_list;
            opens = true;
            if (!keep) {
                NexttableAddress = entries_before;
                init_alarmlist_use();
            } else if (!keeps_alarm_list(scr, display_mode, group)) {
                NexttableAddress = entries_before;
            }
            break;
        }
        case PART_EASY:
        case PART_EASY_108:
            D = Analysis_easy_part(cursor, r.length, r.easy);
            opens = true;
            break;
        case PART_EASY_SWITCH_97:
        case PART_EASY_SWITCH_98:
            D = Analysis_easy_part(cursor, r.length, r.easy);
            opens = true;
            K = code;
            break;
        case PART_END:
            D = PART_HEAD_BYTES;
            break;
        default:
            D = is_character_code(code) ? Analysis_character(cursor, r.length) : Analysis_figure(cursor, r.length);
            break;
        }
        // What the decoder took must lie in the file as well.
        if (!is_analysis_overrun() && D >= PART_HEAD_BYTES) check_analysis_read(cursor, D);
        if (is_analysis_overrun()) {
            // The decoder reached past the file's end, though the record's
            // head says it fits: the part is left out and the loop goes on
            // behind the record.
            set_analysis_bound(&file);
            refuse_analysis_record();
            D = uint64_t(part_bytes);
        }
        if (D < PART_HEAD_BYTES) return NG;
        if (opens) C = part_bytes;

        cursor += D;
        R -= int64_t(D);
        if (C == 0) continue;
        C -= int64_t(D);
        if (C == 0) {
            if (is_analysis_record_refused()) {
                leave_out_composite(K, r, switch_decoded, part_entries, part_code);
            } else {
                build_composite(K, r, switch_decoded);
            }
            K = 0;
        } else if (C < 0) {
            return NG;
        }
    }
    return OK;
}

// On a keyboard screen opened for a data entry, the entered part is decoded
// again from its own record and built with the keyboard screen's last data
// part as its key side.
void build_entered_data_part(const CompileRecords& r) {
    if (!is_board_scr()) return;
    uchar* part = get_addr_dataparts();
    if (part == nullptr) return;
    RECORD_READER screen_bound = *get_analysis_bound();
    const BYTE screen_bank = get_from_curr_bank();
    from_bank_enabled(from_bank_info[get_bank_index_dataparts() < 2 ? get_bank_index_dataparts() : 1].bank_num);
    // The record was inside its file when its own screen was compiled; its
    // stated length bounds the decoding now.
    const auto* start = static_cast<const uchar*>(part);
    const RECORD_READER part_bound = {start, start + PART_HEAD_BYTES + get_be32(part + 1), false};
    set_analysis_bound(&part_bound);
    clear_analysis_record_refused();
    Analysis_data(part, r.length, r.data_for_key, No_Datapart_UseIndexRef);
    const bool decoded = !is_analysis_overrun() && !is_analysis_record_refused();
    clear_analysis_record_refused();
    set_analysis_bound(&screen_bound);
    from_bank_enabled(screen_bank);
    if (decoded && check_com_error_data(r.data_for_key) == 0) Make_Scantable_Data_Main(r.data_for_key, r.data, r.basescreen);
}

// Steps 1-14 of a compile; the caller ends the segment.
int compile_screen(uchar* PartAddress) {
    CompileRecords r{};
    if (!lay_out_work_span(&r)) return NG;
    const uint16_t scr = curr_screen.screen_no;
    if (is_menu_screen(scr)) set_analysing_menu(1);
    reset_counters();

    RECORD_READER file = make_file_reader(PartAddress);
    set_analysis_bound(&file);
    // The bitmaps of the screen shown before are not this screen's.
    clear_bmp_stored_lengths();

    uchar* partbit_head = nullptr;
    int basebit_bank = 0, partbit_bank = 0;
    uchar* base_bitmaps = SearchAddressBasebit(PartAddress, r.color_fact, &partbit_head, &basebit_bank, &partbit_bank);
    if (base_bitmaps == nullptr) return NG;
    partbitaddress.Address_Partbitdata[0] = partbit_head;

    choose_orientation(scr);
    draw_background_pattern(&r.color_fact->ptrn_clr, &r.color_fact->back_clr, r.color_fact->ptrn_kind);

    DWORD byte_base = 0;
    DWORD cnt = Analysis_BaseScreen(PartAddress, r.basescreen, base_bitmaps, basebit_bank, TRUE, &byte_base);
    if (cnt == 0) return NG;
    r.length->basescreen = cnt;
    if (Analysis_PartsBitdata(PartAddress + cnt, r.basescreen, &partbitaddress, partbit_bank, &cnt) != OK) return NG;
    // Behind the directory: the base and the part bitmap data, then the
    // attribute section (the head walk has checked it lies in the file).
    const uint64_t attribute = uint64_t(cnt) + byte_base + r.basescreen->partbitdata.byte_part;

    NexttableAddress = get_screen_scantable();
    if (is_there_flowdisplay()) append_flow_initexec(r.entry);

    uchar* section = PartAddress + attribute;
    if (Analysis_Attribute(section, r.attribute, r.length) != OK) return NG;

    show_base_screen(scr);

    const int64_t R = int64_t(r.attribute->byte_attribute) + PART_AREA_BIAS - int64_t(r.length->attribute);
    const int result = compile_part_records(section + r.length->attribute, R, r);
    if (result != OK) return NG;
    build_entered_data_part(r);
    return is_analysis_overrun() ? NG : OK;
}

}  // namespace

// ---- compile ------------------------------------------------------------------------------

int ScreendataToScantable(uchar* PartAddress) {
    // The end mark always goes behind what this compile appended, from the
    // screen segment's top on, even when the record fails early.
    NexttableAddress = get_screen_scantable();
    const int result = compile_screen(PartAddress);
    set_analysing_menu(0);
    clear_analysis_bound();
    clear_analysis_record_refused();
    set_screen_scantable_eot(NexttableAddress);
    restart_memory(&Analysis_data_work);
    return result;
}

void set_analysing_menu(uint8_t on_off) { analysing_menu = on_off; }

// ---- queries on screen records ----------------------------------------------------------------

uchar* SearchAddress_(uchar* PartAddress, BOOL /*is_alarm_sd*/) {
    RECORD_READER rd = make_file_reader(PartAddress);
    SCREEN_HEAD_LAYOUT layout{};
    if (!get_screen_head_layout(&rd, &layout) || !check_record_span(&rd, layout.attribute, ATTR_SECOND_WORD_POS + 4))
        return nullptr;
    return PartAddress + layout.attribute + ATTR_SECOND_WORD_POS;
}

void update_counter_analysis_part(uint8_t partCode, uint16_t partNo, uint8_t partNo2) {
    if (qv_file_version < VERSION_DIRECTORY_LOOKUP) return;
    for (int i = 0; i < partbitaddress_rows; ++i) {
        if (partbitaddress.partCode[i] == partCode && partbitaddress.partNo[i] == partNo &&
            partbitaddress.partNo2[i] == partNo2) {
            counter_analysis_part = uint16_t(i);
            return;
        }
    }
}

// ---- information block of a stored file -------------------------------------------------------

uchar* SearchFileInfo(BYTE file_type, WORD file_no, DWORD* read_pos) {
    const char* name = get_filename(1, file_type, file_no);
    // Read-only: a query never creates or changes the file.
    const int fd = ::open(board_path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PUT_ERRNO_MESSAGE("open");
        return nullptr;
    }
    uchar word[4];
    if (::lseek(fd, FILE_INFO_OFFSET_POS, SEEK_SET) < 0) {
        PUT_ERRNO_MESSAGE("lseek");
        ::close(fd);
        return nullptr;
    }
    const ssize_t got = ::read(fd, word, sizeof word);
    if (got != ssize_t(sizeof word)) {
        if (got >= 0) errno = EIO;
        PUT_ERRNO_MESSAGE("read");
        ::close(fd);
        return nullptr;
    }
    const uint64_t block = uint64_t(get_be32(word)) + FILE_INFO_BIAS;
    if (::lseek(fd, off_t(block), SEEK_SET) < 0) {
        PUT_ERRNO_MESSAGE("lseek");
        ::close(fd);
        return nullptr;
    }
    std::memset(file_info_buffer, 0, sizeof file_info_buffer);
    size_t have = 0;
    while (have < sizeof file_info_buffer) {
        const ssize_t n = ::read(fd, file_info_buffer + have, sizeof file_info_buffer - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            PUT_ERRNO_MESSAGE("read");
            ::close(fd);
            return nullptr;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    ::close(fd);
    *read_pos = DWORD(block);
    return file_info_buffer;
}
