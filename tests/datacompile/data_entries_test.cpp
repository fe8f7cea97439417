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
#include "scan/scan_datapart_display.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "store/machine_config.h"

namespace sf = screenfile;

namespace {
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int16_t kWatchBytes = PANEL_MODEL == MODEL_QV350 ? 29 : 31;
constexpr int16_t kIndexBytes = PANEL_MODEL == MODEL_QV350 ? 61 : 63;

// The settings of one data part record.
struct DataRecord {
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

    sf::Bytes bytes() const {
        sf::Part p(33, kForm);
        p.u16(7).u8(unsigned(name.size())).text(name).u8(0).u8(digits).u8(attribute).u8(0x00).u8(0);
        p.font(font, 0x00);
        p.u8(dec_point).u8(style).u8(format);
        const bool scaling_set = format == 0x01 || format == 0x11 || format == 0x81 || format == 0x91 ||
                                 format == 0x02 || format == 0x12 || format == 0x03;
        if (scaling_set) p.u8(scaling < 0 ? 0 : unsigned(scaling));
        if (scaling_set && format == 0x11) p.u8(1);  // minus-sign mode
        p.dev(dev).u8(0).rgb({255, 255, 255}).u8(0);
        p.reverse_normal(0).reverse_condition(0);
        p.u8(0).u8(0).u8(0).u8(frame);
        if (frame != 0) p.rgb({1, 2, 3}).u8(1);
        p.u16(uint16_t(x)).u16(uint16_t(y));
        return p.end();
    }
};

class DataEntries : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        std::memset(&mc_index_refdev, 0xFF, sizeof mc_index_refdev);
    }
    void TearDown() override { clear_analysis_bound(); }

    int compile(const std::vector<sf::Bytes>& records, uint16_t scr = 1) {
        sf::ScreenFile f(scr, kForm);
        for (const auto& r : records) f.add_part(r);
        uchar* image = place_in_image(f.bytes());
        curr_screen.screen_no = scr;
        return ScreendataToScantable(image);
    }
    std::vector<ScanEntry> entries() const { return read_scan_entries(get_screen_scantable()); }
    // The entry with function code `func`, the n-th of them.
    uchar* entry_of(uint16_t func, int n = 0) const {
        for (const auto& e : entries())
            if (e.func_code == func && n-- == 0) return scan_at(e.offset);
        return nullptr;
    }
    // Decodes one record alone.
    CUSTOM_DATA decode(const sf::Bytes& record, int16_t rddb_no = 0) {
        held = record;
        const RECORD_READER bound{held.data(), held.data() + held.size(), false};
        set_analysis_bound(&bound);
        CUSTOM_DATA d{};
        LEN_ANALYSIS len{};
        Analysis_data(held.data(), &len, &d, rddb_no);
        EXPECT_FALSE(is_analysis_overrun());
        EXPECT_EQ(len.partdata, held.size());
        return d;
    }
    sf::Bytes held;
};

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
bool operator==(const Head& a, const Head& b) { return a.bytes == b.bytes && a.attr == b.attr && a.func == b.func; }
std::ostream& operator<<(std::ostream& os, const Head& h) {
    return os << "(" << h.bytes << ", 0x" << std::hex << int(h.attr) << ", 0x" << h.func << std::dec << ")";
}

