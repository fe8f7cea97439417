// The data display handlers on hand-built entries with the fake device
// cache: the watcher copies the value into the drawing entry, the drawing
// entry formats and draws it (draw-call recorder), the index watcher
// re-targets the part's links.
#include <algorithm>
#include <cstring>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "plccom/read_denbun.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_display.h"
#include "scansupport/entry_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr uint8_t WORD_DEV = TEST_WORD_TYPE;

class DataDisplay : public ScanTest {
protected:
    PLC_DEVICE d100 = make_test_device(WORD_DEV, 100);

    // A watcher of `dev` and its drawing entry, as the compiler lays them
    // out (the drawing entry follows the watcher).
    void build_part(uint8_t format, uint8_t beams, uint8_t bytes, const PLC_DEVICE& dev, int16_t table = -1) {
        DATA_REFERENCE_DEVICE w{};
        w.Scan_Header = {int16_t(sizeof w), 0x88, 0, FUNC_DATA_REFERENCE_DEVICE};
        w.Reference_Device = {dev, bytes};
        w.Adjusted_Device = dev;
        w.Denbun_Table_No = table;
        w.Data_Format = format;
        w.Address_Write = offsetof(DATA_DRAWINGTASK_DEVICE_MONI, Value_Device);
        watch = append_scantable_entry(&w, sizeof w);
        DATA_DRAWINGTASK_DEVICE_MONI d{};
        d.Scan_Header = {DATA_DRAWING_BYTES, 0x01, 0, FUNC_DATA_DRAWINGTASK};
        d.Coordinates_Drawing = {{40, 61}, {79, 46}};
        d.Font = 1;
        d.Size = 0x00;
        d.Color_Char = {255, 255, 255};
        d.show_status = 1;
        d.Data_Format = format;
        d.Display_Beams = beams;
        d.Style_Display = 0x80;
        d.No_DataPart = 2;
        draw = append_scantable_entry(&d, DATA_DRAWING_BYTES);
        put_le32(watch + offsetof(DATA_REFERENCE_DEVICE, Address_Table), uint32_t(scantable_link(draw)));
    }
    DATA_DRAWINGTASK_DEVICE_MONI* drawing() { return reinterpret_cast<DATA_DRAWINGTASK_DEVICE_MONI*>(draw); }
    bool draw_active() const { return (draw[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0; }
    // The last text drawn, or "(none)".
    std::string drawn() const {
        return scan_fakes.texts.empty() ? std::string("(none)") : scan_fakes.texts.back().text;
    }
    std::string watch_and_draw() {
        scan_fakes.texts.clear();
        check_datapart_value(watch);
        if (draw_active()) draw_datapart(draw);
        return drawn();
    }

    uchar* watch = nullptr;
    uchar* draw = nullptr;
};

TEST_F(DataDisplay, DeviceChangeRedrawsTheFormattedText) {
    build_part(DATA_TYPE_US16, 5, 2, d100);
    scan_fakes.cache.set(d100, 1234);
    EXPECT_EQ(watch_and_draw(), " 1234");
    EXPECT_EQ(get_le16(drawing()->Value_Device), 1234);
    ASSERT_FALSE(scan_fakes.texts.empty());
    EXPECT_EQ(scan_fakes.texts.back().name, "draw_text_core");
    EXPECT_EQ(scan_fakes.texts.back().pos.x, 40);
    EXPECT_EQ(scan_fakes.texts.back().pos.y, 61);
    EXPECT_EQ(scan_fakes.count_calls("put_various_error"), 0);

    // No change: the drawing entry is not woken.
    clear_scan_active(draw);
    scan_fakes.cache.clear_changes();
    EXPECT_EQ(watch_and_draw(), "(none)");

    scan_fakes.cache.set(d100, 42);
    EXPECT_EQ(watch_and_draw(), "   42");
}

TEST_F(DataDisplay, TheTextDrawnIsTheTypedTheEnteredOrTheValue) {
    build_part(DATA_TYPE_US16, 5, 2, d100);
    scan_fakes.cache.set(d100, 7);
    EXPECT_EQ(watch_and_draw(), "    7");
    const uchar typed[INPUT_STRING_BYTES] = "   42";
    auto redraw = [&] {
        scan_fakes.texts.clear();
        draw_datapart(draw);
        return drawn();
    };
    // While part 2 is entered: the text being typed; not before its start
    // is complete, and not for another part.
    set_input_string(typed, sizeof typed);
    inputting = 1;
    inputting_data_num = 2;
    is_board_starting = 0;
    EXPECT_EQ(redraw(), "   42");
    is_board_starting = 1;
    EXPECT_EQ(redraw(), "    7");
    is_board_starting = 0;
    inputting_data_num = 3;
    EXPECT_EQ(redraw(), "    7");
    // Entered: the text until the read-back empties the buffer.
    inputting = 0;
    inputting_data_num = 0;
    rdden_max = 1;
    machine_info.run_mode = RUNMODE_REGULAR;
    ASSERT_EQ(set_inputted_data_buff(2, typed), 0);
    EXPECT_EQ(redraw(), "   42");
    inputted_data_buff_num = 0;
    EXPECT_EQ(redraw(), "    7");
    // On the keyboard screen of an entry whose part has a double-byte font
    // the part draws nothing; its box is only marked for the flush.
    uchar record = 0;
    set_addr_dataparts(&record);
    set_start_datascr_num(curr_screen.screen_no);
    check_ASCII_keyborad_screen = 1;
    scan_fakes.draws.clear();
    EXPECT_EQ(redraw(), "(none)");
    ASSERT_EQ(scan_fakes.draws.size(), 1u);
    EXPECT_EQ(scan_fakes.draws[0].name, "add_canvas_");
    check_ASCII_keyborad_screen = 0;
    EXPECT_EQ(redraw(), "    7");
    init_key_screen();
    init_input_data_doc();
}

TEST_F(DataDisplay, DoubleWordFormatsReadDoubleWords) {
    const PLC_DEVICE d = make_test_device(TEST_DWORD_TYPE, 200);
    build_part(DATA_TYPE_S32, 11, 4, d);
    scan_fakes.cache.set(d, uint32_t(-123456));
    EXPECT_EQ(watch_and_draw(), "    -123456");
    ASSERT_FALSE(scan_fakes.cache.reads.empty());
    EXPECT_EQ(scan_fakes.cache.reads.back().size, 4);
    EXPECT_EQ(scan_fakes.cache.reads.back().num, 1);
}

TEST_F(DataDisplay, MaskingScalingAndMissingFont) {
    build_part(DATA_TYPE_US16, 5, 2, d100);
    drawing()->Condition_Output = 0x04;
    scan_fakes.cache.set(d100, 1234);
    EXPECT_EQ(watch_and_draw(), " ****");

    // Scaling from the input range 0-1000 to the display range 0-100.
    drawing()->Condition_Output = 0;
    drawing()->Scaling = 1;
    put_le32(&drawing()->scaling_range.Input_Max, 1000);
    put_le32(&drawing()->scaling_range.Display_Max, 100);
    scan_fakes.cache.set(d100, 500);
    EXPECT_EQ(watch_and_draw(), "   50");

    // A missing font raises class 13 and draws no text in a bitmap font.
    drawing()->Font_Num = 255;
    scan_fakes.cache.set(d100, 7);
    EXPECT_EQ(watch_and_draw(), "(none)");
    EXPECT_EQ(err_code_table[13], 0x0102);
    EXPECT_NE(alarming_error & word_mask_pattern[13], 0);
}

TEST_F(DataDisplay, ReversalBlinkAndShowCondition) {
    build_part(DATA_TYPE_US16, 5, 2, d100);
    scan_fakes.cache.set(d100, 9);
    drawing()->Attribute_Reversal = 1;
    EXPECT_EQ(watch_and_draw(), "    9");
    EXPECT_EQ(std::count_if(scan_fakes.draws.begin(), scan_fakes.draws.end(),
                            [](const DrawCall& c) { return c.name == "turnover_bmp_core"; }),
              1);

    // The blink-off phase and a false show condition erase the box.
    for (auto hide : {+[](DATA_DRAWINGTASK_DEVICE_MONI* d) { d->Attribute_Reversal = 2; },
                      +[](DATA_DRAWINGTASK_DEVICE_MONI* d) {
                          d->Attribute_Reversal = 0;
                          d->show_status = 0;
                      }}) {
        hide(drawing());
        scan_fakes.draws.clear();
        scan_fakes.cache.set(d100, 10);
        EXPECT_EQ(watch_and_draw(), "(none)");
        EXPECT_EQ(std::count_if(scan_fakes.draws.begin(), scan_fakes.draws.end(),
                                [](const DrawCall& c) { return c.name == "forward_bitmap_mask_core"; }),
                  1);
    }
    // During the redraw walk a hidden part is not erased.
    machine_info.event_id = EVENT_REDRAW_PARTS;
    scan_fakes.draws.clear();
    draw_datapart(draw);
    EXPECT_TRUE(scan_fakes.draws.empty());
}

TEST_F(DataDisplay, MonitorScreenErasesAHiddenPartOnce) {
    curr_screen.screen_no = 0xE505;
    build_part(DATA_TYPE_US16, 5, 2, d100);
    draw[SCAN_TBL_BYTES_OFFSET] = DATA_DRAWING_MONITOR_BYTES;
    scan_fakes.cache.set(d100, 1);
    EXPECT_EQ(watch_and_draw(), "    1");
    EXPECT_EQ(draw[offsetof(DATA_DRAWINGTASK_DEVICE_MONI, back_show_status)], 1);
    drawing()->show_status = 0;
    draw_datapart(draw);
    scan_fakes.draws.clear();
    draw_datapart(draw);
    EXPECT_TRUE(scan_fakes.draws.empty());
}

TEST_F(DataDisplay, WrittenPartIsRedrawnByTheReadBack) {
    build_part(DATA_TYPE_US16, 5, 2, d100);
    scan_fakes.cache.set(d100, 5, false);
    scan_fakes.written.push_back(d100);
    rdden_max = 3;
    rdden_cnt = 1;  // the read cycle after the write has not completed
    EXPECT_EQ(watch_and_draw(), "(none)");
    rdden_cnt = 3;  // completed: redrawn although the value did not change
    EXPECT_EQ(watch_and_draw(), "    5");
}

TEST_F(DataDisplay, ThirtyTwoCharacterPartNeverReadsItsDevice) {
    build_part(DATA_TYPE_ASC, 32, 32, d100);
    std::memset(pass32_ascii, 'X', sizeof pass32_ascii);
    scan_fakes.cache.set(d100, 0x4142);
    EXPECT_EQ(watch_and_draw(), std::string(32, ' '));
    EXPECT_TRUE(scan_fakes.cache.reads.empty());
}

// An indexed part: the index watcher, then the value watcher and two
// further entries of the part that carry the adjusted device.
class IndexedPart : public DataDisplay {
protected:
    PLC_DEVICE index_dev = make_test_device(WORD_DEV, 10);
    uchar* index_entry = nullptr;
    std::vector<uchar*> linked;

    void build(const PLC_DEVICE& base, int16_t table, int extra_links) {
        DATA_INDEX_REFDEVICE x{};
        x.Scan_Header = {int16_t(sizeof x), 0x98, EXT_FIX_REFDEVICE, FUNC_DATA_INDEX_REFDEVICE};
        x.Partsno_Data = 2;
        x.Index_Device = {index_dev, 2};
        x.Base_RefDevice = base;
        x.Denbun_Table_No = table;
        index_entry = append_scantable_entry(&x, sizeof x);
        build_part(DATA_TYPE_US16, 5, 2, base, table);
        linked = {watch};
        for (int i = 0; i < extra_links; ++i) {
            EntryImage e(0x88, 0, 0x99);
            e.device(base);
            linked.push_back(e.append());
        }
        index_entry[offsetof(DATA_INDEX_REFDEVICE, Number_Address_Table)] = uint8_t(linked.size());
        for (size_t i = 0; i < linked.size(); ++i) {
            const size_t at = offsetof(DATA_INDEX_REFDEVICE, inf_address_data) + i * sizeof(INF_ADDRESS_DATA);
            put_le32(index_entry + at, uint32_t(scantable_link(linked[i])));
            index_entry[at + 4] = uint8_t(linked[i] == watch ? offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device) : 6);
        }
    }
    uint32_t linked_address(size_t i) const {
        const size_t off = linked[i] == watch ? offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device) : 6;
        return get_le32(linked[i] + off + offsetof(PLC_DEVICE, dev_addr_org));
    }
};

