// The pure rules of the settings, clock and LCD screens, as tables of cases
// worked out from the screens' rules.
#include <gtest/gtest.h>

#include <string>

#include "kernel/model.h"
#include "sysscreens/set_check.h"

namespace {

// Calls the address, unit number, clock and LCD rules directly with literal values, so no device,
// screen or file has to be prepared. The table tests hold rows of input and expected result and
// pass them through one function in a loop, with the text after << naming the row that failed.
// Where the panel models differ, this constant picks the expected value at compile time, so one
// build checks just its own model's results. The tests hand nothing on to each other and can run
// in any order.
constexpr bool kRulesOnQV350 = PANEL_MODEL == MODEL_QV350;

// One input with a verdict for each rule set, because the models judge the same setting
// differently; 0 means accepted. Rows are filled by position, so swapping the two verdicts still
// compiles.
struct Ipv4Case {
    const char* name;
    IPV4_INPUT in;
    errcd_t qv320;  // QV310 and QV320
    errcd_t qv350;
};

// Address, mask and gateway have the same type, so the compiler does not notice a wrong order in a
// row. The braces zero the whole input before the octets are copied in.
IPV4_INPUT ip(bool dhcp, std::array<uint8_t, 4> a, std::array<uint8_t, 4> m, std::array<uint8_t, 4> g, uint32_t port) {
    IPV4_INPUT in{};
    in.dhcp = dhcp;
    for (int i = 0; i < 4; ++i) {
        in.address[i] = a[size_t(i)];
        in.mask[i] = m[size_t(i)];
        in.gateway[i] = g[size_t(i)];
    }
    in.port = port;
    return in;
}

// Port limits are tested on both sides of each edge. QV310 and QV320 take 1024 to 0xFFFE, QV350
// takes 1025 to 32767, and both refuse 9090 inside those ranges. With DHCP on, QV310 and QV320
// skip the address but still check the port, while QV350 checks the address too and reports it
// before the port, as the last row shows.
TEST(Ipv4Check, AddressesMasksGatewaysPortsAndDhcp) {
    const Ipv4Case cases[] = {
        {"plain setting", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {0, 0, 0, 0}, 8000), 0, ERRCD_IPV4_GATEWAY},
        {"with gateway", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 8000), 0, 0},
        {"port 9090", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 9090), ERRCD_IPV4_PORT,
         ERRCD_IPV4_PORT},
        {"port 1023", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 1023), ERRCD_IPV4_PORT,
         ERRCD_IPV4_PORT},
        {"port 1024", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 1024), 0, ERRCD_IPV4_PORT},
        {"port 1025", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 1025), 0, 0},
        {"port 32767", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 32767), 0, 0},
        {"port 32768", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 32768), 0, ERRCD_IPV4_PORT},
        {"port 0xFFFE", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 0xFFFE), 0,
         ERRCD_IPV4_PORT},
        {"port 0xFFFF", ip(false, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 0xFFFF), ERRCD_IPV4_PORT,
         ERRCD_IPV4_PORT},
        {"address .0", ip(false, {192, 168, 1, 0}, {255, 255, 255, 0}, {192, 168, 1, 1}, 8000), ERRCD_IPV4_ADDRESS,
         ERRCD_IPV4_ADDRESS},
        {"address .255", ip(false, {192, 168, 1, 255}, {255, 255, 255, 0}, {192, 168, 1, 1}, 8000),
         ERRCD_IPV4_ADDRESS, ERRCD_IPV4_ADDRESS},
        {"mask all ones", ip(false, {192, 168, 1, 10}, {255, 255, 255, 255}, {192, 168, 1, 1}, 8000),
         ERRCD_IPV4_MASK, ERRCD_IPV4_MASK},
        {"mask with a gap", ip(false, {192, 168, 1, 10}, {255, 0, 255, 0}, {192, 168, 1, 1}, 8000), ERRCD_IPV4_MASK,
         0},
        {"mask below 0x80", ip(false, {192, 168, 1, 10}, {127, 0, 0, 0}, {192, 168, 1, 1}, 8000), ERRCD_IPV4_MASK, 0},
        {"mask 255.255.252.0", ip(false, {192, 168, 1, 10}, {255, 255, 252, 0}, {192, 168, 1, 1}, 8000), 0, 0},
        {"mask 255.255.255.254", ip(false, {192, 168, 1, 10}, {255, 255, 255, 254}, {0, 0, 0, 0}, 8000), 0,
         ERRCD_IPV4_GATEWAY},
        {"mask octet 0xFD", ip(false, {192, 168, 1, 10}, {255, 255, 253, 0}, {192, 168, 1, 1}, 8000),
         ERRCD_IPV4_MASK, 0},
        // A first octet that is no mask octet does not count as full.
        {"mask first 0x81", ip(false, {192, 168, 1, 10}, {0x81, 255, 255, 0}, {192, 168, 1, 1}, 8000),
         ERRCD_IPV4_MASK, 0},
        {"mask first 0x90", ip(false, {192, 168, 1, 10}, {0x90, 0, 0, 0}, {192, 168, 1, 1}, 8000), ERRCD_IPV4_MASK,
         0},
        {"gateway off the subnet", ip(false, {10, 0, 0, 1}, {255, 0, 0, 0}, {11, 0, 0, 1}, 8000), ERRCD_IPV4_GATEWAY,
         0},
        {"gateway .255", ip(false, {10, 0, 0, 1}, {255, 0, 0, 0}, {10, 0, 0, 255}, 8000), 0, ERRCD_IPV4_GATEWAY},
        {"dhcp: wrong address passes", ip(true, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, 8000), 0,
         ERRCD_IPV4_ADDRESS},
        {"dhcp: port 80 refused", ip(true, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, 80), ERRCD_IPV4_PORT,
         ERRCD_IPV4_ADDRESS},
    };
    for (const Ipv4Case& c : cases) EXPECT_EQ(check_ipv4(c.in), kRulesOnQV350 ? c.qv350 : c.qv320) << c.name;
}

