// The input entries behind a data part that allows input, worked out from
// the entry layouts: 17 entries after the drawing entry (23 with a trigger
// output), their links, the accepted range widened by format and the index
// links an indexed part collects (QV350: 7-byte device references).
#include <gtest/gtest.h>

#include <cstring>

#include "compiler/make_scantable_data_input.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/data_part.h"
#include "scan/scan_datapart_input.h"
#include "scan/scan_reverse_blink.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "store/machine_config.h"

namespace sf = screenfile;

namespace {
// Each pair differs by the number of device references in the entry, one byte apiece: three in the
// escape and write entries, two in the others. kInValueAt differs by two because two references
// stand ahead of the value field.
constexpr bool kInQV350 = PANEL_MODEL == MODEL_QV350;
constexpr sf::DevForm kInForm = kInQV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int16_t kInIndex = kInQV350 ? 61 : 63;
constexpr int16_t kInEvent = kInQV350 ? 55 : 57;
constexpr int16_t kInEsc = kInQV350 ? 33 : 36;
constexpr int16_t kInCom = kInQV350 ? 59 : 62;
constexpr int16_t kInTrig = kInQV350 ? 24 : 26;
constexpr uint8_t kInValueAt = kInQV350 ? 24 : 26;

// A data part on D100 with input: attribute bits, keyboard number, range
// check bounds (16-bit) and trigger output.
struct InputRecord {
    // The defaults give a touch-started input of five unsigned digits, with no range check and no
    // trigger output. The bounds and the trigger fields reach the record only when their attribute
    // bits are set.
    uint8_t attribute = DATA_INPUT_ON | DATA_INPUT_TOUCH_START;
    uint8_t keyboard = 0;
    uint8_t format = DATA_TYPE_US16;
    uint16_t max = 0, min = 0;
    sf::Dev trigger{0, 0, 0, 0x01, 7};
    uint8_t on_time = 3;
    sf::Dev dev{0, 0, 0, 0x21, 100};

    // Optional input sections follow the attribute in a fixed order, range check before trigger,
    // and stand ahead of the font. The keyboard number goes into the upper half of its byte, so
    // keyboard 3 is written as 0x30.
    sf::Bytes bytes() const {
        sf::Part p(33, kInForm);
        p.u16(7).u8(1).text("I").u8(0).u8(5).u8(attribute).u8(uint8_t(keyboard << 4)).u8(0);
        // The leading 2 is the width of each bound in bytes; the maximum comes before the minimum.
        if (attribute & DATA_INPUT_RANGE_CHECK) p.u8(2).u16(max).u16(min);
        if (attribute & DATA_INPUT_TRIGGER) p.dev(trigger).u8(on_time);
        p.font(1, 0x00);
        p.u8(0).u8(0x80).u8(format);
        if (format == DATA_TYPE_US16 || format == DATA_TYPE_S16) p.u8(0);  // no scaling
        // The signed format has one more byte behind the scaling byte. Without it the device
        // reference would be read one byte early.
        if (format == DATA_TYPE_S16) p.u8(1);
        p.dev(dev).u8(0).rgb({255, 255, 255}).u8(0);
        p.reverse_normal(0).reverse_condition(0);
        p.u8(0).u8(0).u8(0).u8(0);
        p.u16(100).u16(50);
        return p.end();
    }
};

struct InHead {
    int16_t bytes;
    uint8_t attr;
    uint16_t func;
    bool operator==(const InHead&) const = default;
};
std::ostream& operator<<(std::ostream& os, const InHead& h) {
    return os << "(" << h.bytes << ", 0x" << std::hex << int(h.attr) << ", 0x" << h.func << std::dec << ")";
}

// The entries of an input part from the change group of its redraw on.
const std::vector<InHead> kInputRun = {
    {14, 0xC0, 0x3C}, {19, 0x10, 0x42},    {14, 0xC0, 0x3C}, {13, 0x20, 0x7E},    {kInEvent, 0x90, 0x3A},
    {14, 0xC0, 0x3C}, {17, 0x40, 0x36},    {41, 0x01, 0x8D}, {14, 0xC0, 0x3C},    {11, 0x40, 0x37},
    {kInEsc, 0x01, 0x96}, {14, 0xC0, 0x3C}, {43, 0x40, 0x38}, {kInCom, 0x01, 0x8E}, {14, 0xC0, 0x3C},
    {51, 0x02, 0x06}, {kInCom, 0x01, 0x8E}};
// Two groups of three, one for each way of completing the input: change group, the input entry and
// the trigger entry it sets off. They follow the 17 basic entries, so the trigger entries end up
// at 17 + 2 = 19 and 17 + 5 = 22.
const std::vector<InHead> kTriggerRun = {{14, 0xC0, 0x3C}, {26, 0x40, 0x39}, {kInTrig, 0x01, 0x8F},
                                         {14, 0xC0, 0x3C}, {34, 0x02, 0x07}, {kInTrig, 0x01, 0x8F}};

class DataInputEntries : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        // All index rows start out empty, so a part is indexed only in a test that fills its row.
        std::memset(&mc_index_refdev, 0xFF, sizeof mc_index_refdev);
    }
    void TearDown() override { clear_analysis_bound(); }

    // The entries after the part's drawing entry.
    std::vector<ScanEntry> input_entries(const InputRecord& r) {
        sf::ScreenFile f(1, kInForm);
        f.add_part(r.bytes());
        uchar* image = place_in_image(f.bytes());
        curr_screen.screen_no = 1;
        EXPECT_EQ(ScreendataToScantable(image), 0);
        auto es = read_scan_entries(get_screen_scantable());
        // The display entries up to and including the drawing entry are cut off, so index 0 is the
        // first input entry. The offsets stay those of the full table and still work with scan_at.
        // An empty result means that nothing follows the drawing entry or that there is none.
        auto draw = std::find_if(es.begin(), es.end(), [](const ScanEntry& e) { return e.func_code == 0x8C; });
        if (draw == es.end()) return {};
        return std::vector<ScanEntry>(draw + 1, es.end());
    }
    static std::vector<InHead> heads_of(const std::vector<ScanEntry>& es) {
        std::vector<InHead> out;
        for (const auto& e : es) out.push_back({e.tbl_bytes, e.tbl_attr, e.func_code});
        return out;
    }
    // Measures from the start of one entry to the start of another, just as links do. Both offsets
    // become signed before the subtraction, so a backward distance would be negative and not wrap.
    static long gap(const ScanEntry& a, const ScanEntry& b) { return long(b.offset) - long(a.offset); }
};

