// The value cache: lookups, bit/byte/word reads in the driver's orders,
// internal writes mirrored to backup memory, change flags and the change
// test, clearing internal kinds.
#include "fixture.h"

#include <memory>

#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "sysscreens/sysmenu.h"

using namespace devtest;

namespace {

// Exercises the value cache through its public calls, with a fake backup memory and fake driver
// settings around it. Tests register requests, build the tables and then place bytes straight into
// the cache, as an answer from the PLC would. Reads find the request holding a device and put its
// bytes into the panel's order. Writes to internal devices change the cache and then the backup
// memory, where the fake world records them. Change flags run beside the values, and the last
// argument of a search chooses the basic section.
constexpr uint8_t DBIT = 0x06;    // its bit form
// Byte offsets of the internal kinds in the value area (no spare bytes
// with a driver of plain word order).
constexpr int OFF_A2 = 0, OFF_A6 = 512, OFF_AE = 512 + 4096, OFF_AF = OFF_AE + 2 * SYSMENU_DEV_WORDS_E_NUM,
              OFF_END = OFF_AF + 2 * SYSMENU_DEV_WORDS_F_NUM;

// Requests must be registered before build(), since cached addresses exist only afterwards. The
// OFF_ constants hold only when register_internal() ran, because the offset of a kind depends on
// the kinds stored before it.
class DeviceValue : public DevTableTest {
protected:
    // The panel's own areas as the start-up registers them, then PLC devices.
    void register_internal() {
        // Lengths are in bytes. 0xAA is in the list but lives in its own area, which is why OFF_AE
        // follows directly on the 4096 bytes of 0xA6.
        const std::pair<uint8_t, int32_t> kinds[] = {
            {0xA2, 512}, {0xA6, 4096}, {0xAA, AREA_HISTORY_LEN}, {0xAE, SYSMENU_DEV_WORDS_E_NUM * 2}, {0xAF, SYSMENU_DEV_WORDS_F_NUM * 2}};
        for (auto [type, bytes] : kinds) ASSERT_EQ(reg(device(type, 0), {.bytes = bytes, .watching = true}), OK);
    }
    // One call makes both the request entries and the device table, so tests may look at either
    // afterwards.
    void build() { ASSERT_EQ(create_read_denbun(), OK); }
    // Gives null for a bit device or one without a request, so callers that write through the
    // result pass the word form of a registered device.
    uint8_t* cached(uint8_t type, uint32_t addr, uint8_t slot = 0, uint8_t station = 0) {
        PLC_DEVICE d = device(type, addr, slot, station);
        return get_device_value_address(&d);
    }
    // Copying through memcpy avoids any demand on the alignment of p, which points into a byte
    // area.
    void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
    uint16_t get16(const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
};

}  // namespace

// Types 5, 7 and 0x40 to 0x5F are rounded up to whole words: 5 bytes become 6, and 0 stays 0. The
// other types keep their length, except that 0 becomes 1. 0x3F and 0x60 check both edges of the
// span.
TEST_F(DeviceValue, ValueLengthsOfDataTypes) {
    struct Case {
        uint8_t type;
        int len, want;
    };
    const Case cases[] = {{0x41, 5, 6}, {2, 0, 1}, {5, 0, 0}, {5, 3, 4}, {7, 7, 8}, {0x40, 4, 4}, {0x5F, 1, 2},
                          {0x60, 3, 3}, {0x3F, 0, 1}, {3, 7, 7}, {6, 5, 5}};
    for (const Case& c : cases) EXPECT_EQ(get_devvalue_len(c.type, c.len), c.want) << int(c.type) << " " << c.len;
}

// Copies the second buffer into the first and tells whether the value changed. A null on either
// side gives false.
TEST_F(DeviceValue, ValcpyComparesSmallValuesAsNumbers) {
    uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    uint8_t b[6] = {1, 2, 3, 4, 5, 6};
    for (int len : {1, 2, 4}) EXPECT_FALSE(valcpy(a, b, len)) << len;
    EXPECT_TRUE(valcpy(a, b, 3));  // other lengths always count as changed
    EXPECT_TRUE(valcpy(a, b, 6));
    b[3] = 9;
    // The difference is in the fourth byte, which a length of 2 does not reach and a length of 4
    // does.
    EXPECT_FALSE(valcpy(a, b, 2));
    EXPECT_TRUE(valcpy(a, b, 4));
    EXPECT_EQ(a[3], 9);
    EXPECT_FALSE(valcpy(nullptr, b, 2));
    EXPECT_FALSE(valcpy(a, nullptr, 2));
}

// A bit address is the word address times 16 plus the bit number. Address 1605 is bit 5 of D 100,
// the one set by 0x0020.
TEST_F(DeviceValue, BitsAreReadFromTheirWord) {
    register_internal();
    ASSERT_EQ(reg(device(D, 100), {.watching = true}), OK);
    build();
    put16(cached(D, 100), 0x0020);
    put16(cached(0xA2, 2), 0x8000);
    struct Case {
        uint8_t type;
        uint32_t addr;
        uint8_t want;
    };
    const Case cases[] = {{DBIT, 100 * 16 + 5, 1}, {DBIT, 100 * 16 + 4, 0}, {DBIT, 100 * 16 + 15, 0},
                          {0x82, 2 * 16 + 15, 1}, {0x82, 2 * 16 + 14, 0}};
    for (const Case& c : cases) {
        PLC_DEVICE d = device(c.type, c.addr);
        // The odd start value shows that the read stored a clean 0 or 1, and below that a failed
        // read leaves the caller's byte alone.
        uint8_t v = 0xEE;
        EXPECT_EQ(get_device_value(&d, &v, 0, 1, 0), OK);
        EXPECT_EQ(v, c.want) << int(c.type) << " " << c.addr;
    }
    // D 101 has no request, so its bits have no word to be read from.
    PLC_DEVICE missing = device(DBIT, 101 * 16);
    uint8_t v = 0xEE;
    EXPECT_EQ(get_device_value(&missing, &v, 0, 1, 0), NG);
    EXPECT_EQ(v, 0xEE);
}

// The byte order swaps the two bytes of a word, and the word order swaps the two words of a 4-byte
// value. With both, 1 2 3 4 becomes 4 3 2 1, which is also what comes out without a driver.
// Internal devices keep their bytes as stored.
TEST_F(DeviceValue, ValuesComeInThePanelsOrder) {
    ASSERT_EQ(reg(device(D, 100), {.bytes = 8, .watching = true}), OK);
    ASSERT_EQ(reg(device(0xA6, 0), {.bytes = 8, .watching = true}), OK);
    build();
    const uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(cached(D, 100), raw, 8);
    std::memcpy(cached(0xA6, 0), raw, 8);
    struct Case {
        const char* what;
        bool driver;
        uint8_t bo, wo;
        uint8_t type;  // device type
        int size, num;
        uint8_t data_type;
        std::vector<uint8_t> want;
    };
    // Size 2 never swaps words, however many values are read, and size 1 swaps nothing. Data type
    // 5 swaps bytes only. The last case reads the cached bytes of D 100 through the 4-byte kind
    // 0x66.
    const Case cases[] = {
        {"plain word", true, 0, 0, D, 2, 2, 0, {1, 2, 3, 4}},
        {"byte order, word", true, 1, 0, D, 2, 1, 0, {2, 1}},
        {"byte order, double", true, 1, 0, D, 4, 1, 0, {2, 1, 4, 3}},
        {"word order, double", true, 0, 1, D, 4, 2, 0, {3, 4, 1, 2, 7, 8, 5, 6}},
        {"word order, words", true, 0, 1, D, 2, 2, 0, {1, 2, 3, 4}},
        {"both orders, double", true, 1, 1, D, 4, 1, 0, {4, 3, 2, 1}},
        {"no driver, double", false, 0, 0, D, 4, 1, 0, {4, 3, 2, 1}},
        {"no driver, word", false, 0, 0, D, 2, 1, 0, {2, 1}},
        {"text: bytes only", true, 1, 1, D, 2, 2, 5, {2, 1, 4, 3}},
        {"bytes never", true, 1, 1, D, 1, 3, 0, {1, 2, 3}},
        {"internal never", true, 1, 1, 0xA6, 4, 1, 0, {1, 2, 3, 4}},
        {"double device", true, 0, 1, 0x66, 4, 1, 0, {3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The driver changes after the build and the cache is not built again: the orders are
        // applied when reading, and the cached bytes stay as they came.
        caps[0].byte_order = c.bo;
        caps[0].word_order = c.wo;
        load_fake_driver(0);
        if (!c.driver) plc_driver_info[0] = nullptr;
        // Exactly the caller's bytes: the sanitizer build catches a write past them.
        auto out = std::make_unique<uint8_t[]>(c.want.size());
        // The internal request starts at address 0 and the PLC request at 100, so each case reads
        // the start of its own range.
        PLC_DEVICE d = device(c.type, c.type == 0xA6 ? 0 : 100);
        ASSERT_EQ(get_device_value(&d, out.get(), c.size, c.num, c.data_type), OK);
        EXPECT_EQ(std::vector<uint8_t>(out.get(), out.get() + c.want.size()), c.want);
    }
}

// A text of odd length fills whole words in the cache, yet neither the write nor the read may go
// past the caller's 5 bytes.
TEST_F(DeviceValue, OddTextsStayInsideTheCallersBuffer) {
    register_internal();
    build();
    const char text[] = "ABCDE";
    // Allocated with exactly 5 bytes, so that a read of a sixth byte for the padding would leave
    // the allocation.
    auto in = std::make_unique<uint8_t[]>(5);
    std::memcpy(in.get(), text, 5);
    PLC_DEVICE d = device(0xA6, 20);
    // Word 22 holds the fifth character and the pad byte. The 0x7F put there first proves that the
    // pad is really written.
    std::memset(cached(0xA6, 22), 0x7F, 2);
    EXPECT_TRUE(set_device_value(&d, in.get(), 5, 5));
    const uint8_t* p = cached(0xA6, 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 5), "ABCDE");
    EXPECT_EQ(p[5], 0);  // the pad byte of the last word

    auto out = std::make_unique<uint8_t[]>(5);
    EXPECT_EQ(get_device_value(&d, out.get(), 1, 5, 5), OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get()), 5), "ABCDE");