TEST(Ipv4Check, MaskOctetTable) {
    int valid = 0;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop. A
    // valid octet is a run of ones from the top bit: 0xF0 is 11110000 and passes, 0xFD is 11111101
    // and fails.
    for (int o = 0; o < 256; ++o) valid += is_valid_mask_octet(uint8_t(o)) ? 1 : 0;
    EXPECT_EQ(valid, 9);
    // Nine distinct values pass here and the sweep counted nine, so no other octet is valid.
    for (uint8_t o : {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF}) EXPECT_TRUE(is_valid_mask_octet(o));
}

TEST(UnitNumber, RangesAndWrapByPlcModel) {
    struct Case {
        uint8_t model;
        int from;
        bool up;
        int to;
    };
    // Model 114 runs from 1 to 247, models 24 to 26 from 0 to 63, and models 0 and 6 up to 31.
    // Starts outside the range come back into it: 40 stepped down on model 6 gives 31, not 39.
    const Case cases[] = {
        {114, 247, true, 1}, {114, 1, false, 247}, {114, 100, true, 101}, {114, 0, true, 1},
        {24, 63, true, 0},   {24, 0, false, 63},   {25, 62, true, 63},   {26, 63, true, 0},
        {6, 31, true, 0},    {6, 0, false, 31},    {6, 40, false, 31},   {0, 30, true, 31},
    };
    // The model is cast to int for the message, since a uint8_t would print as a character.
    for (const Case& c : cases)
        EXPECT_EQ(step_unit_num(c.model, c.from, c.up), c.to) << int(c.model) << " from " << c.from;
    EXPECT_EQ(get_unit_min(114), 1);
    EXPECT_EQ(get_unit_max(114), 247);
    EXPECT_EQ(get_unit_max(24), 63);
    EXPECT_EQ(get_unit_max(7), 31);
}

TEST(UnitNumber, TextForms) {
    // The buffer holds exactly the four characters and no terminator, so each string is built with
    // its length. Model 114 writes a blank and three digits, model 24 two digits and two blanks.
    char t[4];
    format_unit_text(114, 247, t);
    EXPECT_EQ(std::string(t, 4), " 247");
    format_unit_text(114, 5, t);
    EXPECT_EQ(std::string(t, 4), " 005");
    format_unit_text(24, 7, t);
    EXPECT_EQ(std::string(t, 4), "07  ");
    EXPECT_EQ(parse_unit_text(114, " 247"), 247);
    EXPECT_EQ(parse_unit_text(24, "63  "), 63);
    EXPECT_EQ(parse_unit_text(24, " 5  "), 5);  // a blank counts as 0
    EXPECT_EQ(parse_unit_text(24, "    "), 0);
}

