// Line graph records: the three sources with their conditional fields, the
// devices registered, the entries appended and what the widget is handed.
#include "compiler/analysis_reader.h"
#include "graph_fixture.h"

namespace {

// Scan-table entries that carry a device hold it from byte 6 on, so the fields behind it are
// addressed as 6 + kDev and up. The offsets follow the size of PLC_DEVICE instead of being fixed
// numbers.
constexpr size_t kDev = sizeof(PLC_DEVICE);

// Writes a colour as red/green/blue, so {7, 8, 9} becomes 7/8/9, the form in which colours stand
// in the recorded widget calls.
std::string rgb_text(const sf::Rgb& c) {
    return std::to_string(c.red) + "/" + std::to_string(c.green) + "/" + std::to_string(c.blue);
}

// The widget's text of a plotted line (not a bar) with the given limits.
std::string plotted_line(int part, int line, const Line& l, uint32_t maxv, const std::string& maxdev, uint32_t minv,
                         const std::string& linedev, uint16_t column = 0) {
    // Only the upper limit's kind is part of this text; of the lower limit it shows just the
    // value. The zeros at the end are the bar fields, which hold for a plotted line only, so the
    // bar test spells out its whole string.
    return "init_linegraph_line " + std::to_string(part) + "," + std::to_string(line) + "," +
           std::to_string(l.format) + "," + std::to_string(l.kind) + "," + rgb_text(l.color) + "," +
           std::to_string(l.mark) + "," + std::to_string(l.max.kind) + "," + std::to_string(maxv) + "," + maxdev +
           "," + std::to_string(minv) + "," + linedev + "," + std::to_string(l.area) + "," + std::to_string(column) +
           "," + std::to_string(l.show) + ",0,0/0/0,0/0/0,0/0/0,0,0";
}

// The row is the record's place on the screen, not the graph's number. The two part company once a
// graph is dropped: the third record then becomes graph 1 but keeps bitmap row 2.
std::string bitmap_text(int row) {
    return "@" + std::to_string(reinterpret_cast<intptr_t>(partbitaddress.Address_Partbitdata[row])) + "," +
           std::to_string(is_across_bank_bmp(int16_t(row))) + "," + std::to_string(get_bmp_bank_num(int16_t(row)));
}

// One registered device cut down to its address and byte count, so that a whole sequence can be
// compared with a short literal list.
struct Registration {
    uint32_t addr;
    int bytes;
};
// Keeps the order of registration, so comparing the result checks the sequence as well as the
// contents. The address is taken from the last four bytes of the device, copied with memcpy
// because that position need not be aligned for a uint32_t.
std::vector<Registration> registrations() {
    std::vector<Registration> out;
    for (const auto& r : compiler_services.registrations) {
        uint32_t addr = 0;
        std::memcpy(&addr, reinterpret_cast<const uchar*>(&r.dev) + kDev - 4, 4);
        out.push_back({addr, r.bytes});
    }
    return out;
}
// Needed by the vector comparisons in EXPECT_EQ; the stream operator below makes a mismatch print
// as address:bytes, such as 100:200.
bool operator==(const Registration& a, const Registration& b) { return a.addr == b.addr && a.bytes == b.bytes; }
std::ostream& operator<<(std::ostream& os, const Registration& r) { return os << r.addr << ":" << r.bytes; }

// Clears the fixture's default lines first, so the graph has exactly the number asked for. Line i
// reads from address 100 + 10 * i, which lets a registration be traced to its line: 100, 110, 120
// for three lines.
Graph plc_array(int lines, uint8_t format) {
    Graph g;
    g.lines.clear();
    for (int i = 0; i < lines; ++i) {
        Line l;
        l.format = format;
        l.dev = gr_dev(0x21, uint32_t(100 + 10 * i));
        g.lines.push_back(l);
    }
    return g;
}

}  // namespace

using LineGraphCompile = GraphTest;

