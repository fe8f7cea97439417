// Data parts compiled by the screen compiler: the decoded record and the
// entries each kind of part yields, worked out from the record and entry
// layouts (QV350: 7-byte device references, so the watcher is 29 bytes and
// the index watcher 61).
#include <gtest/gtest.h>

#include <cstring>

#include "compiler/analysis_data.h"
#include "compiler/analysis_reader.h"
#include "compiler/make_scantable_data_main.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_datapart_input.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scanning.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "store/machine_config.h"

namespace sf = screenfile;

namespace {
// An eight-byte device reference makes an entry one byte longer for each reference it holds. The
// value watcher and the index watcher hold two each, hence 29 against 31 and 61 against 63, while
// the condition fetcher differs by one, 20 against 21. Changing an entry layout means changing
// both numbers of its pair.
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int16_t kWatchBytes = PANEL_MODEL == MODEL_QV350 ? 29 : 31;
constexpr int16_t kIndexBytes = PANEL_MODEL == MODEL_QV350 ? 61 : 63;
constexpr int16_t kFetchBytes = PANEL_MODEL == MODEL_QV350 ? 20 : 21;
// A bit condition: M7 on (compare kind 0, the reversal compare 0x60).
sf::Condition bit_on() {
    sf::Condition c;
    c.dev.type = 0x01;
    c.dev.addr = 7;
    return c;
}
const sf::Condition kBitOn = bit_on();

// The settings of one data part record.
struct DataRecord {
    // Taken together the defaults describe a display-only part: five unsigned 16-bit digits read
    // from device type 0x21, address 100, drawn at (100, 50) with no frame, reversal or show
    // condition. A test changes just the fields it is about.
    std::string name = "D";
    uint8_t digits = 5;
    uint8_t attribute = 0;
    uint8_t font = 1;
    uint8_t dec_point = 0;
    uint8_t style = 0x80;
    uint8_t format = DATA_TYPE_US16;
    int scaling = -1;  // the scaling byte; -1: as the format asks (0)
    sf::Dev dev{0, 0, 0, 0x21, 100};
    uint8_t frame = 0;
    int16_t x = 100, y = 50;
    uint8_t reverse_normal = 0;
    uint8_t reverse_condition = 0;
    sf::Condition reverse_when;
    bool shown_when = false;  // a show condition follows
    sf::Condition show_when;
    sf::Condition start_when;  // with attribute bit 7

    // Writes the record front to back in the order the decoder reads it. Several sections exist
    // only when an earlier flag or format byte calls for them, so a byte too many or too few here
    // shifts every later field. The position comes last, which makes it a good probe for such a
    // shift.
    sf::Bytes bytes() const {
        sf::Part p(33, kForm);
        p.u16(7).u8(unsigned(name.size())).text(name).u8(0).u8(digits).u8(attribute);
        // The start condition sits directly behind the attribute byte that announces it, ahead of
        // the two zero bytes that follow in any case.
        if (attribute & DATA_INPUT_CONDITION_START) p.condition(start_when);
        p.u8(0x00).u8(0);
        // Font 0x40 carries an explicit cell size, here 16 and 8, while the other fonts are
        // written with a single zero behind the font number.
        if (font == 0x40)
            p.font_cell(font, 16, 8);
        else
            p.font(font, 0x00);
        p.u8(dec_point).u8(style).u8(format);
        // Numeric formats in this list are followed by a scaling byte. A text format such as 0x45
        // has none, and writing one for it would push the device reference one byte out of place.
        const bool scaling_set = format == 0x01 || format == 0x11 || format == 0x81 || format == 0x91 ||
                                 format == 0x02 || format == 0x12 || format == 0x03;
        // The default of -1 is written as 0, so a format in the list still gets its byte when the
        // test sets no scaling.
        if (scaling_set) p.u8(scaling < 0 ? 0 : unsigned(scaling));
        if (scaling_set && format == 0x11) p.u8(1);  // minus-sign mode
        p.dev(dev).u8(0).rgb({255, 255, 255}).u8(0);
        p.reverse_normal(reverse_normal).reverse_condition(reverse_condition, reverse_when);
        p.u8(0).u8(0);
        // 0x80 announces the condition that follows it; a plain 0 stands alone and the frame byte
        // comes next.
        if (shown_when)
            p.u8(0x80).condition(show_when);
        else
            p.u8(0);
        p.u8(frame);
        // Colour and the extra byte belong to the record only when there is a frame; frame 0 is
        // followed directly by the coordinates.
        if (frame != 0) p.rgb({1, 2, 3}).u8(1);
        p.u16(uint16_t(x)).u16(uint16_t(y));
        return p.end();
    }
};

class DataEntries : public ScanTest {
protected:
    // The base fixture is set up first, then the state that compiles read or change is put back to
    // a known start: the service fakes, the screen number and the run mode.
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        // Filling the table with 0xFF makes every index row empty. A part that names an index
        // therefore compiles as unindexed until the test fills the matching row itself.
        std::memset(&mc_index_refdev, 0xFF, sizeof mc_index_refdev);
    }
    // The bound set by decode points into the bytes of `held`, which go away with the fixture, so
    // it is cleared before that happens.
    void TearDown() override { clear_analysis_bound(); }

