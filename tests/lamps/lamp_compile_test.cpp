// Lamp and message records compiled into their entries, worked out from the
// record and entry layouts, in this model's device form.
#include <cstring>

#include "compiler/custom_lamp_message.h"
#include "compiler/custom_parts.h"
#include "kernel/screen_links.h"
#include "lamp_fixture.h"
#include "store/machine_config.h"
#include "scan/scan_common.h"
#include "scan/scan_custom_parts.h"

namespace {

constexpr uint8_t M = TEST_BIT_TYPE;
constexpr uint8_t D = TEST_WORD_TYPE;
// The last byte of this entry is at 17 + kDev, which makes 26 bytes with an 8-byte device.
constexpr long kRef = 26 - kShort;          // LAMP_MESSAGE_REFERENCE_DEVICE
constexpr long kInf = 22 + kShort;          // INF_BIT_DATA
constexpr long kFetch = 21 - kShort;

// The defaults describe a plain on/off lamp on M100, and a test changes just the fields it is
// about. In the mode, 0x06 holds the method (0 for on/off, 2 and 4 for the methods with a count),
// and 0x80 together with 0x01 makes an attribute-change part.
struct LampRecord {
    uint8_t mode = 0x01;                 // on/off by a bit device
    sf::Dev dev = test_dev(M, 100);
    uint16_t count = 0;                  // direct and digit methods
    uint8_t digit = 0;
    uint8_t show = 0;
    sf::Condition show_cond;
    uint8_t normal = 0;
    uint8_t cond_code = 0;
    sf::Condition reverse_cond;
    uint8_t level = 0;
    sf::Box area{10, 50, 39, 19};
};

// The attribute block of one variant (or of the whole part).
void attribute_block(sf::Writer& w, const LampRecord& r) {
    w.u8(r.show);
    // The condition block exists only when the show byte is not 0. The reader goes by that byte,
    // so the two must agree.
    if (r.show != 0) w.condition(r.show_cond);
    w.reverse_normal(r.normal).reverse_condition(r.cond_code, r.reverse_cond);
    w.u8(r.level).u8(0);
    const uint8_t method = r.mode & 0x06;
    switch (r.mode & 0x81) {
    case 0x01:
        if (method == 2 || method == 4) {
            w.display_direct(0, r.area, std::vector<uint32_t>(r.count, 16));
        } else if (method == 0) {
            w.display_onoff(0, r.area, 16, 16);
        } else {
            w.display_not(0, r.area, 16);
        }
        break;
    case 0x80:
        break;
    // Reached by a single picture (0x00) and by an attribute-change part (0x81). The latter has
    // one block for each variant, so a block describes one picture.
    default:
        w.display_not(0, r.area, 16);
        break;
    }
}

sf::Bytes lamp(const LampRecord& r) {
    sf::Part p(32, kForm);
    p.u16(0).u8(4).text("LAMP").u8(0).u8(r.mode);
    const uint8_t method = r.mode & 0x06;
    std::vector<sf::Bytes> blocks;
    // An on/off lamp has two variants, off and on, and stores no count. The counted methods
    // replace this with the count from the record.
    uint16_t count = 2;
    if (method == 0) {
        if ((r.mode & 0x18) != 0x18) p.dev(r.dev).u8(1);
    } else if (method == 2 || method == 4) {
        p.u16(r.count).dev(r.dev).u8(r.digit);
        count = r.count;
    }
    // The sizes of the blocks come first and the blocks follow, so a reader can step to block i by
    // adding up the sizes before it. That is why the blocks are collected before they are written.
    if ((r.mode & 0x81) == 0x81) {
        for (uint16_t i = 0; i < count; ++i) {
            LampRecord v = r;
            v.area.x1 = int16_t(10 + i);  // tell the blocks apart
            sf::Writer w(kForm);
            attribute_block(w, v);
            blocks.push_back(w.bytes());
            p.u32(uint32_t(w.size()));
        }
        for (const auto& b : blocks) p.raw(b);
    } else {
        attribute_block(p, r);
    }
    return p.end();
}

// With no language bits the row has no variant and so no bitmap, but it still takes its place in
// the directory.
sf::DirectoryRow row(uint16_t number, size_t bitmap_bytes, uint16_t lang_bits = 1) {
    sf::DirectoryRow d;
    d.code = 32;
    d.number = number;
    if (lang_bits != 0) d.variants.push_back(sf::Variant{0, sf::Bytes(bitmap_bytes, uint8_t(number + 1)), {}});
    return d;
}

class LampCompileTest : public LampTest {
protected:
    // A screen with `rows` directory rows (bitmaps of 16, 17, 18 ... bytes)
    // and the given parts.
    int compile_lamps(const std::vector<sf::Bytes>& parts, int rows = 2) {
        sf::ScreenFile f(1, kForm);
        // The bitmap lengths differ from row to row, so that an address taken from the wrong row
        // cannot match by chance.
        for (int i = 0; i < rows; ++i) f.add_row(row(uint16_t(i), size_t(16 + i)));
        for (const auto& p : parts) f.add_part(p);
        return compile(f);
    }
    // Image offset of directory row i's bitmap: the part bitmap data holds
    // the rows' bitmaps one behind the other.
    uint32_t row_bitmap(int i) const {
        // Row 2, for example, starts 16 + 17 = 33 bytes into the part bitmap data.
        size_t at = layout.part_data;
        for (int k = 0; k < i; ++k) at += size_t(16 + k);
        return image_link(record + at);
    }
    // The drawing entry has 23 fixed bytes and then one block of kInf bytes for each picture, with
    // the bitmap address at byte 3 of the block.
    static uint32_t inf_address(const uchar* drawing, int i) { return entry_u32(drawing, size_t(23 + kInf * i + 3)); }
};

TEST_F(LampCompileTest, AnOnOffLampOnABitCompilesToRedrawWatcherAndDrawing) {
    ASSERT_EQ(compile_lamps({lamp(LampRecord{})}), OK);
    const auto e = screen_entries();
    ASSERT_EQ(e.size(), 3u);
    const size_t o = e[0].offset;
    EXPECT_EQ(e[0], (ScanEntry{o, 19, 0x90, EXT_REDRAW_PARTS, 0x42}));
    EXPECT_EQ(e[1], (ScanEntry{o + 19, int16_t(kRef), 0x88, 0, 0x10}));
    // 23 fixed bytes and two picture blocks, one for off and one for on.
    EXPECT_EQ(e[2], (ScanEntry{o + 19 + kRef, int16_t(23 + 2 * kInf), 0x01, 0, 0xA3}));

    const uchar* redraw = scan_at(e[0].offset);
    const uchar* ref = scan_at(e[1].offset);
    const uchar* drawing = scan_at(e[2].offset);
    // The redraw entry links past the watcher to the drawing entry: its own 19 bytes plus kRef.
    EXPECT_EQ(entry_link(redraw, 14), 19 + kRef);
    // Area (10, 50) size 39 x 19: canvas x 18-57, y 58 (bottom) to 39 (top).
    const RECT want{{18, 58}, {57, 39}};
    EXPECT_EQ(std::memcmp(redraw + 6, &want, 8), 0);
    EXPECT_EQ(std::memcmp(drawing + 6, &want, 8), 0);

    EXPECT_TRUE(same_device(entry_device(ref, 6), make_test_device(M, 100)));
    EXPECT_EQ(ref[6 + kDev], 0);                      // Byte_Device: a bit
    EXPECT_EQ(ref[7 + kDev], 0x01);                   // replace_mode
    EXPECT_EQ(entry_u16(ref, size_t(8 + kDev)), 2);   // Number_of_Replace
    EXPECT_EQ(entry_u16(ref, size_t(11 + kDev)), 0);  // Index_Replacepart
    EXPECT_EQ(entry_link(ref, size_t(13 + kDev)), kRef);
    EXPECT_EQ(ref[17 + kDev], 18);

    EXPECT_EQ(drawing[16], 1);  // shown
    EXPECT_EQ(drawing[17], 0);
    EXPECT_EQ(drawing[18], 0);
    // The area sizes 39 and 19 are one less than the pixel counts, so the buffer holds 40 x 20
    // pixels.
    EXPECT_EQ(entry_u32(drawing, 19), 40u * 20u * uint32_t(sizeof(FBMEM)));
    EXPECT_EQ(inf_address(drawing, 0), row_bitmap(0));
    EXPECT_EQ(inf_address(drawing, 1), row_bitmap(1));
    // Counts the directory rows used so far, here the two pictures of the lamp. The next part
    // starts from this row.
    EXPECT_EQ(counter_analysis_part, 2);
    EXPECT_EQ(cnt_custom_part, 1);
}

TEST_F(LampCompileTest, ASecondLampTakesTheNextDirectoryRowsAndCustomIndex) {
    LampRecord direct;
    direct.mode = 0x03;
    direct.dev = test_dev(D, 7);
    direct.count = 3;
    // Five rows: two for the on/off lamp and three for the direct one, whose pictures therefore
    // start at row 2.
    ASSERT_EQ(compile_lamps({lamp(LampRecord{}), lamp(direct)}, 5), OK);
    const auto e = screen_entries();
    ASSERT_EQ(e.size(), 6u);
    // Each lamp gives three entries, so entry 4 is the second lamp's watcher and entry 5 its
    // drawing.
    const uchar* ref = scan_at(e[4].offset);
    EXPECT_EQ(ref[6 + kDev], 2);
    EXPECT_EQ(entry_u16(ref, size_t(8 + kDev)), 3);
    EXPECT_EQ(entry_u16(ref, size_t(11 + kDev)), 1);
    const uchar* drawing = scan_at(e[5].offset);
    EXPECT_EQ(e[5].tbl_bytes, 23 + 3 * kInf);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(inf_address(drawing, i), row_bitmap(2 + i));
}

TEST_F(LampCompileTest, ShowConditionAndConditionalReversalChains) {
    LampRecord r;
    r.show = 1;
    r.show_cond.code = 0x00;
    r.show_cond.dev = test_dev(M, 5);
    r.normal = 1;
    r.cond_code = 2;
    r.reverse_cond.code = 0x01;
    r.reverse_cond.dev = test_dev(M, 6);
    ASSERT_EQ(compile_lamps({lamp(r)}), OK);
    const auto e = screen_entries();
    // The order is redraw, reversal chain with its control, show chain, watcher, drawing. The
    // compare functions are 0x60 plus the kind: 0x61 for the reversal on bit off, 0x60 for the
    // show condition on bit on.
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x23, 0x61, 0x7C, 0x23, 0x60, 0x10, 0xA3}));
    ASSERT_EQ(e.size(), 8u);
    const uchar* rev_cmp = scan_at(e[2].offset);
    EXPECT_EQ(entry_link(rev_cmp, 19), 27);  // the reverse control
    EXPECT_EQ(rev_cmp[23], 6);
    EXPECT_EQ(rev_cmp[24], 2);  // condition code
    EXPECT_EQ(rev_cmp[25], 1);  // normal code
    const uchar* control = scan_at(e[3].offset);
    EXPECT_EQ(control[6], 2);
    // Measured from the control to the drawing entry, because the whole show chain and the watcher
    // lie between them.
    EXPECT_EQ(entry_link(control, 8), long(e[7].offset - e[3].offset));
    EXPECT_EQ(control[12], 17);
    const uchar* show_cmp = scan_at(e[5].offset);
    // Past the reference-device entry to the drawing entry's Dispon_off.
    EXPECT_EQ(entry_link(show_cmp, 19), 53 - kShort);
    EXPECT_EQ(show_cmp[23], 16);
    EXPECT_EQ(show_cmp[24], 1);
    EXPECT_EQ(show_cmp[25], 0);
    EXPECT_EQ(entry_link(scan_at(e[4].offset), 8 + kDev), kFetch);
}

