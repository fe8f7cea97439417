/*
 * Tests how the panel's clock data moves between the RTC, a PLC and the system menu. A PLC clock
 * area is decoded and sets the RTC; machine_info.systime is the source for the PLC output area,
 * the clock strings and the menu devices; and values entered in the menu go back to the RTC. The
 * tests set systime, the configuration or a held RTC, call one function, and then look at the
 * result or at the writes the fakes recorded. Because machine_info, machine_config and fakes are
 * shared globals, the fixture's SetUp and the order of steps within a test matter.
 */
#include "clock_fixture.h"
#include "fakes.h"

#include "kernel/endian.h"
#include "store/clock_data.h"
#include "store/machine_status.h"

#include <string>
#include <vector>

namespace {

// Adds empty fakes to the base clock fixture, so that writes recorded by one test are not counted
// in the next.
class ClockData : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        reset_fakes();
    }
    // Hands a PLC clock area to the clock as the clock entry does.
    void from_plc(const std::vector<uint8_t>& area) { set_rtc_from_device(area.data()); }
    // Builds an area of 16-bit words, low byte first: 2025 is 0x07E9 and becomes E9 07.
    static std::vector<uint8_t> words(std::initializer_list<int> w) {
        std::vector<uint8_t> out;
        for (int v : w) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
        return out;
    }
};

// ---- PLC clock areas that set the RTC -----------------------------------------------

struct AreaCase {
    const char* what;
    int refer;
    std::vector<uint8_t> area;
    int year, mon, mday, hour, min, sec;
};

// In these cases settings 0 and 3 take BCD bytes in the order second, minute, hour, day, month,
// year, weekday; setting 2 takes words starting with the year. So 56 34 12 31 12 25 is 12:34:56 on
// 2025-12-31.
TEST_F(ClockData, PlcClockAreasSetTheRtc) {
    const AreaCase cases[] = {
        {"BCD", 0, {0x56, 0x34, 0x12, 0x31, 0x12, 0x25, 0x03, 0x00}, 2025, 12, 31, 12, 34, 56},
        {"BCD month 0 and day 32", 3, {0x00, 0x00, 0x00, 0x32, 0x00, 0x24, 0x00, 0x00}, 2024, 1, 1, 0, 0, 0},
        {"BCD month 13", 3, {0x00, 0x00, 0x00, 0x15, 0x13, 0x24, 0x00, 0x00}, 2024, 1, 15, 0, 0, 0},
        // Each field is reduced into its range: hour 25 -> 1, minute 61 -> 1,
        // second 99 -> 39; a nibble above 9 counts as its value (0x1A = 20).
        {"BCD out of range", 0, {0x99, 0x61, 0x25, 0x1A, 0x06, 0x14, 0x09, 0x00}, 2014, 6, 20, 1, 1, 39},
        {"words", 2, words({2025, 12, 31, 23, 59, 58, 3}), 2025, 12, 31, 23, 59, 58},
        // Year 2025 is 25; month 13 -> 0 -> 1; day 32 AND 0x1F = 0 -> 1;
        // hour 24 -> 0; minute 60 -> 0; second 61 -> 1.
        {"words out of range", 2, words({2099, 13, 32, 24, 60, 61, 9}), 2099, 1, 1, 0, 0, 1},
        {"words day masked", 2, words({14, 7, 0x3F, 1, 2, 3, 0}), 2014, 7, 31, 1, 2, 3},
    };
    for (const AreaCase& c : cases) {
        machine_config.clock_config.refer.setting = static_cast<uint8_t>(c.refer);
        // This date is not the expected one in any case, so an RTC that was never set fails the
        // check. Holding it keeps the seconds exact.
        hold_rtc(2000, 1, 1, 0, 0, 0);
        from_plc(c.area);
        EXPECT_TRUE(rtc_is(c.year, c.mon, c.mday, c.hour, c.min, c.sec)) << c.what;
    }
}

// Reducing each field by itself cannot see that a day does not exist in its month, so the RTC is
// the last check.
TEST_F(ClockData, ImpossibleDateFromThePlcLeavesTheRtc) {
    // February 30 passes the range reductions; the RTC itself refuses it.
    machine_config.clock_config.refer.setting = 0;
    hold_rtc(2014, 1, 1, 0, 0, 0);
    from_plc({0x00, 0x00, 0x00, 0x30, 0x02, 0x24, 0x05, 0x00});
    EXPECT_TRUE(rtc_is(2014, 1, 1, 0, 0, 0));
    // The panel time must agree with the RTC and not show the refused PLC date.
    EXPECT_TRUE(dt_eq(machine_info.systime, make_dt(2014, 1, 1, 0, 0, 0, 3)));
}