TEST_F(DataEntries, DisplayOnlyPartGoldenEntries) {
    ASSERT_EQ(compile({DataRecord{}.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> expect = {
        {14, 0xC0, 0x3C}, {19, 0x90, 0x42}, {14, 0xC0, 0x3C}, {kWatchBytes, 0x88, 0x13}, {83, 0x01, 0x8C}};
    ASSERT_EQ(heads(es), expect);

    uchar* cg = scan_at(es[0].offset);
    EXPECT_EQ(entry_u16(cg, 6), 2);  // the first data part of a screen is number 2
    EXPECT_EQ(cg[8], 0);
    EXPECT_EQ(entry_link(cg, 9), 14);
    uchar* redraw = scan_at(es[1].offset);
    EXPECT_EQ(entry_link(redraw, 14), long(es[4].offset - es[1].offset));
    uchar* watch = scan_at(es[3].offset);
    EXPECT_EQ(entry_link(watch, offsetof(DATA_REFERENCE_DEVICE, Address_Table)), kWatchBytes);
    EXPECT_EQ(watch[offsetof(DATA_REFERENCE_DEVICE, Address_Write)], 58);
    EXPECT_EQ(int16_t(entry_u16(watch, offsetof(DATA_REFERENCE_DEVICE, Denbun_Table_No))), -1);
    EXPECT_EQ(watch[offsetof(DATA_REFERENCE_DEVICE, Reference_Device) + sizeof(PLC_DEVICE)], 2);
    EXPECT_EQ(entry_device(watch, offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device)).dev_addr_org, 100u);

    uchar* draw = scan_at(es[4].offset);
    using E = DATA_DRAWINGTASK_DEVICE_MONI;
    EXPECT_EQ(draw[offsetof(E, Display_Beams)], 5);
    EXPECT_EQ(draw[offsetof(E, Data_Format)], DATA_TYPE_US16);
    EXPECT_EQ(draw[offsetof(E, Style_Display)], 0x80);
    EXPECT_EQ(draw[offsetof(E, show_status)], 1);
    EXPECT_EQ(entry_u16(draw, offsetof(E, No_DataPart)), 2);
    // 5 cells of 8x16 at the reference point.
    EXPECT_EQ(int16_t(entry_u16(draw, offsetof(E, Coordinates_Drawing))), 100);
    EXPECT_EQ(int16_t(entry_u16(draw, offsetof(E, Coordinates_Drawing) + 4)), 139);

    // Registered for reading, 2 bytes.
    ASSERT_FALSE(compiler_services.registrations.empty());
    EXPECT_EQ(compiler_services.registrations.back().bytes, 2);
}

TEST_F(DataEntries, MonitorScreenDrawingEntryHasBackShowStatus) {
    ASSERT_EQ(compile({DataRecord{}.bytes()}, 0xE505), 0);
    uchar* draw = entry_of(FUNC_DATA_DRAWINGTASK);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(entry_u16(draw, 0), 84);
    EXPECT_EQ(draw[83], 1);
}

TEST_F(DataEntries, IndexedPartWatchesItsIndexDevice) {
    mc_index_refdev.data[2] = INDEX_DEV_INFO{0, {}, 2};
    mc_index_refdev.data[2].device.dev_type = 0x21;
    mc_index_refdev.data[2].device.dev_addr_org = 10;
    DataRecord r;
    r.dev.index = 3;
    No_Datapart_UseIndexRef = 0;
    ASSERT_EQ(compile({r.bytes(), r.bytes()}), 0);
    const auto es = entries();
    const std::vector<Head> one = {{14, 0xC0, 0x3C},         {19, 0x90, 0x42}, {14, 0xC0, 0x3C},
                                   {kIndexBytes, 0x98, 0x15}, {14, 0xC0, 0x3C}, {kWatchBytes, 0x88, 0x13},
                                   {83, 0x01, 0x8C}};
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
    EXPECT_EQ(entry_link(index, offsetof(DATA_INDEX_REFDEVICE, inf_address_data)),
              long(es[5].offset - es[3].offset));
    EXPECT_EQ(index[offsetof(DATA_INDEX_REFDEVICE, inf_address_data) + 4], offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device));
    EXPECT_EQ(No_Datapart_UseIndexRef, 2);
}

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
    EXPECT_EQ(d.device_plc.dev_addr_org, 100u);
    EXPECT_EQ(d.coordinates_mapping.leftbottom.x, 100);

    // A name longer than the field: 128 bytes kept, the record read on.
    DataRecord named;
    named.name = std::string(200, 'N');
    d = decode(named.bytes());
    EXPECT_EQ(d.byte_partname, 200);
    EXPECT_EQ(d.name_part[127], 'N');
    EXPECT_EQ(d.coordinates_mapping.leftbottom.y, 50);
}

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
    DataRecord wide;
    wide.digits = 40;
    ASSERT_EQ(compile({wide.bytes()}), 0);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