    // Builds a screen file from the records in the given order, places it in the image and
    // compiles it. The return value is the compiler's own, with 0 for success; a refused part also
    // gives 0 and just leaves its entries out, so tests have to look at the entries as well.
    int compile(const std::vector<sf::Bytes>& records, uint16_t scr = 1) {
        sf::ScreenFile f(scr, kForm);
        for (const auto& r : records) f.add_part(r);
        uchar* image = place_in_image(f.bytes());
        curr_screen.screen_no = scr;
        return ScreendataToScantable(image);
    }
    // Reads the table afresh on each call, so the result reflects the latest compile.
    std::vector<ScanEntry> entries() const { return read_scan_entries(get_screen_scantable()); }
    // The entry with function code `func`, the n-th of them.
    uchar* entry_of(uint16_t func, int n = 0) const {
        // The count goes down only on a matching function code, because the right side of && is
        // not evaluated otherwise. With n = 1 the first match is passed over and the second
        // returned; with too few matches the result is null.
        for (const auto& e : entries())
            if (e.func_code == func && n-- == 0) return scan_at(e.offset);
        return nullptr;
    }
    // Decodes one record alone.
    CUSTOM_DATA decode(const sf::Bytes& record, int16_t rddb_no = 0) {
        // The record is kept in the fixture because the bound and the decoder work on pointers
        // into it, which a temporary passed by the caller would not outlive.
        held = record;
        // The bound spans exactly this record, from its first byte to one past its last, so a
        // decoder that wants more bytes than the record has is reported as an overrun.
        const RECORD_READER bound{held.data(), held.data() + held.size(), false};
        set_analysis_bound(&bound);
        // Both results start zeroed, so a field the decoder does not set reads as 0 in the checks.
        CUSTOM_DATA d{};
        LEN_ANALYSIS len{};
        Analysis_data(held.data(), &len, &d, rddb_no);
        EXPECT_FALSE(is_analysis_overrun());
        // Together with the overrun check this ties the writer to the decoder: the length must
        // come out exact, so an optional byte written but not read, or the reverse, fails in each
        // test that decodes a record.
        EXPECT_EQ(len.partdata, held.size());
        return d;
    }
    sf::Bytes held;
};

// The three values that identify an entry in the expected lists: length, attribute and function
// code. Offsets are left out because they follow from the lengths before them and are checked
// through the links.
struct Head {
    int16_t bytes;
    uint8_t attr;
    uint16_t func;
};
std::vector<Head> heads(const std::vector<ScanEntry>& es) {
    std::vector<Head> out;
    for (const auto& e : es) out.push_back({e.tbl_bytes, e.tbl_attr, e.func_code});
    return out;
}
// Comparing whole vectors in the tests needs this operator, and the stream operator below makes a
// mismatch readable.
bool operator==(const Head& a, const Head& b) { return a.bytes == b.bytes && a.attr == b.attr && a.func == b.func; }
std::ostream& operator<<(std::ostream& os, const Head& h) {
    // The attribute is widened to int because a uint8_t would print as a character. The stream
    // goes back to decimal at the end, so the length of the next entry is not printed in hex: (14,
    // 0xc0, 0x3c).
    return os << "(" << h.bytes << ", 0x" << std::hex << int(h.attr) << ", 0x" << h.func << std::dec << ")";
}

