// The part-record loop: records stepped by their lengths, composite parts
// completed by the bytes of their nested records, the visibility rule and
// the left-out counting, the parts that build their own entries, the order
// of the screen segment's entries and the failures that give -1.
#include "compiler_fixture.h"
#include "compiler/make_scantable_data_main.h"
#include "kernel/mmap.h"
#include "store/machine_config.h"

namespace {

using sf::Bytes;

// A part record of `total` bytes with a zero body.
Bytes part(uint8_t code, size_t total = 9) { return sf::figure(code, total); }

// The first 5 bytes of a composite whose nested records follow.
Bytes composite_head(uint8_t code, uint32_t byte_part) {
    return Bytes{code, uint8_t(byte_part >> 24), uint8_t(byte_part >> 16), uint8_t(byte_part >> 8), uint8_t(byte_part)};
}

sf::ScreenFile with_parts(std::initializer_list<Bytes> records, uint16_t number = 1) {
    sf::ScreenFile f = screen(number);
    for (const Bytes& r : records) f.add_part(r);
    return f;
}

struct NestedCase {
    const char* name;
    std::vector<size_t> figures;  // nested figure records behind the lamp's 5 bytes
    int result;
    std::vector<std::string> calls;
};

class NestedRecords : public CompilerTest, public ::testing::WithParamInterface<NestedCase> {};

// A lamp whose decoder takes 5 bytes of its 30 (byte_part 25) owes the
// rest to the records nested behind it; a clock follows.
TEST_P(NestedRecords, CompleteTheCompositeOnlyWithItsExactLength) {
    const NestedCase c = GetParam();
    part_fakes.next[32].push_back(DecodedPart{.consumed = 5});
    sf::ScreenFile f = screen();
    f.add_part(composite_head(32, 25));
    for (size_t n : c.figures) f.add_part(part(16, n));
    f.add_part(part(39));
    EXPECT_EQ(compile(f), c.result);
    EXPECT_EQ(part_fakes.names(), c.calls);
    // What was built stays, and the segment ends behind it.
    const auto entries = screen_entries();
    EXPECT_EQ(entries.size(), size_t(std::count_if(c.calls.begin(), c.calls.end(),
                                                   [](const std::string& s) { return s.rfind("Make_", 0) == 0; })));
    EXPECT_TRUE(ends_behind(entries));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, NestedRecords,
    ::testing::Values(
        NestedCase{"exact", {12, 13}, 0,
                   {"Analysis_custom_lamp_message", "Make_Scantable_Custom_Display", "Analysis_clock",
                    "Make_Scantable_Clock"}},
        // One byte too many: -1, and nothing behind the lamp is looked at.
        NestedCase{"overrun", {12, 14}, -1, {"Analysis_custom_lamp_message"}},
        // One byte owed: the clock's own count takes over; the lamp is
        // never complete.
        NestedCase{"short", {12, 12}, 0, {"Analysis_custom_lamp_message", "Analysis_clock", "Make_Scantable_Clock"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompilerTest, AnUnknownCodeIsSteppedOverByItsLength) {
    ASSERT_EQ(compile(with_parts({part(200, 9), part(0, 5), part(1, 20), part(39), part(254, 6)})), 0);
    EXPECT_EQ(part_fakes.names(), (std::vector<std::string>{"Analysis_clock", "Make_Scantable_Clock"}));
}

TEST_F(CompilerTest, EachPartKindGoesToItsBuilder) {
    ASSERT_EQ(compile(with_parts({part(32), part(33), part(34), part(51), part(52), part(53), part(37), part(39)})), 0);
    EXPECT_EQ(part_fakes.names(),
              (std::vector<std::string>{"Analysis_custom_lamp_message", "Make_Scantable_Custom_Display",
                                        "Analysis_data", "Make_Scantable_Data_Main", "Analysis_custom_switch",
                                        "Make_Scantable_Switch", "Analysis_custom_switch", "Make_Scantable_Switch",
                                        "Analysis_custom_switch", "Make_Scantable_Switch", "Analysis_custom_switch",
                                        "Make_Scantable_Switch", "Analysis_circle_bargraph",
                                        "Make_Scantable_Bargraph", "Analysis_clock", "Make_Scantable_Clock"}));
    // Lamps and switches are counted as custom parts.
    EXPECT_EQ(cnt_custom_part, 5);
    EXPECT_EQ(scan_func_codes(screen_entries()),
              (std::vector<uint16_t>{BUILT_FUNC + 32, BUILT_FUNC + 33, BUILT_FUNC + 98, BUILT_FUNC + 98,
                                     BUILT_FUNC + 98, BUILT_FUNC + 98, BUILT_FUNC + 37, BUILT_FUNC + 39}));
}

TEST_F(CompilerTest, EveryDecodedRecordStartsOnItsTypesBoundary) {
    // The records lie one behind the other in the work span; pointers and
    // wide fields in them must stay aligned whatever the sizes before.
    ASSERT_EQ(compile(with_parts({part(32), part(33), part(34), part(37), part(39)})), 0);
    EXPECT_EQ(part_fakes.calls.size(), 10u);
    EXPECT_EQ(part_fakes.misaligned, 0);
}

TEST_F(CompilerTest, AnEasySwitchContainerBuildsASwitchOnlyAroundASwitchRecord) {
    for (uint8_t code : {uint8_t(97), uint8_t(98)}) {
        // 11 bytes of head and a 3-byte tool block, then two figures: no
        // switch of its own, nothing built (not the switch decoded last).
        part_fakes.calls.clear();
        const Bytes figures = sf::easy_part(code, Bytes(3, 0), {part(16, 10), part(17, 6)});
        ASSERT_EQ(compile(with_parts({part(34), figures, part(39)})), 0);
        EXPECT_EQ(part_fakes.names(),
                  (std::vector<std::string>{"Analysis_custom_switch", "Make_Scantable_Switch", "Analysis_clock",
                                            "Make_Scantable_Clock"}))
            << int(code);
        EXPECT_EQ(cnt_custom_part, 1);
        // With a switch record inside, that switch is built once the
        // container is complete.
        part_fakes.calls.clear();
        const Bytes with_switch = sf::easy_part(code, Bytes(3, 0), {part(16, 10), part(34, 9)});
        ASSERT_EQ(compile(with_parts({with_switch, part(39)})), 0);
        EXPECT_EQ(part_fakes.names(),
                  (std::vector<std::string>{"Analysis_custom_switch", "Make_Scantable_Switch", "Analysis_clock",
                                            "Make_Scantable_Clock"}))
            << int(code);
        EXPECT_EQ(cnt_custom_part, 1);
    }
}

TEST_F(CompilerTest, APartNestedInAnEasyPartTakesOverItsCount) {
    const Bytes easy = sf::easy_part(96, Bytes(2, 0), {part(16, 7), part(32, 12)});
    ASSERT_EQ(compile(with_parts({easy, part(39)})), 0);
    EXPECT_EQ(part_fakes.names(),
              (std::vector<std::string>{"Analysis_custom_lamp_message", "Make_Scantable_Custom_Display",
                                        "Analysis_clock", "Make_Scantable_Clock"}));
}

// ---- visibility -----------------------------------------------------------------------------

struct Visibility {
    uint8_t security_on;
    uint8_t operator_level;
    uint8_t part_level;
    int com_error;
    bool built;
};

class SecurityLevel : public CompilerTest, public ::testing::WithParamInterface<Visibility> {};

TEST_P(SecurityLevel, DecidesWhetherEveryKindIsBuilt) {
    const Visibility c = GetParam();
    machine_config.security_config.setting = c.security_on;
    machine_info.security_level = c.operator_level;
    part_fakes.com_error_result = c.com_error;
    for (uint8_t code : {32, 33, 34, 37, 39}) part_fakes.next[code].push_back(DecodedPart{.level = c.part_level});
    ASSERT_EQ(compile(with_parts({part(32), part(33), part(34), part(37), part(39)})), 0);
    EXPECT_EQ(screen_entries().size(), c.built ? 5u : 0u);
    EXPECT_EQ(cnt_custom_part, 2);
    machine_info.security_level = 0;
}

INSTANTIATE_TEST_SUITE_P(Levels, SecurityLevel,
                         ::testing::Values(Visibility{1, 2, 3, 0, false}, Visibility{0, 0, 15, 0, true},
                                           Visibility{1, 3, 3, 0, true}, Visibility{1, 2, 0, 0, true},
                                           Visibility{0, 0, 0, -1, false}));

struct LeftOut {
    uint8_t code;
    uint16_t replace;
    uint16_t steps;
};

class LeftOutPart : public CompilerTest, public ::testing::WithParamInterface<LeftOut> {};

TEST_P(LeftOutPart, StillStepsTheBitmapCounterPastItsVariants) {
    const LeftOut c = GetParam();
    machine_config.security_config.setting = 1;
    machine_info.security_level = 0;
    part_fakes.next[c.code].push_back(DecodedPart{.level = 1, .replace = c.replace});
    ASSERT_EQ(compile(with_parts({part(c.code), part(39)})), 0);
    // The clock's decoder sees the counter as the left-out part left it.
    ASSERT_EQ(part_fakes.calls.size(), 3u);
    EXPECT_EQ(part_fakes.calls[1].name, "Analysis_clock");
    EXPECT_EQ(part_fakes.calls[1].counter_analysis_part, c.steps);
    EXPECT_EQ(part_fakes.calls[1].cnt_custom_part, 1);
}

INSTANTIATE_TEST_SUITE_P(Parts, LeftOutPart,
                         ::testing::Values(LeftOut{32, 3, 3}, LeftOut{32, 0, 1}, LeftOut{34, 2, 2}, LeftOut{53, 0, 1}));

// A part the communication-error filter leaves out steps the counter the
// same way.
TEST_P(LeftOutPart, ByTheCommunicationErrorFilterStillStepsTheBitmapCounter) {
    const LeftOut c = GetParam();
    part_fakes.com_error_result = -1;
    part_fakes.next[c.code].push_back(DecodedPart{.level = 0, .replace = c.replace});
    ASSERT_EQ(compile(with_parts({part(c.code), part(39)})), 0);
    // The clock is left out too: only the two decoders ran.
    EXPECT_TRUE(screen_entries().empty());
    ASSERT_EQ(part_fakes.calls.size(), 2u);
    EXPECT_EQ(part_fakes.calls[1].name, "Analysis_clock");
    EXPECT_EQ(part_fakes.calls[1].counter_analysis_part, c.steps);
    EXPECT_EQ(part_fakes.calls[1].cnt_custom_part, 1);
}

// ---- parts that build their own entries --------------------------------------------------------

struct SelfBuilt {
    const char* name;
    uint8_t code;
    uint16_t screen;
    uint8_t keep;
    bool occurring;
    uint8_t group;
    uint8_t history_setting;
    bool stays;
    int alarmlist_resets;
};

class SelfBuiltPart : public CompilerTest, public ::testing::WithParamInterface<SelfBuilt> {};

TEST_P(SelfBuiltPart, KeepsOrDiscardsItsEntries) {
    const SelfBuilt c = GetParam();
    machine_config.alarm_history.setting = c.history_setting;
    part_fakes.next[c.code].push_back(
        DecodedPart{.make_entry = true, .keep = c.keep, .occurring = c.occurring, .group = c.group});
    ASSERT_EQ(compile(with_parts({part(c.code), part(39)}, c.screen), c.screen), 0);
    // The clock follows in any case, where the discarded entry was.
    std::vector<uint16_t> want;
    if (c.stays) want.push_back(c.code);
    want.push_back(BUILT_FUNC + 39);
    EXPECT_EQ(scan_func_codes(screen_entries()), want);
    EXPECT_EQ(scan_fakes.count_calls("init_alarmlist_use"), c.alarmlist_resets);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SelfBuiltPart,
    ::testing::Values(SelfBuilt{"linegraph_kept", 36, 1, 1, false, 0, 0, true, 0},
                      SelfBuilt{"linegraph_dropped", 36, 1, 0, false, 0, 0, false, 0},
                      SelfBuilt{"keyboard_dropped", 48, 1, 0, false, 0, 0, false, 0},
                      SelfBuilt{"alarm_dropped", 50, 1, 0, false, 0, 0x01, false, 1},
                      SelfBuilt{"alarm_group_enabled", 50, 1, 1, false, 1, 0x02, true, 0},
                      SelfBuilt{"alarm_group_off", 50, 1, 1, false, 1, 0x01, false, 0},
                      SelfBuilt{"alarm_group9_user", 50, 1, 1, false, 9, 0xFF, false, 0},
                      SelfBuilt{"alarm_group9_E210", 50, 0xE210, 1, false, 9, 0, true, 0},
                      SelfBuilt{"alarm_group9_sysmenu", 50, 0xE010, 1, false, 9, 0, true, 0},
                      SelfBuilt{"alarm_group9_syskeyboard", 50, 0xFAFF, 1, false, 9, 0, true, 0},
                      SelfBuilt{"alarm_group9_menu_e0ff", 50, 0xE3FF, 1, false, 9, 0, true, 0},
                      SelfBuilt{"alarm_occurring", 50, 1, 1, true, 9, 0, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- order, counters, failures -------------------------------------------------------------------

TEST_F(CompilerTest, EntriesFollowInTheirOrderBehindTheSystemScreensOwn) {
    compiler_services.flowdisplay_shown = true;
    sf::ScreenFile f = with_parts({part(39), part(37)}, 0xE005);
    const std::string name = "#SYSM1005";
    f.attribute.name = Bytes(name.begin(), name.end());
    ASSERT_EQ(compile(f, 0xE005), 0);
    EXPECT_EQ(scan_func_codes(screen_entries()),
              (std::vector<uint16_t>{0x9B, 0x1005, BUILT_FUNC + 39, BUILT_FUNC + 37}));
}

TEST_F(CompilerTest, EveryCompileStartsItsCountersAfresh) {
    ASSERT_EQ(compile(with_parts({part(32), part(34), part(39)})), 0);
    counter_analysis_part = 40;
    No_Datapart = 9;
    No_Linepart = 3;
    No_Datapart_UseIndexRef = 4;
    part_fakes.calls.clear();
    ASSERT_EQ(compile(with_parts({part(39)})), 0);
    EXPECT_EQ(part_fakes.calls[0], (PartCall{"Analysis_clock", 0, 0, 0}));
    EXPECT_EQ(No_Datapart, 1);
    EXPECT_EQ(No_Linepart, 0);
    EXPECT_EQ(No_Datapart_UseIndexRef, 0);
}

TEST_F(CompilerTest, MenuScreensAreCompiledWithTheMenuDeviceForm) {
    ASSERT_EQ(compile(with_parts({part(39)}, 0xE001), 0xE001), 0);
    EXPECT_EQ(part_fakes.calls[0].analysing_menu, 1);
    EXPECT_EQ(analysing_menu, 0);
    part_fakes.calls.clear();
    ASSERT_EQ(compile(with_parts({part(39)}, 7), 7), 0);
    EXPECT_EQ(part_fakes.calls[0].analysing_menu, 0);
}

TEST_F(CompilerTest, ARecordPassingTheEndOfTheFileIsLeftOutAndTheScreenGoesOn) {
    // The last record states 256 body bytes; the file ends 5 bytes later
    // (with the end record): the clock before it is built, the record is
    // left out and counted, and the compile succeeds.
    const uint32_t left_out = get_analysis_left_out();
    ASSERT_EQ(compile(with_parts({part(39), Bytes{16, 0, 0, 1, 0}})), 0);
    EXPECT_EQ(part_fakes.names(), (std::vector<std::string>{"Analysis_clock", "Make_Scantable_Clock"}));
    EXPECT_TRUE(ends_behind(screen_entries()));
    EXPECT_EQ(get_analysis_left_out(), left_out + 1);
    // A file cut inside a composite's nested records: the composite is left
    // out, what came before stays.
    part_fakes.calls.clear();
    sf::ScreenFile cut = with_parts({part(39), sf::easy_part(96, Bytes(2, 0), {part(16, 7), part(32, 12)})});
    Bytes file = cut.bytes();
    file.resize(file.size() - 5 - 10);  // the end record and 10 bytes of the lamp
    sf::set_file_lengths(file);
    record = place_in_image(file);
    ASSERT_EQ(ScreendataToScantable(record), 0);
    EXPECT_EQ(part_fakes.names(), (std::vector<std::string>{"Analysis_clock", "Make_Scantable_Clock"}));
    EXPECT_EQ(get_analysis_left_out(), left_out + 2);
    // A decoder that would read past the end leaves its part out the same
    // way; its entries go with it.
    part_fakes.calls.clear();
    part_fakes.next[36].push_back(DecodedPart{.consumed = 100, .make_entry = true});
    ASSERT_EQ(compile(with_parts({part(39), part(36)})), 0);
    EXPECT_EQ(scan_func_codes(screen_entries()), (std::vector<uint16_t>{BUILT_FUNC + 39}));
    EXPECT_TRUE(ends_behind(screen_entries()));
    EXPECT_EQ(get_analysis_left_out(), left_out + 3);
}

TEST_F(CompilerTest, AWorkSpanTooSmallForTheRecordsStopsTheCompile) {
    for (int id : {MMAP_ID_REFER_QUEUE, MMAP_ID_WORK_CANVAS, MMAP_ID_OVERLAY_CANVAS, MMAP_ID_FLOW_STRIP})
        scan_fakes.area_lengths[id] = 64;
    EXPECT_EQ(compile(with_parts({part(39)})), -1);
    EXPECT_TRUE(part_fakes.calls.empty());
    ASSERT_EQ(scan_fakes.messages.size(), 1u);
    EXPECT_EQ(scan_fakes.messages[0].rfind("MEMORY MAP : SRAM OVER [12]=", 0), 0u) << scan_fakes.messages[0];
    EXPECT_TRUE(ends_behind({}));
    EXPECT_FALSE(is_full_scantable());
}

TEST_F(CompilerTest, TheScreenLoadRunsTheCompiler) {
    sf::ScreenFile f = with_parts({part(39)}, 5);
    scan_fakes.screens[5] = place_in_image(f.bytes());
    curr_screen.screen_no = 5;
    EXPECT_EQ(load_scantable(5), 0);
    EXPECT_EQ(scan_func_codes(screen_entries()), std::vector<uint16_t>{BUILT_FUNC + 39});
    // A refused screen: the load reports it.
    f.attribute.version = int16_t(0x8000);
    scan_fakes.screens[6] = place_in_image(f.bytes());
    curr_screen.screen_no = 6;
    clear_global2_scantable();
    EXPECT_EQ(load_scantable(6), -1);
    EXPECT_TRUE(screen_entries().empty());
}

}  // namespace