// Covers the order of the run and then its wiring. Redraw, cursor control, input start and key
// input all lead to entry 7; escape, enter and touch completion each lead to the entry directly
// behind them.
TEST_F(DataInputEntries, InputPartAddsSeventeenEntriesInOrder) {
    const auto es = input_entries(InputRecord{});
    ASSERT_EQ(heads_of(es), kInputRun);
    EXPECT_EQ(es[4].ext_attr, EXT_ENABLE_INPUT);
    // Byte 8 of a change group is 1 throughout the input run, while the groups of the display
    // entries carry 0.
    for (size_t i : {0u, 2u, 5u, 8u, 11u, 14u}) EXPECT_EQ(scan_at(es[i].offset)[8], 1) << i;  // Process 1

    const uchar* redraw = scan_at(es[1].offset);
    // Six entries are crossed: 19 + 14 + 13 + 57 + 14 + 17 = 134 bytes, or 132 with seven-byte
    // references.
    EXPECT_EQ(entry_link(redraw, offsetof(REDRAW_CONTROL, Address_Table)), gap(es[1], es[7]));
    const uchar* cursor = scan_at(es[3].offset);
    EXPECT_EQ(entry_link(cursor, offsetof(REVERSE_CONTROL, Address_Table)), gap(es[3], es[7]));
    EXPECT_EQ(cursor[offsetof(REVERSE_CONTROL, Address_Write)], 40);

    const uchar* event = scan_at(es[4].offset);
    // The start data is a structure nested in the event entry, so each field offset is the sum of
    // two.
    const size_t core = offsetof(DATA_INPUTEVENT, start_inp_core);
    // The event entry, a change group and the key input entry lie before the target: 57 + 14 + 17
    // = 88, or 86 with the shorter references.
    EXPECT_EQ(entry_link(event, core + offsetof(START_INP_CORE, Address_Table)), kInQV350 ? 86 : 88);
    EXPECT_EQ(event[core + offsetof(START_INP_CORE, Display_Beams)], 5);
    EXPECT_EQ(entry_u16(event, core + offsetof(START_INP_CORE, No_DataPart)), 2);
    EXPECT_EQ(entry_device(event, core + offsetof(START_INP_CORE, Adjusted_Device_Data)).dev_addr_org, 100u);
    EXPECT_EQ(event[core + offsetof(START_INP_CORE, Reference_Device_Data) + sizeof(PLC_DEVICE)], 2);

    EXPECT_EQ(entry_link(scan_at(es[6].offset), offsetof(DATA_DATAINPUT, Address_Table)), 17);
    EXPECT_EQ(entry_link(scan_at(es[9].offset), offsetof(DATA_ESCINPUT, Address_Table)), 11);
    const uchar* ent = scan_at(es[12].offset);
    EXPECT_EQ(entry_link(ent, offsetof(DATA_ENTINPUT_FOR_COM, Address_Table)), 43);
    // Enter and touch completion both deliver the entered value into the value field of their own
    // write entry, and the offset is the same because the two write entries share one layout.
    EXPECT_EQ(ent[offsetof(DATA_ENTINPUT_FOR_COM, Address_Write)], kInValueAt);
    const uchar* push = scan_at(es[15].offset);
    EXPECT_EQ(entry_link(push, offsetof(DATA_REPUSHDOWN_FOR_COM, Address_Table)), 51);
    EXPECT_EQ(push[offsetof(DATA_REPUSHDOWN_FOR_COM, Address_Write)], kInValueAt);
    const uchar* com = scan_at(es[13].offset);
    EXPECT_EQ(entry_device(com, offsetof(DATA_COMTASK, Reference_Device)).dev_addr_org, 100u);
    EXPECT_EQ(com[offsetof(DATA_COMTASK, Data_Format)], DATA_TYPE_US16);
    EXPECT_EQ(offsetof(DATA_COMTASK, Value_Device), kInValueAt);
    // The touch area of the completion is the text box (5 cells of 8x16).
    TOUCH_AREA t;
    // Copied out because a field inside the byte table need not be aligned for direct access.
    std::memcpy(&t, push + offsetof(DATA_REPUSHDOWN_FOR_COM, Coordinates_Real), sizeof t);
    EXPECT_EQ(t.start.x, 100);
    EXPECT_EQ(t.end.x, 139);
}