// The basic run that the later tests extend: a change group and the redraw, a second change group,
// the value watcher and the drawing entry. Conditions, indexing and reversal insert entries into
// this run without changing the ones listed here.
TEST_F(DataEntries, DisplayOnlyPartGoldenEntries) {
    ASSERT_EQ(compile({DataRecord{}.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> expect = {
        {14, 0xC0, 0x3C}, {19, 0x90, 0x42}, {14, 0xC0, 0x3C}, {kWatchBytes, 0x88, 0x13}, {83, 0x01, 0x8C}};
    ASSERT_EQ(heads(es), expect);

    uchar* cg = scan_at(es[0].offset);
    EXPECT_EQ(entry_u16(cg, 6), 2);  // the first data part of a screen is number 2
    EXPECT_EQ(cg[8], 0);
    // A link counts bytes from the start of the entry that holds it. A link equal to the entry's
    // own length, 14 here, therefore names the entry directly behind.
    EXPECT_EQ(entry_link(cg, 9), 14);
    uchar* redraw = scan_at(es[1].offset);
    // The redraw skips the change group and the watcher to reach the drawing entry: 19 + 14 + 31 =
    // 64 bytes, or 62 with seven-byte references.
    EXPECT_EQ(entry_link(redraw, 14), long(es[4].offset - es[1].offset));
    uchar* watch = scan_at(es[3].offset);
    EXPECT_EQ(entry_link(watch, offsetof(DATA_REFERENCE_DEVICE, Address_Table)), kWatchBytes);
    // Address_Write is a byte offset inside the entry the link names, so the watcher delivers its
    // value at byte 58 of the drawing entry.
    EXPECT_EQ(watch[offsetof(DATA_REFERENCE_DEVICE, Address_Write)], 58);
    // Without an index the part has no read table, which is stored as -1; indexed parts get
    // numbers from 0 up.
    EXPECT_EQ(int16_t(entry_u16(watch, offsetof(DATA_REFERENCE_DEVICE, Denbun_Table_No))), -1);
    // The byte right behind the device reference is the read length, 2 for a 16-bit value, and it
    // agrees with the registration checked at the end.
    EXPECT_EQ(watch[offsetof(DATA_REFERENCE_DEVICE, Reference_Device) + sizeof(PLC_DEVICE)], 2);
    EXPECT_EQ(entry_device(watch, offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device)).dev_addr_org, 100u);

    uchar* draw = scan_at(es[4].offset);
    using E = DATA_DRAWINGTASK_DEVICE_MONI;
    EXPECT_EQ(draw[offsetof(E, Display_Beams)], 5);
    EXPECT_EQ(draw[offsetof(E, Data_Format)], DATA_TYPE_US16);
    EXPECT_EQ(draw[offsetof(E, Style_Display)], 0x80);
    // With no show condition nothing would ever set this flag, so it has to start at 1.
    EXPECT_EQ(draw[offsetof(E, show_status)], 1);
    EXPECT_EQ(entry_u16(draw, offsetof(E, No_DataPart)), 2);
    // 5 cells of 8x16 at the reference point.
    EXPECT_EQ(int16_t(entry_u16(draw, offsetof(E, Coordinates_Drawing))), 100);
    // The end coordinate is inclusive: 100 + 5 * 8 - 1 = 139. It lies four bytes in, behind the
    // 16-bit x and y of the start corner.
    EXPECT_EQ(int16_t(entry_u16(draw, offsetof(E, Coordinates_Drawing) + 4)), 139);

    // Registered for reading, 2 bytes.
    ASSERT_FALSE(compiler_services.registrations.empty());
    EXPECT_EQ(compiler_services.registrations.back().bytes, 2);
}

// On screen 0xE505 the drawing entry is one byte longer than on an ordinary screen. The length
// word at its start says 84 instead of 83, and the added byte at offset 83 holds 1.
TEST_F(DataEntries, MonitorScreenDrawingEntryHasBackShowStatus) {
    ASSERT_EQ(compile({DataRecord{}.bytes()}, 0xE505), 0);
    uchar* draw = entry_of(FUNC_DATA_DRAWINGTASK);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(entry_u16(draw, 0), 84);
    EXPECT_EQ(draw[83], 1);
}

TEST_F(DataEntries, IndexedPartWatchesItsIndexDevice) {
    // Index numbers in a record count from 1, so index 3 selects row 2. The trailing 2 of the row
    // reappears in the entry as the byte behind Index_Device.
    mc_index_refdev.data[2] = INDEX_DEV_INFO{0, {}, 2};
    mc_index_refdev.data[2].device.dev_type = 0x21;
    mc_index_refdev.data[2].device.dev_addr_org = 10;
    DataRecord r;
    r.dev.index = 3;
    // The compile raises this count by one for each indexed part, so it has to start from zero for
    // the two parts to leave it at 2.
    No_Datapart_UseIndexRef = 0;
    ASSERT_EQ(compile({r.bytes(), r.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> one = {{14, 0xC0, 0x3C},         {19, 0x90, 0x42}, {14, 0xC0, 0x3C},
                                   {kIndexBytes, 0x98, 0x15}, {14, 0xC0, 0x3C}, {kWatchBytes, 0x88, 0x13},
                                   {83, 0x01, 0x8C}};
    // The second part repeats the same seven entries, so its index watcher is entry 3 + 7 = 10.
    std::vector<Head> both = one;
    both.insert(both.end(), one.begin(), one.end());
    ASSERT_EQ(heads(es), both);

    uchar* index = scan_at(es[3].offset);
    EXPECT_EQ(es[3].ext_attr, EXT_FIX_REFDEVICE);
    EXPECT_EQ(entry_u16(index, offsetof(DATA_INDEX_REFDEVICE, Partsno_Data)), 2);
    EXPECT_EQ(entry_device(index, offsetof(DATA_INDEX_REFDEVICE, Index_Device)).dev_addr_org, 10u);
    EXPECT_EQ(index[offsetof(DATA_INDEX_REFDEVICE, Index_Device) + sizeof(PLC_DEVICE)], 2);
    EXPECT_EQ(entry_device(index, offsetof(DATA_INDEX_REFDEVICE, Base_RefDevice)).dev_addr_org, 100u);
    // The parts take read tables 0 and 1 in record order.
    EXPECT_EQ(int16_t(entry_u16(index, offsetof(DATA_INDEX_REFDEVICE, Denbun_Table_No))), 0);
    EXPECT_EQ(int16_t(entry_u16(scan_at(es[10].offset), offsetof(DATA_INDEX_REFDEVICE, Denbun_Table_No))), 1);
    EXPECT_EQ(int16_t(entry_u16(scan_at(es[5].offset), offsetof(DATA_REFERENCE_DEVICE, Denbun_Table_No))), 0);
    // One link: the value watcher's adjusted device.
    ASSERT_EQ(index[offsetof(DATA_INDEX_REFDEVICE, Number_Address_Table)], 1);
    // The index watcher and one change group lie between the two starts: 63 + 14 = 77 bytes, or 75
    // with seven-byte references. The byte after the four-byte link says which field of the target
    // is to be adjusted.
    EXPECT_EQ(entry_link(index, offsetof(DATA_INDEX_REFDEVICE, inf_address_data)),
              long(es[5].offset - es[3].offset));
    EXPECT_EQ(index[offsetof(DATA_INDEX_REFDEVICE, inf_address_data) + 4], offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device));
    EXPECT_EQ(No_Datapart_UseIndexRef, 2);
}

// The fixture filled row 2 with 0xFF, so the part falls back to a plain device: the index flag is
// off and both numbers are -1, although the record asks for index 3.
TEST_F(DataEntries, EmptyIndexRowLeavesThePartWithoutIndex) {
    DataRecord r;
    r.dev.index = 3;
    const CUSTOM_DATA d = decode(r.bytes());
    EXPECT_EQ(d.is_index, 0);
    EXPECT_EQ(d.index_serial_no, -1);
    EXPECT_EQ(d.index_config_no, -1);
}

TEST_F(DataEntries, RecordSections) {
    // Text variants double their digits and take font 0x21 (0x20 stays).
    DataRecord text;
    // Format 0x45 also leaves out the scaling byte, so these decodes cover the short form of the
    // record as well.
    text.format = 0x45;
    text.digits = 6;
    CUSTOM_DATA d = decode(text.bytes());
    EXPECT_EQ(d.display_beams, 12);
    EXPECT_EQ(d.font, 0x21);
    text.font = 0x20;
    EXPECT_EQ(decode(text.bytes()).font, 0x20);

    // S16 without scaling still has its minus-sign byte.
    DataRecord s16;
    s16.format = DATA_TYPE_S16;
    d = decode(s16.bytes());
    EXPECT_EQ(d.data_format.data_minus, 1);
    // Device and position lie behind the optional minus-sign byte. If the decoder missed that
    // byte, both would come out shifted.
    EXPECT_EQ(d.device_plc.dev_addr_org, 100u);
    EXPECT_EQ(d.coordinates_mapping.leftbottom.x, 100);

    // A name longer than the field: 128 bytes kept, the record read on.
    DataRecord named;
    // The full length of 200 is still reported, while index 127 is the last character that fits.
    // The correct y coordinate shows that the 72 characters left over were skipped and not taken
    // for fields.
    named.name = std::string(200, 'N');
    d = decode(named.bytes());
    EXPECT_EQ(d.byte_partname, 200);
    EXPECT_EQ(d.name_part[127], 'N');
    EXPECT_EQ(d.coordinates_mapping.leftbottom.y, 50);
}

// The limit depends on the format and is not always a simple maximum: DATA_TYPE_ASC accepts 22,
// refuses 23 and accepts 32 again. For 0x45 the digits double, so 11 stands for 22 cells and 12
// for 24.
TEST_F(DataEntries, OversizedCountsAreRefused) {
    struct Case {
        uint8_t format;
        uint8_t digits;
        bool refused;
    } cases[] = {
        {DATA_TYPE_US16, 32, false}, {DATA_TYPE_US16, 33, true}, {DATA_TYPE_ASC, 22, false},
        {DATA_TYPE_ASC, 23, true},   {DATA_TYPE_ASC, 32, false}, {DATA_TYPE_ZB7ASC, 20, false},
        {DATA_TYPE_ZB7ASC, 21, true}, {0x45, 11, false},         {0x45, 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " digits " << int(c.digits));
        DataRecord r;
        r.format = c.format;
        r.digits = c.digits;
        EXPECT_EQ(decode(r.bytes()).refused, c.refused ? 1 : 0);
    }
    // At compile level a refused part is dropped without an error: the call still returns 0 and
    // the table stays empty.
    DataRecord wide;
    wide.digits = 40;
    ASSERT_EQ(compile({wide.bytes()}), 0);
    EXPECT_TRUE(entries().empty());
}

}  // namespace

// The TrueType number the data-part fakes answer (255: the font is not
// stored).
extern WORD data_fake_true_type_num;

namespace {

// A show condition puts three entries in front of the basic run: a change group, the fetcher that
// reads the bit and the compare that acts on it.
TEST_F(DataEntries, ShowConditionGatesTheDrawingEntry) {
    DataRecord r;
    r.shown_when = true;
    r.show_when = kBitOn;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    // The fetcher sits behind a display change group; the compare entry
    // writes the drawing entry's show flag.
    const std::vector<Head> expect = {{14, 0xC0, 0x3C}, {kFetchBytes, 0x88, 0x23}, {27, 0x08, 0x60},
                                      {14, 0xC0, 0x3C}, {19, 0x90, 0x42},          {14, 0xC0, 0x3C},
                                      {kWatchBytes, 0x88, 0x13}, {83, 0x01, 0x8C}};
    ASSERT_EQ(heads(es), expect);
    EXPECT_EQ(scan_at(es[0].offset)[8], 0);
    uchar* fetch = scan_at(es[1].offset);
    EXPECT_EQ(entry_link(fetch, offsetof(EFFECT_CONDITION_GETVALUE, Address_Table)), kFetchBytes);
    uchar* cmp = scan_at(es[2].offset);
    // The compare reaches over the whole rest of the run to the drawing entry: 27 + 14 + 19 + 14 +
    // 31 = 105 bytes, or 103 with seven-byte references.
    EXPECT_EQ(entry_link(cmp, offsetof(EFFECT_CONDITION_COMPARE, Address_Table)), long(es[7].offset - es[2].offset));
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)], 33);
    // The compare writes the first value while the condition holds and the second while it does
    // not, so the flag becomes 1 with the bit on and 0 with it off.
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, Materialized_Inf)], 1);
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, Un_Materialized_Inf)], 0);
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, is_next_onoff)], 0);
    // The redraw still points at the drawing entry.
    EXPECT_EQ(entry_link(scan_at(es[4].offset), 14), long(es[7].offset - es[4].offset));
}

