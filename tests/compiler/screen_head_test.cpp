// The head of a screen record: base areas drawn at their bitmap and
// rectangle, the part-bitmap directory with its per-language addresses,
// the attribute section (version gates, wake-up entry, backlight, colours),
// the immediate showing of the base screen, and the head walks other
// subsystems use.
#include <cstring>

#include "compiler_fixture.h"
#include "graphics/rect_geometry.h"
#include "scansupport/settings_service_fakes.h"
#include "graphics/screen_message.h"
#include "store/data_file.h"
#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/endian.h"

namespace {

using sf::BaseArea;
using sf::Box;
using sf::Bytes;
using sf::DirectoryRow;
using sf::Variant;

Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }

RECT rect_of(short x1, short y1, short x2, short y2) { return RECT{{x1, y1}, {x2, y2}}; }

// The comparison is bytewise over both corners in their stored order, so a rectangle with its
// corners exchanged counts as different even though it covers the same pixels. The portrait cases
// rely on that.
bool same_rect(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- base areas -----------------------------------------------------------------------

class BaseScreenTest : public CompilerTest {
protected:
    // Three areas: A one packed variant with colour table 0; B two variants
    // (languages 0 and 2, the second packed) without table; C a variant whose
    // colour-table number is 16.
    sf::ScreenFile three_areas() {
        sf::ScreenFile f = screen();
        // Two colours of kPixelBytes each. This is the first table added, so area A reaches it as
        // number 0.
        f.add_color_table(2, filled(2 * kPixelBytes, 0x11));
        BaseArea a;
        a.compress = 0x0001;
        a.color_table = 0;
        // The box is 40 pixels wide (20 to 59) and 20 high (40 to 59), with the larger y given
        // first. The 30 stored bytes are independent of that size, which lets the stored and the
        // drawn length be told apart.
        a.variants = {Variant{0, filled(30, 0xA0), Box{20, 59, 59, 40}}};
        BaseArea b;
        // The mask is indexed by language number, not by position among the variants: bit 2 marks
        // language 2, which is the second variant here.
        b.compress = 0x0004;
        b.variants = {Variant{0, filled(11, 0xB0), Box{0, 9, 9, 0}}, Variant{2, filled(7, 0xB2), Box{100, 119, 139, 100}}};
        BaseArea c;
        c.color_table = 16;
        c.variants = {Variant{0, filled(5, 0xC0), Box{200, 39, 203, 30}}};
        // The order of adding fixes the bitmap offsets that the tests expect: A at 0, B at 30 and
        // at 30 + 11 = 41, C at 30 + 18 = 48.
        f.add_base_area(a).add_base_area(b).add_base_area(c);
        return f;
    }
};

TEST_F(BaseScreenTest, EachAreaIsDrawnFromItsLanguagesBitmapAtItsRectangle) {
    // The language has to be set before compiling, because the compile picks the variant. A and C
    // have no language 2 and are drawn from their only variant.
    machine_info.lang_no = 2;
    ASSERT_EQ(compile(three_areas()), 0);
    const auto& d = compiler_services.bitmaps;
    ASSERT_EQ(d.size(), 3u);
    const uchar* base = record + layout.base_data;

    // A: packed, coloured through table 0 (two colours right behind the
    // table's count in the head).
    EXPECT_EQ(d[0].target, "base");
    EXPECT_EQ(d[0].bmp, base);
    EXPECT_TRUE(same_rect(d[0].rect, rect_of(20, 59, 59, 40)));
    EXPECT_EQ(d[0].compress, 1);
    // The size passed on is that of the unpacked picture, worked out from the rectangle: (59 - 20
    // + 1) * (59 - 40 + 1) pixels. The 30 bytes held in the record travel separately as the stored
    // length.
    EXPECT_EQ(d[0].bytes, 40u * 20u * kPixelBytes);
    ASSERT_TRUE(d[0].has_ctbl);
    EXPECT_EQ(d[0].ctbl.compress, 1);
    EXPECT_EQ(d[0].ctbl.color_num, 2u);
    // The colours are used in place, as a pointer into the record and not a copy, so the record
    // has to stay where it is while they are in use. The table begins at offset 25 with a two-byte
    // count.
    EXPECT_EQ(reinterpret_cast<const uchar*>(d[0].ctbl.color), record + 25 + 2);
    EXPECT_EQ(d[0].ctbl.use_transparent_color, 0);

    // B: language 2 is its second variant: 11 bytes into its bitmaps, packed
    // by bit 2, drawn at the second variant's rectangle.
    EXPECT_EQ(d[1].bmp, base + 30 + 11);
    EXPECT_TRUE(same_rect(d[1].rect, rect_of(100, 119, 139, 100)));
    EXPECT_EQ(d[1].compress, 1);
    EXPECT_EQ(d[1].bytes, 40u * 20u * kPixelBytes);
    EXPECT_FALSE(d[1].has_ctbl);

    // C: behind all of B's variants; table number 16 means none.
    EXPECT_EQ(d[2].bmp, base + 30 + 18);
    EXPECT_EQ(d[2].compress, 0);
    EXPECT_EQ(d[2].bytes, 4u * 10u * kPixelBytes);
    EXPECT_FALSE(d[2].has_ctbl);

    // The screen's background from its attribute section.
    ASSERT_EQ(compiler_services.backgrounds.size(), 1u);
    // Each drawn bitmap's stored length goes with it to the drawers (A 30
    // bytes, B's second variant 7, C 5), so a packed one is decoded from
    // its own bytes only.
    const std::map<const uchar*, uint32_t> lengths = {{base, 30u}, {base + 30 + 11, 7u}, {base + 30 + 18, 5u}};
    // The maps must match exactly, so B's first variant, which was not drawn, may not appear with
    // a length.
    EXPECT_EQ(compiler_services.stored_lengths, lengths);
}

TEST_F(BaseScreenTest, ALanguageWithoutVariantTakesTheFirstOne) {
    // B holds languages 0 and 2 only. Language 1 therefore falls back to the variant at offset 30
    // with its own rectangle, and counts as unpacked, because B's compress mask has just bit 2
    // set.
    machine_info.lang_no = 1;
    ASSERT_EQ(compile(three_areas()), 0);
    const auto& d = compiler_services.bitmaps;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1].bmp, record + layout.base_data + 30);
    EXPECT_TRUE(same_rect(d[1].rect, rect_of(0, 9, 9, 0)));
    EXPECT_EQ(d[1].compress, 0);
}