// Format 145 makes each value 4 bytes, so a block of 50 points is 200 bytes. The limit tests use
// format 1, where the same 50 points take 100.
TEST_F(LineGraphCompile, PlcArrayRegistersEachBlockAndHandsTheWidgetItsLinesAndGraph) {
    const Graph g = plc_array(3, 145);
    ASSERT_EQ(compile({line_graph(g)}), 0);

    // The reload word, then per line its first value for 2 bytes and the
    // whole block of 50 32-bit values.
    const std::vector<Registration> want = {{500, 2}, {100, 2}, {100, 200}, {110, 2}, {110, 200}, {120, 2}, {120, 200}};
    EXPECT_EQ(registrations(), want);

    const auto e = screen_entries();
    ASSERT_GE(e.size(), 6u);
    // One reload entry (0x1A), a value block per line (0x18), then the redraw pair (0x42 and
    // 0xA2). The indexes used below rely on this order.
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x1A, 0x18, 0x18, 0x18, 0x42, 0xA2}));
    EXPECT_EQ(e[0].tbl_bytes, 17 - kGrShort);
    EXPECT_EQ(e[0].tbl_attr, 0x88);
    const uchar* renew = entry_at(e[0]);
    EXPECT_TRUE(same_device(entry_device(renew, 6), gr_plc(g.mode_dev)));
    EXPECT_EQ(renew[6 + kDev], 2);      // Byte_Device
    EXPECT_EQ(renew[7 + kDev], 0);      // Part_No
    EXPECT_EQ(renew[8 + kDev], 3);      // Number_Of_Graph
    for (int i = 0; i < 3; ++i) {
        const uchar* p = entry_at(e[size_t(1 + i)]);
        EXPECT_EQ(e[size_t(1 + i)].tbl_bytes, 19 - kGrShort);
        EXPECT_EQ(e[size_t(1 + i)].tbl_attr, 0x88);
        EXPECT_TRUE(same_device(entry_device(p, 6), gr_plc(g.lines[size_t(i)].dev)));
        EXPECT_EQ(p[6 + kDev], 4);      // Byte_Device: 32-bit values
        EXPECT_EQ(p[7 + kDev], 145);    // Data_Format
        EXPECT_EQ(p[8 + kDev], 0);      // Part_No
        EXPECT_EQ(entry_u16(p, 9 + kDev), 50);
    }
    EXPECT_EQ(e[4].tbl_bytes, 19);
    // The expected link equals this entry's own size of 19 bytes, which is the distance to the
    // 0xA2 entry directly behind it.
    EXPECT_EQ(entry_link(entry_at(e[4]), offsetof(REDRAW_CONTROL, Address_Table)), 19);
    EXPECT_EQ(e[5].tbl_bytes, 9);
    EXPECT_EQ(e[5].tbl_attr, 0x81);
    const uchar* forced = entry_at(e[5]);
    // Tells the data source apart: 1 for values read from the PLC, 0 in the history graph test
    // below.
    EXPECT_EQ(forced[6], 1);  // graph_data
    EXPECT_EQ(forced[7], 0);  // group
    EXPECT_EQ(forced[8], 0);  // part_num

    // The widget is given every line before the graph itself, so the init_linegraph call is
    // expected last.
    std::vector<std::string> want_calls;
    for (int i = 0; i < 3; ++i)
        want_calls.push_back(plotted_line(0, i, g.lines[size_t(i)], 0, no_dev_text(), 0, dev_text(g.lines[size_t(i)].dev)));
    want_calls.push_back("init_linegraph 0," + bitmap_text(0) + ",0,noctbl,20/220,300x200,50,1,0,0,1,4,0,3,0," +
                         dev_text(g.mode_dev) + ",0,0,0,0,0,0");
    EXPECT_EQ(widget_calls(), want_calls);
    EXPECT_EQ(No_Linepart, 1);
    EXPECT_EQ(counter_analysis_part, 1);
}

// Every scale-limit kind: the bytes it consumes (the line after it still
// decodes), the device registrations, the value entries and the limits
// handed on.
struct LimitCase {
    const char* name;
    Limit max, min;
    // An upper limit with a device adds two registrations: its first value for 2 bytes, then the
    // value at its own width. Kind 0 at address 300 gives {300, 2}, {300, 2} and kind 1 gives
    // {300, 2}, {300, 4}.
    std::vector<Registration> regs;    // after the line's own two
    // Func 0x21 is the upper limit and 0x22 the lower. Byte_Device is 2 for kind 0 and 4 for kind
    // 1; kinds 5 and 6 get 0 although 4 bytes are registered for them.
    std::vector<std::pair<uint16_t, int>> entries;  // func, Byte_Device
    // Nonzero only for the constant kinds 8 and 9. The value 0xFFFE must come through as 65534, so
    // a sign extension of the 16-bit constant would show.
    uint32_t maxv, minv;
    // Can be true without any value entry: upper kinds 18, 19 and 34 register their device and
    // hand it to the widget, but append nothing to the scan table.
    bool max_dev;                      // the upper-limit device is handed on
};