// A fixed reversal adds a change group and a control entry between the redraw and the watcher. The
// control holds the reversal code from the record and writes at byte 80 of the drawing entry.
TEST_F(DataEntries, NormalReversalDrivesTheDrawingEntry) {
    const uint8_t kReverseBlink = 4;
    DataRecord r;
    r.reverse_normal = kReverseBlink;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> expect = {{14, 0xC0, 0x3C}, {19, 0x90, 0x42}, {14, 0xC0, 0x3C},
                                      {13, 0xA0, 0x7C}, {14, 0xC0, 0x3C}, {kWatchBytes, 0x88, 0x13},
                                      {83, 0x01, 0x8C}};
    ASSERT_EQ(heads(es), expect);
    uchar* control = scan_at(es[3].offset);
    EXPECT_EQ(control[offsetof(REVERSE_CONTROL, code_discernment)], kReverseBlink);
    // 13 + 14 + the watcher: 58 bytes ahead (56 with 7-byte references).
    const long ahead = PANEL_MODEL == MODEL_QV350 ? 56 : 58;
    EXPECT_EQ(entry_link(control, offsetof(REVERSE_CONTROL, Address_Table)), ahead);
    EXPECT_EQ(long(es[6].offset - es[3].offset), ahead);
    EXPECT_EQ(control[offsetof(REVERSE_CONTROL, Address_Write)], 80);
}