TEST_F(ClockData, PlcClockGetsNoSummerHour) {
    machine_config.clock_config.refer.setting = 0;
    // With this setting a July time entered in the menu is stored one hour earlier, as
    // SettingTheClockFromTheMenu shows. A PLC time must go into the RTC and systime unshifted.
    machine_config.various_config.summer_time = 3;
    hold_rtc(2000, 1, 1, 0, 0, 0);
    from_plc({0x00, 0x00, 0x10, 0x15, 0x07, 0x14, 0x02, 0x00});
    EXPECT_TRUE(rtc_is(2014, 7, 15, 10, 0, 0));
    EXPECT_EQ(machine_info.systime.tm_hour, 10);
}

// ---- the panel clock to a PLC clock output area -----------------------------------------

TEST_F(ClockData, OutputBufferInBothLayouts) {
    machine_info.systime = make_dt(2025, 12, 31, 12, 34, 56, 3);
    machine_config.clock_config.output.setting = 1;
    const auto* p = static_cast<const uint8_t*>(get_output_clock());
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x31, 0x12, 0x25, 0x03, 0x00}));

    machine_config.clock_config.output.setting = 2;
    p = static_cast<const uint8_t*>(get_output_clock());
    // The year is cut to two digits in the word layout also: 2025 goes out as 25, 0.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 14),
              (std::vector<uint8_t>{25, 0, 12, 0, 31, 0, 12, 0, 34, 0, 56, 0, 3, 0}));

    // Small values check the zero digits: 9 seconds is 0x09, midnight is 0x00 and 2009 is 0x09.
    machine_info.systime = make_dt(2009, 1, 2, 0, 5, 9, 5);
    machine_config.clock_config.output.setting = 3;
    p = static_cast<const uint8_t*>(get_output_clock());
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0x09, 0x05, 0x00, 0x02, 0x01, 0x09, 0x05, 0x00}));
}

// Sends the clock in both layouts and checks the device, length, type and flags of the recorded
// writes.
TEST_F(ClockData, OutputIsAForcedTextWriteToTheOutputDevice) {
    machine_info.systime = make_dt(2025, 12, 31, 12, 34, 56, 3);
    PLC_DEVICE dev{};
    // Clears padding bytes too, since the memcmp below compares the whole object byte by byte.
    std::memset(&dev, 0, sizeof dev);
    reinterpret_cast<uint8_t*>(&dev)[sizeof dev - 1] = 0x5A; // something to recognise it by
    machine_config.clock_config.output.device = dev;
    machine_config.clock_config.output.setting = 1;
    EXPECT_EQ(set_output_clock(), OK);
    machine_config.clock_config.output.setting = 2;
    EXPECT_EQ(set_output_clock(), OK);
    // Asserted, because the two records are indexed right after it.
    ASSERT_EQ(fakes.device_writes.size(), 2u);
    const DeviceWrite& bcd = fakes.device_writes[0];
    EXPECT_EQ(std::memcmp(&bcd.dev, &dev, sizeof dev), 0);
    EXPECT_EQ(bcd.ref_bytes, 8);
    EXPECT_EQ(bcd.data_type, 5);
    EXPECT_TRUE(bcd.gen_output);
    EXPECT_FALSE(bcd.check_written);
    EXPECT_EQ(bcd.value, (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x31, 0x12, 0x25, 0x03, 0x00}));
    const DeviceWrite& w = fakes.device_writes[1];
    EXPECT_EQ(w.ref_bytes, 14);
    EXPECT_EQ(w.data_type, 5);
    EXPECT_TRUE(w.gen_output);
    EXPECT_EQ(get_le16(w.value.data()), 25);
    // Byte 12 is the start of the seventh word, the weekday.
    EXPECT_EQ(get_le16(w.value.data() + 12), 3);
}

// ---- clock parts ----------------------------------------------------------------------