class LimitKinds : public GraphTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitKinds, ConsumeRegisterAndAppendAsTheKindAsks) {
    const LimitCase& c = GetParam();
    Graph g = plc_array(2, 1);
    g.lines[0].max = c.max;
    g.lines[0].min = c.min;
    ASSERT_EQ(compile({line_graph(g)}), 0);

    std::vector<Registration> want = {{500, 2}, {100, 2}, {100, 100}};
    want.insert(want.end(), c.regs.begin(), c.regs.end());
    want.push_back({110, 2});
    want.push_back({110, 100});
    EXPECT_EQ(registrations(), want);

    const auto e = screen_entries();
    std::vector<uint16_t> codes = {0x1A, 0x18};
    for (const auto& x : c.entries) codes.push_back(x.first);
    codes.insert(codes.end(), {0x18, 0x42, 0xA2});
    ASSERT_EQ(scan_func_codes(e), codes);
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const uchar* v = entry_at(e[2 + i]);
        EXPECT_EQ(e[2 + i].tbl_bytes, 18 - kGrShort);
        EXPECT_EQ(v[6 + kDev], c.entries[i].second);           // Byte_Device
        // Each entry must carry the kind of its own limit. The OtherKind case, with 5 above and 6
        // below, would reveal the two being swapped.
        EXPECT_EQ(v[7 + kDev], c.entries[i].first == 0x21 ? c.max.kind : c.min.kind);
        EXPECT_EQ(v[9 + kDev], 0);                             // Line_No
    }
    const auto lines = calls_named({"init_linegraph_line"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], plotted_line(0, 0, g.lines[0], c.maxv, c.max_dev ? dev_text(c.max.dev) : no_dev_text(), c.minv,
                                     dev_text(g.lines[0].dev)));
}

// These addresses lie apart from the reload word at 500 and the lines at 100 and 110, so each
// expected registration names one source.
const sf::Dev kMaxDev = gr_dev(0x21, 300);
const sf::Dev kMinDev = gr_dev(0x21, 310);

INSTANTIATE_TEST_SUITE_P(
    All, LimitKinds,
    ::testing::Values(
        LimitCase{"Const16", {8, 0xFFFE, {}}, {8, 7, {}}, {}, {}, 0xFFFE, 7, false},
        LimitCase{"Const32", {9, 0x12345678, {}}, {9, 5, {}}, {}, {}, 0x12345678, 5, false},
        LimitCase{"None", {16, 0, {}}, {33, 0, {}}, {}, {}, 0, 0, false},
        LimitCase{"UpperOnly16", {18, 0, kMaxDev}, {18, 0, {}}, {{300, 2}, {300, 2}}, {}, 0, 0, true},
        LimitCase{"UpperOnly16Other", {34, 0, kMaxDev}, {34, 0, {}}, {{300, 2}, {300, 2}}, {}, 0, 0, true},
        LimitCase{"UpperOnly32", {19, 0, kMaxDev}, {35, 0, {}}, {{300, 2}, {300, 4}}, {}, 0, 0, true},
        LimitCase{"Device16", {0, 0, kMaxDev}, {0, 0, kMinDev}, {{300, 2}, {300, 2}, {310, 2}, {310, 2}},
                  {{0x21, 2}, {0x22, 2}}, 0, 0, true},
        LimitCase{"Device32", {1, 0, kMaxDev}, {1, 0, kMinDev}, {{300, 2}, {300, 4}, {310, 2}, {310, 4}},
                  {{0x21, 4}, {0x22, 4}}, 0, 0, true},
        LimitCase{"OtherKind", {5, 0, kMaxDev}, {6, 0, kMinDev}, {{300, 2}, {300, 4}, {310, 2}, {310, 4}},
                  {{0x21, 0}, {0x22, 0}}, 0, 0, true}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST_F(LineGraphCompile, LoggingGraphRegistersTheStartDateAndBuildsNoRedrawEntries) {
    Graph g = plc_array(1, 16);
    g.setting = LINE_SETTING_LOGGING | LINE_SETTING_DRAW_BIT;
    // The start date replaces the usual 2-byte first value: 3 words make 6 bytes, hence {100, 6}
    // in the registrations. Format 16 then gives 50 values of 4 bytes, hence {100, 200}.
    g.term = 2;  // year, month and day: 3 words
    g.lines[0].area = 3;
    g.lines[0].group = 1;
    g.lines[0].column = 2;
    g.lines[0].show = 4;
    // The column handed to the widget is this 5 plus the line's own column 2, which is the 7
    // expected in the line call.
    graph_filter.logging_first = 5;
    ASSERT_EQ(compile({line_graph(g)}), 0);

    EXPECT_EQ(registrations(), (std::vector<Registration>{{500, 2}, {100, 6}, {100, 200}}));
    // Only the reload entry is left: a logging graph gets neither a value block per line nor the
    // redraw pair.
    EXPECT_EQ(scan_func_codes(screen_entries()), (std::vector<uint16_t>{0x1A}));
    const auto calls = widget_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], plotted_line(0, 0, g.lines[0], 0, no_dev_text(), 0, dev_text(g.lines[0].dev), 7));
    EXPECT_EQ(calls[1], "init_linegraph 0," + bitmap_text(0) + ",0,noctbl,20/220,300x200,50,1,0,0,1,4,0,1,0," +
                            dev_text(g.mode_dev) + ",0,0,0,1,1,2");
}