// The condition does not touch the drawing entry directly. The compare writes 2 or 0 into the
// control's code field, and the control passes its effect on to the drawing entry.
TEST_F(DataEntries, ConditionalReversalWritesItsCodeIntoTheControl) {
    DataRecord r;
    r.reverse_condition = 2;  // normal / hidden blink while M7 is on
    r.reverse_when = kBitOn;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> expect = {{14, 0xC0, 0x3C}, {19, 0x90, 0x42},          {14, 0xC0, 0x3C},
                                      {kFetchBytes, 0x88, 0x23}, {27, 0x08, 0x60}, {14, 0xC0, 0x3C},
                                      {13, 0xA0, 0x7C}, {14, 0xC0, 0x3C},          {kWatchBytes, 0x88, 0x13},
                                      {83, 0x01, 0x8C}};
    ASSERT_EQ(heads(es), expect);
    EXPECT_EQ(scan_at(es[2].offset)[8], 0);  // the fetcher's change group: a display entry
    uchar* cmp = scan_at(es[4].offset);
    // Only the compare itself and one change group lie between: 27 + 14 = 41 bytes.
    EXPECT_EQ(entry_link(cmp, offsetof(EFFECT_CONDITION_COMPARE, Address_Table)), long(es[6].offset - es[4].offset));
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)], offsetof(REVERSE_CONTROL, code_discernment));
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, Materialized_Inf)], 2);
    EXPECT_EQ(cmp[offsetof(EFFECT_CONDITION_COMPARE, Un_Materialized_Inf)], 0);
    uchar* control = scan_at(es[6].offset);
    EXPECT_EQ(control[offsetof(REVERSE_CONTROL, code_discernment)], 2);
    EXPECT_EQ(entry_link(control, offsetof(REVERSE_CONTROL, Address_Table)), long(es[9].offset - es[6].offset));
}

