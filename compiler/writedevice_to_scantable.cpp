// The write-device file: rows that write a device by themselves, at
// start-up (global rows, into the watch segment) or while a base screen is
// shown (screen rows, into the second global segment). Each row becomes
// condition chains, the row's gate entries and the switch write entry.
#include "compiler/writedevice_to_scantable.h"

#include <cstddef>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/common_analysis.h"
#include "compiler/custom_switch.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/scantable_build.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "scan/scan_switch.h"
#include "scan/scan_wrdev.h"
#include "scan/scanning.h"

namespace {

// The decoded row. Cleared before the first row only: a field a row does
// not carry keeps what an earlier row left.
typedef struct _WRITE_DEVICE_DATA {
    uint8_t byte_writedata;
    // Length of the row's name in bytes; the name itself is stepped over and not kept.
    uint8_t byte_name;
    uint8_t no;
    uint8_t flag_basespec;  // 0 global, 1 bound to baseimageno, else never compiled
    // Read only from rows whose flag_basespec is not 0. A global row carries no screen number, so
    // this field then still holds an earlier row's value.
    uint16_t baseimageno;
    // Nonzero when a condition record follows in the file. With 0 nothing follows,
    // common_condition_1 keeps old contents, and make_condition puts an always-on entry in its
    // place.
    uint8_t flag_cond_1;
    COMMON_CONDITION common_condition_1;
    uint8_t flag_cond_2;
    COMMON_CONDITION common_condition_2;
    // The action code and its operands. Which of its fields are meaningful depends on the code,
    // see operands_of; the others may stem from earlier rows.
    MODE_MOVEMENT mode_movement;
} WRITE_DEVICE_DATA;

constexpr uint8_t BASESPEC_GLOBAL = 0;
// Other values, such as 2, are decoded like a screen row, number included, so that the next row is
// found, but they never belong to a compile.
constexpr uint8_t BASESPEC_SCREEN = 1;

// Which operands an action code carries.
enum class Operands { none, bit_write, bit_read, word_const, word_const_origin, word_two, dword_const,
                      dword_const_origin, dword_two, digit, screen, alarm, character, group };

// Drives the decoding (take_operands), the value width and the choice of chain. A code that
// carries operands but is missing here would consume no bytes, and the rows behind it would be
// read from the wrong offset.
Operands operands_of(uint8_t c) {
    switch (c) {
    case 0x00: case 0x01: case 0x02:
        return Operands::bit_write;
    // One bit device like the codes above, but its present state is read before the write, so it
    // must be registered and needs a read entry.
    case 0x03:
        return Operands::bit_read;
    case 0x04:
        return Operands::word_const;
    case 0x05: case 0x0E: case 0x09: case 0x49: case 0xA5: case 0x8E: case 0xAE: case 0x29: case 0x69:
        return Operands::word_const_origin;
    case 0x06: case 0x0D: case 0x89: case 0xC9: case 0xA6: case 0xAD: case 0xA9: case 0xE9:
        return Operands::word_two;
    // Each 32-bit code is the word code with the same operands plus 0x10: 0x04 gives 0x14, 0x0E
    // gives 0x1E, 0xE9 gives 0xF9.
    case 0x14:
        return Operands::dword_const;
    case 0x15: case 0x1E: case 0x19: case 0x59: case 0xB5: case 0x9E: case 0xBE: case 0x39: case 0x79:
        return Operands::dword_const_origin;
    case 0x16: case 0x1D: case 0x99: case 0xD9: case 0xB6: case 0xBD: case 0xB9: case 0xF9:
        return Operands::dword_two;
    case 0x30: case 0x31:
        return Operands::digit;
    case 0x07: case 0x32:
        return Operands::screen;
    case 0x0A: case 0x1A: case 0x2A: case 0x3A: case 0x4A: case 0x5A: case 0x6A:
        return Operands::alarm;
    case 0x20:
        return Operands::character;
    case 0x21:
        return Operands::group;
    default:
        return Operands::none;
    }
}

// How the devices of the row being decoded are taken: registered for
// reading (as global or as screen devices) or only decoded.
struct RowDevices {
    // False for rows of another screen or another kind of call: their bytes are still consumed,
    // but their devices are not registered for reading.
    bool registered;
    bool global;
};

// One device reference; `read` devices are registered when the row's are.
void take_row_device(const uchar* format, DWORD* cnt, PLC_DEVICE* dev, int bytes, bool read, RowDevices how) {
    // `bytes` is the value width: 0 for a bit, 2 for a word, 4 for a double word. A device that is
    // only written is passed with set 0 even in a registered row, as no chain needs its current
    // value.
    const int set = read && how.registered ? 1 : 0;
    if (how.global) dtoDEV_for_global(format, dev, cnt, bytes, 0, set);
    else dtoDEV(format, dev, cnt, bytes, 0, set);
}

// Consumes the operands in file order and leaves *cnt on the first byte behind the row. It runs
// for rows that will not be built too, because the operand length follows from the code and the
// next row starts right after.
void take_operands(const uchar* format, DWORD* cnt, MODE_MOVEMENT* m, RowDevices how) {
    switch (operands_of(m->mode_movement_code)) {
    case Operands::bit_write:
        take_row_device(format, cnt, &m->outputdevice_plc, 0, false, how);
        break;
    case Operands::bit_read:
        take_row_device(format, cnt, &m->outputdevice_plc, 0, true, how);
        break;
    case Operands::word_const:
        take_row_device(format, cnt, &m->outputdevice_plc, 2, false, how);
        take_be16(format, cnt, &m->value_word);
        break;
    case Operands::word_const_origin:
        take_row_device(format, cnt, &m->outputdevice_plc, 2, false, how);
        // The constant lies between the two device references in the file, so these three reads
        // cannot change places.
        take_be16(format, cnt, &m->value_word);
        take_row_device(format, cnt, &m->originadddevice_plc, 2, true, how);
        break;
    case Operands::word_two:
        take_row_device(format, cnt, &m->outputdevice_plc, 2, false, how);
        take_row_device(format, cnt, &m->originadddevice_plc, 2, true, how);
        take_row_device(format, cnt, &m->adddevice_plc, 2, true, how);
        break;
    case Operands::dword_const:
        take_row_device(format, cnt, &m->outputdevice_plc, 4, false, how);
        take_be32(format, cnt, &m->value_dword);
        break;
    case Operands::dword_const_origin:
        take_row_device(format, cnt, &m->outputdevice_plc, 4, false, how);
        take_be32(format, cnt, &m->value_dword);
        take_row_device(format, cnt, &m->originadddevice_plc, 4, true, how);
        break;
    case Operands::dword_two:
        take_row_device(format, cnt, &m->outputdevice_plc, 4, false, how);
        take_row_device(format, cnt, &m->originadddevice_plc, 4, true, how);
        take_row_device(format, cnt, &m->adddevice_plc, 4, true, how);
        break;
    case Operands::digit:
        // The output device is read as well as written here: the row changes a digit of the value
        // it already holds.
        take_row_device(format, cnt, &m->outputdevice_plc, 2, true, how);
        take_u8(format, cnt, &m->no_digit);
        // The maximum comes before the minimum in the file.
        take_u8(format, cnt, &m->value_max);
        take_u8(format, cnt, &m->value_min);
        break;
    case Operands::screen: {
        uint8_t b[3] = {};
        for (uint8_t& v : b) take_u8(format, cnt, &v);
        // A 24-bit big-endian number: the bytes 0x00, 0x03, 0xE8 give 1000.
        m->no_image = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
        break;
    }
    case Operands::alarm:
        take_be16(format, cnt, &m->no_part_alarmlist);
        break;
    case Operands::character:
        take_u8(format, cnt, &m->code_character);
        break;
    case Operands::group:
        take_u8(format, cnt, &m->no_group);
        break;
    case Operands::none:
        break;
    }
}

// True for the kinds in which take_operands marks a device as read. make_row_chain then puts a
// read entry before the write entry, so a new kind that reads a device must be added here, in
// take_operands and, unless it is a bit, in value_width.
bool reads_current_value(uint8_t c) {
    switch (operands_of(c)) {
    case Operands::bit_read: case Operands::word_const_origin: case Operands::word_two:
    case Operands::dword_const_origin: case Operands::dword_two: case Operands::digit:
        return true;
    default:
        return false;
    }
}

// One compare operand of a condition: a device (registered, or stepped
// over) or a format byte and a constant.
void take_condition_operand(const uchar* format, DWORD* cnt, DEVICE_POINT_COMPARE* op, bool is_device,
                            bool is_32bit, RowDevices how) {
    if (is_device) {
        // An unregistered operand is not decoded; only the offset moves on by the fixed size of a
        // device reference, and op->dev_plc keeps its old contents.
        if (how.registered) take_row_device(format, cnt, &op->dev_plc, is_32bit ? 4 : 2, true, how);
        else skip_analysis_bytes(format, cnt, SCREEN_DEVREF_BYTES);
        return;
    }
    // A constant has a format byte in front of it, which a device operand does not have. The
    // constant takes 4 bytes with the 32-bit flag and 2 without.
    take_u8(format, cnt, &op->format);
    if (is_32bit) take_be32(format, cnt, &op->value_dword);
    else take_be16(format, cnt, &op->value_word);
}

}  // namespace