TEST_F(LampCompileTest, ASinglePictureWithAShowConditionLinksTheDrawingRightBehind) {
    LampRecord r;
    // A single picture has nothing to switch by a device, so no watcher is built. The show link is
    // then just the compare entry's 27 bytes, without the kRef of the test before.
    r.mode = 0x00;
    r.show = 1;
    r.show_cond.code = 0x00;
    r.show_cond.dev = test_dev(M, 5);
    ASSERT_EQ(compile_lamps({lamp(r)}, 1), OK);
    const auto e = screen_entries();
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x23, 0x60, 0xA3}));
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(entry_link(scan_at(e[2].offset), 19), 27);
    EXPECT_EQ(e[3].tbl_bytes, 45 + kShort);
    EXPECT_EQ(inf_address(scan_at(e[3].offset), 0), row_bitmap(0));
    EXPECT_EQ(counter_analysis_part, 1);
}

TEST_F(LampCompileTest, AVariantWithoutLanguageHasNoBitmap) {
    sf::ScreenFile f(1, kForm);
    f.add_row(row(0, 16, 0));
    f.add_row(row(1, 16));
    f.add_part(lamp(LampRecord{}));
    ASSERT_EQ(compile(f), OK);
    const auto e = screen_entries();
    ASSERT_EQ(e.size(), 3u);
    // Address 0 stands for no bitmap. The picture of row 1 must still get its own address.
    EXPECT_EQ(inf_address(scan_at(e[2].offset), 0), 0u);
    EXPECT_NE(inf_address(scan_at(e[2].offset), 1), 0u);
}