TEST_F(IndexedPart, IndexChangeRetargetsEveryLink) {
    build(make_test_device(WORD_DEV, 100), 4, 6);  // 7 links, the most a part has
    scan_fakes.cache.set(index_dev, 5);
    check_datapart_refdevice(index_entry);
    for (size_t i = 0; i < linked.size(); ++i) EXPECT_EQ(linked_address(i), 105u) << "link " << i;
    ASSERT_EQ(scan_fakes.denbun_updates.size(), 1u);
    EXPECT_EQ(scan_fakes.denbun_updates[0], (std::pair<int, uint32_t>{4, 105}));

    // The value watcher now reads the indexed device in its read table.
    const PLC_DEVICE d105 = make_test_device(WORD_DEV, 105);
    scan_fakes.cache.set(d105, 77);
    EXPECT_EQ(watch_and_draw(), "   77");
    ASSERT_FALSE(scan_fakes.index_selections.empty());
    EXPECT_EQ(scan_fakes.index_selections.back(), 4);
}

TEST_F(IndexedPart, OutOfRangeIndexRaisesTheErrorAndRefusesInput) {
    build(make_test_device(0xA2, 0), -2, 1);
    scan_fakes.cache.set(index_dev, uint16_t(-1));
    check_datapart_refdevice(index_entry);
    EXPECT_EQ(err_code_table[ERR_CLASS_MONITOR], 0x1060);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_MONITOR], 0);
    EXPECT_TRUE(scan_fakes.input_errflags[2]);
    EXPECT_EQ(linked_address(0), 0u);  // the entries keep their device

    // 256 is beyond the 256 words of device 0xA2, 255 is not.
    scan_fakes.cache.set(index_dev, 256);
    check_datapart_refdevice(index_entry);
    EXPECT_TRUE(scan_fakes.input_errflags[2]);
    scan_fakes.cache.set(index_dev, 5);
    check_datapart_refdevice(index_entry);
    EXPECT_FALSE(scan_fakes.input_errflags[2]);
    EXPECT_EQ(alarming_error & word_mask_pattern[ERR_CLASS_MONITOR], 0);
    EXPECT_EQ(linked_address(0), 5u);
    EXPECT_EQ(linked_address(1), 5u);
    // An internal device is read from the cache: its watchers are woken.
    ASSERT_EQ(scan_fakes.marked_changed.size(), 1u);
    EXPECT_EQ(get_le32(&scan_fakes.marked_changed[0].dev_addr_org), 5u);
    EXPECT_TRUE(scan_fakes.denbun_updates.empty());
}