// A condition of a write-device row. Unlike a part's condition the tested
// device's width follows bit 7 of the compare code for every kind.
STATUS Common_Analysis_Condition_for_DeviceWrite(const uchar* format, DWORD* cnt_data, COMMON_CONDITION* stdata,
                                                 int wherecall, uint8_t flag_basespec, int No_Screen,
                                                 uint16_t baseimageno) {
    const bool global_row = flag_basespec == BASESPEC_GLOBAL;
    // The same rule as `registered` in Analysis_write_device, which decides for the row's
    // operands. Both must change together, or a row would have its condition devices registered
    // and its operands not, or the reverse.
    const bool registered = wherecall == 1 ? global_row && No_Screen == -1
                                           : flag_basespec == BASESPEC_SCREEN && No_Screen != -1 &&
                                                 baseimageno == uint16_t(No_Screen);
    const RowDevices how{registered, wherecall == 1};
    if (!take_u8(format, cnt_data, &stdata->code_compare)) return NG;
    const uint8_t code = stdata->code_compare;
    const int kind = code & COMPARE_KIND_MASK;
    const bool is_32bit = (code & COMPARE_32BIT) != 0;
    PLC_DEVICE* tested = &stdata->device_origin_compare.dev_plc;
    if (registered) {
        take_row_device(format, cnt_data, tested, is_32bit ? 4 : 2, true, how);
    } else {
        // The tested device is decoded even in an unregistered row, since is_word_bit_condition
        // below needs it to tell whether a bit number byte follows.
        dtoDEV(format, tested, cnt_data, is_32bit ? 4 : 2, 0, 0);
    }
    // Kinds 0 and 1 test a bit and have no compare operand. A bit number byte follows only when
    // the bit lies in a word device.
    if (kind == 0 || kind == 1) {
        if (is_word_bit_condition(*tested) && take_u8(format, cnt_data, &stdata->device_origin_compare.no_bit) &&
            !check_word_bit_number(code, stdata->device_origin_compare.no_bit))
            return NG;
        return is_analysis_overrun() ? NG : OK;
    }
    take_condition_operand(format, cnt_data, &stdata->device_point_compare, (code & COMPARE_VAL1_DEVICE) != 0,
                           is_32bit, how);
    // Kinds 3 to 8 compare with one operand. Kind 2 and those above 8 take a second one, which
    // must be consumed here to keep the offset right.
    if (kind < 3 || kind > 8)
        take_condition_operand(format, cnt_data, &stdata->device_point_compare2, (code & COMPARE_VAL2_DEVICE) != 0,
                               is_32bit, how);
    return is_analysis_overrun() ? NG : OK;
}