TEST_F(LampCompileTest, AnAttributeChangePartCompilesTheSelectedVariantOnly) {
    LampRecord r;
    // 0x80 and 0x01 make it an attribute-change part, and 0x02 selects the direct method.
    r.mode = 0x83;  // attribute change, direct method
    r.dev = test_dev(D, 30);
    r.count = 3;
    // The value has to be in the cache before compiling, because the variant is chosen while the
    // record is decoded. D30 = 2 selects block 2 of 0 to 2.
    scan_fakes.cache.set(make_test_device(D, 30), 2);
    machine_info.screen_changing = TRUE;
    const sf::Bytes rec = lamp(r);
    ASSERT_EQ(compile_lamps({rec}, 3), OK);
    EXPECT_TRUE(is_change_replace());
    const auto e = screen_entries();
    // The watcher comes first, appended while decoding.
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x2D, 0x42, 0xA3}));
    ASSERT_EQ(e.size(), 3u);
    // The watcher keeps what it needs to notice a later change: the mode, the variant count, the
    // device and the index chosen now.
    EXPECT_EQ(e[0].tbl_bytes, 23 - kShort);
    const uchar* w = scan_at(e[0].offset);
    EXPECT_EQ(w[6], 0x83);
    EXPECT_EQ(entry_u16(w, 7), 3);
    EXPECT_TRUE(same_device(entry_device(w, 9), make_test_device(D, 30)));
    EXPECT_EQ(w[9 + kDev], 2);
    EXPECT_EQ(entry_u16(w, size_t(11 + kDev)), 2);  // replace_index
    EXPECT_EQ(entry_u16(w, size_t(13 + kDev)), 0);  // part_index
    // Block 2 is the one whose area starts at x 12 (canvas 20); its picture
    // is directory row 2.
    const uchar* drawing = scan_at(e[2].offset);
    EXPECT_EQ(int16_t(entry_u16(drawing, 6)), 20);
    EXPECT_EQ(inf_address(drawing, 0), row_bitmap(2));
    // The rows of the two variants left out are stepped over too, so that a following part would
    // find its own pictures.
    EXPECT_EQ(counter_analysis_part, 3);
    // The flag is global, so it is cleared for the tests that follow.
    clear_Flag_Attrchange();
    EXPECT_FALSE(is_change_replace());
}