TEST_F(ClockData, FieldValuesByType) {
    machine_info.systime = make_dt(2014, 11, 2, 13, 45, 7, 0);
    const struct {
        uint8_t type;
        int16_t value;
    } cases[] = {{0, 14}, {1, 11}, {17, 11}, {2, 2}, {3, 13}, {19, 13}, {4, 45}, {5, 7},
                 {8, 0},  {0x80, 14}, {0x83, 13}, {0x91, 11}, {6, -1}, {7, -1}, {9, -1}, {0x7F, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(get_clock_value(c.type), c.value) << int(c.type);
        if (c.value != -1) {
            EXPECT_FALSE(is_clock_changed(c.type, c.value)) << int(c.type);
            EXPECT_TRUE(is_clock_changed(c.type, static_cast<int16_t>(c.value + 1))) << int(c.type);
        } else {
            // A type without a field never counts as changed, neither against -1 nor against some
            // other value.
            EXPECT_FALSE(is_clock_changed(c.type, 0)) << int(c.type);
            EXPECT_FALSE(is_clock_changed(c.type, -1)) << int(c.type);
        }
    }
}

// A time of day, a clock part type and the text it must produce.
struct StringCase {
    int hour, min;
    uint8_t type;
    const char* text;
};

// Bit 0x80 pads with a blank where the plain type pads with a zero: " 9" and "09". Type 19 is the
// hour on a 12-hour dial, so 0 and 12 both give "12", 13 gives "01" and 23 gives "11".
TEST_F(ClockData, ClockStrings) {
    const StringCase cases[] = {
        {9, 5, 0x83, " 9"}, {9, 5, 3, "09"},  {9, 5, 4, "05"},   {9, 5, 0x84, " 5"}, {0, 0, 19, "12"},
        {13, 0, 19, "01"},  {12, 0, 19, "12"}, {13, 0, 0x93, " 1"}, {23, 0, 19, "11"},
    };
    for (const StringCase& c : cases) {
        machine_info.systime = make_dt(2014, 3, 9, c.hour, c.min, 0, 0);
        EXPECT_STREQ(get_clockstring(c.type), c.text) << int(c.type) << " at " << c.hour;
    }
    machine_info.systime = make_dt(2005, 12, 31, 0, 0, 0, 6);
    EXPECT_STREQ(get_clockstring(0), "05");
    EXPECT_STREQ(get_clockstring(0x80), " 5");
    EXPECT_STREQ(get_clockstring(1), "12");
    EXPECT_STREQ(get_clockstring(2), "31");
    EXPECT_STREQ(get_clockstring(8), "Sat");
    EXPECT_STREQ(get_clockstring(17), "Dec");
    // Month 0 has an entry of its own in the name table, so it gives "###" and not the blanks of
    // an illegal month.
    machine_info.systime.tm_mon = 0;
    EXPECT_STREQ(get_clockstring(17), "###");
}

// Illegal values give blanks as wide as the normal text, three for names and two for numbers, plus
// a message on standard output.
TEST_F(ClockData, IllegalClockStrings) {
    testing::internal::CaptureStdout();
    // Month 13 and weekday 7 are each the first value past the legal range.
    machine_info.systime = make_dt(2014, 13, 1, 0, 0, 0, 7);
    EXPECT_STREQ(get_clockstring(8), "   ");
    EXPECT_STREQ(get_clockstring(17), "   ");
    EXPECT_STREQ(get_clockstring(6), "  ");
    // The message shows the type as it was passed, flag bit included: 0xC9 is printed as 201.
    EXPECT_STREQ(get_clockstring(0xC9), "  ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "illegal wday data (7)\nillegal mon data (13)\nget_clockstring: illegal type [6]\n"
              "get_clockstring: illegal type [201]\n");
}

// ---- the system menu's clock devices ---------------------------------------------------

struct DateCase {
    int year, mon, mday;
    bool valid;
};

// is_valid_date judges the date in systime. 2000 is a leap year because it divides by 400, 2025 is
// not, and the months of 30 days refuse day 31.
TEST_F(ClockData, ValidDates) {
    const DateCase cases[] = {
        {2024, 2, 29, true},  {2025, 2, 29, false}, {2000, 2, 29, true},  {2024, 2, 30, false},
        {2024, 4, 30, true},  {2024, 4, 31, false}, {2024, 6, 31, false}, {2024, 9, 31, false},
        {2024, 11, 31, false}, {2024, 1, 31, true}, {2024, 12, 31, true}, {2024, 7, 31, true},
        {2024, 2, 28, true},
    };
    for (const DateCase& c : cases) {
        machine_info.systime = make_dt(c.year, c.mon, c.mday, 0, 0, 0, 0);
        EXPECT_EQ(is_valid_date() != 0, c.valid) << c.year << "-" << c.mon << "-" << c.mday;
    }
}

// Turns the recorded writes into address and value pairs that compare easily. On the way it checks
// the device type, and that address 31, the month name, is written as type 5 and the others as
// type 1. The record itself is not cleared.
std::vector<std::pair<DWORD, std::vector<uint8_t>>> menu_writes() {
    std::vector<std::pair<DWORD, std::vector<uint8_t>>> out;
    for (const MenuWrite& w : fakes.menu_writes) {
        EXPECT_EQ(w.dev_type, 0xAF);
        EXPECT_EQ(w.type, w.addr == 31 ? 5 : 1);
        out.emplace_back(w.addr, w.value);
    }
    return out;
}

// The first call writes all seven devices; later calls compare with the last written values and
// send only what differs.
TEST_F(ClockData, MenuDevicesGetEveryFieldThenOnlyChanges) {
    using W = std::vector<std::pair<DWORD, std::vector<uint8_t>>>;
    machine_info.systime = make_dt(2014, 3, 9, 13, 45, 7, 0);
    init_menu_values();
    EXPECT_EQ(menu_writes(), (W{{34, {14, 0}},
                                {38, {3, 0}},
                                {31, {'M', 'a', 'r'}},
                                {33, {9, 0}},
                                {35, {13, 0}},
                                {36, {45, 0}},
                                {37, {7, 0}}}));
    // Without this the writes of the first call would be taken for new ones.
    fakes.menu_writes.clear();
    set_clock_values();
    EXPECT_TRUE(fakes.menu_writes.empty());
    machine_info.systime.tm_sec = 8;
    machine_info.systime.tm_mon = 13; // no such month: the name of index 0
    set_clock_values();
    // The month number goes out as it is, 13, while the name falls back to "###". The minute and
    // the other unchanged fields are not sent.
    EXPECT_EQ(menu_writes(), (W{{38, {13, 0}}, {31, {'#', '#', '#'}}, {37, {8, 0}}}));
}

// While word 30 is nonzero on screen 0xE3FF the clock devices must not be overwritten; on another
// screen the same word has no effect.
TEST_F(ClockData, MenuDevicesHeldWhileTheClockIsEntered) {
    machine_info.systime = make_dt(2014, 3, 9, 13, 45, 7, 0);
    // Forgets the last written values, so that all seven fields are due and a held write shows as
    // a missing one.
    init_last_clock_values();
    curr_screen.screen_no = 0xE3FF;
    fakes.menu_words[{0xAF, 30}] = 1;
    check_set_clock();
    EXPECT_TRUE(fakes.menu_writes.empty());
    fakes.menu_words[{0xAF, 30}] = 0;
    check_set_clock();
    EXPECT_EQ(fakes.menu_writes.size(), 7u);
    fakes.menu_writes.clear();
    // Needed again, because the write just made brought the remembered values up to date and
    // nothing would be due.
    init_last_clock_values();
    fakes.menu_words[{0xAF, 30}] = 1;
    curr_screen.screen_no = 0xE0FF;
    check_set_clock();
    EXPECT_EQ(fakes.menu_writes.size(), 7u);
    // curr_screen is global and outlives the test, so it is put back.
    curr_screen.screen_no = 0;
}

// Goes through the three outcomes of an entry: accepted, refused for its date, and refused because
// the PLC supplies the time.
TEST_F(ClockData, SettingTheClockFromTheMenu) {
    machine_config.various_config.summer_time = 3;
    hold_rtc(2000, 1, 1, 0, 0, 0);
    // Fills the same device addresses that init_menu_values writes; the year has two digits, so 14
    // means 2014.
    auto enter = [](int y, int mo, int d, int h, int mi, int s) {
        fakes.menu_words[{0xAF, 34}] = static_cast<WORD>(y);
        fakes.menu_words[{0xAF, 38}] = static_cast<WORD>(mo);
        fakes.menu_words[{0xAF, 33}] = static_cast<WORD>(d);
        fakes.menu_words[{0xAF, 35}] = static_cast<WORD>(h);
        fakes.menu_words[{0xAF, 36}] = static_cast<WORD>(mi);
        fakes.menu_words[{0xAF, 37}] = static_cast<WORD>(s);
    };
    // Shown (summer) time: the RTC gets standard time, one hour earlier.
    enter(14, 7, 15, 10, 20, 30);
    EXPECT_EQ(set_systime_from_menu(), OK);
    // The RTC keeps 09:20:30 while systime shows the 10:20:30 that was entered, so the summer hour
    // is taken off only for the RTC.
    EXPECT_TRUE(rtc_is(2014, 7, 15, 9, 20, 30));
    EXPECT_TRUE(dt_eq(machine_info.systime, make_dt(2014, 7, 15, 10, 20, 30, 2)));
    // The last-written values follow the new time: nothing to rewrite.
    set_clock_values();
    EXPECT_TRUE(fakes.menu_writes.empty());

    // An impossible date is refused and the RTC keeps its time.
    enter(25, 2, 29, 1, 2, 3);
    EXPECT_EQ(set_systime_from_menu(), NG);
    EXPECT_TRUE(rtc_is(2014, 7, 15, 9, 20, 30));

    // With the clock taken from the PLC the menu cannot set it.
    machine_config.clock_config.refer.setting = 2;
    // A date that does exist, so that the refusal can come only from the refer setting.
    enter(14, 1, 1, 1, 1, 1);
    EXPECT_EQ(set_systime_from_menu(), NG);
    EXPECT_TRUE(rtc_is(2014, 7, 15, 9, 20, 30));
}

} // namespace