TEST_F(BaseScreenTest, AnAreaWithoutLanguagesIsSteppedOverAndNotDrawn) {
    sf::ScreenFile f = screen();
    BaseArea k0;
    // An area without variants still carries a bitmap of its own in the record. Its 9 bytes have
    // to be counted, or each later bitmap address would be 9 too low.
    k0.bitmap_k0 = filled(9, 0x55);
    k0.rect_k0 = Box{0, 9, 9, 0};
    BaseArea next;
    next.variants = {Variant{0, filled(4, 0x66), Box{30, 49, 33, 40}}};
    f.add_base_area(k0).add_base_area(next);
    // The row gives the directory a bitmap to point at. Its address comes out right only if the
    // walk over both kinds of area ended at the correct place.
    DirectoryRow row;
    row.variants = {Variant{0, filled(3, 1), {}}};
    f.add_row(row);
    ASSERT_EQ(compile(f), 0);
    // 17 bytes of record, 9 of bitmap stepped over.
    ASSERT_EQ(compiler_services.bitmaps.size(), 1u);
    EXPECT_EQ(compiler_services.bitmaps[0].bmp, record + layout.base_data + 9);
    EXPECT_TRUE(same_rect(compiler_services.bitmaps[0].rect, rect_of(30, 49, 33, 40)));
    // The directory behind it was found.
    EXPECT_EQ(partbitaddress.Address_Partbitdata[0], record + layout.part_data);
}

TEST_F(BaseScreenTest, OutsideTheImageTheBitmapsLieInBankIndexOne) {
    // Index 1 belongs to records outside the image and index 0 to those inside it. The two get
    // different numbers, 7 here and 4 below, so a mix-up shows.
    from_bank_info[1].bank_num = 7;
    const Bytes file = three_areas().bytes();
    // The record must live in its own buffer, and ScreendataToScantable is called directly on it,
    // since the point is an address that is not in the image.
    std::vector<uchar> heap(file.begin(), file.end());
    machine_info.lang_no = 0;
    // The record lies below the image: the image is made to start right
    // behind it, wherever the heap put it.
    BYTE* const image = malloc_area1;
    malloc_area1 = heap.data() + heap.size();
    const int result = ScreendataToScantable(heap.data());
    // The image pointer is restored before the first assertion. A failing ASSERT leaves the
    // function at once, and the global would then go on pointing at the end of a vector that has
    // been freed.
    malloc_area1 = image;
    ASSERT_EQ(result, 0);
    ASSERT_FALSE(compiler_services.bitmaps.empty());
    EXPECT_EQ(compiler_services.bitmaps[0].head_bank, 7);

    // Clears the bitmaps recorded by the first run, so that the first entry read below belongs to
    // the second compile.
    reset_compiler_service_fakes();
    from_bank_info[0].bank_num = 4;
    ASSERT_EQ(compile(three_areas()), 0);
    EXPECT_EQ(compiler_services.bitmaps[0].head_bank, 4);
}