// Appends the entry that passes a condition's result on: Address_Write is the offset of
// Flag_Condition inside the check entry that Address_Table leads to. The link is first set to the
// entry directly behind, which is right for condition 2; make_conditions re-points condition 1.
int Make_Scantable_WDevice_Condition(int No_Condition, WDEVICE_CONDITION* c) {
    std::memset(c, 0, sizeof *c);
    c->Scan_Header = SCAN_HEADER{int16_t(sizeof *c), SCAN_CHANGE_DEVICE, 0,
                                 No_Condition == 1 ? FUNC_WDEVICE_CONDITION1 : FUNC_WDEVICE_CONDITION2};
    c->Effect_Compare = 1;
    c->Address_Table = scantable_link(NexttableAddress + sizeof *c);
    c->Address_Write = offsetof(WDEVICE_CHECK_NOSCREEN, Flag_Condition);
    return append_scantable_entry(c, sizeof *c) != nullptr ? 0 : -1;
}

namespace {

// Appends the gate entry of a row, with its screen binding and action code. It links to whatever
// is appended next, so the caller must append the gated read or write entry directly after it. Its
// memory is released with the row by restart_memory.
int Make_Scantable_WDevice_CheckScreenNo(const WRITE_DEVICE_DATA* row) {
    auto* e = static_cast<WDEVICE_CHECK_NOSCREEN*>(hold_memory(&Analysis_data_work, sizeof(WDEVICE_CHECK_NOSCREEN)));
    if (e == nullptr) return -1;
    std::memset(e, 0, sizeof *e);
    e->Scan_Header = SCAN_HEADER{int16_t(sizeof *e), SCAN_CHANGE_DEVICE, 0, FUNC_WDEVICE_CHECK};
    e->Flag_Basescreen = row->flag_basespec;
    e->no_screen = row->baseimageno;
    e->mode_movement = row->mode_movement.mode_movement_code;
    e->Address_Table = scantable_link(NexttableAddress + sizeof *e);
    return append_scantable_entry(e, sizeof *e) != nullptr ? 0 : -1;
}

// Appends the entry that reacts to the cancelling of a momentary action. The link to the following
// entry is provisional: make_row_chain replaces it with the address of the OFF write once that
// exists.
int Make_Scantable_WDevice_MomentaryReset(WDEVICE_MOMENTARYRESET* e) {
    std::memset(e, 0, sizeof *e);
    e->Scan_Header = SCAN_HEADER{int16_t(sizeof *e), SCAN_ACTIVE | SCAN_EXTEND, EXT_CANCEL_MOMENT,
                                 FUNC_WDEVICE_MOMENTARYRESET};
    e->Address_Table = scantable_link(NexttableAddress + sizeof *e);
    return append_scantable_entry(e, sizeof *e) != nullptr ? 0 : -1;
}

// Pointers into the compile work memory, taken once by Analysis_write_device and reused for every
// row. The entry builders clear the condition, read and reset records before filling them; the row
// itself is not cleared.
struct RowBuffers {
    WRITE_DEVICE_DATA* row;
    WDEVICE_CONDITION* cond1;
    WDEVICE_CONDITION* cond2;
    SWITCH_ADDORIGINDEVICE* read;
    WDEVICE_MOMENTARYRESET* reset;
};

// One condition's entries in form f, or an always-on entry without one.
int make_condition(uint8_t flag, const COMMON_CONDITION* cond, int form) {
    // `form` is 1 for the conditions in front of a momentary row's OFF write and 0 in front of the
    // other reads and writes.
    if (flag != 0) return Make_Scantable_Common_Permission(cond->code_compare, cond, form, PERMISSION_WRDEV);
    return Make_Scantable_Switch_Alwayson(2);
}

// Both conditions, their two condition entries and the row's check entry.
int make_conditions(const RowBuffers& b, int form) {
    const WRITE_DEVICE_DATA* r = b.row;
    if (make_condition(r->flag_cond_1, &r->common_condition_1, form) != 0) return -1;
    if (Make_Scantable_WDevice_Condition(1, b.cond1) != 0) return -1;
    // The entry just appended ends at NexttableAddress, so its start is one entry size back. This
    // must be taken before the second condition's chain moves NexttableAddress on.
    uchar* first = NexttableAddress - sizeof(WDEVICE_CONDITION);
    if (make_condition(r->flag_cond_2, &r->common_condition_2, form) != 0) return -1;
    if (Make_Scantable_WDevice_Condition(2, b.cond2) != 0) return -1;
    // The first condition entry reaches the check entry over the second chain.
    put_le32(first + offsetof(WDEVICE_CONDITION, Address_Table), uint32_t(scantable_link(NexttableAddress)));
    // Has to come directly after the second condition entry: that entry's link and the one patched
    // above both point to this place.
    return Make_Scantable_WDevice_CheckScreenNo(r);
}

// Width in bytes of the values a read entry fetches. 0 stands for a bit, as in take_row_device,
// and is also returned for kinds that read nothing.
uint8_t value_width(uint8_t c) {
    switch (operands_of(c)) {
    case Operands::word_const_origin: case Operands::word_two: case Operands::digit:
        return 2;
    case Operands::dword_const_origin: case Operands::dword_two:
        return 4;
    default:
        return 0;
    }
}

// Appends the entries of one decoded row in one of three shapes: momentary (conditions and OFF
// write, then conditions and ON write), reading (conditions and read entry, then conditions and
// write entry) or plain (conditions and write entry). Returns -1 as soon as an entry cannot be
// appended, leaving the earlier ones in the table.
int make_row_chain(const RowBuffers& b) {
    const MODE_MOVEMENT* m = &b.row->mode_movement;
    const uint8_t c = m->mode_movement_code;
    if (c == SW_MODE_MOMENTARY) {
        uchar* reset = nullptr;
        // Only a screen row gets a cancel entry, which leads to the OFF write. It is appended
        // first, while its target does not exist yet, so its address is kept for the patch below.
        if (b.row->flag_basespec == BASESPEC_SCREEN) {
            if (Make_Scantable_WDevice_MomentaryReset(b.reset) != 0) return -1;
            reset = NexttableAddress - sizeof(WDEVICE_MOMENTARYRESET);
        }
        if (make_conditions(b, 1) != 0) return -1;
        uchar* off = Make_Scantable_Switch_ComOff(m, 0);
        if (off == nullptr) return -1;
        if (reset != nullptr)
            put_le32(reset + offsetof(WDEVICE_MOMENTARYRESET, Address_Table), uint32_t(scantable_link(off)));
        // The ON write needs its own condition chains, as the check entry above already leads to
        // the OFF write.
        if (make_conditions(b, 0) != 0) return -1;
        uchar* on = Make_Scantable_Switch_ComOn(m, 0, nullptr, 0);
        if (on == nullptr) return -1;
        // Writing ON arms the OFF write.
        on[offsetof(SWITCH_COMMUNICATETASK, Flag_Onmode)] = 0;
        // The OFF write was appended first so that its address is known here. The ON entry's
        // result goes to Flag_Onmode inside that OFF entry.
        put_le32(on + offsetof(SWITCH_COMMUNICATETASK, Address_Table), uint32_t(scantable_link(off)));
        on[offsetof(SWITCH_COMMUNICATETASK, Address_Write)] = uint8_t(offsetof(SWITCH_COMMUNICATETASK, Flag_Onmode));
        return 0;
    }
    if (reads_current_value(c)) {
        if (make_conditions(b, 0) != 0) return -1;
        SWITCH_ADDORIGINDEVICE* rd = b.read;
        std::memset(rd, 0, sizeof *rd);
        rd->Scan_Header = SCAN_HEADER{int16_t(sizeof *rd), SCAN_DRAWTASK, 0, FUNC_SWITCH_ORIGIN};
        const Operands ops = operands_of(c);
        // These kinds change the output device from its own present value; the others start from a
        // separate origin device. Code 0x03 reads the output bit with width 0, 0x30 the output
        // word with width 2, and 0x15 the origin device with width 4.
        const bool own = ops == Operands::bit_read || ops == Operands::digit;
        rd->Reference_Device = REFERENCE_DEVICE{own ? m->outputdevice_plc : m->originadddevice_plc, value_width(c)};
        if (ops == Operands::word_two || ops == Operands::dword_two)
            rd->Reference_Add_Device = REFERENCE_DEVICE{m->adddevice_plc, value_width(c)};
        // The value read is stored in Value_OriginDevice of the write entry. The offset is kept in
        // one byte, so that field must stay within the first 256 bytes of SWITCH_COMMUNICATETASK.
        rd->Address_Write = uint8_t(offsetof(SWITCH_COMMUNICATETASK, Value_OriginDevice));
        uchar* read = append_scantable_entry(rd, sizeof *rd);
        if (read == nullptr) return -1;
        // The conditions are built a second time because the first check entry gates the read
        // entry; the write entry needs a gate of its own.
        if (make_conditions(b, 0) != 0) return -1;
        uchar* on = Make_Scantable_Switch_ComOn(m, 0, nullptr, 0);
        if (on == nullptr) return -1;
        // The write entry lies behind the second set of conditions, so its address is known only
        // now and the read entry's link is filled in afterwards.
        put_le32(read + offsetof(SWITCH_ADDORIGINDEVICE, Address_Table), uint32_t(scantable_link(on)));
        return 0;
    }
    if (make_conditions(b, 0) != 0) return -1;
    return Make_Scantable_Switch_ComOn(m, 0, nullptr, 0) != nullptr ? 0 : -1;
}

template <typename T>
T* take_buffer() {
    auto* p = static_cast<T*>(hold_memory(&Analysis_data_work, int32_t(sizeof(T))));
    if (p != nullptr) std::memset(p, 0, sizeof(T));
    return p;
}

}  // namespace