// With all three features the order is show chain, redraw, index watcher, reversal control, value
// watcher, drawing entry. Each link has to grow by the entries inserted under it; the show compare
// now spans 209 bytes, or 205 with seven-byte references.
TEST_F(DataEntries, IndexedShownReversedPartKeepsItsEntryOrder) {
    mc_index_refdev.data[2] = INDEX_DEV_INFO{0, {}, 2};
    mc_index_refdev.data[2].device.dev_type = 0x21;
    mc_index_refdev.data[2].device.dev_addr_org = 10;
    DataRecord r;
    r.dev.index = 3;
    r.reverse_normal = 1;
    r.shown_when = true;
    r.show_when = kBitOn;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> expect = {
        {14, 0xC0, 0x3C}, {kFetchBytes, 0x88, 0x23}, {27, 0x08, 0x60}, {14, 0xC0, 0x3C}, {19, 0x90, 0x42},
        {14, 0xC0, 0x3C}, {kIndexBytes, 0x98, 0x15}, {14, 0xC0, 0x3C}, {13, 0xA0, 0x7C}, {14, 0xC0, 0x3C},
        {kWatchBytes, 0x88, 0x13}, {83, 0x01, 0x8C}};
    ASSERT_EQ(heads(es), expect);
    // The index watcher re-targets the value watcher only.
    uchar* index = scan_at(es[6].offset);
    ASSERT_EQ(index[offsetof(DATA_INDEX_REFDEVICE, Number_Address_Table)], 1);
    EXPECT_EQ(entry_link(index, offsetof(DATA_INDEX_REFDEVICE, inf_address_data)),
              long(es[10].offset - es[6].offset));
    EXPECT_EQ(entry_link(scan_at(es[8].offset), offsetof(REVERSE_CONTROL, Address_Table)),
              long(es[11].offset - es[8].offset));
    EXPECT_EQ(entry_link(scan_at(es[2].offset), offsetof(EFFECT_CONDITION_COMPARE, Address_Table)),
              long(es[11].offset - es[2].offset));
}