// One screen number on one kind of panel, with the expected orientation. A screen can be portrait
// only when vertical_model is set.
struct OrientationCase {
    uint16_t screen;
    bool vertical_model;
    bool portrait;
};

class Orientation : public BaseScreenTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(Orientation, AVerticalModelTurnsAllButTheLandscapeOnlyScreens) {
    const OrientationCase c = GetParam();
    compiler_services.vertical_model = c.vertical_model;
    sf::ScreenFile f = screen(c.screen);
    f.location = 1;
    BaseArea a;
    a.variants = {Variant{0, filled(4, 1), Box{10, 20, 110, 70}}};
    f.add_base_area(a);
    ASSERT_EQ(compile(f, c.screen), 0);
    // Comparing the whole vector also requires that the orientation was reported exactly once for
    // the compile.
    ASSERT_EQ(compiler_services.vertical_types, std::vector<BOOL>{c.portrait ? BOOL(TRUE) : BOOL(FALSE)});
    ASSERT_EQ(compiler_services.bitmaps.size(), 1u);
    // In portrait (x, y) becomes (W - 1 - y, x): the data's (x1, y1, x2, y2)
    // is drawn as (W - 1 - y1, x2, W - 1 - y2, x1).
    const short w1 = short(model::lcd_width - 1);
    // The corners are mapped and also change roles: the data's y values become the x values, and
    // x2 is written before x1. For the box (10, 20, 110, 70) this gives (W - 21, 110, W - 71, 10).
    const RECT want = c.portrait ? rect_of(short(w1 - 20), 110, short(w1 - 70), 10) : rect_of(10, 20, 110, 70);
    EXPECT_TRUE(same_rect(compiler_services.bitmaps[0].rect, want));
    // Pins the formula to plain numbers on the model that is 640 wide: 639 - 20 = 619 and 639 - 70
    // = 569.
    if (c.portrait && PANEL_MODEL == MODEL_QV320) {
        EXPECT_TRUE(same_rect(want, rect_of(619, 110, 569, 10)));
    }
}

// Screen 5 appears with both kinds of model and turns only on the vertical one. Among the system
// screens 0xE001 turns, while 0xE005, 0xE100 and 0xE108 stay landscape even there.
INSTANTIATE_TEST_SUITE_P(Screens, Orientation,
                         ::testing::Values(OrientationCase{0xE100, true, false}, OrientationCase{0xE001, true, true},
                                           OrientationCase{5, true, true}, OrientationCase{0xE005, true, false},
                                           OrientationCase{0xE108, true, false}, OrientationCase{5, false, false}));

// ---- the part-bitmap directory ------------------------------------------------------------

TEST_F(CompilerTest, DirectoryRowsPointAtTheirLanguagesBitmap) {
    sf::ScreenFile f = screen();
    DirectoryRow two;
    two.code = 32;
    two.number = 7;
    two.sub_number = 1;
    two.use_transparent = 0x0002;
    two.transparent = {1, 2, 3};
    two.color_table = 3;
    // Languages 0 and 1 with unequal lengths: the 100 bytes of the first are the offset of the
    // second, and the sum, 160, is where the next row with bitmaps starts.
    two.variants = {Variant{0, filled(100, 1), {}}, Variant{1, filled(60, 2), {}}};
    // A row with a code and number but no variants. It keeps its place in the directory, so the
    // index of the row after it does not shift.
    DirectoryRow none;
    none.code = 34;
    none.number = 8;
    none.compress = 0x0001;
    DirectoryRow one;
    one.code = 50;
    one.number = 9;
    one.variants = {Variant{0, filled(5, 3), {}}};
    f.add_row(two).add_row(none).add_row(one);
    machine_info.lang_no = 1;
    ASSERT_EQ(compile(f), 0);

    const uchar* part = record + layout.part_data;
    // The count includes the row that has no bitmap.
    EXPECT_EQ(partbitaddress_rows, 3);
    // k = 2, lengths 100 and 60, language 1: 100 bytes in.
    EXPECT_EQ(partbitaddress.Address_Partbitdata[0], part + 100);
    // A row without bitmap gets none and leaves the next row's start alone.
    EXPECT_EQ(partbitaddress.Address_Partbitdata[1], nullptr);
    // The next row begins 160 bytes further; language 1 is not among its
    // variants, so its first is taken.
    EXPECT_EQ(partbitaddress.Address_Partbitdata[2], part + 160);
    EXPECT_EQ(partbitaddress.Address_Partbitdata[3], nullptr);
    // Code, number, sub number and address are parallel arrays under one row index, so an entry
    // has to be read with the same index in each of them.
    EXPECT_EQ(partbitaddress.partCode[0], 32);
    EXPECT_EQ(partbitaddress.partNo[0], 7);
    EXPECT_EQ(partbitaddress.partNo2[0], 1);
    EXPECT_EQ(partbitaddress.partCode[2], 50);
    EXPECT_EQ(partbitaddress.partNo[2], 9);
    // The rows' bitmaps go to the drawers with their stored lengths, the
    // bitmaps of the screen compiled before forgotten.
    const std::map<const uchar*, uint32_t> lengths = {{part + 100, 60u}, {part + 160, 5u}};
    EXPECT_EQ(compiler_services.stored_lengths, lengths);
}