TEST_F(DataInputEntries, TriggerOutputAddsSixEntries) {
    InputRecord r;
    r.attribute |= DATA_INPUT_TRIGGER;
    r.on_time = 4;
    const auto es = input_entries(r);
    std::vector<InHead> expect = kInputRun;
    expect.insert(expect.end(), kTriggerRun.begin(), kTriggerRun.end());
    ASSERT_EQ(heads_of(es), expect);
    for (size_t i : {19u, 22u}) {
        const uchar* trig = scan_at(es[i].offset);
        EXPECT_EQ(entry_device(trig, offsetof(DATA_TRIGGERON, Reference_Device)).dev_addr_org, 7u);
        EXPECT_EQ(entry_device(trig, offsetof(DATA_TRIGGERON, Adjusted_Device)).dev_addr_org, 100u);
        EXPECT_EQ(trig[offsetof(DATA_TRIGGERON, Triggerontime)], 4);
        // The link sits five bytes before the end of either input entry, 26 - 5 = 21 and 34 - 5 =
        // 29, and equals the entry's length, so it names the trigger entry right behind.
        EXPECT_EQ(entry_link(scan_at(es[i - 1].offset), i == 19 ? 21 : 29), long(es[i - 1].tbl_bytes));
    }
}

TEST_F(DataInputEntries, DisplayOnlyPartAddsNothing) {
    InputRecord r;
    r.attribute = 0;
    EXPECT_TRUE(input_entries(r).empty());
}