TEST_F(LineGraphCompile, HistoryGraphWithStopBitAndBarsAndExtraBlock) {
    Graph g;
    g.source = 0;
    g.group = 2;
    g.typegraph = 0;
    g.stop = 1;
    // With a stop bit, mode_dev is the bit that stops the graph, not a reload word. It is
    // registered with 0 bytes and yields entry 0x19 in place of 0x1A. A history graph registers no
    // line device, so this is the only registration.
    g.mode_dev = gr_dev(0x01, 40);
    g.setting = LINE_SETTING_BAR | LINE_SETTING_EXTRA;
    g.extra = {9, 9, 9};
    g.lines[0].kind = LINE_KIND_BAR;
    g.lines[0].bar_frame = 1;
    ASSERT_EQ(compile({line_graph(g)}), 0);

    EXPECT_EQ(registrations(), (std::vector<Registration>{{40, 0}}));
    const auto e = screen_entries();
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x19, 0x42, 0xA2}));
    const uchar* stop = entry_at(e[0]);
    EXPECT_EQ(e[0].tbl_bytes, 17 - kGrShort);
    EXPECT_EQ(stop[6 + kDev], 0);  // Byte_Device: a bit
    EXPECT_EQ(stop[8 + kDev], 2);  // History_Reference
    EXPECT_EQ(entry_at(e[2])[6], 0);  // graph_data
    EXPECT_EQ(entry_at(e[2])[7], 2);  // group
    const auto calls = widget_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "init_linegraph_line 0,0,1,16,0/0/0,0,16,0," + no_dev_text() + ",0," + no_dev_text() +
                            ",0,0,0,1,7/8/9,4/5/6,10/11/12,1,7");
    // bar_margin is the plot interval in bar mode.
    EXPECT_EQ(calls[1], "init_linegraph 0," + bitmap_text(0) + ",0,noctbl,20/220,300x200,50,0,0,3,1,4,2,1,6," +
                            dev_text(g.mode_dev) + ",2,9,4,0,0,0");
}

TEST_F(LineGraphCompile, DisabledHistoryGroupIsSkippedSilently) {
    // The mask is 0x17: groups 0, 1, 2 and 4 stay enabled and only bit 3, the group of this graph,
    // is off.
    machine_config.line_history.setting = 0x1F & ~(1 << 3);
    Graph g;
    g.source = 0;
    g.group = 3;
    const sf::Bytes rec = line_graph(g);
    place_and_bound(rec);
    LEN_ANALYSIS len{};
    // The decoder is called directly here, since its output arguments are what is checked. The
    // flag starts at 7 and the counters at 4 and 1, so a value left alone can be told from one
    // written as zero.
    uint32_t body = 0;
    uint8_t flag = 7;
    counter_analysis_part = 4;
    No_Linepart = 1;
    EXPECT_EQ(Analysis_linegraph(bounded, &len, &body, &basescreen_, &partbitaddress, &flag), 0);
    EXPECT_EQ(len.custom_linegraph, rec.size());
    // The body leaves out the 5 header bytes, the first byte and the 4-byte length. The skipped
    // record must still report its full size, or the reader would go on at the wrong place.
    EXPECT_EQ(body, rec.size() - 5);
    EXPECT_EQ(flag, 7);  // unwritten
    // The record counts as an analysed part, yet it takes no graph number, so No_Linepart stays at
    // 1.
    EXPECT_EQ(counter_analysis_part, 5);
    EXPECT_EQ(No_Linepart, 1);
    EXPECT_TRUE(widget_calls().empty());
    EXPECT_TRUE(compiler_services.registrations.empty());
    EXPECT_EQ(NexttableAddress, get_screen_scantable());
}