TEST(LanguageIndex, CountsTheLanguagesBelowTheOneInForce) {
    // An ordinary user screen, for which lang_no is the language in force. On a menu screen the
    // menu language would be used instead.
    curr_screen.screen_no = 1;
    machine_info.lang_no = 2;
    // Mask 0x0005 holds languages 0 and 2. Below language 2 only bit 0 is set, so its variant has
    // index 1.
    EXPECT_EQ(get_lang_index_(0x0005, 0), 1);
    machine_info.lang_no = 1;
    // Language 1 is not in the mask. Counting the bits below it would give 1, which is language
    // 2's variant; a missing language has to give 0, the first variant.
    EXPECT_EQ(get_lang_index_(0x0005, 0), 0);
    machine_info.lang_no = 15;
    EXPECT_EQ(get_lang_index_(0xFFFF, 1), 15);
    // The same rule at the top bit: 0x7FFF lacks language 15, so the result is 0 and not the 15
    // languages counted below it.
    EXPECT_EQ(get_lang_index_(0x7FFF, 0), 0);
    // There is no fixture here to restore the globals, so the language is put back by hand for the
    // tests that follow.
    machine_info.lang_no = 0;
}

struct LangSource {
    uint16_t screen;
    RUN_MODE run_mode;
    bool popup_drawing;
    int want;  // 1 the user language, 2 the menu language, else the language itself (as 10 + n)
};

class LanguageSource : public ::testing::TestWithParam<LangSource> {};

TEST_P(LanguageSource, MenuAndStatusScreensUseTheMenuLanguage) {
    const LangSource c = GetParam();
    // Starts from a cleared machine state, then gives the user and the menu language different
    // numbers, 3 and 5, so the result shows which of them was used.
    machine_info = MACHINE_INFO{};
    machine_info.lang_no = 3;
    machine_info.menu_lang_no = 5;
    machine_info.run_mode = c.run_mode;
    curr_screen.screen_no = c.screen;
    is_message_drawing = c.popup_drawing;
    // Set in every case, but it may only matter while a message is being drawn: with that flag
    // user screen 7 gives the menu language 5, without it the user language 3.
    screen_message_num = 0xE105;
    // Values from 10 up stand for a fixed language that comes from neither setting, for example 12
    // - 10 = 2.
    const int want = c.want == 1 ? 3 : (c.want == 2 ? 5 : c.want - 10);
    EXPECT_EQ(get_current_lang_no(), want);
    is_message_drawing = 0;
    machine_info = MACHINE_INFO{};
}

// In the shipping run mode the language is fixed by the panel type: 2 on RGB565 panels and 0 on
// the others, whatever the two settings hold.
constexpr int kShippingLang = 10 + (PANEL_RGB565 ? 2 : 0);
// The system range is not uniform: 0xE120 takes the menu language but 0xE130 the user language,
// and 0xFFFF and 0xF1FF differ in the same way. A plain comparison with 0xE000 would not be
// enough.
INSTANTIATE_TEST_SUITE_P(
    Screens, LanguageSource,
    ::testing::Values(LangSource{7, RUNMODE_REGULAR, false, 1}, LangSource{0xE003, RUNMODE_REGULAR, false, 2},
                      LangSource{0xE120, RUNMODE_REGULAR, false, 2}, LangSource{0xE130, RUNMODE_REGULAR, false, 1},
                      LangSource{0xE501, RUNMODE_REGULAR, false, 2}, LangSource{0xFFFF, RUNMODE_REGULAR, false, 2},
                      LangSource{0xF1FF, RUNMODE_REGULAR, false, 1}, LangSource{7, RUNMODE_REGULAR, true, 2},
                      LangSource{0xE003, RUNMODE_SET_SHUKKA, false, kShippingLang}));

TEST(PackedBitmap, TheVariantsLanguageBitOfTheCompressMaskDecides) {
    // The last argument is the index among the variants present, not a language number. In mask
    // 0x0005 index 1 is language 2, whose bit 0x0004 is set in the compress mask; index 0 is
    // language 0, whose bit is clear.
    EXPECT_TRUE(is_packed_bmp(0x0005, 0x0004, 1));
    EXPECT_FALSE(is_packed_bmp(0x0005, 0x0004, 0));
    // No such variant among bits 0-14: bit 15 decides.
    EXPECT_FALSE(is_packed_bmp(0x0001, 0x0001, 3));
    EXPECT_TRUE(is_packed_bmp(0x0001, 0x8000, 3));
}

