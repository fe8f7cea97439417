// Device reference accessors and conversions, in the reference form of the
// model under test (8-byte QV310/QV320, 7-byte QV350).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_driver.h"
#include "plccom/device_ref.h"

namespace {

// Copies every byte of the reference, so a comparison against a literal vector also checks the
// bytes a setter was meant to leave alone. The expected vectors are 8 or 7 bytes long, so they
// match only while PLC_DEVICE has exactly the size of the form under test, with no padding.
std::vector<uint8_t> raw(const PLC_DEVICE& d) {
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof(d));
}

// A reference from its leading bytes (3 on QV350, else 4 incl. the type)
// and its address.
PLC_DEVICE dev_of(std::vector<uint8_t> head, uint32_t addr) {
    // Zero-filling first gives bytes the head doesn't cover a known value. The copy takes
    // head.size() bytes unchecked, so a head must not be longer than the bytes in front of the
    // address.
    PLC_DEVICE d{};
    std::memcpy(&d, head.data(), head.size());
    d.dev_addr_org = addr;
    return d;
}

}  // namespace

TEST(DeviceRef, SizeOfTypes) {
    struct Case {
        uint8_t type;
        int8_t size;
    };
    // Only bits 5 and 6 of the type byte choose the size: 0x00 gives 0 (bit), 0x20 gives 2, 0x40
    // gives 1 and 0x60 gives 4. Bit 7 and the low five bits don't matter, so 0xCA, whose middle
    // bits are 0x40, still gives 1.
    const Case cases[] = {{0x00, 0}, {0x20, 2}, {0x40, 1}, {0x60, 4}, {0x80, 0},
                          {0x26, 2}, {0xA2, 2}, {0xCA, 1}, {0xFF, 4}, {0x1F, 0}};
    for (const auto& c : cases) EXPECT_EQ(get_devsize(c.type), c.size) << int(c.type);
    EXPECT_EQ(conv_dev_bit_number(0x1234567F), 0xF);
    // Only the low four bits count: 291 is 0x123, which is bit 3 of its word.
    EXPECT_EQ(conv_dev_bit_number(291), 3);
}