TEST_F(IndexedPart, FixRefdeviceWalkRetargetsWithoutAChange) {
    build(make_test_device(WORD_DEV, 100), 4, 0);
    scan_fakes.cache.set(index_dev, 3, false);
    check_datapart_refdevice(index_entry);
    EXPECT_EQ(linked_address(0), 100u);
    machine_info.event_id = EVENT_FIX_REFDEVICE;
    check_datapart_refdevice(index_entry);
    EXPECT_EQ(linked_address(0), 103u);
}

// The PLC monitor's list screens: each row a data part on the system-menu
// row (address - 1 the row) indexed by the row's address word; the kind
// word and the style word follow the address word.
class MonitorList : public IndexedPart {
protected:
    void SetUp() override {
        IndexedPart::SetUp();
        reset_entry_service_fakes();
        select_plc = {2, 5};
    }
    void TearDown() override {
        select_plc = {255, 0};
        curr_screen.screen_no = 1;
        IndexedPart::TearDown();
    }
    // The monitored PLC device as the monitor addresses it: the target
    // PLC's slot and station (QV350: its one PLC, station 0xEE).
    static PLC_DEVICE target_plc(uint8_t type, uint32_t addr) {
        return kOnQV350 ? make_test_device(type, addr, 0xEE) : make_test_device(type, addr, 5, 2);
    }
    static constexpr bool kOnQV350 = PANEL_MODEL == MODEL_QV350;
    static constexpr uint8_t DT = 38, WR = 34, X = 0;
    // A 20-character text ending, with its terminator, at the 20th
    // character.
    static std::string row_text(const std::string& value) {
        std::string t(19 - value.size(), ' ');
        return t + value + std::string(1, '\0');
    }
    const EntryServiceFakes::SysmenuWrite* text_write(unsigned word) const {
        for (const auto& w : entry_services.sysmenu_writes)
            if (w.addr == word) return &w;
        return nullptr;
    }
};