TEST(BankLists, StayEmpty) {
    EXPECT_FALSE(is_across_bank_bmp(0));
    EXPECT_FALSE(is_across_bank_bmp(5));
}

// ---- attribute section --------------------------------------------------------------------------

TEST_F(CompilerTest, AScreenWithOnlyAnEndRecordCompilesToNoEntries) {
    ASSERT_EQ(compile(screen()), 0);
    EXPECT_TRUE(screen_entries().empty());
    // With no entries the end mark must stand at the very start of the scan area, where it stops a
    // run over an empty screen.
    EXPECT_TRUE(ends_behind({}));
    EXPECT_TRUE(part_fakes.calls.empty());
}

TEST_F(CompilerTest, ANamedSystemScreenGetsItsWakeUpEntryAndTheFlowingMessageItsRedraw) {
    compiler_services.flowdisplay_shown = true;
    sf::ScreenFile f = screen(0xE005);
    f.location = 1;
    const std::string name = "#SYSM1005 AF,37";
    f.attribute.name = Bytes(name.begin(), name.end());
    ASSERT_EQ(compile(f, 0xE005), 0);
    const auto entries = screen_entries();
    // The flowing message's redraw, then the wake-up entry; nothing else.
    ASSERT_EQ(entries.size(), 2u);
    // The offset is compared with itself, so the entry may start anywhere; only its length, codes
    // and number are fixed.
    EXPECT_EQ(entries[0], (ScanEntry{entries[0].offset, 6, 0x81, 0, 0x9B}));
    // The second entry follows directly, 6 bytes further on. Its length is a 6-byte head, the
    // device of kDev bytes and one closing byte for the size, which makes 7 + kDev.
    EXPECT_EQ(entries[1], (ScanEntry{entries[0].offset + 6, int16_t(7 + kDev), 0x81, 0, 0x1005}));
    const uchar* wake = scan_at(entries[1].offset);
    // The device comes from the end of the screen's name: AF is read as hexadecimal and 37 as
    // decimal.
    EXPECT_TRUE(same_device(entry_device(wake, 6), make_test_device(0xAF, 37)));
    EXPECT_EQ(wake[6 + kDev], 2);  // a word: two bytes
    EXPECT_TRUE(ends_behind(entries));
}

// Screen number and name decide together; entries is the total expected in the scan area, not just
// the wake-up entries.
struct WakeUpCase {
    uint16_t screen;
    const char* name;
    size_t entries;
};

class WakeUp : public CompilerTest, public ::testing::WithParamInterface<WakeUpCase> {};

TEST_P(WakeUp, OnlyNamedFunctionScreensAppendOne) {
    const WakeUpCase c = GetParam();
    sf::ScreenFile f = screen(c.screen);
    const std::string name = c.name;
    f.attribute.name = Bytes(name.begin(), name.end());
    ASSERT_EQ(compile(f, c.screen), 0);
    EXPECT_EQ(screen_entries().size(), c.entries);
}

// Neither condition is enough alone: the name that works on 0xE005 does nothing on user screen 5,
// and 0xE005 without a name gets no entry. 0xF9FF and 0xF1FF share one name, yet only the first
// gets an entry.
INSTANTIATE_TEST_SUITE_P(Screens, WakeUp,
                         ::testing::Values(WakeUpCase{0xE005, "#SYSM1005 AF,37", 1}, WakeUpCase{5, "#SYSM1005 AF,37", 0},
                                           WakeUpCase{0xE005, "", 0}, WakeUpCase{0xE210, "#PFIL1150", 1},
                                           WakeUpCase{0xE503, "#MONI101E", 1}, WakeUpCase{0xF9FF, "#KEYB1001", 1},
                                           WakeUpCase{0xF1FF, "#KEYB1001", 0}, WakeUpCase{0xE3FF, "#MENU1001", 1},
                                           WakeUpCase{0xE200, "#PASS1001", 0}));

TEST_F(CompilerTest, ScreensWrittenForANewerPanelAreRefusedAsUserScreensOnly) {
    sf::ScreenFile f = screen(5);
    // The top bit is set, so the value is negative as a signed 16-bit number.
    f.attribute.version = int16_t(0x8001);
    // Refused on every compile, the end mark placed all the same.
    EXPECT_EQ(compile(f, 5), -1);
    EXPECT_TRUE(ends_behind({}));
    // The refusal comes from the file itself and repeats on each compile, unlike the one for a
    // newer configuration, which is used up by the first user screen.
    EXPECT_EQ(compile(f, 5), -1);
    // 0xF0FF is treated as a user screen in spite of its high number, while 0xF8FF below passes as
    // a system screen.
    EXPECT_EQ(compile(f, 0xF0FF), -1);
    EXPECT_EQ(compile(f, 0xE001), 0);
    EXPECT_EQ(compile(f, 0xF8FF), 0);
}