TEST_F(LineGraphCompile, ADroppedGraphsNumberGoesToTheNextGraph) {
    // The second graph's reload word is on a station in error.
    machine_config.com_1n_config.is_ignore_error_unit = 1;
    // Slot 1, station 3 is where the device of graph b is placed below; the devices of a and c are
    // not moved there, so only b is dropped.
    set_station_state(1, 3, COM_ERROR_RETRY);
    Graph a = plc_array(1, 1), b = plc_array(1, 1), c = plc_array(1, 1);
    b.mode_dev = gr_dev(0x21, 600);
    b.mode_dev.slot = 1;
    b.mode_dev.station = 3;
    c.mode_dev = gr_dev(0x21, 700);
    ASSERT_EQ(compile({line_graph(a), line_graph(b), line_graph(c)}), 0);

    // Graph b has already been given to the widget when it is dropped, so a reset of number 1 has
    // to come before c takes that number. The bitmap row is not reused: c draws in row 2.
    EXPECT_EQ(calls_named({"init_linegraph ", "reset_linegraph"}),
              (std::vector<std::string>{
                  "init_linegraph 0," + bitmap_text(0) + ",0,noctbl,20/220,300x200,50,1,0,0,1,4,0,1,0," +
                      dev_text(a.mode_dev) + ",0,0,0,0,0,0",
                  "init_linegraph 1," + bitmap_text(1) + ",0,noctbl,20/220,300x200,50,1,0,0,1,4,0,1,0," +
                      dev_text(b.mode_dev) + ",0,0,0,0,0,0",
                  "reset_linegraph 1",
                  "init_linegraph 1," + bitmap_text(2) + ",0,noctbl,20/220,300x200,50,1,0,0,1,4,0,1,0," +
                      dev_text(c.mode_dev) + ",0,0,0,0,0,0"}));
    // The dropped graph's entries are gone: two graphs' worth remain.
    EXPECT_EQ(scan_func_codes(screen_entries()),
              (std::vector<uint16_t>{0x1A, 0x18, 0x42, 0xA2, 0x1A, 0x18, 0x42, 0xA2}));
    // Each remaining graph has four entries, so index 4 is the reload entry of the second one
    // left, which is c.
    EXPECT_EQ(entry_at(screen_entries()[4])[7 + kDev], 1);  // Part_No of the third graph
    EXPECT_EQ(No_Linepart, 2);
}

TEST_F(LineGraphCompile, HiddenBySecurityIsReadOverAndDiscarded) {
    machine_config.security_config.setting = 1;
    machine_info.security_level = 2;
    Graph hidden = plc_array(1, 1), shown = plc_array(1, 1);
    hidden.security = 3;
    // The low nibble is 2, which the security level of 2 set above allows. Compared as a whole
    // byte, 0x52 is 82 and the graph would be hidden; the other graph asks for 3 and is.
    shown.security = 0x52;  // the high nibble is not the display level
    ASSERT_EQ(compile({line_graph(hidden), line_graph(shown)}), 0);
    EXPECT_EQ(calls_named({"init_linegraph "}).size(), 1u);
    EXPECT_EQ(scan_func_codes(screen_entries()), (std::vector<uint16_t>{0x1A, 0x18, 0x42, 0xA2}));
    // The hidden graph counts as an analysed part but uses up no graph number.
    EXPECT_EQ(counter_analysis_part, 2);
    EXPECT_EQ(No_Linepart, 1);
}