TEST_F(DataEntries, ShownInputPartGatesItsStartEntries) {
    DataRecord r;
    r.attribute = DATA_INPUT_ON | DATA_INPUT_TOUCH_START | DATA_INPUT_CONDITION_START;
    r.start_when = kBitOn;
    // The start condition watches address 8 and the show condition address 7, so the record
    // carries two different conditions.
    r.start_when.dev.addr = 8;
    r.shown_when = true;
    r.show_when = kBitOn;
    ASSERT_EQ(compile({r.bytes()}), 0);
    const auto es = entries();
    // The slice of the first nine entries below would run past the end of a shorter vector.
    ASSERT_GE(es.size(), 9u);
    // Show chains without change groups ahead of each start entry, the
    // condition start first, then the display's own show chain.
    const int16_t com = PANEL_MODEL == MODEL_QV350 ? 29 : 30;
    const std::vector<Head> start = {{kFetchBytes, 0x88, 0x23}, {27, 0x08, 0x60}, {com, 0x88, 0x14},
                                     {kFetchBytes, 0x88, 0x23}, {27, 0x08, 0x60}, {28, 0x82, 0x05},
                                     {14, 0xC0, 0x3C},          {kFetchBytes, 0x88, 0x23}, {27, 0x08, 0x60}};
    ASSERT_EQ(heads(std::vector<ScanEntry>(es.begin(), es.begin() + 9)), start);
    uchar* com_show = scan_at(es[1].offset);
    EXPECT_EQ(entry_link(com_show, offsetof(EFFECT_CONDITION_COMPARE, Address_Table)), 27);
    // The show flag of a start entry lies four bytes before its end, in the condition start as in
    // the touch start, where 28 - 4 gives 24.
    EXPECT_EQ(com_show[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)], com - 4);
    uchar* touch_show = scan_at(es[4].offset);
    EXPECT_EQ(entry_link(touch_show, offsetof(EFFECT_CONDITION_COMPARE, Address_Table)), 27);
    EXPECT_EQ(touch_show[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)], 24);
    uchar* draw = entry_of(FUNC_DATA_DRAWINGTASK);
    ASSERT_NE(draw, nullptr);
    uchar* shown = scan_at(es[8].offset);
    // Adding the link to the address of its own entry must land exactly on the drawing entry,
    // whatever lies between them.
    EXPECT_EQ(shown + entry_link(shown, offsetof(EFFECT_CONDITION_COMPARE, Address_Table)), draw);
    EXPECT_EQ(shown[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)], 33);
}