TEST_F(CompilerTest, ANewerConfigurationRefusesExactlyOneUserScreenCompile) {
    // This flag works once. A system screen compiles normally and leaves it at -1; the next user
    // screen is refused and resets it to 0, after which the same screen compiles.
    is_version_NG = -1;
    EXPECT_EQ(compile(screen(0xE001), 0xE001), 0);
    EXPECT_EQ(is_version_NG, -1);
    EXPECT_EQ(compile(screen(5), 5), -1);
    EXPECT_EQ(is_version_NG, 0);
    EXPECT_EQ(compile(screen(5), 5), 0);
}

struct BacklightCase {
    uint8_t byte;
    uint8_t colour;
    BOOL blink;
};

class BacklightByte : public CompilerTest, public ::testing::WithParamInterface<BacklightCase> {};

TEST_P(BacklightByte, SetsTheScreensColourAndBlink) {
    const BacklightCase c = GetParam();
    sf::ScreenFile f = screen();
    f.attribute.backlight = c.byte;
    f.attribute.back_color = {1, 2, 3};
    ASSERT_EQ(compile(f), 0);
#if !PANEL_RGB565
    // The stored colour counts from 1, whereas the low digit of the attribute byte counts from 0:
    // 0x12 gives 2 + 1 = 3.
    EXPECT_EQ(curr_screen.backlightcolor, c.colour);
#endif
    EXPECT_EQ(curr_screen.backlightblink, c.blink);
    // The background colour is the flowing messages' base colour.
    ASSERT_EQ(compiler_services.flow_base_colours.size(), 1u);
    EXPECT_EQ(compiler_services.flow_base_colours[0].blue, 3);
}

// The low digit gives the colour and bit 0x10 the blinking. A low digit of 3 falls back to colour
// 1, and 0x22 shows that the other high bit tried, 0x20, does not blink.
INSTANTIATE_TEST_SUITE_P(Bytes, BacklightByte,
                         ::testing::Values(BacklightCase{0x12, 3, TRUE}, BacklightCase{0x00, 1, FALSE},
                                           BacklightCase{0x01, 2, FALSE}, BacklightCase{0x13, 1, TRUE},
                                           BacklightCase{0x22, 3, FALSE}));

TEST_F(CompilerTest, TheBackgroundComesFromTheAttributeSection) {
    sf::ScreenFile f = screen();
    f.attribute.name = {'#', 'a', 'b'};
    // All six colour components differ, so a read that slips by a single byte or exchanges the two
    // colours cannot pass.
    f.attribute.pattern_color = {10, 11, 12};
    f.attribute.back_color = {20, 21, 22};
    f.attribute.pattern = 6;
    ASSERT_EQ(compile(f), 0);
    ASSERT_EQ(compiler_services.backgrounds.size(), 1u);
    const BackgroundDraw& b = compiler_services.backgrounds[0];
    EXPECT_EQ(b.pattern.red, 10);
    EXPECT_EQ(b.pattern.blue, 12);
    EXPECT_EQ(b.back.green, 21);
    EXPECT_EQ(b.kind, 6);
}

// ---- showing the base screen and the backlight ----------------------------------------------------

struct ShowCase {
    uint16_t screen;
    RUN_MODE run_mode;
    bool redrawing;
    bool shown;
};

class ShowBase : public CompilerTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowBase, TheBaseCanvasGoesToTheLcdAtOnceUnlessAMenuModeOrARedrawShowsItLater) {
    const ShowCase c = GetParam();
    machine_info.run_mode = c.run_mode;
    is_chgscr_redrawing = c.redrawing ? TRUE : FALSE;
    ASSERT_EQ(compile(screen(c.screen), c.screen), 0);
    int forwarded = 0;
    // Other draw calls may be recorded as well. Only the forwarding of the canvas is counted, and
    // each one has to cover the whole display.
    for (const DrawCall& d : scan_fakes.draws) {
        if (d.name != "forward_bitmap_mask_core") continue;
        ++forwarded;
        EXPECT_TRUE(same_rect(d.rect, display_rect));
    }
    EXPECT_EQ(forwarded, c.shown ? 1 : 0);
    // The battery mark and the error code are redrawn together with the canvas, once each, and
    // neither is touched when the showing is put off.
    EXPECT_EQ(scan_fakes.count_calls("check_draw_battery_mark"), c.shown ? 1 : 0);
    EXPECT_EQ(scan_fakes.count_calls("redraw_error_code"), c.shown ? 1 : 0);
}