// Bounds arrive in the width of the record and are widened to 32 bits by format. 0x8000 becomes
// -32768 for the signed format but stays 32768 for the unsigned and BCD ones; four-byte bounds
// pass through unchanged.
TEST_F(DataInputEntries, RangeWidensByFormat) {
    struct Case {
        uint8_t format;
        uint32_t max, min;
    };
    const ATTRIBUTE_CHECKINPUT check{2, DATA_SIZE{0x7FFF}, DATA_SIZE{0x8000}};
    for (const Case& c : {Case{DATA_TYPE_S16, 32767, uint32_t(-32768)}, Case{DATA_TYPE_US16, 32767, 32768},
                          Case{DATA_TYPE_BCD4, 0x7FFF, 0x8000}}) {
        INPUT_RANGE r{};
        set_input_range(c.format, &check, &r);
        EXPECT_EQ(r.MaxInput, c.max) << int(c.format);
        EXPECT_EQ(r.MinInput, c.min) << int(c.format);
    }
    ATTRIBUTE_CHECKINPUT wide{4, {}, {}};
    wide.maxvalue.value32 = 0x12345678;
    wide.minvalue.value32 = 0x87654321;
    INPUT_RANGE r{};
    set_input_range(DATA_TYPE_S32, &wide, &r);
    EXPECT_EQ(r.MaxInput, 0x12345678u);
    EXPECT_EQ(r.MinInput, 0x87654321u);

    // The enter entry carries the range whether or not checking is on.
    InputRecord rec;
    rec.attribute |= DATA_INPUT_RANGE_CHECK;
    rec.format = DATA_TYPE_S16;
    rec.max = 0x7FFF;
    rec.min = 0x8000;
    const auto es = input_entries(rec);
    // Range checking adds no entries, so the enter entry is still number 12.
    ASSERT_EQ(es.size(), 17u);
    const uchar* ent = scan_at(es[12].offset);
    EXPECT_EQ(entry_u32(ent, offsetof(DATA_ENTINPUT_FOR_COM, input_range)), 32767u);
    EXPECT_EQ(entry_u32(ent, offsetof(DATA_ENTINPUT_FOR_COM, input_range) + 4), uint32_t(-32768));
}

// An index shifts the device of each entry that uses the part's address, so the index watcher
// needs a link to all of them: seven with input and trigger, against one for a display-only part.
TEST_F(DataInputEntries, IndexedPartWithTriggerCollectsSevenLinks) {
    mc_index_refdev.data[2] = INDEX_DEV_INFO{0, {}, 2};
    mc_index_refdev.data[2].device.dev_type = 0x21;
    mc_index_refdev.data[2].device.dev_addr_org = 10;
    InputRecord r;
    r.attribute |= DATA_INPUT_TRIGGER;
    r.dev.index = 3;
    sf::ScreenFile f(1, kInForm);
    f.add_part(r.bytes());
    uchar* image = place_in_image(f.bytes());
    ASSERT_EQ(ScreendataToScantable(image), 0);
    // The whole table is read here because the index watcher comes before the drawing entry, where
    // input_entries would cut it off.
    const auto es = read_scan_entries(get_screen_scantable());
    auto index = std::find_if(es.begin(), es.end(), [](const ScanEntry& e) { return e.func_code == 0x15; });
    ASSERT_NE(index, es.end());
    EXPECT_EQ(index->tbl_bytes, kInIndex);
    const uchar* ix = scan_at(index->offset);
    ASSERT_EQ(ix[offsetof(DATA_INDEX_REFDEVICE, Number_Address_Table)], 7);
    // Watcher, input start, escape, two writes, two triggers.
    const std::vector<std::pair<uint16_t, uint8_t>> expect = {
        {0x13, offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device)},
        {0x3A, offsetof(DATA_INPUTEVENT, start_inp_core) + offsetof(START_INP_CORE, Adjusted_Device_Data)},
        {0x96, offsetof(DATA_COMTASK_ESC, Adjusted_Device)},
        {0x8E, offsetof(DATA_COMTASK, Adjusted_Device)},
        {0x8E, offsetof(DATA_COMTASK, Adjusted_Device)},
        {0x8F, offsetof(DATA_TRIGGERON, Adjusted_Device)},
        {0x8F, offsetof(DATA_TRIGGERON, Adjusted_Device)}};
    EXPECT_EQ(expect[1].second, kInQV350 ? 23 : 24);
    EXPECT_EQ(expect[2].second, kInQV350 ? 14 : 15);
    for (size_t i = 0; i < expect.size(); ++i) {
        // Each link takes five bytes, four for the distance and one for the field offset in the
        // target, so link 2 starts ten bytes in.
        const size_t at = offsetof(DATA_INDEX_REFDEVICE, inf_address_data) + 5 * i;
        const long link = entry_link(ix, at);
        const size_t target = size_t(long(index->offset) + link);
        auto hit = std::find_if(es.begin(), es.end(), [&](const ScanEntry& e) { return e.offset == target; });
        // The target must equal the start of an entry; a link that lands inside one finds no match
        // and stops the test.
        ASSERT_NE(hit, es.end()) << i;
        EXPECT_EQ(hit->func_code, expect[i].first) << i;
        EXPECT_EQ(ix[at + 4], expect[i].second) << i;
    }
}

}  // namespace