    // One byte, padded to a word.
    auto one = std::make_unique<uint8_t[]>(1);
    // The length 1 is rounded up to 2 for type 0x41, so the B left from the text before is
    // replaced by a zero byte.
    one[0] = 'Z';
    EXPECT_TRUE(set_device_value(&d, one.get(), 1, 0x41));
    EXPECT_EQ(get16(p), 'Z');
}

// The position in backup memory equals the offset in the value area, for words, double words,
// texts and bits alike.
TEST_F(DeviceValue, InternalWritesReachTheSameBackupBytes) {
    register_internal();
    build();
    PLC_DEVICE w10 = device(0xA6, 10);
    const uint16_t v = 0x1234;
    EXPECT_TRUE(set_device_value(&w10, &v, 2, 0));
    ASSERT_EQ(world.mram_writes.size(), 1u);
    // Word 10 starts 20 bytes into its kind, so the write lands at 512 + 20 = 532 in both places.
    EXPECT_EQ(world.mram_writes[0].pos, OFF_A6 + 20);
    EXPECT_EQ(world.mram_writes[0].bytes, (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(get16(values() + OFF_A6 + 20), 0x1234);

    EXPECT_FALSE(set_device_value(&w10, &v, 2, 0));  // unchanged: nothing written
    EXPECT_EQ(world.mram_writes.size(), 1u);

    const uint32_t dw = 0xA1B2C3D4;
    // The kind has words 0 to 701. Four bytes from 701 would need word 702, while from 700 they
    // end exactly with the kind.
    PLC_DEVICE af = device(0xAF, 701);
    EXPECT_FALSE(set_device_value(&af, &dw, 4, 0));  // 4 bytes from the last word pass the kind's end
    PLC_DEVICE af2 = device(0xAF, 700);
    EXPECT_TRUE(set_device_value(&af2, &dw, 4, 0));
    EXPECT_EQ(world.mram_writes.back().pos, OFF_AF + 1400);
    PLC_DEVICE ae = device(0xAE, 0);
    const uint8_t text[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_TRUE(set_device_value(&ae, text, 6, 0x40));
    EXPECT_EQ(world.mram_writes.back().pos, OFF_AE);

    // Bits: the whole word goes to backup memory.
    PLC_DEVICE relay = device(0x82, 3 * 16 + 15);
    // Put into the cache only. The write of bit 15 must keep this bit 0 and carry it into backup
    // memory as part of the word: 0x0001 becomes 0x8001.
    put16(values() + OFF_A2 + 6, 0x0001);
    const uint8_t on = 1, off = 0;
    EXPECT_TRUE(set_device_value(&relay, &on, 0, 0));
    EXPECT_EQ(get16(values() + OFF_A2 + 6), 0x8001);
    EXPECT_EQ(world.mram_writes.back().pos, OFF_A2 + 6);
    EXPECT_EQ(world.mram_writes.back().bytes, (std::vector<uint8_t>{0x01, 0x80}));
    size_t writes = world.mram_writes.size();
    EXPECT_FALSE(set_device_value(&relay, &on, 0, 0));  // already set
    EXPECT_EQ(world.mram_writes.size(), writes);
    // Clearing bit 0 leaves bit 15 alone, so 0x8001 becomes 0x8000.
    PLC_DEVICE relay0 = device(0x82, 3 * 16);
    EXPECT_TRUE(set_device_value(&relay0, &off, 0, 0));
    EXPECT_EQ(get16(values() + OFF_A2 + 6), 0x8000);

    // The backup image is the internal part of the value area, byte for byte.
    world.mram.resize(AREA_DEVICE_VALUE_LEN);
    // Bytes no test line wrote are zero on both sides, so the whole internal part can be compared
    // and not only the places written.
    EXPECT_EQ(0, std::memcmp(world.mram.data(), values(), OFF_END));
}

// A false result does not mean that the cache is as before: the value is stored first, and the
// failed backup write only shows in the result.
TEST_F(DeviceValue, AFailedBackupWriteKeepsTheNewValue) {
    register_internal();
    build();
    world.mram_fails = true;
    PLC_DEVICE w = device(0xA6, 1);
    const uint16_t v = 77;
    EXPECT_FALSE(set_device_value(&w, &v, 2, 0));
    EXPECT_EQ(get16(values() + OFF_A6 + 2), 77);
    // 4096 bytes hold words 0 to 2047, so 5000 belongs to no request. Backup writes work again
    // here, so the empty list below shows that none was made.
    PLC_DEVICE missing = device(0xA6, 5000);
    world.mram_fails = false;
    EXPECT_FALSE(set_device_value(&missing, &v, 2, 0));
    EXPECT_TRUE(world.mram_writes.empty());
}

// Word 3 goes to byte 6 of the history area. The write counts as a success although no backup
// write for device values takes place.
TEST_F(DeviceValue, HistoryValuesAreNotMirroredAsDeviceValues) {
    register_internal();
    build();
    PLC_DEVICE h = device(0xAA, 3);
    const uint16_t v = 0x0102;
    EXPECT_TRUE(set_device_value(&h, &v, 2, 0));
    EXPECT_EQ(get16(world.base(17) + 6), 0x0102);
    EXPECT_TRUE(world.mram_writes.empty());
    EXPECT_EQ(cached(0xAA, 0), world.base(17));
}

// The address of the device passed in is the number of words to clear from the start of its kind,
// not a position: 41 clears 82 bytes.
TEST_F(DeviceValue, ClearingAnInternalKind) {
    register_internal();
    build();
    // A pattern over all internal kinds makes both missing zeros and zeros past the cleared part
    // visible.
    std::memset(values(), 0x55, OFF_END);
    std::memset(flags(), 1, 3000);
    PLC_DEVICE ae = device(0xAE, 41);
    EXPECT_EQ(clear_hmx_device(&ae), OK);
    for (int i = 0; i < 82; ++i) ASSERT_EQ(values()[OFF_AE + i], 0) << i;
    EXPECT_EQ(values()[OFF_AE - 1], 0x55);
    EXPECT_EQ(values()[OFF_AF], 0x55);
    EXPECT_EQ(flags()[2400], 1);            // flags untouched
    EXPECT_TRUE(world.mram_writes.empty());  // backup untouched

    // 1000 words are 2000 bytes, so byte 1999 is the last one cleared.
    PLC_DEVICE a6 = device(0xA6, 1000);
    EXPECT_EQ(clear_hmx_device(&a6), OK);
    EXPECT_EQ(values()[OFF_A6 + 1999], 0);
    EXPECT_EQ(values()[OFF_A6 + 2000], 0x55);

    // The kind has 702 words. A count of 703 is refused as a whole, and nothing is cleared up to
    // the limit.
    PLC_DEVICE past = device(0xAF, 703);  // more words than the kind has
    EXPECT_EQ(clear_hmx_device(&past), NG);
    EXPECT_EQ(values()[OFF_AF], 0x55);
    // A count of 0 is valid and clears nothing.
    PLC_DEVICE none = device(0xA2, 0);
    EXPECT_EQ(clear_hmx_device(&none), OK);
    EXPECT_EQ(values()[OFF_A2], 0x55);

    testing::internal::CaptureStdout();
    // The history kind is not accepted here, although it is registered like the other internal
    // kinds.
    PLC_DEVICE other = device(0xAA, 4);
    EXPECT_EQ(clear_hmx_device(&other), NG);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid device (0xAA), internal only."),
              std::string::npos);
}

// A watched and an unwatched request do not merge, so devices 51 and 52 are cached twice. Reading
// has to choose one copy, while flags have to reach both.
TEST_F(DeviceValue, TwoRequestsHoldingOneDevice) {
    ASSERT_EQ(reg(device(D, 50), {.bytes = 6, .watching = true}), OK);  // kept 50-52
    ASSERT_EQ(reg(device(D, 51), {.bytes = 8}), OK);                    // screen 51-54
    build();
    READ_DEVICE_ROW* kept = get_device_table_address();
    READ_DEVICE_ROW* own = kept + 1;
    ASSERT_EQ(own->bgn_addr, 51u);

    // The screen's request reaches further from device 51: its value wins.
    EXPECT_EQ(cached(D, 51), own->bgn_ptr);
    // Only the kept range holds device 50, so there is nothing to choose.
    EXPECT_EQ(cached(D, 50), kept->bgn_ptr);

    PLC_DEVICE d51 = device(D, 51);
    EXPECT_EQ(set_device_changed(&d51, 1), OK);
    // Device 51 is the second of the kept range and the first of the screen's range, hence flag 1
    // in one and flag 0 in the other.
    EXPECT_EQ(kept->bgn_chg[1], 1);
    EXPECT_EQ(own->bgn_chg[0], 1);
    EXPECT_EQ(kept->bgn_chg[0] + kept->bgn_chg[2] + own->bgn_chg[1], 0);
    EXPECT_EQ(set_device_changed(&d51, 0), OK);
    EXPECT_EQ(kept->bgn_chg[1] + own->bgn_chg[0], 0);
    PLC_DEVICE nowhere = device(D, 900);
    EXPECT_EQ(set_device_changed(&nowhere, 1), OK);  // ignored
}

// The screen's words 52 to 54 are also covered by the two watched requests, so its entry has two
// windows on the same devices. Storing through the entry must keep both in step.
TEST_F(DeviceValue, StoringAnItemWritesBothWindows) {
    ASSERT_EQ(reg(device(D, 50), {.bytes = 6, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 53), {.bytes = 6, .watching = true}), OK);
    ASSERT_EQ(reg(device(D, 52), {.bytes = 6}), OK);
    build();
    READ_DENBUN* l = dentbl_local;
    ASSERT_NE(l->dev_local.bgn_ptr, nullptr);
    const uint16_t v = 0xBEEF;
    // Item 1 is device 53, two bytes into either window.
    EXPECT_TRUE(set_curr_device_value(l, 1, &v, 2));
    EXPECT_EQ(get16(l->dev_tbl.bgn_ptr + 2), 0xBEEF);
    EXPECT_EQ(get16(l->dev_local.bgn_ptr + 2), 0xBEEF);
    // The same value again is no change, so the result is false.
    EXPECT_FALSE(set_curr_device_value(l, 1, &v, 2));
    EXPECT_FALSE(set_curr_device_value(l, 3, &v, 2));  // past the window: no storage
    EXPECT_EQ(set_curr_device_changed(l, 2, 1), OK);
    EXPECT_EQ(l->dev_tbl.bgn_chg[2], 1);
    EXPECT_EQ(l->dev_local.bgn_chg[2], 1);
    // The window has items 0 to 2. Item 3 is ignored, and the call still returns OK.
    EXPECT_EQ(set_curr_device_changed(l, 3, 1), OK);
    EXPECT_EQ(l->dev_local.end_chg[1], 0);  // the flag after the window is not touched
}

// Walks through what decides the test: flags within the length asked for, the station's error
// state, a forced test, the time before the start and a missing request.
TEST_F(DeviceValue, ChangeTest) {
    register_internal();
    ASSERT_EQ(reg(device(D, 100), {.bytes = 6, .watching = true}), OK);
    build();
    PLC_DEVICE d100 = device(D, 100);
    PLC_DEVICE d102 = device(D, 102);
    PLC_DEVICE r = device(0xA6, 7);
    updflg_t* f = search_device_flag(&d100, 0, FALSE);
    ASSERT_NE(f, nullptr);

    EXPECT_FALSE(is_changed_device_value_(&d100, 6, FALSE, FALSE));
    // The flag pointer starts at device 100, so index 2 is device 102. Only lengths that reach the
    // third word may see it.
    f[2] = 1;
    EXPECT_TRUE(is_changed_device_value_(&d100, 6, FALSE, FALSE));   // one of three words
    EXPECT_FALSE(is_changed_device_value_(&d100, 4, FALSE, FALSE));  // two words
    // Length 0 still looks at the flag of the device itself.
    EXPECT_TRUE(is_changed_device_value_(&d102, 0, FALSE, FALSE));
    PLC_DEVICE bit = device(DBIT, 102 * 16 + 3);
    EXPECT_TRUE(is_changed_device_value_(&bit, 0, FALSE, FALSE));  // through its word

    // A station in an error state never reports a change.
#ifndef PLC_IFACE_OLD
    world.com_errors.insert({0, 0});
#else
    world.com_errors.insert({0, -1});
#endif
    EXPECT_FALSE(is_changed_device_value_(&d102, 0, FALSE, FALSE));
    world.com_errors.clear();

    // With the flags cleared, a true result further down can only come from the state being set
    // up.
    clear_device_changed();
    EXPECT_FALSE(is_changed_device_value_(&d102, 0, FALSE, FALSE));
    machine_info.screen_changing = TRUE;
    // The third argument forces the result. The line after it shows that a screen change alone
    // does not make an unflagged device count as changed.
    EXPECT_TRUE(is_changed_device_value_(&d102, 0, TRUE, FALSE));  // forced: no flags looked at
    EXPECT_FALSE(is_changed_device_value_(&d102, 0, FALSE, FALSE));
    machine_info.screen_changing = FALSE;
    // Before the start a registered device counts as changed even without a flag.
    world.started = false;
    EXPECT_TRUE(is_changed_device_value_(&d102, 0, FALSE, FALSE));
    world.started = true;

    EXPECT_FALSE(is_changed_device_value_(&r, 2, FALSE, FALSE));
    EXPECT_EQ(set_device_changed(&r, 1), OK);
    EXPECT_TRUE(is_changed_device_value_(&r, 2, FALSE, TRUE));  // internal devices ignore the basic search
    PLC_DEVICE missing = device(D, 900);
    EXPECT_FALSE(is_changed_device_value_(&missing, 2, FALSE, FALSE));
}

// With a basic section, the reading state is looked at along with the flag; without one, a screen
// change alone decides.
TEST_F(DeviceValue, ChangeTestOfBasicDevices) {
    // Called before the registration, so that D 300 goes into the basic section.
    start_basic_device();
    ASSERT_EQ(reg(device(D, 300), {.bytes = 4, .watching = true}), OK);
    build();
    PLC_DEVICE b = device(D, 300);
    ASSERT_NE(dentbl_basic, dentbl_end);
    struct Case {
        BASIC_STAT state;
        bool changing;
        bool flag;
        bool want;
    };
    // An invalid state during a screen change hides even a set flag, and a received state reports
    // a change without one. In the other cases the flag decides.
    const Case with_section[] = {
        {BASIC_INVALID, true, true, false},   // not yet during a screen change
        {BASIC_RECEIVED, false, false, true}, // the first answer counts as a change
        {BASIC_INVALID, false, false, false},
        {BASIC_INVALID, false, true, true},
        {BASIC_DONE, true, false, false},
        {BASIC_DONE, false, true, true},
    };
    for (const Case& c : with_section) {
        basic_reading = c.state;
        machine_info.screen_changing = c.changing;
        // Clears what the case before may have set, so that each case starts from its own flag
        // alone.
        clear_device_changed();
        if (c.flag) *search_device_flag(&b, 0, TRUE) = 1;
        EXPECT_EQ(is_changed_device_value_(&b, 2, FALSE, TRUE) != 0, c.want) << c.state << c.changing << c.flag;
    }

    // Without a basic section a screen change always counts.
    rebind();
    ASSERT_EQ(reg(device(D, 300), {.bytes = 4, .watching = true}), OK);
    build();
    ASSERT_EQ(dentbl_basic, dentbl_end);
    basic_reading = BASIC_INVALID;
    machine_info.screen_changing = TRUE;
    EXPECT_TRUE(is_changed_device_value_(&b, 2, FALSE, TRUE));
    machine_info.screen_changing = FALSE;
    EXPECT_FALSE(is_changed_device_value_(&b, 2, FALSE, TRUE));  // the basic search finds nothing
}

// One device can be held by several sections, and global modes decide which of them a search looks
// at. The modes persist between calls, so each part ends its mode before the next begins.
TEST_F(DeviceValue, LookupModes) {
    register_internal();
    ASSERT_EQ(reg(device(D, 100), {.bytes = 4}), OK);
    ASSERT_EQ(reg(device(D, 100), {.bytes = 4, .index = true, .rddbn = 0}), OK);
    ASSERT_EQ(reg(device(D, 1000), {.bytes = 4, .watching = true, .logging = true, .area = 3}), OK);
    build();
    PLC_DEVICE d100 = device(D, 100);
    PLC_DEVICE d1000 = device(D, 1000);
    PLC_DEVICE a6 = device(0xA6, 3);
    EXPECT_EQ(search_read_denbun(&d100, 2, FALSE), dentbl_local);

    // Index reference: the entry named, whatever the device.
    set_index_refdata(0);
    // D 1000 is not what index entry 0 holds, yet that entry comes back: in this mode the number
    // decides and the device is ignored.
    EXPECT_EQ(search_read_denbun(&d1000, 0, FALSE), dentbl_index);
    EXPECT_TRUE(UseIndexReference);
    // There is one index request, number 0. For number 1 the search gives null and does not fall
    // back on the screen's own D 100.
    set_index_refdata(1);  // past the index section
    EXPECT_EQ(search_read_denbun(&d100, 0, FALSE), nullptr);
    // The argument is handed back unchanged while the mode is switched off, and the serial number
    // returns to -1.
    EXPECT_EQ(reset_index_refdata(7), 7);
    EXPECT_FALSE(UseIndexReference);
    EXPECT_EQ(IndexRefdevSerialNo, -1);

    // On a system screen an internal device switches it off and is found.
    set_index_refdata(0);
    curr_screen.screen_no = 0xE505;
    READ_DENBUN* hit = search_read_denbun(&a6, 2, FALSE);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->dev_tbl.dev_type, 0xA6);
    EXPECT_FALSE(UseIndexReference);
    // Back to an ordinary screen, so that the system screen rule plays no part in the searches
    // below.
    curr_screen.screen_no = 1;

    // Monitor reference: the index section only.
    set_index_refdata_moni();
    // Here the device does have to match, unlike with the index reference: D 100 is found in the
    // index section and D 1000 is not.
    EXPECT_EQ(search_read_denbun(&d100, 2, FALSE), dentbl_index);
    EXPECT_EQ(search_read_denbun(&d1000, 2, FALSE), nullptr);
    EXPECT_NE(search_read_denbun(&a6, 2, FALSE), nullptr);  // an internal device switches it off
    EXPECT_FALSE(UseIndexReferenceMoni);

    // High-speed sampling: the internal section and the sampled area only.
    data_logging_high_mode_status = HIGH_MODE_SAMPLING;
    high_mode_area_index = 3;
    EXPECT_EQ(search_read_denbun(&d1000, 2, FALSE), dentbl_log_highs[3]);
    // D 100 is registered, but not in the sampled area 3, so it cannot be found while sampling
    // runs.
    EXPECT_EQ(search_read_denbun(&d100, 2, FALSE), nullptr);
    EXPECT_NE(search_read_denbun(&a6, 2, FALSE), nullptr);
    data_logging_high_mode_status = HIGH_MODE_NONE;
    // Otherwise the watched logging device is found first in the high-speed section.
    EXPECT_EQ(search_read_denbun(&d1000, 2, FALSE), dentbl_log_high);

    // Length: the request must hold len bytes from the device on.
    EXPECT_NE(search_read_denbun(&d100, 4, FALSE), nullptr);
    EXPECT_EQ(search_read_denbun(&d100, 6, FALSE), nullptr);
}

TEST_F(DeviceValue, BasicLookupsSearchTheBasicSectionOnly) {
    ASSERT_EQ(reg(device(D, 300), {.bytes = 4, .watching = true}), OK);
    // Requests registered from here on belong to the basic section, so D 300 stays outside it and
    // D 400 goes in.
    start_basic_device();
    ASSERT_EQ(reg(device(D, 400), {.bytes = 4, .watching = true}), OK);
    build();
    PLC_DEVICE kept = device(D, 300);
    PLC_DEVICE basic = device(D, 400);
    EXPECT_EQ(search_read_denbun(&kept, 2, TRUE), nullptr);
    EXPECT_EQ(search_read_denbun(&basic, 2, TRUE), dentbl_basic);
    EXPECT_EQ(search_read_denbun(&kept, 2, FALSE), dentbl_global);
}

// An internal device counts as answered without any message. A PLC device needs a request whose
// response has a length.
TEST_F(DeviceValue, ResponsesAndAddresses) {
    register_internal();
    ASSERT_EQ(reg(device(D, 100), {.watching = true}), OK);
    build();
    PLC_DEVICE d = device(D, 100);
    PLC_DEVICE a6 = device(0xA6, 0);
    PLC_DEVICE nowhere = device(D, 900);
    EXPECT_TRUE(is_exist_device_res(&a6, 2));
    EXPECT_FALSE(is_exist_device_res(&d, 2));
    // Stands in for an answer from the PLC: the length alone turns the result for D 100.
    dentbl_global->res_msg.len = 4;
    EXPECT_TRUE(is_exist_device_res(&d, 2));
    EXPECT_FALSE(is_exist_device_res(&nowhere, 2));

    EXPECT_EQ(cached(0xA6, 0), values() + OFF_A6);
    int32_t pos = 0;
    EXPECT_EQ(search_device_value_offset(&a6, 2, &pos), values() + OFF_A6);
    // The offset counts from the start of the value area and not from the start of the kind, so
    // word 0 of 0xA6 gives 512.
    EXPECT_EQ(pos, OFF_A6);
    testing::internal::CaptureStdout();
    // A bit has no address of its own in the cache, so the lookup prints a message and gives null.
    EXPECT_EQ(cached(0x82, 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("bit-device not supported."), std::string::npos);
}

// No build() on purpose. Reads, writes and searches report failure, while setting a flag returns
// OK, as it does for any device without a request.
TEST_F(DeviceValue, EverythingFailsQuietlyBeforeTheTablesExist) {
    PLC_DEVICE d = device(D, 100);
    uint16_t v = 0x1111;
    EXPECT_EQ(get_device_value(&d, &v, 2, 1, 0), NG);
    EXPECT_EQ(v, 0x1111);
    EXPECT_FALSE(set_device_value(&d, &v, 2, 0));
    EXPECT_FALSE(is_changed_device_value_(&d, 2, FALSE, FALSE));
    EXPECT_EQ(set_device_changed(&d, 1), OK);
    EXPECT_EQ(search_device_flag(&d, 0, TRUE), nullptr);
}

TEST_F(DeviceValue, KindsWithoutAWordFormAreCachedAsOneByte) {
    // The bit number is the kind: bit 4 marks kind 0x04. It is set before the registration, so
    // that the requests keep their bit type.
    caps[0].only_bit_kinds = 1u << 4;
    load_fake_driver(0);
    ASSERT_EQ(reg(device(0x04, 123), {.bytes = 1, .watching = true}), OK);
    ASSERT_EQ(reg(device(0x04, 124), {.bytes = 1, .watching = true}), OK);
    build();
    // Pointers to the rows are enough here, since the table is not built again.
    auto rows = std::vector<READ_DEVICE_ROW*>{get_device_table_address(), get_device_table_address() + 1};
    ASSERT_EQ(rows[0]->dev_type, 0x04);
    ASSERT_EQ(rows[1]->dev_type, 0x04);
    // One byte per device, so neighbours lie one byte apart and each has a value and a flag of its
    // own.
    EXPECT_EQ(rows[1]->bgn_ptr - rows[0]->bgn_ptr, 1);
    *rows[1]->bgn_ptr = 1;
    PLC_DEVICE t124 = device(0x04, 124);
    PLC_DEVICE t123 = device(0x04, 123);
    uint8_t v = 9;
    EXPECT_EQ(get_device_value(&t124, &v, 1, 1, 0), OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(get_device_value(&t123, &v, 1, 1, 0), OK);
    EXPECT_EQ(v, 0);
    *rows[1]->bgn_chg = 1;
    // The flag belongs to device 124 alone. Bits that share a word would have reported the change
    // together.
    EXPECT_TRUE(is_changed_device_value_(&t124, 0, FALSE, FALSE));
    EXPECT_FALSE(is_changed_device_value_(&t123, 0, FALSE, FALSE));
}