TEST(DeviceRef, EndAddress) {
    struct Case {
        uint8_t type;
        uint32_t bgn;
        int32_t len;
        uint32_t end;
    };
    // The end is the last element touched, not one past it, and a partly used element counts in
    // full. Five bytes of words from 100 need three words, so the end is 102; nine bytes of double
    // words from 10 need three, so it is 12. Bit types and lengths of zero or less return the
    // start itself.
    const Case cases[] = {
        {0x26, 100, 2, 100}, {0x26, 100, 3, 101}, {0x26, 100, 4, 101}, {0x26, 100, 5, 102},
        {0x26, 100, 0, 100}, {0x06, 100, 40, 100}, {0x80, 7, 9, 7},     {0x46, 10, 3, 12},
        {0x46, 10, 1, 10},   {0x66, 10, 8, 11},    {0x66, 10, 9, 12},   {0x66, 10, 4, 10},
        {0xA2, 0, 52, 25},   {0x26, 100, -4, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_device_end_address(c.type, c.bgn, c.len), c.end) << int(c.type) << " " << c.len;
}

TEST(DeviceRef, ValueOrder) {
    // bo swaps the two bytes inside each word and wo swaps the two words inside each 4-byte unit.
    // An odd length above 1 is rounded up to a whole word, while lengths 0 and 1 both copy a
    // single byte. With wo set, a trailing word of a longer value lands in the second half of its
    // unit: six bytes fill offsets 0-3 and 6-7, so the destination needs room for 8.
    struct Case {
        uint8_t bo, wo;
        int32_t len;
        std::vector<uint8_t> src, want;
    };
    // The destination starts filled with 0xEE; words and units are copied whole.
    const Case cases[] = {
        {1, 1, 4, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {1, 1, 2, {1, 2}, {2, 1, 0xEE, 0xEE}},
        {0, 1, 2, {1, 2}, {1, 2, 0xEE, 0xEE}},
        {0, 0, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {1, 0, 1, {7, 9}, {7, 0xEE}},
        {1, 1, 0, {7, 9}, {7, 0xEE}},
        {1, 0, 3, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {0, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 4, 1, 2, 7, 8, 5, 6}},
        {1, 1, 6, {1, 2, 3, 4, 5, 6}, {4, 3, 2, 1, 0xEE, 0xEE, 6, 5}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> dst(c.want.size(), 0xEE);
        EXPECT_EQ(swap_value_area(dst.data(), c.src.data(), c.bo, c.wo, c.len), OK);
        EXPECT_EQ(dst, c.want) << "len " << c.len << " bo " << int(c.bo) << " wo " << int(c.wo);
    }
    // In place.
    uint8_t v[4] = {1, 2, 3, 4};
    // With source and destination the same, a unit has to be read before any of it is written. A
    // plain byte-by-byte copy would overwrite 1 and 2 too early and end as 4 3 3 4.
    swap_value_area(v, v, 1, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
}

#ifndef PLC_IFACE_OLD
// ---------------------------------------------------------------- 8-byte form

class DeviceRef8 : public ::testing::Test {
protected:
    // Its constructor clears fake_caps as well as saving the table, so it must exist before SetUp
    // fills in either. Its destructor puts the table back after each test, which lets the tests
    // change slots freely.
    DriverTableGuard guard;
    // The template number picks the fake_caps entry the driver answers from, so it has to equal
    // the slot SetUp puts the driver in. The argument is the model code.
    PLC_DRIVER plain = make_fake_driver<1>(8);
    PLC_DRIVER ext24 = make_fake_driver<2>(12);
    PLC_DRIVER ext20 = make_fake_driver<3>(12);
    void SetUp() override {
        // Slots 0, 4 and 5 are emptied explicitly so that no test depends on what the table held
        // before. Several cases use slot 0 as the empty one.
        plc_driver_info[0] = nullptr;
        plc_driver_info[1] = &plain;
        plc_driver_info[2] = &ext24;
        plc_driver_info[3] = &ext20;
        plc_driver_info[4] = nullptr;
        plc_driver_info[5] = nullptr;
        // Bit types 0x04 and 0x05 have no word form on this driver, so address conversion must
        // leave them unchanged.
        fake_caps[1].only_bit_kinds = (1u << 4) | (1u << 5);
        fake_caps[2].q5 = 1;
        fake_caps[2].bitcnt = 24;
        fake_caps[3].q5 = 0x0100;       // any nonzero answer
        fake_caps[3].bitcnt = 16;       // anything but 24 means 20
    }
};

TEST_F(DeviceRef8, Getters) {
    struct Case {
        std::vector<uint8_t> head;
        uint32_t addr;
        bool ext;
        uint8_t model, index;
        uint16_t unit, plc;
        // The address without its qualifier: a 24-bit driver keeps the low 24 bits and a 20-bit
        // driver the low 20, while plain and internal references return all 32.
        uint32_t for_index;
    };
    const Case cases[] = {
        // plain driver: index in byte 1 bits 0-5, station in byte 2
        {{1, 0xC5, 0x12, 0x26}, 0x12345678, false, 1, 0x05, 0x12, 0x12, 0x12345678},
        // extended, 24-bit: unit word 0x1E05 = index 7, station 517
        {{2, 0x1E, 0x05, 0x26}, 0xAB123456, true, 2, 7, 517, 517, 0x00123456},
        // extended, 20-bit
        {{3, 0xFF, 0xFF, 0x2F}, 0xFFFFFFFF, true, 3, 63, 1023, 1023, 0x000FFFFF},
        // internal device: slot and station read as 0, unit still byte 2
        {{5, 0xC9, 0x34, 0xA2}, 100, false, 0, 0x09, 0x34, 0, 100},
        // internal type in a slot whose driver is extended: still plain
        {{2, 0x1E, 0x05, 0x82}, 0xAB123456, false, 0, 0x1E, 5, 0, 0xAB123456},
        // empty slot and unknown slot: plain
        {{0, 0x47, 0x09, 0x21}, 7, false, 0, 7, 9, 9, 7},
        {{9, 0x47, 0x09, 0x21}, 7, false, 9, 7, 9, 9, 7},
    };
    // The type byte is decisive before the slot is looked at: bit 7 marks an internal device,
    // which reads as plain even if its slot holds an extended driver. For other types a slot
    // without a driver also reads as plain, yet its number is still returned as the model index.
    for (const auto& c : cases) {
        PLC_DEVICE d = dev_of(c.head, c.addr);
        SCOPED_TRACE(testing::Message() << "slot " << int(c.head[0]) << " type " << int(c.head[3]));
        EXPECT_EQ(is_extended_device(&d), c.ext);
        EXPECT_EQ(get_dev_model_index(&d), c.model);
        EXPECT_EQ(get_dev_index_no(&d), c.index);
        EXPECT_EQ(get_dev_unit_no(&d), c.unit);
        EXPECT_EQ(get_dev_plc_index(&d), c.plc);
        EXPECT_EQ(get_dev_addr(&d), c.addr);
        EXPECT_EQ(get_dev_addr_for_index(&d), c.for_index);
    }
}

// The steps build on each other. In an extended reference, index and station share one big-endian
// word, so each setter must read it, replace its own bits and write it back; station 476 has to
// survive both index writes.
TEST_F(DeviceRef8, Setters) {
    // Extended: the station takes the low 10 bits and keeps the index.
    PLC_DEVICE d = dev_of({2, 0x1E, 0x05, 0x26}, 0);
    set_dev_unit_no(&d, 1500);  // 1500 & 0x3FF = 476; word (7 << 10) | 476 = 0x1DDC
    EXPECT_EQ(raw(d)[1], 0x1D);
    EXPECT_EQ(raw(d)[2], 0xDC);
    EXPECT_EQ(get_dev_unit_no(&d), 476);
    EXPECT_EQ(get_dev_index_no(&d), 7);
    set_dev_index_no(&d, 12);   // (12 << 10) | 476 = 0x31DC
    EXPECT_EQ(raw(d)[1], 0x31);
    EXPECT_EQ(raw(d)[2], 0xDC);
    set_dev_index_no(&d, 0x47); // only 6 bits: 7
    EXPECT_EQ(get_dev_index_no(&d), 7);
    EXPECT_EQ(get_dev_unit_no(&d), 476);

    // Plain: byte 1 gets n & 0x3F, byte 2 the low byte of the unit.
    PLC_DEVICE p = dev_of({1, 0xC0, 0x00, 0x21}, 0);
    // 0x47 & 0x3F is 7. The two upper bits of the old byte 0xC0 are cleared here, not kept.
    set_dev_index_no(&p, 0x47);
    EXPECT_EQ(raw(p)[1], 0x07);
    set_dev_unit_no(&p, 0x1234);
    EXPECT_EQ(raw(p)[2], 0x34);
    set_dev_port_no(&p, 4);
    EXPECT_EQ(raw(p)[0], 4);

    // Internal: the plain bytes.
    PLC_DEVICE i = dev_of({0, 0, 0, 0xA2}, 0);
    set_dev_index_no(&i, 0xFF);
    set_dev_unit_no(&i, 0x2AB);
    // The whole reference is compared to show that the internal setters touch bytes 1 and 2 alone:
    // 0xFF is cut to 0x3F and 0x2AB to 0xAB.
    EXPECT_EQ(raw(i), (std::vector<uint8_t>{0, 0x3F, 0xAB, 0xA2, 0, 0, 0, 0}));
}

// An extended address carries a qualifier above its address bits: the top 8 bits with a 24-bit
// driver, the top 12 with a 20-bit one. set_dev_addr_for_index replaces the lower part and keeps
// the qualifier, while set_dev_addr overwrites both.
TEST_F(DeviceRef8, AddressWithQualifier) {
    PLC_DEVICE d24 = dev_of({2, 0, 0, 0x26}, 0xFF000000);
    set_dev_addr_for_index(&d24, 0x00123456);
    EXPECT_EQ(get_dev_addr(&d24), 0xFF123456u);
    set_dev_addr_for_index(&d24, 0x12345678);  // only the low 24 bits are the address
    EXPECT_EQ(get_dev_addr(&d24), 0xFF345678u);
    EXPECT_EQ(get_dev_addr_for_index(&d24), 0x00345678u);

    PLC_DEVICE d20 = dev_of({3, 0, 0, 0x26}, 0xFFF00000);
    set_dev_addr_for_index(&d20, 0x12345);
    EXPECT_EQ(get_dev_addr(&d20), 0xFFF12345u);

    set_dev_addr(&d20, 0x01020304);  // all 32 bits
    EXPECT_EQ(get_dev_addr(&d20), 0x01020304u);
    EXPECT_EQ(raw(d20)[4], 0x04);    // native little-endian bytes
    EXPECT_EQ(raw(d20)[7], 0x01);

    PLC_DEVICE p = dev_of({1, 0, 0, 0x26}, 0xFF000000);
    // A plain driver has no qualifier, so the old 0xFF in the top byte is replaced along with the
    // rest.
    set_dev_addr_for_index(&p, 0x123);
    EXPECT_EQ(get_dev_addr(&p), 0x123u);
}

TEST_F(DeviceRef8, WordAndBitAddresses) {
    struct Case {
        std::vector<uint8_t> head;
        // The same reference is converted both ways. A bit address becomes a word address by
        // dropping its last hex digit (291 / 16 = 18), and a word address becomes a bit address by
        // gaining one (18 * 16 = 288); an address already in the wanted form is returned as it is.
        // On extended drivers the shift applies below the qualifier: 0xFFF00FFF becomes
        // 0xFFF000FF.
        uint32_t addr, word, bit;
    };
    const Case cases[] = {
        {{1, 0, 0, 0x26}, 18, 18, 288},                  // plain word
        {{1, 0, 0, 0x00}, 291, 18, 291},                 // plain bit
        {{1, 0, 0, 0x04}, 123, 123, 123},                // bit-only kind: unchanged
        {{1, 0, 0, 0x05}, 77, 77, 77},
        {{1, 0, 0, 0x46}, 50, 50, 50},                   // byte access: unchanged both ways
        {{1, 0, 0, 0x66}, 50, 50, 50},                   // double word
        {{5, 0, 0, 0x80}, 0x123, 0x12, 0x123},           // internal bit
        {{5, 0, 0, 0xA2}, 5, 5, 80},                     // internal word
        {{2, 0, 0, 0x06}, 0xAB000123, 0xAB000012, 0xAB000123},  // extended 24-bit bit
        {{2, 0, 0, 0x26}, 0xAB000012, 0xAB000012, 0xAB000120},  // extended 24-bit word
        {{3, 0, 0, 0x06}, 0xFFF00FFF, 0xFFF000FF, 0xFFF00FFF},  // extended 20-bit bit
        {{3, 0, 0, 0x26}, 0xFFF0ABCD, 0xFFF0ABCD, 0xFFFABCD0},  // extended 20-bit word
        {{0, 0, 0, 0x01}, 0x45, 0x4, 0x45},              // empty slot: plain
    };
    for (const auto& c : cases) {
        PLC_DEVICE d = dev_of(c.head, c.addr);
        SCOPED_TRACE(testing::Message() << "slot " << int(c.head[0]) << " type " << int(c.head[3]));
        EXPECT_EQ(conv_word_dev_address(&d), c.word);
        EXPECT_EQ(conv_bit_dev_address(&d), c.bit);
    }
    PLC_DEVICE z = dev_of({2, 0, 0, 0x06}, 0x55ABCDEF);
    // These two shift whatever the type says. The low 24 bits 0xABCDEF become 0x0ABCDE, and the
    // qualifier 0x55 is put back on top.
    EXPECT_EQ(device_to_word_addr_zan7(&z), 0x550ABCDEu);
    // Shifting up pushes the digit A into bits 24-27, where it is ORed with the qualifier: 0x55 |
    // 0x0A is 0x5F, so the value is 0x5FBCDEF0. The qualifier comes through unchanged only for
    // word addresses that fit in 20 bits.
    EXPECT_EQ(device_to_bit_addr_zan7(&z), 0x5ABCDEF0u | 0x55000000u);
}

TEST_F(DeviceRef8, CompatibleDeviceIsTheWordForm) {
    PLC_DEVICE b = dev_of({1, 0x03, 0x09, 0x02}, 0x35);
    // The address must be worked out from the bit type, before the type becomes 0x22: a word
    // reference would return 0x35 unchanged instead of 3. Index and station bytes are carried
    // over.
    PLC_DEVICE w = get_compatible_device(&b);
    EXPECT_EQ(raw(w), (std::vector<uint8_t>{1, 0x03, 0x09, 0x22, 0x03, 0, 0, 0}));
    PLC_DEVICE i = dev_of({0, 0, 0, 0x8A}, 0x21);
    EXPECT_EQ(raw(get_compatible_device(&i)), (std::vector<uint8_t>{0, 0, 0, 0xAA, 0x02, 0, 0, 0}));
    PLC_DEVICE t = dev_of({1, 0, 0, 0x04}, 300);  // bit-only kind keeps its address
    EXPECT_EQ(get_compatible_device(&t).dev_addr_org, 300u);
    EXPECT_EQ(get_compatible_device(&t).dev_type, 0x24);
}

TEST_F(DeviceRef8, MakeDevice) {
    // In this form the first argument, 9, appears nowhere in the result; slot and station come
    // from the last two. An internal type forces the slot byte to 0 but keeps the station, as the
    // next case shows.
    EXPECT_EQ(raw(make_plc_device(9, 0x26, 500, 3, 7)), (std::vector<uint8_t>{3, 0, 7, 0x26, 0xF4, 0x01, 0, 0}));
    EXPECT_EQ(raw(make_plc_device(9, 0xA2, 500, 3, 7)), (std::vector<uint8_t>{0, 0, 7, 0xA2, 0xF4, 0x01, 0, 0}));
    // Extended slot: the station is the unit word with index 0.
    PLC_DEVICE e = make_plc_device(0, 0x26, 1, 2, 200);
    EXPECT_EQ(get_dev_plc_index(&e), 200);
    EXPECT_EQ(get_dev_index_no(&e), 0);
}

TEST_F(DeviceRef8, RangeFromDevice) {
    PLC_DEVICE d = dev_of({1, 0x05, 0x12, 0x26}, 100);
    // Five bytes of words cover 100 to 102. The total length starts at 0 and the value and flag
    // pointers at null, so a range made here has no storage attached yet.
    DEVICE_TABLE_V1_2 t = conv_device_table(&d, 5, 3);
    EXPECT_EQ(t.dev_type, 0x26);
    EXPECT_EQ(t.dev_size, 2);
    EXPECT_EQ(t.dev_len, 5);
    EXPECT_EQ(t.total_len, 0);
    EXPECT_EQ(t.data_type, 3);
    EXPECT_EQ(t.dst_unit, 0x12);
    EXPECT_EQ(t.bgn_addr, 100u);
    EXPECT_EQ(t.end_addr, 102u);
    EXPECT_EQ(t.model_index, 1);
    EXPECT_EQ(t.plc_index, 0x12);
    EXPECT_EQ(t.bgn_ptr, nullptr);
    EXPECT_EQ(t.bgn_chg, nullptr);
    EXPECT_EQ(t.end_ptr, nullptr);
    EXPECT_EQ(t.end_chg, nullptr);

    // The unit word 0x1E05 holds index 7 and station 517, and only the station goes into the
    // range; the index is lost.
    PLC_DEVICE e = dev_of({2, 0x1E, 0x05, 0x06}, 0x20);
    DEVICE_TABLE_V1_2 te = conv_device_table(&e, 0x10005, 0);
    EXPECT_EQ(te.dev_len, 5);        // low 16 bits of the byte count
    EXPECT_EQ(te.end_addr, 0x20u);   // bit range
    EXPECT_EQ(te.dst_unit, 517);
    EXPECT_EQ(te.plc_index, 517);
    EXPECT_EQ(te.model_index, 2);

    // An internal device ignores its slot byte 4 and gets model and station index 0, but dst_unit
    // still takes byte 2.
    PLC_DEVICE i = dev_of({4, 0, 0x33, 0xA2}, 10);
    DEVICE_TABLE_V1_2 ti = conv_device_table(&i, 4, 0);
    EXPECT_EQ(ti.model_index, 0);
    EXPECT_EQ(ti.plc_index, 0);
    EXPECT_EQ(ti.dst_unit, 0x33);
}

TEST_F(DeviceRef8, DeviceFromRange) {
    DEVICE_TABLE_V1_2 bit{};
    bit.dev_type = 0x02;
    bit.bgn_addr = 291;
    bit.model_index = 1;
    bit.plc_index = 0x0107;
    // Element size 0 means bits, where the element number is ignored, so all three give address
    // 291, bytes 0x23 0x01. The station index 0x0107 is cut to its low byte on a plain driver.
    for (int idx : {0, 1, 5})
        EXPECT_EQ(raw(conv_plc_device(&bit, 0, idx)), (std::vector<uint8_t>{1, 0, 0x07, 0x02, 0x23, 0x01, 0, 0}));

    DEVICE_TABLE_V1_2 word = bit;
    word.dev_type = 0x26;
    word.bgn_addr = 100;
    EXPECT_EQ(conv_plc_device(&word, 2, 3).dev_addr_org, 103u);

    DEVICE_TABLE_V1_2 ext = word;
    ext.model_index = 2;
    ext.plc_index = 517;  // the whole 10-bit station goes into the unit word
    EXPECT_EQ(raw(conv_plc_device(&ext, 2, 1)), (std::vector<uint8_t>{2, 0x02, 0x05, 0x26, 101, 0, 0, 0}));

    DEVICE_TABLE_V1_2 in = word;
    in.dev_type = 0xA6;
    in.model_index = 3;
    in.plc_index = 0x123;
    EXPECT_EQ(raw(conv_plc_device(&in, 2, 0)), (std::vector<uint8_t>{0, 0, 0x23, 0xA6, 100, 0, 0, 0}));
}

namespace {
// The pointers refer to static arrays and so stay valid after the return. Nearly every field has
// its own value, so a mixed-up copy shows, and dst_unit and plc_index exceed one byte to reveal
// where a layout narrows them. Addresses and lengths don't agree with each other, so this range is
// for copying only.
DEVICE_TABLE_V1_2 sample_range() {
    static uint8_t values[8];
    static updflg_t flags[4];
    DEVICE_TABLE_V1_2 r{};
    r.dev_type = 0x26;
    r.dev_size = 2;
    r.dev_len = 0x1234;
    r.total_len = 0x5678;
    r.data_type = 9;
    r.dst_unit = 0x0141;
    r.bgn_addr = 0x01020304;
    r.bgn_ptr = &values[0];
    r.bgn_chg = &flags[0];
    r.end_addr = 0x0A0B0C0D;
    r.end_ptr = &values[6];
    r.end_chg = &flags[3];
    r.model_index = 2;
    r.plc_index = 0x0203;
    return r;
}
}  // namespace

TEST_F(DeviceRef8, ReadLayoutConversions) {
    const DEVICE_TABLE_V1_2 r = sample_range();
    DEVICE_TABLE s1;
    // The 0xAA fill makes an unwritten field differ from the zeros and nulls expected below. The
    // source has data_type 9 and real flag pointers, so those results show that the conversion
    // clears them itself.
    std::memset(&s1, 0xAA, sizeof(s1));
    ASSERT_EQ(change_ReadDeviceStep1(&s1, &r), OK);
    EXPECT_EQ(s1.dev_type, 0x26);
    EXPECT_EQ(s1.dev_size, 2);
    EXPECT_EQ(s1.dev_len, 0x1234);
    EXPECT_EQ(s1.total_len, 0x5678);
    EXPECT_EQ(s1.dst_unit, 0x0141);
    EXPECT_EQ(s1.bgn_addr, 0x01020304u);
    EXPECT_EQ(s1.end_addr, 0x0A0B0C0Du);
    EXPECT_EQ(s1.bgn_ptr, r.bgn_ptr);
    EXPECT_EQ(s1.end_ptr, r.end_ptr);
    EXPECT_EQ(s1.data_type, 0);
    EXPECT_EQ(s1.bgn_chg, nullptr);
    EXPECT_EQ(s1.end_chg, nullptr);

    DEVICE_TABLE_OLD_V1_2 o;
    std::memset(&o, 0xAA, sizeof(o));
    ASSERT_EQ(change_ReadDeviceOld(&o, &r), OK);
    EXPECT_EQ(o.dev_len, 0x1234u);   // widened
    EXPECT_EQ(o.total_len, 0x5678u);
    EXPECT_EQ(o.dst_unit, 0x41);     // narrowed to 8 bits
    EXPECT_EQ(o.bgn_addr, 0x01020304u);
    EXPECT_EQ(o.end_addr, 0x0A0B0C0Du);
    EXPECT_EQ(o.bgn_ptr, r.bgn_ptr);
    EXPECT_EQ(o.end_ptr, r.end_ptr);
    EXPECT_EQ(o.bgn_chg, nullptr);
    EXPECT_EQ(o.model_index, 2);
    EXPECT_EQ(o.plc_index, 0x0203);

    DEVICE_TABLE_OLD oo;
    std::memset(&oo, 0xAA, sizeof(oo));
    // The source is the old layout made above, not the original range, so the unit is already down
    // to 0x41 and the lengths are already wide.
    ASSERT_EQ(change_ReadDeviceOldStep1(&oo, &o), OK);
    EXPECT_EQ(oo.dev_type, 0x26);
    EXPECT_EQ(oo.dev_len, 0x1234u);
    EXPECT_EQ(oo.dst_unit, 0x41);
    EXPECT_EQ(oo.bgn_addr, 0x01020304u);
    EXPECT_EQ(oo.end_ptr, r.end_ptr);
    EXPECT_EQ(oo.end_chg, nullptr);
}

TEST_F(DeviceRef8, WriteLayoutConversionsCarryTheWholeValue) {
    WRITE_DEVICE_V1_2 w{};
    w.dev = sample_range();
    // Differs from the 9 inside w.dev, so that taking the data type from the wrong place would
    // show.
    w.data_type = 5;
    w.len = 52;
    // Numbers the bytes from 1 to 52, so a cut or shifted copy can't compare equal.
    for (int i = 0; i < 52; ++i) reinterpret_cast<uint8_t*>(&w.val)[i] = static_cast<uint8_t>(i + 1);
    w.gen_output = true;
    w.check_written = true;

    auto same_value = [&](const WRITE_VALUE& v) { return std::memcmp(&v, &w.val, sizeof(v)) == 0; };

    WRITE_DEVICE s1;
    std::memset(&s1, 0xAA, sizeof(s1));
    ASSERT_EQ(change_WriteDeviceStep1(&s1, &w), OK);
    EXPECT_EQ(s1.dev.dst_unit, 0x0141);
    EXPECT_EQ(s1.dev.bgn_addr, 0x01020304u);
    EXPECT_EQ(s1.data_type, 5);
    EXPECT_EQ(s1.len, 52);
    EXPECT_TRUE(same_value(s1.val));  // all 52 bytes, not only the first 20
    EXPECT_TRUE(s1.gen_output);
    EXPECT_TRUE(s1.check_written);

    WRITE_DEVICE_OLD_V1_2 o;
    std::memset(&o, 0xAA, sizeof(o));
    ASSERT_EQ(change_WriteDeviceOld(&o, &w), OK);
    EXPECT_EQ(o.dev.dst_unit, 0x41);
    EXPECT_EQ(o.dev.model_index, 2);
    EXPECT_EQ(o.dev.plc_index, 0x0203);
    EXPECT_EQ(o.dev.end_addr, 0x0A0B0C0Du);
    EXPECT_TRUE(same_value(o.val));
    EXPECT_EQ(o.len, 52);

    WRITE_DEVICE_OLD oo;
    std::memset(&oo, 0xAA, sizeof(oo));
    ASSERT_EQ(change_WriteDeviceOldStep1(&oo, &o), OK);
    EXPECT_EQ(oo.dev.bgn_addr, 0x01020304u);
    EXPECT_EQ(oo.dev.dst_unit, 0x41);
    EXPECT_TRUE(same_value(oo.val));
    EXPECT_EQ(oo.data_type, 5);
    EXPECT_TRUE(oo.gen_output);
    EXPECT_TRUE(oo.check_written);
}

TEST_F(DeviceRef8, ModelOfDriverSlots) {
    PLC_DRIVER melq = make_fake_driver<4>(42);
    PLC_DRIVER zb_link = make_fake_driver<4>(10);
    plc_driver_info[4] = &melq;
    plc_driver_info[5] = &zb_link;
    EXPECT_EQ(get_plc_drv_model_idx(0), 255);   // empty
    // Codes 8 and 10 are translated to 6 and 7, while 42 and 12 pass through unchanged. 255 stands
    // for no driver.
    EXPECT_EQ(get_plc_drv_model_idx(1), 6);     // code 8
    EXPECT_EQ(get_plc_drv_model_idx(4), 42);
    EXPECT_EQ(get_plc_drv_model_idx(5), 7);     // code 10
    EXPECT_EQ(get_plc_drv_model_idx(6), 255);   // no such slot
    plc_drv_idx = 2;
    EXPECT_EQ(get_plc_drv_model(), 12);
    plc_drv_idx = 0;
    EXPECT_EQ(get_plc_drv_model(), 255);
    EXPECT_EQ(get_plc_max_dev_per_frame(), 8);  // no active driver
    plc_drv_idx = 1;
    EXPECT_EQ(get_plc_max_dev_per_frame(), 8);  // descriptor says 0
    // The table holds the address of this member, so the change takes effect at once. Until then
    // the zero from the value-initialized descriptor led to the default of 8.
    plain.worddev_per_frame = 26;
    EXPECT_EQ(get_plc_max_dev_per_frame(), 26);
}

#else
// ---------------------------------------------------------------- 7-byte form

class DeviceRef7 : public ::testing::Test {
protected:
    DriverTableGuard guard;
    // This form has no slot byte in its extended references, so the active driver, slot 0 here,
    // supplies the capabilities.
    PLC_DRIVER active = make_fake_driver<0>(11);
    void SetUp() override {
        plc_driver_info[0] = &active;
        plc_driver_info[1] = nullptr;
        plc_driver_info[2] = nullptr;
        plc_drv_idx = 0;
        // Each test starts in plain addressing and turns the mode on where needed; the guard
        // restores the earlier mode.
        is_zb7_mode = FALSE;
        fake_caps[0].bitcnt = 24;
        fake_caps[0].only_bit_kinds = 1u << 4;
    }
};

TEST_F(DeviceRef7, Getters) {
    struct Case {
        BOOL zb7;
        std::vector<uint8_t> head;
        uint32_t addr;
        uint8_t index;
        uint16_t unit;
        uint32_t for_index;
    };
    const Case cases[] = {
        {FALSE, {0xC5, 0x12, 0x26}, 0xAB123456, 0x05, 0x12, 0xAB123456},
        // extended: little-endian unit word 0x1E05 = index 7, station 517
        {TRUE, {0x05, 0x1E, 0x26}, 0xAB123456, 7, 517, 0x00123456},
        {TRUE, {0xFF, 0xFF, 0x06}, 0xFFFFFFFF, 63, 1023, 0x00FFFFFF},
        // internal devices stay plain
        {TRUE, {0xC9, 0x34, 0xA2}, 5, 0x09, 0x34, 5},
    };
    for (const auto& c : cases) {
        // The mode isn't stored in the reference, so it must be set before the getters run: the
        // same bytes decode differently under each mode.
        is_zb7_mode = c.zb7;
        PLC_DEVICE d = dev_of(c.head, c.addr);
        SCOPED_TRACE(testing::Message() << "zb7 " << c.zb7 << " type " << int(c.head[2]));
        EXPECT_EQ(get_dev_index_no(&d), c.index);
        EXPECT_EQ(get_dev_unit_no(&d), c.unit);
        EXPECT_EQ(get_dev_addr(&d), c.addr);
        EXPECT_EQ(get_dev_addr_for_index(&d), c.for_index);
    }
}

TEST_F(DeviceRef7, Setters) {
    PLC_DEVICE p = dev_of({0xC0, 0x00, 0x21}, 0);
    set_dev_index_no(&p, 0x47);
    EXPECT_EQ(raw(p)[0], 0x07);
    // In plain addressing the port number shares byte 0 with the index, so this overwrites the
    // index set just above.
    set_dev_port_no(&p, 0xC7);  // the whole byte
    EXPECT_EQ(raw(p)[0], 0xC7);
    set_dev_unit_no(&p, 0x1234);
    EXPECT_EQ(raw(p)[1], 0x34);

    is_zb7_mode = TRUE;
    PLC_DEVICE e = dev_of({0x05, 0x1E, 0x26}, 0xFF000000);
    set_dev_port_no(&e, 3);     // no slot byte in extended addressing
    EXPECT_EQ(raw(e)[0], 0x05);
    set_dev_unit_no(&e, 1500);  // (7 << 10) | 476 = 0x1DDC, low byte first
    EXPECT_EQ(raw(e)[0], 0xDC);
    EXPECT_EQ(raw(e)[1], 0x1D);
    set_dev_index_no(&e, 12);   // 0x31DC
    EXPECT_EQ(raw(e)[1], 0x31);
    EXPECT_EQ(get_dev_unit_no(&e), 476);
    set_dev_addr_for_index(&e, 0x12345678);
    EXPECT_EQ(get_dev_addr(&e), 0xFF345678u);

    // The fake driver reads its width on each call, so the new value applies without reinstalling
    // it. With 20 bits the qualifier grows to the top 12.
    fake_caps[0].bitcnt = 20;
    PLC_DEVICE e20 = dev_of({0, 0, 0x26}, 0xFFF00000);
    set_dev_addr_for_index(&e20, 0x12345);
    EXPECT_EQ(get_dev_addr(&e20), 0xFFF12345u);
}

TEST_F(DeviceRef7, WordAndBitAddresses) {
    PLC_DEVICE b = dev_of({0, 1, 0x02}, 291);
    EXPECT_EQ(conv_word_dev_address(&b), 18u);
    PLC_DEVICE t = dev_of({0, 1, 0x04}, 291);  // bit-only kind of the active driver
    EXPECT_EQ(conv_word_dev_address(&t), 291u);
    PLC_DEVICE w = dev_of({0, 1, 0x22}, 18);
    EXPECT_EQ(conv_bit_dev_address(&w), 288u);
    // From here the shifts keep the top 8 bits as a qualifier: 0xAB000123 becomes 0xAB000012, not
    // 0x0AB00012.
    is_zb7_mode = TRUE;
    PLC_DEVICE eb = dev_of({0, 1, 0x06}, 0xAB000123);
    EXPECT_EQ(conv_word_dev_address(&eb), 0xAB000012u);
    PLC_DEVICE ew = dev_of({0, 1, 0x26}, 0xAB000012);
    EXPECT_EQ(conv_bit_dev_address(&ew), 0xAB000120u);
    PLC_DEVICE c = get_compatible_device(&eb);
    EXPECT_EQ(c.dev_type, 0x26);
    EXPECT_EQ(c.dev_addr_org, 0xAB000012u);
}

TEST_F(DeviceRef7, MakeDeviceAndRanges) {
    // Station 9 goes into byte 1 in plain addressing. In extended addressing it is the low byte of
    // the unit word and moves to byte 0, except for internal types, which keep the plain order.
    EXPECT_EQ(raw(make_plc_device(9, 0x26, 500)), (std::vector<uint8_t>{0, 9, 0x26, 0xF4, 0x01, 0, 0}));
    is_zb7_mode = TRUE;
    EXPECT_EQ(raw(make_plc_device(9, 0x26, 500)), (std::vector<uint8_t>{9, 0, 0x26, 0xF4, 0x01, 0, 0}));
    EXPECT_EQ(raw(make_plc_device(9, 0xA2, 500)), (std::vector<uint8_t>{0, 9, 0xA2, 0xF4, 0x01, 0, 0}));

    PLC_DEVICE d = dev_of({0x05, 0x1E, 0x26}, 100);
    DEVICE_TABLE t = conv_device_table(&d, 5, 2);
    EXPECT_EQ(t.dst_unit, 517);
    EXPECT_EQ(t.end_addr, 102u);
    EXPECT_EQ(t.dev_size, 2);
    EXPECT_EQ(t.data_type, 2);
    // The round trip doesn't restore the first bytes: the range kept station 517 without index 7,
    // so the unit word comes back as 0x0205, low byte first. Element 2 moves the address from 100
    // to 102.
    EXPECT_EQ(raw(conv_plc_device(&t, 2, 2)), (std::vector<uint8_t>{0x05, 0x02, 0x26, 102, 0, 0, 0}));

    is_zb7_mode = FALSE;
    t.dst_unit = 0x41;
    t.dev_type = 0x02;
    // Without extended addressing the unit returns to byte 1, and element 7 has no effect because
    // the size is 0.
    EXPECT_EQ(raw(conv_plc_device(&t, 0, 7)), (std::vector<uint8_t>{0, 0x41, 0x02, 100, 0, 0, 0}));
}

TEST_F(DeviceRef7, LayoutConversions) {
    DEVICE_TABLE r{};
    r.dev_type = 0x26;
    r.dev_size = 2;
    r.dev_len = 0x1234;
    r.total_len = 0x20;
    r.data_type = 4;
    r.dst_unit = 0x0141;
    r.bgn_addr = 7;
    r.end_addr = 9;
    DEVICE_TABLE_OLD o;
    std::memset(&o, 0xAA, sizeof(o));
    ASSERT_EQ(change_ReadDeviceOld(&o, &r), OK);
    EXPECT_EQ(o.dev_len, 0x1234u);
    EXPECT_EQ(o.total_len, 0x20u);
    EXPECT_EQ(o.dst_unit, 0x41);
    EXPECT_EQ(o.bgn_addr, 7u);
    EXPECT_EQ(o.end_addr, 9u);
    EXPECT_EQ(o.data_type, 0);
    EXPECT_EQ(o.bgn_chg, nullptr);

    WRITE_DEVICE w{};
    w.dev = r;
    w.len = 40;
    // All 52 bytes are filled although len is 40, since the conversion has to carry the whole
    // value area, whatever the length says.
    for (int i = 0; i < 52; ++i) reinterpret_cast<uint8_t*>(&w.val)[i] = static_cast<uint8_t>(0x80 + i);
    w.check_written = true;
    WRITE_DEVICE_OLD wo;
    std::memset(&wo, 0xAA, sizeof(wo));
    ASSERT_EQ(change_WriteDeviceOld(&wo, &w), OK);
    EXPECT_EQ(std::memcmp(&wo.val, &w.val, sizeof(w.val)), 0);
    EXPECT_EQ(wo.len, 40);
    // The source flag is false and the target was filled with 0xAA, so this passes only if the
    // flag is really written.
    EXPECT_FALSE(wo.gen_output);
    EXPECT_TRUE(wo.check_written);
    EXPECT_EQ(wo.dev.dst_unit, 0x41);

    EXPECT_EQ(get_plc_drv_model(), 11);
}
#endif