// Walks the rows of a write-device file, registers the devices of rows that match the call and,
// with make_table 1, builds their chains. No_Screen is -1 for the global rows, otherwise the base
// screen's number; wherecall 1 means the global call. Analysis_data_work must already be assigned.
// Returns -1 when the head or a row passes the end of the file or work memory runs out.
int Analysis_write_device(const uchar* format, int No_Screen, int wherecall, int make_table) {
    RowBuffers b{};
    b.row = take_buffer<WRITE_DEVICE_DATA>();
    b.cond1 = take_buffer<WDEVICE_CONDITION>();
    b.cond2 = take_buffer<WDEVICE_CONDITION>();
    b.read = take_buffer<SWITCH_ADDORIGINDEVICE>();
    auto* write = take_buffer<SWITCH_COMMUNICATETASK>();
    b.reset = take_buffer<WDEVICE_MOMENTARYRESET>();
    if (b.reset == nullptr || write == nullptr) {
        put_message("MEMORY MAP : SRAM OVER [%d]=%d", MMAP_ID_REFER_QUEUE, int(sizeof(WRITE_DEVICE_DATA)));
        return -1;
    }
    // What a row takes is released after it; the buffers above stay.
    const uint32_t left = get_remainder_hold_memory_length(&Analysis_data_work);
    // Moves the allocator's start behind the buffers, so that restart_memory in the row loop
    // returns to this point and does not release them. The remaining length has to be read before
    // the start moves.
    assign_memory(&Analysis_data_work, get_next_memory(&Analysis_data_work));
    set_memory_max_length(&Analysis_data_work, left);

    NexttableAddress = get_screen_scantable();
    // Must come before the first read, as the reads below are checked against this bound; each
    // return from here on clears it again.
    set_analysis_file_bound(format);
    // Offset of the title length byte. With a title of 5 bytes the title takes offsets 23 to 27,
    // the row count 28 and 29, and the first row starts at 30.
    DWORD cnt = 22;
    uint8_t title = 0;
    uint16_t rows = 0;
    if (!take_u8(format, &cnt, &title) || !skip_analysis_bytes(format, &cnt, title) || !take_be16(format, &cnt, &rows)) {
        clear_analysis_bound();
        return -1;
    }
    WRITE_DEVICE_DATA& r = *b.row;
    int result = 0;
    for (uint16_t i = 0; i < rows && result == 0; ++i) {
        uint8_t name = 0;
        skip_analysis_bytes(format, &cnt, 1);
        take_u8(format, &cnt, &name);
        r.byte_name = name;
        // Steps over the name and one more byte. With a name of 4 bytes, flag_basespec lies 7
        // bytes after the start of the row: 1 skipped, 1 for the length, 5 here.
        skip_analysis_bytes(format, &cnt, uint32_t(name) + 1);
        take_u8(format, &cnt, &r.flag_basespec);
        if (r.flag_basespec != BASESPEC_GLOBAL) {
            take_be16(format, &cnt, &r.baseimageno);
            skip_analysis_bytes(format, &cnt, 1);
        }
        // The refusal mark is per row: without this, one refused row would cause the rows after it
        // to be left out too.
        clear_analysis_record_refused();
        // A screen row never belongs to a compile without a screen (-1).
        const bool belongs = r.flag_basespec == BASESPEC_GLOBAL
                                 ? No_Screen == -1
                                 : r.flag_basespec == BASESPEC_SCREEN && No_Screen != -1 &&
                                       r.baseimageno == uint16_t(No_Screen);
        // Belonging decides whether a row is built, registration whether its devices are read. For
        // screen 5 with wherecall 0, a screen row bound to 5 is registered; one bound to 6 is only
        // decoded to find the next row.
        const bool registered = belongs && (wherecall == 1 ? r.flag_basespec == BASESPEC_GLOBAL
                                                           : r.flag_basespec == BASESPEC_SCREEN);
        take_u8(format, &cnt, &r.flag_cond_1);
        if (r.flag_cond_1 != 0)
            Common_Analysis_Condition_for_DeviceWrite(format, &cnt, &r.common_condition_1, wherecall, r.flag_basespec,
                                                      No_Screen, r.baseimageno);
        take_u8(format, &cnt, &r.flag_cond_2);
        if (r.flag_cond_2 != 0)
            Common_Analysis_Condition_for_DeviceWrite(format, &cnt, &r.common_condition_2, wherecall, r.flag_basespec,
                                                      No_Screen, r.baseimageno);
        take_u8(format, &cnt, &r.mode_movement.mode_movement_code);
        take_operands(format, &cnt, &r.mode_movement, RowDevices{registered, wherecall == 1});
        // One test covers the reads of the whole row. An overrun ends the walk, unlike a refused
        // value, because the start of the next row is no longer known.
        if (is_analysis_overrun()) {
            put_message("write-device file: row %u passes the end of the file", unsigned(i));
            result = -1;
            break;
        }
        const bool refused = is_analysis_record_refused() != FALSE;
        // A pass that only decodes neither reports nor counts a refused row, and neither does a
        // row of another screen.
        if (refused && belongs && make_table == 1) {
            put_message("write-device file: row %u left out", unsigned(i));
            count_analysis_left_out();
        }
        if (make_table == 1 && belongs && !refused) {
            if (make_row_chain(b) != 0) {
                // A full table is the screen change's to show; a work area
                // that runs out fails the compile.
                if (!is_full_scantable()) result = -1;
            }
            // The end mark moves up after each belonging row, in the segment of that row's kind.
            // If no row belongs, no end mark is set here.
            if (r.flag_basespec == BASESPEC_GLOBAL) set_watch_scantable_eot(NexttableAddress);
            else set_global2_scantable_eot(NexttableAddress);
        }
        // Releases what this row's entries took from the work memory, so the need does not grow
        // with the number of rows.
        restart_memory(&Analysis_data_work);
    }
    clear_analysis_bound();
    clear_analysis_record_refused();
    return result;
}

// Entry point: points the shared compile allocator at the work span and runs the walk. Records
// another compile still holds in Analysis_data_work would be overwritten, so it must not be called
// in the middle of one. A null address gives -1 before anything is touched.
int WritedeviceToScantable(BYTE* WritedeviceAddress, int No_Screen, int wherecall, int make_table) {
    if (WritedeviceAddress == nullptr) return -1;
    assign_memory(&Analysis_data_work, get_mmap_address(MMAP_ID_REFER_QUEUE));
    set_memory_max_length(&Analysis_data_work,
                          uint32_t(get_mmap_area_length(MMAP_ID_REFER_QUEUE, MMAP_ID_FLOW_STRIP)));
    const int result = Analysis_write_device(WritedeviceAddress, No_Screen, wherecall, make_table);
    restart_memory(&Analysis_data_work);
    return result;
}