// A font number of 255 takes the input away on screen 1 but not on screen 0xE400. The part is
// drawn in each case: its attribute falls to 0 where input was dropped, and the font number is
// handed on unchanged, 255 included.
TEST_F(DataEntries, MissingTrueTypeFontLeavesADisplay) {
    struct Case {
        uint16_t screen;
        WORD font_num;
        bool input;
    } cases[] = {{1, 3, true}, {1, 255, false}, {0xE400, 255, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen 0x" << std::hex << c.screen << std::dec << " font " << c.font_num);
        data_fake_true_type_num = c.font_num;
        DataRecord r;
        r.font = 0x40;
        r.attribute = DATA_INPUT_ON | DATA_INPUT_TOUCH_START;
        ASSERT_EQ(compile({r.bytes()}, c.screen), 0);
        EXPECT_EQ(entry_of(FUNC_DATA_INPUTCONDITION_PUSHDOWN) != nullptr, c.input);
        uchar* draw = entry_of(FUNC_DATA_DRAWINGTASK);
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw[offsetof(DATA_DRAWINGTASK_DEVICE_MONI, Attribute_Setting)],
                  c.input ? DATA_INPUT_ON | DATA_INPUT_TOUCH_START : 0);
        EXPECT_EQ(draw[offsetof(DATA_DRAWINGTASK_DEVICE_MONI, Font_Num)], c.font_num);
    }
    // The number is a global shared with the other tests, so it goes back to 3.
    data_fake_true_type_num = 3;
}

TEST_F(DataEntries, PartBeingEnteredKeepsItsWatchersOff) {
    mc_index_refdev.data[2] = INDEX_DEV_INFO{0, {}, 2};
    mc_index_refdev.data[2].device.dev_type = 0x21;
    DataRecord r;
    r.dev.index = 3;
    // Part 2 is being entered across this screen change; part 3 is not.
    inputting_data_num = 2;
    input_data_change_screen = TRUE;
    ASSERT_EQ(compile({r.bytes(), r.bytes()}), 0);
    // Both globals are put back right after the compile, so later tests do not see a part still
    // being entered.
    inputting_data_num = 0;
    input_data_change_screen = FALSE;
    const auto es = entries();
    std::vector<uint8_t> index_attrs, watch_attrs;
    for (const auto& e : es) {
        if (e.func_code == FUNC_DATA_INDEX_REFDEVICE) index_attrs.push_back(e.tbl_attr);
        if (e.func_code == FUNC_DATA_REFERENCE_DEVICE) watch_attrs.push_back(e.tbl_attr);
    }
    // Parts are numbered from 2, so the first value in each list belongs to the part being
    // entered. Its watchers come out as 0x08, where the other part has the usual 0x98 and 0x88.
    EXPECT_EQ(index_attrs, (std::vector<uint8_t>{0x08, 0x98}));
    EXPECT_EQ(watch_attrs, (std::vector<uint8_t>{0x08, 0x88}));
}

}  // namespace