TEST(ClockFields, StepWrapsEachField) {
    struct Case {
        int value, lo, hi;
        bool up;
        int to;
    };
    // The day wraps at 31 whatever the month, as the step knows only the limits it is given. The
    // last row starts below its range: 0 stepped up in 1 to 12 gives 1.
    const Case cases[] = {
        {12, 1, 12, true, 1}, {1, 1, 12, false, 12}, {31, 1, 31, true, 1}, {1, 1, 31, false, 31},
        {99, 0, 99, true, 0}, {0, 0, 99, false, 99}, {23, 0, 23, true, 0}, {0, 0, 23, false, 23},
        {59, 0, 59, true, 0}, {0, 0, 59, false, 59}, {30, 0, 59, true, 31}, {0, 1, 12, true, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(step_wrap(c.value, c.lo, c.hi, c.up), c.to) << c.value;
    EXPECT_STREQ(get_month_name(12), "Dec");
    EXPECT_STREQ(get_month_name(1), "Jan");
    // Numbers outside 1 to 12 give a placeholder as wide as a real name.
    EXPECT_STREQ(get_month_name(0), "###");
    EXPECT_STREQ(get_month_name(13), "###");
}

TEST(ClockFields, NearestMinuteWithCarries) {
    struct Case {
        const char* name;
        CLOCK_FIELDS from;  // year, month, day, hour, minute, second
        CLOCK_FIELDS to;
    };
    // From 30 seconds on, the time moves to the next minute and each full field carries into the
    // next. Years have two digits, so 99 goes on to 0. Year 24 divides by 4, so February 28 leads
    // to the 29th; in year 23 it leads to March 1.
    const Case cases[] = {
        {"below 30 s", {26, 5, 10, 12, 10, 29}, {26, 5, 10, 12, 10, 0}},
        {"30 s", {26, 5, 10, 12, 10, 30}, {26, 5, 10, 12, 11, 0}},
        {"minute end", {26, 5, 10, 12, 59, 45}, {26, 5, 10, 13, 0, 0}},
        {"day end", {26, 5, 10, 23, 59, 30}, {26, 5, 11, 0, 0, 0}},
        {"year end", {99, 12, 31, 23, 59, 30}, {0, 1, 1, 0, 0, 0}},
        {"leap February 28", {24, 2, 28, 23, 59, 45}, {24, 2, 29, 0, 0, 0}},
        {"common February 28", {23, 2, 28, 23, 59, 45}, {23, 3, 1, 0, 0, 0}},
        {"February 29", {24, 2, 29, 23, 59, 45}, {24, 3, 1, 0, 0, 0}},
        {"year 0 is a leap year", {0, 2, 28, 23, 59, 59}, {0, 2, 29, 0, 0, 0}},
        {"April 30", {26, 4, 30, 23, 59, 30}, {26, 5, 1, 0, 0, 0}},
        {"June 30", {26, 6, 30, 23, 59, 30}, {26, 7, 1, 0, 0, 0}},
        {"September 30", {26, 9, 30, 23, 59, 30}, {26, 10, 1, 0, 0, 0}},
        {"November 30", {26, 11, 30, 23, 59, 30}, {26, 12, 1, 0, 0, 0}},
        {"January 30", {26, 1, 30, 23, 59, 30}, {26, 1, 31, 0, 0, 0}},
        {"January 31", {26, 1, 31, 23, 59, 30}, {26, 2, 1, 0, 0, 0}},
        {"December 31 of year 26", {26, 12, 31, 23, 59, 30}, {27, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The adjustment works in place, so it gets a copy and the row stays intact.
        CLOCK_FIELDS f = c.from;
        adjust_clock_fields(&f);
        EXPECT_EQ(f.year, c.to.year) << c.name;
        EXPECT_EQ(f.month, c.to.month) << c.name;
        EXPECT_EQ(f.day, c.to.day) << c.name;
        EXPECT_EQ(f.hour, c.to.hour) << c.name;
        EXPECT_EQ(f.minute, c.to.minute) << c.name;
        EXPECT_EQ(f.second, 0) << c.name;
    }
}

TEST(LcdValues, Limits) {
    // The step is added first and the sum is then held between 0 and the maximum: 5 - 10 = -5
    // becomes 0, and 120 + 10 = 130 becomes 127.
    EXPECT_EQ(limit_lcd_value(5, -10, CONTRAST_SHOWN_MAX), 0);
    EXPECT_EQ(limit_lcd_value(120, 10, CONTRAST_SHOWN_MAX), 127);
    EXPECT_EQ(limit_lcd_value(127, 1, CONTRAST_SHOWN_MAX), 127);
    EXPECT_EQ(limit_lcd_value(0, -1, VCOM_MAX), 0);
    EXPECT_EQ(limit_lcd_value(126, 1, VCOM_MAX), 127);
    // The default VCOM 210 lies above the edit range: the first step clamps.
    EXPECT_EQ(limit_lcd_value(210, -1, VCOM_MAX), 127);
    EXPECT_EQ(limit_lcd_value(210, 1, VCOM_MAX), 127);
    // Outside a template both branches must still compile on every model, although one of them is
    // dropped from the run.
    if constexpr (kRulesOnQV350) {
        EXPECT_EQ(limit_lcd_value(60, 10, LCD_BRIGHT_MAX), 63);
        EXPECT_EQ(get_backlight_level(63), 63);
    } else {
        EXPECT_EQ(limit_lcd_value(250, 10, LCD_BRIGHT_MAX), 255);
        EXPECT_EQ(limit_lcd_value(255, 1, LCD_BRIGHT_MAX), 255);
        // Working values above the backlight's top level light it at 14.
        EXPECT_EQ(get_backlight_level(15), 14);
        EXPECT_EQ(get_backlight_level(255), 14);
        EXPECT_EQ(get_backlight_level(7), 7);
    }
    EXPECT_EQ(limit_lcd_value(3, -10, LCD_BRIGHT_MAX), 0);
}

}  // namespace