TEST_F(LineGraphCompile, GraphsAndLinesBeyondTheWidgetsTablesAreReadOver) {
    std::vector<sf::Bytes> parts;
    for (int i = 0; i < 4; ++i) parts.push_back(line_graph(plc_array(1, 1)));
    Graph nine = plc_array(9, 1);
    // Only the ninth line has limits with devices, so any trace of addresses 900 or 910, or any
    // limit entry, can come from that line alone.
    nine.lines[8].max = Limit{0, 0, gr_dev(0x21, 900)};
    nine.lines[8].min = Limit{1, 0, gr_dev(0x21, 910)};
    parts.push_back(line_graph(nine));
    // A fifth graph with nine lines, and a first one again on its own
    // screen below.
    ASSERT_EQ(compile(parts), 0);
    // The fifth graph is counted as a part but never reaches the widget, which takes four.
    EXPECT_EQ(calls_named({"init_linegraph "}).size(), 4u);
    EXPECT_EQ(No_Linepart, 4);
    EXPECT_EQ(counter_analysis_part, 5);

    // Starts a fresh screen: the scan tables, the recorded calls and the registrations are all
    // emptied, so the counts below belong to the second compile alone.
    init_scanning();
    init_global_scantable();
    reset_widget_recorder();
    compiler_services.registrations.clear();
    ASSERT_EQ(compile({line_graph(nine), line_graph(plc_array(1, 1))}), 0);
    const auto lines = calls_named({"init_linegraph_line 0,"});
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[7].rfind("init_linegraph_line 0,7,", 0), 0u);
    // The ninth line's devices are not registered nor its limit entries
    // built; the next graph decodes.
    EXPECT_EQ(compiler_services.registrations.size(), 1u + 8 * 2 + 1 + 2);
    for (const auto& e : screen_entries()) EXPECT_NE(e.func_code, 0x21);
    // The second graph decodes as number 1 only if the ninth line, limits included, was consumed
    // to its last byte.
    EXPECT_EQ(calls_named({"init_linegraph 1,"}).size(), 1u);
}

TEST_F(LineGraphCompile, PortraitTurnsPositionAndSize) {
    compiler_services.vertical_model = true;  // a vertical-mount model
    ASSERT_EQ(compile({line_graph(plc_array(1, 1))}), 0);
    const auto g = calls_named({"init_linegraph "});
    ASSERT_EQ(g.size(), 1u);
    // (X - y, x + w) and (h, w); X is 639 on QV320.
    const std::string pos = std::to_string(model::lcd_width - 1 - 220) + "/320,200x300";
    // With x 20, y 220, width 300 and height 200, a 640-wide screen gives 639 - 220 = 419 and 20 +
    // 300 = 320, and the size becomes 200x300.
    EXPECT_NE(g[0].find("," + pos + ","), std::string::npos) << g[0];
    if constexpr (PANEL_MODEL == MODEL_QV320) {
        EXPECT_NE(g[0].find(",419/320,200x300,"), std::string::npos);
    }
}

// A graph record cut short, its stated length cut with it: the decoder
// reads past the file's end, so the graph is left out and counted and the
// screen is still compiled.
TEST_F(LineGraphCompile, ARecordCutShortIsLeftOutAndTheScreenGoesOn) {
    sf::Bytes rec = line_graph(plc_array(2, 1));
    rec.resize(rec.size() - 6);
    // The length is the record less its 5 header bytes, stored high byte first. It is rewritten so
    // that it agrees with the shortened file and the decoder itself has to run into the end.
    const uint32_t body = uint32_t(rec.size() - 5);
    rec[1] = uint8_t(body >> 24); rec[2] = uint8_t(body >> 16); rec[3] = uint8_t(body >> 8); rec[4] = uint8_t(body);
    // Read beforehand because the check is on the increase, whatever the counter held before.
    const uint32_t left_out = get_analysis_left_out();
    EXPECT_EQ(compile({rec}), 0);
    EXPECT_EQ(get_analysis_left_out(), left_out + 1);
}

// A device the read list refuses (no driver in its slot, a full list) is
// still decoded: the graph and the list behind it are made all the same.
TEST_F(LineGraphCompile, ARefusedDeviceRegistrationStillDecodesTheParts) {
    compiler_services.registration_result = -1;
    Graph g = plc_array(2, 1);
    g.lines[0].max = Limit{0, 0, gr_dev(0x21, 300)};
    // The flag adds the 0x7F entry behind the second line's block, just as the device limit adds
    // 0x21 behind the first.
    g.lines[1].normal = 1;
    AlarmList a;
    a.mode = 2;
    ASSERT_EQ(compile({line_graph(g), alarm_list(a)}), 0);
    EXPECT_EQ(calls_named({"init_linegraph ", "init_alarmlist_analysed"}).size(), 2u);
    // The first seven codes belong to the graph and the last five to the alarm list. Refused
    // registrations take nothing away from either.
    EXPECT_EQ(scan_func_codes(screen_entries()),
              (std::vector<uint16_t>{0x1A, 0x18, 0x21, 0x18, 0x7F, 0x42, 0xA2, 0x16, 0x42, 0x92, 0x09, 0x93}));
}