TEST_F(LampCompileTest, APartWithMoreVariantsThanAnEntryHoldsIsRefused) {
    LampRecord big;
    big.mode = 0x03;
    big.dev = test_dev(D, 7);
    big.count = 257;
    // 257 rows for the refused lamp and two for the one behind it. Refusing a part does not fail
    // the compile: the result is still OK and one message is posted.
    ASSERT_EQ(compile_lamps({lamp(big), lamp(LampRecord{})}, 259), OK);
    // The record is consumed: the lamp behind it compiles with the rows
    // after the refused part's 257.
    const auto e = screen_entries();
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x10, 0xA3}));
    ASSERT_EQ(e.size(), 3u);
    // The refused part still uses up custom index 0.
    EXPECT_EQ(entry_u16(scan_at(e[1].offset), size_t(11 + kDev)), 1);
    EXPECT_EQ(inf_address(scan_at(e[2].offset), 0), row_bitmap(257));
    EXPECT_EQ(scan_fakes.messages.size(), 1u);
}

TEST_F(LampCompileTest, APartPastTheLastRememberedCustomIndexIsRefused) {
    const sf::Bytes rec = lamp(LampRecord{});
    std::vector<uchar> data(rec.begin(), rec.end());
    // The record is handed to the analysis directly, without a screen file, so the test has to set
    // the bound and both counters itself.
    const RECORD_READER bound{data.data(), data.data() + data.size(), false};
    set_analysis_bound(&bound);
    cnt_custom_part = CUSTOM_PART_MAX;
    counter_analysis_part = 0;
    LEN_ANALYSIS length{};
    // Static storage starts zeroed, so the refused flag found below was set by the analysis.
    static CUSTOM_LAMP_MESSAGE st;
    Analysis_custom_lamp_message(data.data(), &length, &st);
    // The full length is reported even for a refused part. Without it the caller could not find
    // the next record.
    EXPECT_EQ(length.custom_lamp_message, rec.size());
    EXPECT_EQ(st.refused, 1);
    EXPECT_EQ(scan_fakes.messages.size(), 1u);
    uchar* before = NexttableAddress;
    static BASESCREEN base;
    // For a refused part no entry may be appended, so the table end stays where it was.
    Make_Scantable_Custom_Display(&st, &base, &partbitaddress);
    EXPECT_EQ(NexttableAddress, before);
    EXPECT_EQ(counter_analysis_part, 2);  // its pictures are still stepped over
}

TEST_F(LampCompileTest, ThePartAreaTurnsInPortrait) {
    is_vertical_type = TRUE;
    const COORDINATES_SIZE area{10, 20, 100, 30};
    // Width and height change places: the 100 of the landscape width becomes the height, so y runs
    // from 10 + 100 + 8 = 118 up to 118 - 100 = 18.
    const RECT r = get_part_canvas_rect(&area);
    // (W-1-20, 10+100) size 30 x 100, then +8.
    const short x = short(model::lcd_width - 1 - 20 + 8);
    EXPECT_EQ(r.leftbottom.x, x);
    EXPECT_EQ(r.leftbottom.y, 118);
    EXPECT_EQ(r.righttop.x, x + 30);
    EXPECT_EQ(r.righttop.y, 18);
    // The orientation is global and would turn the areas of later tests. The checks above are
    // EXPECTs, which go on after a failure, so this line is still reached.
    is_vertical_type = FALSE;
}

}  // namespace