TEST_F(MonitorList, ARowsValueIsWrittenAsTextInTheRowsStyle) {
    struct Case {
        const char* what;
        uint16_t screen;
        unsigned style_word;
        int style;
        EntryServiceFakes::MoniStyle format;
        uint32_t value;
        std::string text;
    } cases[] = {
        // Entry monitor row 1: its style word 237 + 4, S32 of 11 digits.
        {"entry, signed 32 bits", 0xE50A, 241, 3, {DATA_TYPE_S32, 11, 4}, uint32_t(-12345), "     -12345"},
        // Easy monitor: the one style word 230, HEX4 of 4 digits.
        {"easy, hexadecimal", 0xE508, 230, 4, {DATA_TYPE_HEX4, 4, 2}, 0x1A2B, "1A2B"},
        // An unused entry row (its style 11, one US16 digit, and kind 17):
        // its placeholder device's value is not shown.
        {"entry, unused row", 0xE50A, 241, 11, {DATA_TYPE_US16, 1, 2}, 7, ""},
        // A bit row (style 10, one US16 digit): the part's device is the
        // word device its row had before the bit kind, not shown either.
        {"entry, bit row", 0xE50A, 241, 10, {DATA_TYPE_US16, 1, 2}, 7, ""},
        {"easy, bit row", 0xE508, 230, 10, {DATA_TYPE_US16, 1, 2}, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scan_fakes.texts.clear();
        entry_services.sysmenu_writes.clear();
        scan_fakes.marked_changed.clear();
        curr_screen.screen_no = c.screen;
        entry_services.sysmenu_words[c.style_word] = uint16_t(c.style);
        entry_services.moni_styles[c.style] = c.format;
        // Row 1: the part's device is the row's system-menu word 2.
        build_part(DATA_TYPE_US16, 5, 2, make_test_device(DT, 2), 4);
        const PLC_DEVICE read = kOnQV350 ? make_test_device(DT, 2) : target_plc(DT, 2);
        scan_fakes.cache.set(read, c.value);
        EXPECT_EQ(check_datapart_value(watch), OK);
        // The watcher itself reads the monitored PLC.
        DATA_REFERENCE_DEVICE w;
        std::memcpy(&w, watch, sizeof w);
        EXPECT_TRUE(same_device(w.Adjusted_Device, read));
        ASSERT_FALSE(scan_fakes.cache.reads.empty());
        EXPECT_EQ(scan_fakes.cache.reads.back().size, c.format.bytes < 4 ? 2 : 4);
        EXPECT_EQ(scan_fakes.index_selections.back(), 4);
        // Row 1's text words 318-327, marked changed; the part draws nothing.
        const auto* t = text_write(318);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->len, 20);
        EXPECT_EQ(t->bytes, row_text(c.text));
        ASSERT_FALSE(scan_fakes.marked_changed.empty());
        EXPECT_TRUE(same_device(scan_fakes.marked_changed.back(), make_test_device(0xAF, 318)));
        EXPECT_FALSE(draw_active());
    }
}