// A menu mode alone does not hold the canvas back: 0xE500 is shown in system menu mode, and 0xE001
// is shown in regular mode. A redraw in progress holds back even a user screen.
INSTANTIATE_TEST_SUITE_P(Modes, ShowBase,
                         ::testing::Values(ShowCase{1, RUNMODE_REGULAR, false, true},
                                           ShowCase{0xE001, RUNMODE_SYSMENU, false, false},
                                           ShowCase{0xE006, RUNMODE_SD_MENU, false, false},
                                           ShowCase{0xE500, RUNMODE_SYSMENU, false, true},
                                           ShowCase{0xE001, RUNMODE_REGULAR, false, true},
                                           ShowCase{1, RUNMODE_REGULAR, true, false}));

#if !PANEL_RGB565
TEST_F(CompilerTest, AScreensBacklightColourTakesItsRowOfTheBrightnessTable) {
    machine_info_brightness = 4;
    // The table row is the colour less one and the column is the brightness setting, so colour 3
    // at brightness 4 reads row 2, column 4.
    machine_info_backlight_led_brightness[2].led_white[4] = 90;
    machine_info_backlight_led_brightness[2].led_red[4] = 45;
    // With the backlight already on, the compile also calls set_backlight 1. When it is off that
    // call is left out.
    machine_info.backlight_on = TRUE;
    sf::ScreenFile f = screen();
    f.attribute.backlight = 0x12;  // colour 3, blinking
    ASSERT_EQ(compile(f), 0);
    EXPECT_EQ(machine_info_backlightcolor, 3);
    EXPECT_EQ(settings_services.white_levels, std::vector<int>{90});
    EXPECT_EQ(settings_services.red_levels, std::vector<int>{45});
    EXPECT_EQ(machine_info_backlightblink, TRUE);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight 1"), 1);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_only 1"), 1);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 1);

    // The same colour again: the levels stay.
    ASSERT_EQ(compile(f), 0);
    EXPECT_EQ(settings_services.white_levels.size(), 1u);
    // The levels are sent only when the colour changes, but switching the backlight on is repeated
    // with each compile.
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 2);
}

TEST_F(CompilerTest, AChangeToColourOneTakesTheFirstRow) {
    // Starting from colour 2 makes colour 1 a change; if the colours were equal, no levels would
    // be sent.
    machine_info_backlightcolor = 2;
    machine_info_brightness = 14;
    machine_info_backlight_led_brightness[0].led_white[14] = 200;
    machine_info_backlight_led_brightness[0].led_red[14] = 0;
    ASSERT_EQ(compile(screen()), 0);  // backlight byte 0: colour 1
    EXPECT_EQ(machine_info_backlightcolor, 1);
    EXPECT_EQ(settings_services.white_levels, std::vector<int>{200});
    // A level of 0 is sent like any other value and is not taken to mean that nothing is set.
    EXPECT_EQ(settings_services.red_levels, std::vector<int>{0});
    // The backlight was off: it stays off until switched on below.
    EXPECT_EQ(scan_fakes.count_calls("set_backlight 1"), 0);
}

TEST_F(CompilerTest, TheBasicCommunicationAreaKeepsTheBacklightToItself) {
    compiler_services.backlight_basic_com = true;
    ASSERT_EQ(compile(screen()), 0);
    // The flag stops both the levels and the switching on; the compile itself still succeeds.
    EXPECT_TRUE(settings_services.white_levels.empty());
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 0);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_only 1"), 0);
}
#else
TEST_F(CompilerTest, TheBacklightIsSwitchedOnUnlessTheBasicCommunicationAreaDrivesIt) {
    ASSERT_EQ(compile(screen()), 0);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 1);
    // The second compile must add no call, so the running count stays at 1.
    compiler_services.backlight_basic_com = true;
    ASSERT_EQ(compile(screen()), 0);
    EXPECT_EQ(scan_fakes.count_calls("set_backlight_on"), 1);
}
#endif

// ---- head walks -----------------------------------------------------------------------------------

