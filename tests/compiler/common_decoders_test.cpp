// The blocks every part record shares: device references with their
// registration variants and the menu remap, conditions, reverse, display
// and font blocks; each consumes exactly its bytes and none reads past the
// end of its file.
#include <cstring>
#include <functional>

#include "compiler/common_analysis.h"
#include "compiler_fixture.h"
#include "plccom/plc_drv.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

namespace {

using sf::Bytes;

// Holds the record's bytes and the reader's bound for a test. Most tests follow the same path:
// write blocks with sf::Writer, pass them through use(), then call decoders with a cursor, cnt,
// that each one moves on by what it consumed.
class DecoderTest : public CompilerTest {
protected:
    // Makes `b` the record the decoders read; the bound is its exact size.
    const uchar* use(const Bytes& b) {
        // The bytes are copied because callers pass temporaries. Each call replaces the buffer, so
        // a pointer from an earlier use() must no longer be read.
        data.assign(b.begin(), b.end());
        // A new bound also starts without an overrun. The tests that cut blocks short call use()
        // again after each failed read and depend on this.
        bound = {data.data(), data.data() + data.size(), false};
        // The reader is given a pointer to the member, not to a local, so the bound stays valid
        // while the test goes on decoding.
        set_analysis_bound(&bound);
        return data.data();
    }
    std::vector<uchar> data;
    RECORD_READER bound{};
};

sf::Dev dev(uint8_t type, uint32_t addr, uint8_t station = 0, uint8_t slot = 0) {
    sf::Dev d;
    d.slot = slot;
    d.station = station;
    d.type = type;
    d.addr = addr;
    return d;
}

// ---- device references ------------------------------------------------------------------

#ifndef PLC_IFACE_OLD
TEST_F(DecoderTest, AReferenceDecodesToSlotIndexUnitTypeAndAddress) {
    // In order: slot 0, index 0, unit 5, type 0x21 and a four-byte address with the high byte
    // first, 0x0000012C = 300.
    const uchar* p = use({0x00, 0x00, 0x05, 0x21, 0x00, 0x00, 0x01, 0x2C});
    DWORD cnt = 0;
    PLC_DEVICE d{};
    EXPECT_EQ(dtoDEV(p, &d, &cnt, 2, 0, 0), OK);
    EXPECT_EQ(cnt, 8u);
    EXPECT_EQ(d.model_index, 0);
    EXPECT_EQ(d.index_no, 0);
    EXPECT_EQ(d.plc_index, 5);
    EXPECT_EQ(d.dev_type, 0x21);
    EXPECT_EQ(d.dev_addr_org, 300u);
}
#else
TEST_F(DecoderTest, InZb7ModeAPlcDevicesPortAndUnitAreSwapped) {
    is_zb7_mode = TRUE;
    machine_config.network_config.link_type = 0x02;  // the unit comes from the reference
    // Two references of 7 bytes that differ only in type: 0x21 is a PLC device, 0xA1 a
    // panel-internal one. Each has 2 and 1 as its first bytes and address 10.
    const uchar* p = use({0x02, 0x01, 0x21, 0x00, 0x00, 0x00, 0x0A, 0x02, 0x01, 0xA1, 0x00, 0x00, 0x00, 0x0A});
    DWORD cnt = 0;
    PLC_DEVICE plc{}, internal{};
    EXPECT_EQ(dtoDEV(p, &plc, &cnt, 2, 0, 0), OK);
    EXPECT_EQ(dtoDEV(p, &internal, &cnt, 2, 0, 0), OK);
    EXPECT_EQ(cnt, 14u);
    // The bytes are 2, 1 and come out as port 1, unit 2. The internal device below keeps port 2,
    // so the swap depends on the type as well as on the mode.
    EXPECT_EQ(plc.port_no_org, 1);
    EXPECT_EQ(plc.unit_no_org, 2);
    EXPECT_EQ(plc.dev_addr_org, 10u);
    EXPECT_EQ(internal.port_no_org, 2);
    EXPECT_EQ(internal.unit_no_org, 0);  // a panel-internal device has unit 0
    // Without ZB7 mode the bytes keep their places.
    is_zb7_mode = FALSE;
    // The cursor goes back to the first reference, so the same bytes are decoded again with the
    // mode off.
    cnt = 0;
    EXPECT_EQ(dtoDEV(p, &plc, &cnt, 2, 0, 0), OK);
    EXPECT_EQ(plc.port_no_org, 2);
    EXPECT_EQ(plc.unit_no_org, 1);
}

TEST_F(DecoderTest, WithoutThe1ToNNetworkAPlcDeviceTakesThePortsUnit) {
    // The reference itself says unit 5. The expected 12 can therefore only have come from the
    // port's setting.
    machine_config.com_config.com_port.dst_unit = 12;
    const uchar* p = use({0x00, 0x05, 0x21, 0x00, 0x00, 0x00, 0x0A});
    DWORD cnt = 0;
    PLC_DEVICE d{};
    EXPECT_EQ(dtoDEV(p, &d, &cnt, 2, 0, 0), OK);
    EXPECT_EQ(d.unit_no_org, 12);
}
#endif

TEST_F(DecoderTest, AnUnregisteredInternalDeviceGetsUnitZero) {
    sf::Writer w(kForm);
    // Both references name station 9, so the difference in the results comes from the type alone.
    w.dev(dev(0xA1, 5, 9)).dev(dev(0x21, 6, 9));
    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    PLC_DEVICE internal{}, plc{};
    dtoDEV(p, &internal, &cnt, 2, 0, 0);
    dtoDEV(p, &plc, &cnt, 2, 0, 0);
    EXPECT_TRUE(same_device(internal, make_test_device(0xA1, 5, 0)));
    // On the other models the PLC device must keep station 9 from its reference.
    if (PANEL_MODEL != MODEL_QV350) {
        EXPECT_TRUE(same_device(plc, make_test_device(0x21, 6, 9)));
    }
    // The last argument of both calls was 0, which decodes the device without registering it.
    EXPECT_TRUE(compiler_services.registrations.empty());
}

// A pair of equal types stands for a device that the menu leaves alone, such as 0xA1 or 0x21.
struct Remap {
    uint8_t type;
    uint8_t menu_type;
};

class MenuRemap : public DecoderTest, public ::testing::WithParamInterface<Remap> {};

TEST_P(MenuRemap, OnlyMenuScreensTakeTheMenuForm) {
    const Remap c = GetParam();
    sf::Writer w(kForm);
    w.dev(dev(c.type, 1));
    const uchar* p = use(w.bytes());
    PLC_DEVICE d{};
    DWORD cnt = 0;
    // The menu setting lives outside the fixture. The second half of the test sets it back to 0,
    // which also leaves it off for the tests that follow.
    set_analysing_menu(1);
    dtoDEV(p, &d, &cnt, 2, 0, 1);
    EXPECT_EQ(d.dev_type, c.menu_type);
    set_analysing_menu(0);
    cnt = 0;
    dtoDEV(p, &d, &cnt, 2, 0, 1);
    EXPECT_EQ(d.dev_type, c.type);
}

INSTANTIATE_TEST_SUITE_P(Types, MenuRemap,
                         ::testing::Values(Remap{0xA2, 0xAE}, Remap{0xA6, 0xAF}, Remap{0x82, 0x8E}, Remap{0xA1, 0xA1},
                                           Remap{0x21, 0x21}));

// One way of taking a device, with what it must leave in the fake compiler services: a normal
// registration, an entry in the separate logging list, or nothing.
struct Registration {
    const char* name;
    // Decodes (or takes) the device; the reading variants read it at p.
    std::function<STATUS(const uchar* p, PLC_DEVICE* d, DWORD* cnt)> call;
    bool reads;
    bool registered;
    DeviceRegistration want;
    bool to_logging;
};

class RegistrationVariant : public DecoderTest, public ::testing::WithParamInterface<Registration> {};

TEST_P(RegistrationVariant, RegistersWithTheBytesAndFlagsOfItsRow) {
    const Registration& c = GetParam();
    sf::Writer w(kForm);
    w.dev(dev(0x21, 40, 0));
    const uchar* p = use(w.bytes());
    // The variants that do not read the record need a finished device. It equals the one written
    // above, so one comparison serves both sorts of variant.
    PLC_DEVICE d = make_test_device(0x21, 40, 0);
    DWORD cnt = 0;
    c.call(p, &d, &cnt);
    // A variant that reads moves the cursor by one whole reference; one that is handed the device
    // must leave the cursor alone.
    EXPECT_EQ(cnt, c.reads ? kDev : 0u);
    // An ASSERT, because the next block reads element 0 and must not do so on an empty list.
    ASSERT_EQ(compiler_services.registrations.size(), c.registered ? 1u : 0u);
    if (c.registered) {
        const DeviceRegistration& r = compiler_services.registrations[0];
        EXPECT_TRUE(same_device(r.dev, make_test_device(0x21, 40, 0)));
        EXPECT_EQ(r.bytes, c.want.bytes);
        EXPECT_EQ(r.format, c.want.format);
        EXPECT_EQ(r.watching, c.want.watching);
        EXPECT_EQ(r.is_logging, c.want.is_logging);
        EXPECT_EQ(r.area, c.want.area);
        EXPECT_EQ(r.is_index, c.want.is_index);
        EXPECT_EQ(r.rddbn_no, c.want.rddbn_no);
    }
    ASSERT_EQ(compiler_services.logging_devices.size(), c.to_logging ? 1u : 0u);
    if (c.to_logging) {
        // The one row that expects a logging entry, device_logging, passes 4 as its byte count.
        EXPECT_EQ(compiler_services.logging_devices[0].bytes, 4);
    }
}

// In each expected registration the device is left empty, since the test compares it separately.
// The values after it are bytes, format, watching, logging, area, index flag and table number; 255
// and -1 stand where a variant has no area or table. For dtoDEV_for_indx a table number of 3
// registers even though the last argument is 0, while with -1 that argument decides.
const Registration kRegistrations[] = {
    {"dtoDEV_set", [](auto p, auto d, auto c) { return dtoDEV(p, d, c, 4, 0x11, 1); }, true, true,
     {{}, 4, 0x11, FALSE, FALSE, 255, FALSE, -1}, false},
    {"dtoDEV_unit_only", [](auto p, auto d, auto c) { return dtoDEV(p, d, c, 4, 0x11, 0); }, true, false, {}, false},
    {"global_set", [](auto p, auto d, auto c) { return dtoDEV_for_global(p, d, c, 2, 0x01, 1); }, true, true,
     {{}, 2, 0x01, TRUE, FALSE, 255, FALSE, -1}, false},
    {"global_unit_only", [](auto p, auto d, auto c) { return dtoDEV_for_global(p, d, c, 2, 0x01, 0); }, true, false,
     {}, false},
    {"logging_set", [](auto p, auto d, auto c) { return dtoDEV_for_logging_SET(p, d, c, 6, 0x81, 3); }, true, true,
     {{}, 6, 0x81, TRUE, TRUE, 3, FALSE, -1}, false},
    {"logging_noset", [](auto p, auto d, auto c) { return dtoDEV_for_logging_NOSET(p, d, c, 6); }, true, false, {},
     false},
    {"device_logging", [](auto p, auto d, auto c) { return dtoDEV_for_device_logging(p, d, c, 4, 0x91, 1); }, true,
     false, {}, true},
    {"device_logging_unit_only",
     [](auto p, auto d, auto c) { return dtoDEV_for_device_logging(p, d, c, 4, 0x91, 0); }, true, false, {}, false},
    {"cnf", [](auto, auto d, auto) { return dtoDEV_for_cnf(d, 8, 0x05); }, false, true,
     {{}, 8, 0x05, FALSE, FALSE, 255, FALSE, -1}, false},
    {"indx_plain", [](auto, auto d, auto) { return dtoDEV_for_indx(d, 2, 0x01, -1, 1); }, false, true,
     {{}, 2, 0x01, FALSE, FALSE, 255, FALSE, -1}, false},
    {"indx_plain_unit_only", [](auto, auto d, auto) { return dtoDEV_for_indx(d, 2, 0x01, -1, 0); }, false, false, {},
     false},
    {"indx_table", [](auto, auto d, auto) { return dtoDEV_for_indx(d, 4, 0x81, 3, 0); }, false, true,
     {{}, 4, 0x81, FALSE, FALSE, 255, TRUE, 3}, false},
};

// The row's name becomes part of the test's name, so names have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, RegistrationVariant, ::testing::ValuesIn(kRegistrations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- conditions ------------------------------------------------------------------------------

struct ConditionCase {
    const char* name;
    uint8_t code;
    uint8_t type;
    size_t bytes_8;                   // the block's length with 8-byte references
    size_t devices;                   // device references in it
    std::vector<int> registered;      // byte counts registered, in order
};

class ConditionBlock : public DecoderTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionBlock, ConsumesExactlyItsBytesAndRegistersItsDevices) {
    const ConditionCase& c = GetParam();
    sf::Condition cond;
    cond.code = c.code;
    cond.dev = dev(c.type, 100, 2);
    // Every part of the condition gets a value, whatever the code is. The writer puts in only what
    // the code calls for, so a single set-up serves all rows.
    cond.bit = 7;
    cond.first = {false, dev(0x21, 200), 0x11, 0x12345678};
    cond.second = {false, dev(0x21, 300), 0x11, 0x0000ABCD};
    cond.first.dev.type = 0x21;
    sf::Writer w(kForm);
    w.condition(cond).u8(0xEE);  // a byte behind the block
    // The length worked out from the block's rule, for both reference sizes.
    const size_t want = c.bytes_8 - c.devices * (8 - kDev);
    // This checks the writer before the decoder is blamed. For 0xEC the block is 25 bytes with
    // 8-byte references; with 7-byte ones it is 25 - 3 * 1 = 22. The extra 1 is the byte behind
    // the block.
    ASSERT_EQ(w.size(), want + 1);

    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    COMMON_CONDITION out{};
    Common_Analysis_Condition_(p, 1, &cnt, &out);
    // The trailing byte lies within the bound, so reading one byte too many would not count as an
    // overrun. Only the cursor shows it.
    EXPECT_EQ(cnt, want);
    EXPECT_FALSE(is_analysis_overrun());
    EXPECT_EQ(out.code_compare, c.code);
    // The order matters: the origin device registers first, then the first operand and the second.
    // A plain bit device registers with 0 bytes, as the x01_bit row expects.
    std::vector<int> got;
    for (const auto& r : compiler_services.registrations) {
        got.push_back(r.bytes);
        EXPECT_EQ(r.watching, TRUE);  // a global file's condition
    }
    EXPECT_EQ(got, c.registered);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ConditionBlock,
    ::testing::Values(
        // 32-bit range between two device operands: 1 + 8 + 8 + 8.
        ConditionCase{"xEC", 0xEC, 0x61, 25, 3, {4, 4, 4}},
        // 32-bit range between constants: 1 + 8 + 5 + 5.
        ConditionCase{"x8A", 0x8A, 0x61, 19, 1, {4}},
        // OFF of a bit inside a word device: the bit number follows, and
        // the word is read as a word (two words for 32-bit values).
        ConditionCase{"x01_word", 0x01, 0x37, 10, 1, {2}},
        ConditionCase{"x01_bit", 0x01, 0x02, 9, 1, {0}},
        ConditionCase{"x00_word", 0x00, 0x20, 10, 1, {2}},
        ConditionCase{"x80_word", 0x80, 0x37, 10, 1, {4}},
        // 32-bit equal to a constant: 1 + 8 + 1 + 4.
        ConditionCase{"x83", 0x83, 0x61, 14, 1, {4}},
        // 16-bit equal to a device: 1 + 8 + 8.
        ConditionCase{"x43", 0x43, 0x21, 17, 2, {2, 2}},
        // Range from a 16-bit constant to a device: 1 + 8 + 3 + 8.
        ConditionCase{"x29", 0x29, 0x21, 20, 2, {2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecoderTest, ConditionConstantsAndBitNumbersAreKept) {
    // The same object is changed and written three times. Values left from an earlier round do no
    // harm, because the writer takes only the fields the current code uses.
    sf::Condition c;
    c.code = 0x83;
    c.dev = dev(0x61, 10);
    c.first.value = 0x01020304;
    sf::Writer w(kForm);
    w.condition(c);
    c.code = 0x29;
    c.dev = dev(0x21, 11);
    c.first.value = 0xBEEF;
    c.second.dev = dev(0x21, 12);
    w.condition(c);
    c.code = 0x00;
    c.dev = dev(0x22, 13);
    c.bit = 9;
    w.condition(c);
    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    COMMON_CONDITION a{}, b{}, bit{};
    // One cursor runs through all three blocks, so a wrong length in the first would spoil the
    // values of those behind it.
    Common_Analysis_Condition_(p, 0, &cnt, &a);
    Common_Analysis_Condition_(p, 0, &cnt, &b);
    Common_Analysis_Condition_(p, 0, &cnt, &bit);
    EXPECT_EQ(cnt, w.size());
    // Code 0x83 compares 32 bits and the constant goes to value_dword; the 16-bit constant of 0x29
    // goes to value_word instead.
    EXPECT_EQ(a.device_point_compare.value_dword, 0x01020304u);
    EXPECT_EQ(b.device_point_compare.value_word, 0xBEEF);
    EXPECT_TRUE(same_device(b.device_point_compare2.dev_plc, make_test_device(0x21, 12)));
    EXPECT_TRUE(same_device(bit.device_origin_compare.dev_plc, make_test_device(0x22, 13)));
    EXPECT_EQ(bit.device_origin_compare.no_bit, 9);
    // The second argument of the decoder was 0 here, and it ends up as the watching flag; the
    // parameterized test above passes 1 and expects TRUE.
    for (const auto& r : compiler_services.registrations) EXPECT_EQ(r.watching, FALSE);
}

TEST_F(DecoderTest, TheRegistrationResultIsTheLastOnes) {
    sf::Condition c;
    c.code = 0x43;
    c.dev = dev(0x21, 10);
    c.first.dev = dev(0x21, 11);
    sf::Writer w(kForm);
    w.condition(c);
    const uchar* p = use(w.bytes());
    // The fake now answers NG. The decoder must hand this on, yet still consume the whole block
    // without reporting an overrun. A block cut short also gives NG but leaves the cursor at its
    // start, so callers can tell the two apart by the overrun state.
    compiler_services.registration_result = NG;
    DWORD cnt = 0;
    COMMON_CONDITION out{};
    EXPECT_EQ(Common_Analysis_Condition_(p, 0, &cnt, &out), NG);
    EXPECT_EQ(cnt, w.size());
    EXPECT_FALSE(is_analysis_overrun());
}

#ifndef PLC_IFACE_OLD
TEST_F(DecoderTest, OnMonitorScreensPlcDevicesGoToTheSelectedPlc) {
    // Slot 2 and station 7. Both devices below start at station 3, slot 0, so a redirected one is
    // easy to recognise.
    select_plc = {2, 7};
    sf::Condition c;
    c.code = 0x43;
    c.dev = dev(0x21, 10, 3, 0);
    c.first.dev = dev(0xA1, 11, 3, 0);
    sf::Writer w(kForm);
    w.condition(c);
    const uchar* p = use(w.bytes());
    // On screen 0xE500 the PLC device moves to the selected PLC; on 0xE514, tried below with the
    // same bytes, it keeps station 3 and slot 0.
    curr_screen.screen_no = 0xE500;
    DWORD cnt = 0;
    COMMON_CONDITION out{};
    Common_Analysis_Condition_(p, 0, &cnt, &out);
    ASSERT_EQ(compiler_services.registrations.size(), 2u);
    EXPECT_TRUE(same_device(compiler_services.registrations[0].dev, make_test_device(0x21, 10, 7, 2)));
    // A panel-internal operand stays where it is.
    EXPECT_TRUE(same_device(compiler_services.registrations[1].dev, make_test_device(0xA1, 11, 3, 0)));

    // The second decode adds to the same list, so without clearing it element 0 would still be the
    // redirected device.
    compiler_services.registrations.clear();
    curr_screen.screen_no = 0xE514;
    cnt = 0;
    Common_Analysis_Condition_(p, 0, &cnt, &out);
    EXPECT_TRUE(same_device(compiler_services.registrations[0].dev, make_test_device(0x21, 10, 3, 0)));
    // The selection is global, so it is put back for later tests.
    select_plc = {255, 0};
}
#endif

// ---- reverse, display, font ------------------------------------------------------------------------

TEST_F(DecoderTest, ReverseBlocksStepOverTheirColours) {
    sf::Condition c;
    c.code = 0x01;
    c.dev = dev(0x02, 5);
    sf::Writer w(kForm);
    // Five blocks in a row, read with one cursor. Their lengths are 7, 1 and 1 bytes, then 1 and 7
    // bytes each followed by a condition of 1 + kDev bytes.
    w.reverse_normal(4).reverse_normal(1).reverse_condition(0).reverse_condition(2, c).reverse_condition(1, c);
    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    COMMON_REVERSAL_NORMAL n4{}, n1{};
    Common_Analysis_Reversal_Normal(p, &cnt, &n4);
    // Code 4 is followed by two colours of 3 bytes: 1 + 6 = 7. Code 1 has none in this block and
    // takes a single byte, which brings the cursor to 8.
    EXPECT_EQ(cnt, 7u);
    Common_Analysis_Reversal_Normal(p, &cnt, &n1);
    EXPECT_EQ(cnt, 8u);
    EXPECT_EQ(n4.code, 4);
    EXPECT_EQ(n1.code, 1);
    EXPECT_EQ(n4.color.red, 0);  // colours are not taken

    COMMON_REVERSAL_CONDITION r0{}, r2{}, r1{};
    Common_Analysis_Reversal_Condition(p, &cnt, &r0);
    // Code 0 means no condition, so the block is the code alone and registers nothing.
    EXPECT_EQ(cnt, 9u);
    // Code 2: the condition right behind the code.
    Common_Analysis_Reversal_Condition(p, &cnt, &r2);
    EXPECT_EQ(cnt, 9u + 1 + 1 + kDev);
    EXPECT_EQ(r2.common_condition.code_compare, 0x01);
    // Code 1: two colours first, the condition 7 bytes after the code.
    Common_Analysis_Reversal_Condition(p, &cnt, &r1);
    // Both conditions and their codes take 2 * (2 + kDev) bytes, and the two colours add 6. With
    // 8-byte references that is 9 + 20 + 6 = 35.
    EXPECT_EQ(cnt, 9u + 2 * (1 + 1 + kDev) + 6);
    EXPECT_TRUE(same_device(r1.common_condition.device_origin_compare.dev_plc, make_test_device(0x02, 5)));
    // One registration each from the blocks with code 2 and code 1.
    ASSERT_EQ(compiler_services.registrations.size(), 2u);
    EXPECT_EQ(compiler_services.registrations[0].watching, FALSE);
}

TEST_F(DecoderTest, DisplayBlocksAreThirteenSeventeenAndNinePlusFourPerVariant) {
    // Every block starts with the same 9 bytes, one for fix and eight for the area, followed by
    // 4-byte lengths: one gives 13, two give 17 and three give 21.
    sf::Writer w(kForm);
    w.display_not(1, sf::Box{10, 20, 30, 40}, 500)
        .display_onoff(2, sf::Box{1, 2, 3, 4}, 7, 9)
        .display_direct(3, sf::Box{5, 6, 7, 8}, {1, 2, 3});
    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    COMMON_SHOW_DATA_REPLACE_NOT a{};
    COMMON_SHOW_DATA_REPLACE_ONOFF b{};
    COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT c{};
    Common_Analysis_Display_Replace_Or_Not(p, &cnt, &a);
    EXPECT_EQ(cnt, 13u);
    Common_Analysis_Display_OnOff(p, &cnt, &b);
    EXPECT_EQ(cnt, 30u);
    // The number of variants is not in the block; the caller has to pass it. A wrong count would
    // leave the cursor in the middle of the lengths.
    Common_Analysis_Display_Direct_Or_Digit(p, &cnt, &c, 3);
    EXPECT_EQ(cnt, 30u + 9 + 12);
    EXPECT_EQ(a.header.fix, 1);
    EXPECT_EQ(a.header.part_area.Startx, 10);
    EXPECT_EQ(a.header.part_area.Sizey, 40);
    EXPECT_EQ(a.bytes_of_data, 500u);
    EXPECT_EQ(b.bytes_of_ondata, 7u);
    EXPECT_EQ(b.bytes_of_offdata, 9u);
    EXPECT_EQ(c.header.part_area.Sizex, 7);
}

TEST_F(DecoderTest, FontBlocksByKind) {
    sf::Writer w(kForm);
    // Four kinds of block: 0x41 has a cell size and a name, 0x40 a cell size only, 0x21 a size
    // byte, and 0 nothing more. They take 16, 5, 2 and 1 bytes.
    w.font_cell(0x41, 24, 12, "ABCDEFGHIJ").font_cell(0x40, 16, 8).font(0x21, 3).font(0);
    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    // The name size starts at 0xFF, so the 0 expected after the second block must have been
    // written by the decoder.
    uint8_t font = 0, size = 0, name_size = 0xFF;
    uint16_t width = 0, height = 0;
    char name[FONT_NAME_MAX];
    Common_Analysis_Font(p, &cnt, &font, &size, &width, &height, &name_size, name);
    // Code 1, height 2, width 2, name length 1 and ten letters: 16 bytes. The height comes before
    // the width.
    EXPECT_EQ(cnt, 16u);
    EXPECT_EQ(height, 24);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(name_size, 10);
    EXPECT_EQ(std::string(name, 10), "ABCDEFGHIJ");
    // The name is stored without a terminator in the file, and the decoder adds one when there is
    // room.
    EXPECT_EQ(name[10], 0);
    Common_Analysis_Font(p, &cnt, &font, &size, &width, &height, &name_size, name);
    EXPECT_EQ(cnt, 21u);
    EXPECT_EQ(name_size, 0);
    Common_Analysis_Font(p, &cnt, &font, &size, &width, &height, &name_size, name);
    EXPECT_EQ(cnt, 23u);
    EXPECT_EQ(size, 3);
    Common_Analysis_Font(p, &cnt, &font, &size, &width, &height, &name_size, name);
    EXPECT_EQ(cnt, 24u);
    EXPECT_EQ(font, 0);
}

TEST_F(DecoderTest, AFontNameLongerThanItsFieldIsCutButSteppedOverWhole) {
    sf::Writer w(kForm);
    // A name of 200 letters makes the block 1 + 2 + 2 + 1 + 200 = 206 bytes.
    w.font_cell(0x41, 24, 12, std::string(200, 'n')).u8(0x5A);
    const uchar* p = use(w.bytes());
    DWORD cnt = 0;
    uint8_t font = 0, size = 0, name_size = 0;
    uint16_t width = 0, height = 0;
    // The decoder is promised FONT_NAME_MAX bytes; the one extra holds a marker that shows any
    // write beyond them.
    char name[FONT_NAME_MAX + 1];
    name[FONT_NAME_MAX] = '#';
    Common_Analysis_Font(p, &cnt, &font, &size, &width, &height, &name_size, name);
    EXPECT_EQ(cnt, 206u);
    // The size reported is the one in the file, not the number of letters stored. Since the last
    // stored byte is a letter, a cut name has no terminator, so callers must limit their reads to
    // FONT_NAME_MAX themselves.
    EXPECT_EQ(name_size, 200);
    EXPECT_EQ(name[FONT_NAME_MAX - 1], 'n');
    EXPECT_EQ(name[FONT_NAME_MAX], '#');
}

// ---- the file's end ---------------------------------------------------------------------------------

struct CutBlock {
    // A block is given as a pair of callables, one that writes it and one that decodes it, so the
    // same cutting loop works for every kind.
    const char* name;
    std::function<void(sf::Writer&)> write;
    std::function<STATUS(const uchar*, DWORD*)> decode;
};

class BlockCutShort : public DecoderTest, public ::testing::WithParamInterface<CutBlock> {};

// Every block whose last byte lies beyond the end fails, leaves the cursor
// where the block began and fails every read after it.
TEST_P(BlockCutShort, FailsWithoutReadingPastTheEnd) {
    const CutBlock& c = GetParam();
    sf::Writer w(kForm);
    // Starting at 1 separates a cursor put back to the start of the block from one that was merely
    // reset to 0.
    w.u8(0x77);  // the block starts at 1
    c.write(w);
    Bytes b = w.bytes();
    // This runs from a file that ends right before the block to one that lacks only its last byte,
    // so each field is cut at every position.
    for (size_t keep = 1; keep < b.size(); ++keep) {
        const uchar* p = use(Bytes(b.begin(), b.begin() + long(keep)));
        DWORD cnt = 1;
        EXPECT_EQ(c.decode(p, &cnt), NG) << "cut at " << keep;
        EXPECT_EQ(cnt, 1u);
        EXPECT_TRUE(is_analysis_overrun());
        uint8_t v = 0;
        DWORD zero = 0;
        // Byte 0 is inside the file, so this read fails only because the overrun sticks. A decoder
        // may therefore read several fields and check for failure once at the end.
        EXPECT_FALSE(take_u8(p, &zero, &v));
    }
    // The counterpart with nothing missing: the same decoder must consume the block exactly, which
    // shows that the failures above came from the cut.
    const uchar* p = use(b);
    DWORD cnt = 1;
    c.decode(p, &cnt);
    EXPECT_EQ(cnt, b.size());
    EXPECT_FALSE(is_analysis_overrun());
}

sf::Condition range_condition() {
    sf::Condition c;
    // 0xEC has a device as origin and as both operands, which makes it the longest condition
    // tested here, and the cuts fall within each of the three references.
    c.code = 0xEC;
    c.dev = dev(0x61, 1);
    c.first.dev = dev(0x61, 2);
    c.second.dev = dev(0x61, 3);
    return c;
}

const CutBlock kCutBlocks[] = {
    {"device", [](sf::Writer& w) { w.dev(dev(0x21, 1)); },
     [](const uchar* p, DWORD* c) {
         PLC_DEVICE d{};
         // The last argument asks for registration, so the failing read is tried on the path that
         // would also register the device.
         return dtoDEV(p, &d, c, 2, 0, 1);
     }},
    {"condition", [](sf::Writer& w) { w.condition(range_condition()); },
     [](const uchar* p, DWORD* c) {
         COMMON_CONDITION x{};
         return Common_Analysis_Condition_(p, 0, c, &x);
     }},
    {"reverse_normal", [](sf::Writer& w) { w.reverse_normal(4); },
     [](const uchar* p, DWORD* c) {
         COMMON_REVERSAL_NORMAL x{};
         return Common_Analysis_Reversal_Normal(p, c, &x);
     }},
    {"reverse_condition", [](sf::Writer& w) { w.reverse_condition(1, range_condition()); },
     [](const uchar* p, DWORD* c) {
         // Code 1 puts two colours before the condition, so the cuts hit the colours as well as
         // the condition behind them.
         COMMON_REVERSAL_CONDITION x{};
         return Common_Analysis_Reversal_Condition(p, c, &x);
     }},
    {"display_onoff", [](sf::Writer& w) { w.display_onoff(1, {}, 1, 2); },
     [](const uchar* p, DWORD* c) {
         COMMON_SHOW_DATA_REPLACE_ONOFF x{};
         return Common_Analysis_Display_OnOff(p, c, &x);
     }},
    {"display_direct", [](sf::Writer& w) { w.display_direct(1, {}, {1, 2}); },
     [](const uchar* p, DWORD* c) {
         COMMON_SHOW_DATA_REPLACE_DIRECT_DIGIT x{};
         // The 2 has to match the two lengths written in this row, or the whole block would not be
         // consumed exactly.
         return Common_Analysis_Display_Direct_Or_Digit(p, c, &x, 2);
     }},
    {"font_named", [](sf::Writer& w) { w.font_cell(0x41, 1, 2, "abc"); },
     [](const uchar* p, DWORD* c) {
         uint8_t f, s, n;
         uint16_t wd, h;
         // With the name "abc" the block is 6 + 3 = 9 bytes, so some cuts leave a name length that
         // promises more letters than the file still has.
         char name[FONT_NAME_MAX];
         return Common_Analysis_Font(p, c, &f, &s, &wd, &h, &n, name);
     }},
};

INSTANTIATE_TEST_SUITE_P(Blocks, BlockCutShort, ::testing::ValuesIn(kCutBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