// A value part whose device names no row (address 0) shows its value as on
// any other screen.
TEST_F(MonitorList, APartThatIsNoRowDrawsItsValue) {
    curr_screen.screen_no = 0xE508;
    build_part(DATA_TYPE_US16, 5, 2, make_test_device(DT, 0), 4);
    scan_fakes.cache.set(make_test_device(DT, 0), 77);
    EXPECT_EQ(watch_and_draw(), "   77");
    EXPECT_TRUE(entry_services.sysmenu_writes.empty());
}

TEST_F(MonitorList, TheRowsIndexPointsItAtItsKindOnTheTargetPlc) {
    // Entry monitor row 1: address word 238 (4 bytes), kind word 240,
    // style word 241.
    curr_screen.screen_no = 0xE50A;
    index_dev = make_test_device(0xAF, 238);
    entry_services.moni_styles[2] = {DATA_TYPE_US32, 10, 4};
    entry_services.moni_kind_codes = {{9, WR}, {13, X}, {5, 0xA2}};
    build(make_test_device(DT, 2), 4, 2);
    auto row = [&](uint32_t addr, uint16_t kind, uint16_t style) {
        scan_fakes.cache.set(index_dev, addr);
        scan_fakes.cache.set(device_plus(index_dev, 2), kind);
        scan_fakes.cache.set(device_plus(index_dev, 3), style);
        scan_fakes.denbun_updates.clear();
        scan_fakes.denbun_update_devices.clear();
        scan_fakes.denbun_update_lengths.clear();
        scan_fakes.marked_changed.clear();
        scan_fakes.posted.clear();
        check_datapart_refdevice(index_entry);
    };
    auto linked_device = [&](size_t i) {
        PLC_DEVICE d;
        const size_t off = linked[i] == watch ? offsetof(DATA_REFERENCE_DEVICE, Adjusted_Device) : 6;
        std::memcpy(&d, linked[i] + off, sizeof d);
        return d;
    };
    // WR 500 of the target PLC, its read table re-targeted with the
    // style's 4 bytes; the base address (2) is not added.
    row(500, 9, 2);
    for (size_t i = 0; i < linked.size(); ++i) EXPECT_TRUE(same_device(linked_device(i), target_plc(WR, 500))) << i;
    ASSERT_EQ(scan_fakes.denbun_update_devices.size(), 1u);
    EXPECT_EQ(scan_fakes.denbun_updates[0].first, 4);
    EXPECT_TRUE(same_device(scan_fakes.denbun_update_devices[0], target_plc(WR, 500)));
    EXPECT_EQ(scan_fakes.denbun_update_lengths[0], 4);
    // The row's value watcher writes its text again even when the PLC's
    // value stays (a new display style shows at once).
    ASSERT_FALSE(scan_fakes.marked_changed.empty());
    EXPECT_TRUE(same_device(scan_fakes.marked_changed.back(), target_plc(WR, 500)));
    scan_fakes.marked_changed.clear();
    row(500, 9, 2);
    ASSERT_EQ(scan_fakes.marked_changed.size(), 1u);
    EXPECT_TRUE(same_device(scan_fakes.marked_changed.back(), target_plc(WR, 500)));
    // The same address with another word kind still moves the row.
    scan_fakes.cache.set(device_plus(index_dev, 2), 0);
    row(500, 0, 2);
    EXPECT_TRUE(same_device(linked_device(0), target_plc(DT, 500)));
    // A bit kind leaves the row's devices (its switches take it).
    row(600, 13, 2);
    EXPECT_TRUE(same_device(linked_device(0), target_plc(DT, 500)));
    EXPECT_TRUE(scan_fakes.denbun_updates.empty());
    // A panel-internal kind: station 0, read from the cache, its watchers
    // woken, and the read table still follows it.
    row(7, 5, 2);
    const PLC_DEVICE internal = make_test_device(0xA2, 7);
    EXPECT_TRUE(same_device(linked_device(0), internal));
    ASSERT_FALSE(scan_fakes.marked_changed.empty());
    EXPECT_TRUE(same_device(scan_fakes.marked_changed.back(), internal));
    EXPECT_EQ(std::count(scan_fakes.posted.begin(), scan_fakes.posted.end(), EVENT_CHANGE_DEVICE), 1);
    ASSERT_EQ(scan_fakes.denbun_update_devices.size(), 1u);
    EXPECT_TRUE(same_device(scan_fakes.denbun_update_devices[0], internal));
    // Beyond the internal device's 256 words: the index error, nothing moves.
    row(256, 5, 2);
    EXPECT_TRUE(scan_fakes.input_errflags[2]);
    EXPECT_TRUE(same_device(linked_device(0), internal));
}

TEST(DataDisplayRules, InternalWordDeviceBounds) {
    EXPECT_EQ(is_hmx_addr_valid(0xA2, 255), TRUE);
    EXPECT_EQ(is_hmx_addr_valid(0xA2, 256), FALSE);
    EXPECT_EQ(is_hmx_addr_valid(0xA6, 2047), TRUE);
    EXPECT_EQ(is_hmx_addr_valid(0xA6, 2048), FALSE);
    EXPECT_EQ(is_hmx_addr_valid(0x21, 100000), TRUE);
}

}  // namespace