TEST_F(CompilerTest, TheHeadWalksFindTheSectionsAndTheColours) {
    sf::ScreenFile f = screen();
    f.add_color_table(1, filled(kPixelBytes, 9));
    BaseArea a;
    a.variants = {Variant{0, filled(12, 1), Box{0, 3, 3, 0}}, Variant{1, filled(4, 1), Box{0, 3, 3, 0}}};
    BaseArea k0;
    k0.bitmap_k0 = filled(6, 2);
    f.add_base_area(a).add_base_area(k0);
    DirectoryRow r;
    r.variants = {Variant{0, filled(8, 3), {}}};
    f.add_row(r).add_row(DirectoryRow{});
    f.attribute.name = {'#', 'x'};
    f.attribute.version = 1041;
    f.attribute.pattern_color = {1, 2, 3};
    f.attribute.back_color = {4, 5, 6};
    f.attribute.pattern = 7;
    const Bytes bytes = f.bytes();
    // The record is only placed, not compiled: the walks read its head directly and need no scan
    // table or directory built beforehand.
    uchar* rec = place_in_image(bytes);
    const sf::Layout l = f.layout();

    COLOR_FACT c{};
    uchar* part = nullptr;
    int base_bank = -1, part_bank = -1;
    // One walk returns the base bitmaps' address and fills in the colours, the part bitmaps'
    // address and both bank indexes. Both are 0 because the record lies inside the image.
    EXPECT_EQ(SearchAddressBasebit(rec, &c, &part, &base_bank, &part_bank), rec + l.base_data);
    EXPECT_EQ(part, rec + l.part_data);
    EXPECT_EQ(base_bank, 0);
    EXPECT_EQ(part_bank, 0);
    EXPECT_EQ(c.ptrn_clr.green, 2);
    EXPECT_EQ(c.back_clr.blue, 6);
    EXPECT_EQ(c.ptrn_kind, 7);
    // The walk also leaves the file's version in this global, which is a side effect its callers
    // get as well.
    EXPECT_EQ(qv_file_version, 1041);
    // The base bitmaps take 12 + 4 bytes for the two variants and 6 for the area without
    // languages, 22 in all.
    EXPECT_EQ(l.part_data - l.base_data, 22u);
    // The attribute section's second offset word.
    uchar* second = SearchAddress_(rec, 0);
    ASSERT_EQ(second, rec + l.attribute + 4);
    // Both words are stored big-endian and have to be converted before subtracting. The difference
    // here is 34.
    EXPECT_EQ(get_be32(second) - get_be32(rec + l.attribute), uint32_t(5 + 31 + 2 - 4));
}

TEST_F(CompilerTest, HeadWalksOfACutRecordFindNothing) {
    sf::ScreenFile f = screen();
    BaseArea a;
    a.variants = {Variant{0, filled(12, 1), Box{0, 3, 3, 0}}};
    f.add_base_area(a);
    const Bytes whole = f.bytes();
    const sf::Layout l = f.layout();
    // A file whose valid part ends `keep` bytes into the attribute section.
    const auto cut = [&](size_t keep) {
        Bytes b(whole.begin(), whole.begin() + long(l.attribute + keep));
        sf::set_file_lengths(b);
        return std::vector<uchar>(b.begin(), b.end());
    };
    COLOR_FACT c{};
    uchar* part = nullptr;
    int b1 = 5, b2 = 5;
    // Inside the colours: no base bitmaps, but the second offset word is
    // there.
    auto colours_cut = cut(24);
    // The colours are part of this walk's result, so it gives up as a whole when they are
    // incomplete, and the part-bitmap address is null too.
    EXPECT_EQ(SearchAddressBasebit(colours_cut.data(), &c, &part, &b1, &b2), nullptr);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(SearchAddress_(colours_cut.data(), 1), colours_cut.data() + l.attribute + 4);
    // The second offset word occupies bytes 4 to 7 of the section. Keeping 6 leaves half of it,
    // which must count as missing.
    auto word_cut = cut(6);
    EXPECT_EQ(SearchAddress_(word_cut.data(), 0), nullptr);
    // Cut inside the base-area record.
    Bytes head(whole.begin(), whole.begin() + long(l.base_areas + 5));
    sf::set_file_lengths(head);
    std::vector<uchar> head_cut(head.begin(), head.end());
    EXPECT_EQ(SearchAddress_(head_cut.data(), 0), nullptr);
}

TEST_F(CompilerTest, TheDirectoryIsSearchedByCodeFromVersion1040On) {
    sf::ScreenFile f = screen();
    for (uint16_t n = 0; n < 4; ++n) {
        DirectoryRow r;
        // Only the third row has code 50; it has number 12 and sub number 2, and its index is 2 as
        // well.
        r.code = n == 2 ? 50 : 34;
        r.number = uint16_t(10 + n);
        r.sub_number = uint8_t(n);
        f.add_row(r);
    }
    f.attribute.version = 1040;
    ASSERT_EQ(compile(f), 0);
    counter_analysis_part = 0;
    update_counter_analysis_part(50, 12, 2);
    EXPECT_EQ(counter_analysis_part, 2);
    // No such row: the counter stays.
    update_counter_analysis_part(50, 12, 3);
    EXPECT_EQ(counter_analysis_part, 2);

    // One version earlier the same search for an existing row does nothing. The counter starts at
    // 1, so a wrongly found 2 would show.
    f.attribute.version = 1039;
    ASSERT_EQ(compile(f), 0);
    counter_analysis_part = 1;
    update_counter_analysis_part(50, 12, 2);
    EXPECT_EQ(counter_analysis_part, 1);
}

}  // namespace
