// Switch records decoded and compiled into their entries, worked out from
// the record and entry layouts, in this model's device form.
#include <cstring>

#include "compiler/custom_parts.h"
#include "compiler/make_scantable_condition.h"
#include "kernel/screen_links.h"
#include "scan/scan_switch.h"
#include "switch_fixture.h"

namespace {

constexpr uint8_t M = TEST_BIT_TYPE;
constexpr uint8_t D = TEST_WORD_TYPE;
constexpr uint8_t DD = TEST_DWORD_TYPE;
// Entry lengths in bytes. kSwShort is 1 where a device reference takes 7 bytes instead of 8, so
// this entry is 34 bytes long, or 33 with the short reference.
constexpr long kWrite = 34 - kSwShort;    // SWITCH_COMMUNICATETASK
// Shrinks twice as much as the write entry: 29 bytes, or 27 with short device references.
constexpr long kOrigin = 29 - 2 * kSwShort;  // SWITCH_ADDORIGINDEVICE
// A 32-byte head plus one block per picture. The block grows by kSwShort where the other entries
// shrink, so one picture gives 54 bytes, or 55 with short device references.
constexpr long kDraw = 32 + 22 + kSwShort;   // one picture
constexpr long kFetch = 21 - kSwShort;    // condition fetcher
constexpr long kCompare = 27;

// The bytes of one action record: its code and `rest`.
sf::Bytes action(uint8_t code, const sf::Bytes& rest = {}) {
    // The braces make a vector holding the one byte `code`; parentheses would make `code` zero
    // bytes instead.
    sf::Bytes b{code};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}
// Encodes with kSwForm, so the same test data has 7 or 8 bytes per device depending on the model
// being built.
sf::Bytes dev_bytes(const sf::Dev& d) {
    sf::Writer w(kSwForm);
    w.dev(d);
    return w.bytes();
}
sf::Bytes cat(std::initializer_list<sf::Bytes> parts) {
    sf::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// High byte first, as the record stores its numbers: word(0x1234) gives 0x12, 0x34.
sf::Bytes word(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
sf::Bytes dword(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

class SwitchCompileTest : public SwitchTest {
protected:
    // Decodes one record in place; its decoded record and consumed length.
    uint32_t decode(const sf::Bytes& rec) {
        // The record is kept in a member because the reader and the analysis work through pointers
        // into it, and many callers pass a record that changes on the next loop pass.
        bytes = rec;
        RECORD_READER rd{bytes.data(), bytes.data() + bytes.size(), false};
        set_analysis_bound(&rd);
        LEN_ANALYSIS len{};
        // Starts from a blank record each time. Tests that decode in a loop, or check that a field
        // stays 0 after an earlier record had set it, depend on this.
        sw = CUSTOM_SWITCH{};
        Analysis_custom_switch(bytes.data(), &len, &sw);
        // The length the analysis reports as consumed. Callers compare it with rec.size(), so a
        // field read one byte too long or too short shows up even when the decoded values look
        // right.
        return len.custom_switch;
    }
    // Compiles a screen file holding this one part. It uses compile_parts' default version 0x0400,
    // which is 1024 and so below the 1040 from which switches outside the canvas are dropped.
    int compile_switch(const SwitchRecord& r, uint16_t scr = 1) { return compile_parts({switch_record(r)}, scr); }

    sf::Bytes bytes;
    CUSTOM_SWITCH sw{};
};

// Every action code decodes with its own record length: the record is
// consumed exactly to the length its head frames.
TEST_F(SwitchCompileTest, EveryActionCodeDecodesWithItsRecordLength) {
    // One encoded device per access width: dv for the codes followed by a word, dd for those
    // followed by a dword, db for the plain bit codes.
    const sf::Bytes dv = dev_bytes(sw_dev(D, 10));
    const sf::Bytes dd = dev_bytes(sw_dev(DD, 10));
    const sf::Bytes db = dev_bytes(sw_dev(M, 10));
    struct Case {
        uint8_t code;
        sf::Bytes rest;
    };
    // The bytes that follow each code. 0x1B is listed twice because its length depends on its
    // first byte: 1 stands alone, while 2 is followed by three more bytes.
    const std::vector<Case> cases = {
        {0x00, db}, {0x01, db}, {0x02, db}, {0x03, db}, {0x04, cat({dv, word(7)})},
        {0x05, cat({dv, word(7), dv})}, {0x0E, cat({dv, word(7), dv})}, {0xA5, cat({dv, word(7), dv})},
        {0x8E, cat({dv, word(7), dv})}, {0xAE, cat({dv, word(7), dv})}, {0x14, cat({dd, dword(7)})},
        {0x15, cat({dd, dword(7), dd})}, {0x1E, cat({dd, dword(7), dd})}, {0xB5, cat({dd, dword(7), dd})},
        {0x9E, cat({dd, dword(7), dd})}, {0xBE, cat({dd, dword(7), dd})}, {0x30, cat({dv, {1, 5, 2}})},
        {0x31, cat({dv, {1, 5, 2}})}, {0x07, {0, 3, 0}}, {0x08, {}}, {0x32, {0xE0, 0xFF, 0}}, {0x0B, {2}},
        {0x1B, {1}}, {0x1B, {2, 0, 5, 0}}, {0x2B, {1}}, {0x3B, {1}}, {0x4B, {}}, {0x5B, {}}, {0x6B, {}},
        {0x7B, {}}, {0x70, {3}}, {0x71, {3, 0}}, {0x72, {3, 0}}, {0x73, {}}, {0x0A, word(1)}, {0x1A, word(1)},
        {0x2A, word(1)}, {0x3A, word(1)}, {0x4A, word(1)}, {0x5A, word(1)}, {0x6A, word(1)}, {0x20, {0x31}},
        {0x21, {2}}, {0x09, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(c.code));
        SwitchRecord r;
        // 0xCC announces a list and 2 is its count. The trailing 0x08 carries no data and acts as
        // a marker: if the tested action were read with a wrong length, the second slot would hold
        // some other byte as its code.
        r.actions = cat({{0xCC, 2}, action(c.code, c.rest), action(0x08)});
        const sf::Bytes rec = switch_record(r);
        EXPECT_EQ(decode(rec), rec.size());
        EXPECT_EQ(sw.num_multi_function, 2);
        EXPECT_EQ(sw.mode_movement[0].mode_movement_code, c.code);
        EXPECT_EQ(sw.mode_movement[1].mode_movement_code, 0x08);
        EXPECT_EQ(sw.refused, 0);
    }
}

TEST_F(SwitchCompileTest, ActionFieldsAreDecodedBigEndian) {
    SwitchRecord r;
    // Four actions with different layouts, each filled with distinct bytes so that a swapped or
    // shifted byte changes the result.
    r.actions = cat({{0xCC, 4}, action(0x15, cat({dev_bytes(sw_dev(DD, 20)), dword(0x01020304), dev_bytes(sw_dev(DD, 30))})),
                     action(0x07, {0x01, 0x02, 0x03}), action(0x31, cat({dev_bytes(sw_dev(D, 9)), {1, 3, 7}})),
                     action(0x1B, {2, 0, 5, 9})});
    const sf::Bytes rec = switch_record(r);
    ASSERT_EQ(decode(rec), rec.size());
    EXPECT_EQ(sw.main_modemovement, 0xCC);
    EXPECT_EQ(sw.mode_movement[0].value_dword, 0x01020304u);
    EXPECT_TRUE(same_device(sw.mode_movement[0].outputdevice_plc, make_test_device(DD, 20)));
    EXPECT_TRUE(same_device(sw.mode_movement[0].originadddevice_plc, make_test_device(DD, 30)));
    // Three bytes joined high byte first: 0x01, 0x02, 0x03 give 0x010203.
    EXPECT_EQ(sw.mode_movement[1].no_image, 0x010203u);
    EXPECT_EQ(sw.mode_movement[2].no_digit, 1);
    // Decoding keeps the two limits in record order, even though 3 is below 7. They are put in
    // order when the entry is compiled, which ADigitSwitchStoresItsLimitsOrdered checks.
    EXPECT_EQ(sw.mode_movement[2].value_max, 3);
    EXPECT_EQ(sw.mode_movement[2].value_min, 7);
    // The first data byte goes into logout_screenchange and the other three into no_image, so {2,
    // 0, 5, 9} gives 2 and 0x000509.
    EXPECT_EQ(sw.mode_movement[3].logout_screenchange, 2);
    EXPECT_EQ(sw.mode_movement[3].no_image, 0x000509u);
    // The touch area as read (landscape).
    EXPECT_EQ(sw.attribute_touchsw.touchswitch.Startx, 100);
    EXPECT_EQ(sw.attribute_touchsw.touchswitch.Endy, 49);
}

// Without the 0xCC head and count, the byte in the head position serves twice: as
// main_modemovement and as the code of a list of one action.
TEST_F(SwitchCompileTest, ASingleActionHeadIsTheActionsCode) {
    SwitchRecord r;
    r.actions = action(0x04, cat({dev_bytes(sw_dev(D, 3)), word(0x1234)}));
    const sf::Bytes rec = switch_record(r);
    ASSERT_EQ(decode(rec), rec.size());
    EXPECT_EQ(sw.main_modemovement, 0x04);
    EXPECT_EQ(sw.num_multi_function, 1);
    EXPECT_EQ(sw.mode_movement[0].value_word, 0x1234);
}

TEST_F(SwitchCompileTest, PartCodes51To53) {
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(M, 1));
    // Both bytes hold two 4-bit values. Security 0x52 gives operate level 5 and display level 2;
    // denial 0x12 gives denied_action 1 and login_num 2.
    r.security = 0x52;
    r.denial = 0x12;
    for (uint8_t code : {51, 52}) {
        r.code = code;
        const sf::Bytes rec = switch_record(r);
        ASSERT_EQ(decode(rec), rec.size()) << int(code);
        EXPECT_EQ(sw.main_modemovement, 0x00);
        EXPECT_EQ(sw.security_info.denied_action, 1);
        EXPECT_EQ(sw.security_info.login_num, 2);
    }
    // 53: no action, interlock, touch area, reverse attribute, sound or
    // denial; the show flag, reversals, security and display data remain.
    r.code = 53;
    r.show = 1;
    r.show_cond.code = 0x00;
    r.show_cond.dev = sw_dev(M, 8);
    r.normal = 1;
    const sf::Bytes rec = switch_record(r);
    ASSERT_EQ(decode(rec), rec.size());
    EXPECT_EQ(sw.main_modemovement, 0xFF);
    EXPECT_EQ(sw.num_multi_function, 1);
    EXPECT_EQ(sw.shownoshow, 1);
    EXPECT_EQ(sw.reversal_normal.code, 1);
    EXPECT_EQ(sw.security_info.level_security_display, 2);
    EXPECT_EQ(sw.security_info.level_security_operate, 5);
    EXPECT_EQ(sw.security_info.denied_action, 0);
    // The display block comes last in the record, so a correct start x here also shows that the
    // skipped fields did not shift what follows them.
    EXPECT_EQ(sw.display_data.header.part_area.Startx, 100);
}

TEST_F(SwitchCompileTest, DenialFromTheConfigurationAndTheTopLevelOfCode3B) {
    // The record's denial byte 0x35 would split into 3 and 5. The result must be 2 and 7 instead,
    // taken from this configuration.
    machine_config.security_config.denied_action = 2;
    machine_config.security_config.login_num = 7;
    SwitchRecord r;
    r.actions = action(0x3B, {1});
    r.security = 0x21;
    r.denial = 0x35;
    const sf::Bytes rec = switch_record(r);
    ASSERT_EQ(decode(rec), rec.size());
    EXPECT_EQ(sw.security_info.denied_action, 2);
    EXPECT_EQ(sw.security_info.login_num, 7);
    // Security 0x21 alone would give operate level 2. Action code 0x3B raises it to 15 and leaves
    // the display level at 1.
    EXPECT_EQ(sw.security_info.level_security_operate, 15);
    EXPECT_EQ(sw.security_info.level_security_display, 1);
}

TEST_F(SwitchCompileTest, MoreThan32ActionsRefuseThePartButConsumeIt) {
    SwitchRecord r;
    // A list head with a count of 33, one above the limit. Each action is the single byte 0x08, so
    // the record stays well formed and the count is the reason for the refusal.
    sf::Bytes acts{0xCC, 33};
    for (int i = 0; i < 33; ++i) acts.push_back(0x08);
    r.actions = acts;
    const sf::Bytes rec = switch_record(r);
    // A refused part must still be consumed in full, because a reader that stopped early would
    // lose the start of the next part.
    EXPECT_EQ(decode(rec), rec.size());
    EXPECT_EQ(sw.refused, 1);
    // Drops the bound that decode() set on its own buffer before compile_switch() analyses a
    // different one.
    clear_analysis_bound();
    // A refused part does not fail the screen: compilation returns OK and the part simply
    // contributes no entries.
    ASSERT_EQ(compile_switch(r), OK);
    EXPECT_TRUE(screen_entries().empty());
}

TEST_F(SwitchCompileTest, ALongNameIsCutToTheFieldAndSteppedOverWhole) {
    SwitchRecord r;
    r.name = std::string(200, 'N');
    r.actions = action(0x08);
    const sf::Bytes rec = switch_record(r);
    EXPECT_EQ(decode(rec), rec.size());
    // byte_partname keeps the full length from the record, not the stored length. Stepping over
    // the name needs all 200 bytes; otherwise the next fields would be read from the remaining 'N'
    // characters.
    EXPECT_EQ(sw.byte_partname, 200);
    EXPECT_EQ(sw.name_part[127], 'N');
    EXPECT_EQ(sw.main_modemovement, 0x08);
}

TEST_F(SwitchCompileTest, UpdateAndDeleteNamesOnThePasswordScreens) {
    auto utf16 = [](const std::string& s) {
        // Begins with one zero byte, then follows each character with another, so "DEL" becomes
        // the 7 bytes 00 44 00 45 00 4C 00. The name's length byte counts these zeros too.
        std::string out(1, '\0');
        for (char c : s) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    };
    SwitchRecord r;
    r.actions = action(0x08);
    struct Case {
        uint16_t scr;
        std::string name;
        uint8_t want;
    };
    // The same action 0x08 turns into another code depending on both screen and name: UPDATE gives
    // 0x4B on 0xE201 but 0x5B on 0xE200. On user screen 1 the name has no effect and 0x08 stays.
    for (const Case& c : std::vector<Case>{{0xE201, utf16("UPDATE"), 0x4B}, {0xE200, utf16("UPDATE"), 0x5B},
                                           {0xE201, utf16("DEL"), 0x7B}, {1, utf16("UPDATE"), 0x08}}) {
        // Decoding itself looks at the current screen number. compile_parts() would set it, but
        // decode() does not, so the test has to.
        curr_screen.screen_no = c.scr;
        r.name = c.name;
        const sf::Bytes rec = switch_record(r);
        ASSERT_EQ(decode(rec), rec.size());
        EXPECT_EQ(sw.mode_movement[0].mode_movement_code, c.want) << std::hex << c.scr;
        clear_analysis_bound();
    }
}

// The momentary switch of the sample project.
TEST_F(SwitchCompileTest, TheSampleMomentarySwitch) {
    SwitchRecord r;
    r.actions = bit_action(0x02, sw_dev(M, 100));
    ASSERT_EQ(compile_switch(r), OK);
    const auto e = screen_entries();
    ASSERT_EQ(e.size(), 6u);
    // Later offsets are given relative to the first entry, as running sums of the lengths before
    // them: 19 for the redraw entry, then kDraw, then 28 for each of the two touch entries.
    const size_t o = e[0].offset;
    EXPECT_EQ(e[0], (ScanEntry{o, 19, 0x90, EXT_REDRAW_PARTS, 0x42}));
    EXPECT_EQ(e[1], (ScanEntry{o + 19, int16_t(kDraw), 0x81, 0, 0x86}));
    EXPECT_EQ(e[2], (ScanEntry{o + 19 + kDraw, 28, 0x82, 0, 0x02}));
    EXPECT_EQ(e[3], (ScanEntry{o + 47 + kDraw, 28, 0x84, 0, 0x03}));
    EXPECT_EQ(e[4], (ScanEntry{o + 75 + kDraw, int16_t(kWrite), 0x01, 0, 0x89}));
    EXPECT_EQ(e[5], (ScanEntry{o + 75 + kDraw + kWrite, int16_t(kWrite), 0x01, 0, 0x88}));

    const uchar* drawing = scan_at(e[1].offset);
    // The display box {100, 49, 59, 29} holds a start point and then width and height less one,
    // which makes 60 by 30 pixels.
    EXPECT_EQ(entry_u32(drawing, 9), 60u * 30u * uint32_t(sizeof(FBMEM)));
    // A margin of 8 moves the start (100, 49) to (108, 57). The end is 59 to the right and 29 up
    // from there: 108 + 59 = 167 and 57 - 29 = 28.
    const RECT want{{108, 57}, {167, 28}};
    EXPECT_EQ(std::memcmp(drawing + 13, &want, 8), 0);
    EXPECT_EQ(drawing[30], 1);  // Type_Switch
    EXPECT_EQ(drawing[31], 1);  // show_status
    // Links are distances from the start of the entry that holds them. 19 is the redraw entry's
    // own length, so this one leads to the drawing entry right behind it.
    EXPECT_EQ(entry_link(scan_at(e[0].offset), 14), 19);

    const uchar* on = scan_at(e[2].offset);
    // The touch box (100, 20) to (159, 49) is moved by the same margin of 8, and its end is then
    // lowered by one: 159 + 8 - 1 = 166 and 49 + 8 - 1 = 56.
    EXPECT_EQ(entry_u16(on, 6), 108);  // touch area start x, y; end x, y
    EXPECT_EQ(entry_u16(on, 8), 28);
    EXPECT_EQ(entry_u16(on, 10), 166);
    EXPECT_EQ(entry_u16(on, 12), 56);
    EXPECT_EQ(on[14], 0x02);
    EXPECT_EQ(on[15], 0x05);
    EXPECT_EQ(on[20], 1);  // Flag_next_com
    EXPECT_EQ(on[21], 1);
    EXPECT_EQ(on[22], 1);
    // Leads past this entry, the touch-off entry and the release write to the press write, which
    // is laid down last.
    EXPECT_EQ(entry_link(on, 23), 28 + 28 + kWrite);
    EXPECT_EQ(on[27], 0);

    const uchar* off = scan_at(e[3].offset);
    // The release write directly follows the touch-off entry, so its distance is just that entry's
    // 28 bytes.
    EXPECT_EQ(entry_link(off, 23), 28);
    EXPECT_EQ(off[21], 1);

    const uchar* release = scan_at(e[4].offset);
    EXPECT_EQ(release[6], 0x02);
    EXPECT_EQ(release[7 + kSwDev], 0);                       // access size
    EXPECT_EQ(entry_u32(release, size_t(13 + kSwDev)), 0u);  // Value_Add
    EXPECT_EQ(release[17 + kSwDev], 0);                      // Flag_Onmode
    EXPECT_EQ(release[18 + kSwDev], 1);                      // For_Switch_TrueFalse

    const uchar* press = scan_at(e[5].offset);
    EXPECT_TRUE(same_device(entry_device(press, 7), make_test_device(M, 100)));
    EXPECT_EQ(entry_u32(press, size_t(13 + kSwDev)), 1u);
    // Points back one entry to the release write. The byte named on the next line, 25 or 24 with a
    // short device, equals 17 + kSwDev, which is the release entry's Flag_Onmode and starts at 0.
    EXPECT_EQ(entry_link(press, size_t(21 + kSwDev)), -kWrite);
    EXPECT_EQ(press[25 + kSwDev], 25 - kSwShort);
}

// Access size, constant, entry kind and Switch_Type of each action code.
TEST_F(SwitchCompileTest, ActionEntriesByCode) {
    const sf::Bytes dv = dev_bytes(sw_dev(D, 10));
    const sf::Bytes dd = dev_bytes(sw_dev(DD, 10));
    const sf::Bytes db = dev_bytes(sw_dev(M, 10));
    struct Case {
        uint8_t code;
        sf::Bytes rest;
        int16_t bytes;     // the action entry
        uint16_t func;
        int size;          // access size of a write entry (-1: not one)
        uint32_t constant;
        uint8_t type;      // the main touch-on entry's Switch_Type
    };
    const int16_t w = int16_t(kWrite);
    // Code 0x20 appears twice because its data byte, not just the code, decides the Switch_Type:
    // 0x31 gives 1 and 0x0D gives 5.
    const std::vector<Case> cases = {
        {0x00, db, w, 0x88, 0, 1, 5},
        {0x01, db, w, 0x88, 0, 0, 5},
        {0x04, cat({dv, word(0x1234)}), w, 0x88, 2, 0x1234, 5},
        {0x14, cat({dd, dword(0x12345678)}), w, 0x88, 4, 0x12345678, 5},
        {0x07, {0, 3, 0}, 10, 0x9C, -1, 0, 5},
        {0x08, {}, 7, 0xA0, -1, 0, 5},
        {0x0B, {2}, 8, 0xA8, -1, 0, 5},
        {0x1B, {1}, 11, 0xA9, -1, 0, 5},
        {0x2B, {1}, 8, 0xAA, -1, 0, 5},
        {0x4B, {}, 7, 0xAB, -1, 0, 5},
        {0x5B, {}, 7, 0xAC, -1, 0, 5},
        {0x6B, {}, 7, 0xAD, -1, 0, 5},
        {0x7B, {}, 7, 0xAE, -1, 0, 5},
        {0x70, {3}, 11, 0xA6, -1, 0, 5},
        {0x71, {3, 0}, 14, 0xA5, -1, 0, 5},
        {0x73, {}, 7, 0xB1, -1, 0, 5},
        {0x1A, word(1), 7, 0x91, -1, 0, 1},
        {0x5A, word(1), 6, 0x94, -1, 0, 1},
        {0x20, {0x31}, w, 0x88, 0, 0, 1},
        {0x20, {0x0D}, w, 0x88, 0, 0, 5},
        {0x21, {2}, w, 0x88, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(c.code));
        // Each case starts from an empty table; otherwise the entries of the previous case would
        // add to the count and move the indices used below.
        init_scanning();
        init_global_scantable();
        SwitchRecord r;
        r.actions = action(c.code, c.rest);
        ASSERT_EQ(compile_switch(r), OK);
        const auto e = screen_entries();
        // Redraw, drawing, main touch-on and action, in that order. None of these codes needs an
        // origin or a second touch entry, so the action is at index 3.
        ASSERT_EQ(e.size(), 4u);
        EXPECT_EQ(e[3].tbl_bytes, c.bytes);
        EXPECT_EQ(e[3].func_code, c.func);
        EXPECT_EQ(e[3].tbl_attr, 0x01);
        const uchar* act = scan_at(e[3].offset);
        // Entries of the other kinds are at most 14 bytes long, so the write entry's offsets from
        // 7 + kSwDev on would read past most or all of them.
        if (c.size >= 0) {
            EXPECT_EQ(act[7 + kSwDev], c.size);
            EXPECT_EQ(entry_u32(act, size_t(13 + kSwDev)), c.constant);
        }
        EXPECT_EQ(scan_at(e[2].offset)[15], c.type);
    }
}

TEST_F(SwitchCompileTest, AlternateAndBcdAddReadTheirOriginFirst) {
    SwitchRecord r;
    // Code 0x03 carries a single device, which is both its target and its origin. Code 0x05 names
    // a separate origin behind its constant, here D 30 for the target D 20.
    r.actions = cat({{0xCC, 2}, bit_action(0x03, sw_dev(M, 5)),
                     action(0x05, cat({dev_bytes(sw_dev(D, 20)), word(5), dev_bytes(sw_dev(D, 30))}))});
    ASSERT_EQ(compile_switch(r), OK);
    const auto e = screen_entries();
    // redraw, drawing, main touch-on (2 links), touch-on, origin, action,
    // touch-on, origin, action
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x86, 0x02, 0x02, 0x3E, 0x88, 0x02, 0x3E, 0x88}));
    ASSERT_EQ(e.size(), 9u);
    // A main touch-on entry has 23 bytes plus 5 for each linked action: 23 + 2 * 5 = 33.
    EXPECT_EQ(e[2].tbl_bytes, 33);
    const uchar* main_on = scan_at(e[2].offset);
    // The main entry links straight to the action entries, passing over the extra touch-on and
    // origin entries that prepare them.
    EXPECT_EQ(entry_link(main_on, 23), long(e[5].offset - e[2].offset));
    EXPECT_EQ(entry_link(main_on, 28), long(e[8].offset - e[2].offset));
    const uchar* on1 = scan_at(e[3].offset);
    // Flag_next_com is clear in the extra touch-on entry, which links to the origin entry right
    // behind it rather than to the action.
    EXPECT_EQ(on1[20], 0);
    EXPECT_EQ(entry_link(on1, 23), 28);
    const uchar* origin1 = scan_at(e[4].offset);
    EXPECT_EQ(e[4].tbl_bytes, kOrigin);
    EXPECT_TRUE(same_device(entry_device(origin1, 6), make_test_device(M, 5)));
    EXPECT_EQ(origin1[6 + kSwDev], 0);
    EXPECT_EQ(entry_link(origin1, size_t(24 - 2 * kSwShort)), kOrigin);
    // Names the byte of the action entry that the origin's link aims at. 17 - kSwShort equals 9 +
    // kSwDev, four bytes in front of the constant at 13 + kSwDev.
    EXPECT_EQ(origin1[28 - 2 * kSwShort], 17 - kSwShort);
    const uchar* origin2 = scan_at(e[7].offset);
    EXPECT_TRUE(same_device(entry_device(origin2, 6), make_test_device(D, 30)));
    // The access size follows the origin device: 2 for this word device, 0 for the bit device
    // above.
    EXPECT_EQ(origin2[6 + kSwDev], 2);
    const uchar* add = scan_at(e[8].offset);
    EXPECT_EQ(add[7 + kSwDev], 2);
    EXPECT_EQ(entry_u32(add, size_t(13 + kSwDev)), 5u);
}

TEST_F(SwitchCompileTest, ThreeActionsAreLinkedFromOneMainTouchOnEntryInSlotOrder) {
    SwitchRecord r;
    r.actions = cat({{0xCC, 3}, bit_action(0x00, sw_dev(M, 1)), bit_action(0x01, sw_dev(M, 2)),
                     action(0x04, cat({dev_bytes(sw_dev(D, 10)), word(7)}))});
    ASSERT_EQ(compile_switch(r), OK);
    const auto e = screen_entries();
    // redraw, drawing, the main touch-on entry, then the three write entries:
    // none of these actions starts from a device's value or is momentary.
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x42, 0x86, 0x02, 0x88, 0x88, 0x88}));
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[2].tbl_bytes, 23 + 3 * 5);
    const uchar* main_on = scan_at(e[2].offset);
    EXPECT_EQ(main_on[20], 1);  // Flag_next_com
    EXPECT_EQ(main_on[21], 3);  // num_multi_function
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each link slot takes 5 bytes: a 4-byte distance and one byte for the position inside the
        // target. The slots thus begin at 23, 28 and 33.
        const size_t link = 23 + 5 * i;
        // With 8-byte devices the distances are 38, 72 and 106: the main entry's own 38 bytes,
        // then one more 34-byte write entry each time.
        EXPECT_EQ(entry_link(main_on, link), long(e[3 + i].offset - e[2].offset));
        EXPECT_EQ(main_on[link + 4], 0);  // Address_Write: the entry's head
    }
    struct Want {
        uint8_t code;
        uint8_t size;
        uint32_t constant;
    };
    const Want want[3] = {{0x00, 0, 1}, {0x01, 0, 0}, {0x04, 2, 7}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uchar* a = scan_at(e[3 + i].offset);
        EXPECT_EQ(e[3 + i].tbl_bytes, kWrite);
        EXPECT_EQ(a[6], want[i].code);
        EXPECT_EQ(a[7 + kSwDev], want[i].size);
        EXPECT_EQ(entry_u32(a, size_t(13 + kSwDev)), want[i].constant);
    }
}

TEST_F(SwitchCompileTest, ADigitSwitchStoresItsLimitsOrdered) {
    SwitchRecord r;
    // The data bytes are digit position 1, then a maximum of 3 and a minimum of 7. Compiling swaps
    // the limits, so the entry holds 7 and 3, and the stopper is cleared as a trace of the swap.
    r.actions = action(0x30, cat({dev_bytes(sw_dev(D, 9)), {1, 3, 7}}));
    ASSERT_EQ(compile_switch(r), OK);
    const auto e = screen_entries();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[5].func_code, 0x9A);
    EXPECT_EQ(e[5].tbl_bytes, 30 - kSwShort);
    const uchar* d = scan_at(e[5].offset);
    EXPECT_EQ(d[7 + kSwDev], 2);
    EXPECT_EQ(int32_t(entry_u32(d, size_t(13 + kSwDev))), 1);
    EXPECT_EQ(d[17 + kSwDev], 1);  // Digit_Position
    EXPECT_EQ(d[18 + kSwDev], 7);  // Value_Max
    EXPECT_EQ(d[19 + kSwDev], 3);  // Value_Min
    EXPECT_EQ(d[20 + kSwDev], 0);  // Stopper: the record had them reversed
    EXPECT_EQ(d[21 + kSwDev], 1);
}

TEST_F(SwitchCompileTest, ShowConditionInterlockAndReverseOnTouch) {
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(M, 1));
    r.show = 1;
    r.show_cond.code = 0x00;
    r.show_cond.dev = sw_dev(M, 2);
    r.interlock = 1;
    r.interlock_cond.code = 0x00;
    r.interlock_cond.dev = sw_dev(M, 3);
    r.reverse_on_touch = 1;
    ASSERT_EQ(compile_switch(r), OK);
    const auto e = screen_entries();
    // touch-off, show chain, interlock chain, touch-on; show chain of the
    // drawing; redraw, drawing; show chain, interlock chain, main touch-on,
    // action
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x03, 0x23, 0x60, 0x12, 0x43, 0x02, 0x23, 0x60, 0x42, 0x86,
                                                         0x23, 0x60, 0x12, 0x43, 0x02, 0x88}));
    ASSERT_EQ(e.size(), 16u);
    // The drawing entry is the shared target of the touch-state entries and of its own show chain,
    // so the links below are measured to this offset even from entries laid down before it.
    const size_t draw = e[9].offset;
    const uchar* drawing = scan_at(draw);
    EXPECT_EQ(drawing[24], 1);  // Attribute_Reversal
    // The touch-state entries write Status_Touch of the drawing entry.
    EXPECT_EQ(entry_link(scan_at(e[0].offset), 23), long(draw - e[0].offset));
    EXPECT_EQ(scan_at(e[0].offset)[27], 25);
    EXPECT_EQ(entry_link(scan_at(e[5].offset), 23), long(draw - e[5].offset));
    EXPECT_EQ(scan_at(e[5].offset)[27], 25);
    // Show chains: the touch-on's show_status, the drawing's show_status,
    // the main touch-on's show_status.
    EXPECT_EQ(entry_link(scan_at(e[2].offset), 19), long(e[5].offset - e[2].offset));
    EXPECT_EQ(scan_at(e[2].offset)[23], 22);
    EXPECT_EQ(entry_link(scan_at(e[7].offset), 19), long(draw - e[7].offset));
    EXPECT_EQ(scan_at(e[7].offset)[23], 31);
    EXPECT_EQ(entry_link(scan_at(e[11].offset), 19), long(e[14].offset - e[11].offset));
    EXPECT_EQ(scan_at(e[11].offset)[23], 22);
    // The interlock's compare switches the entry right behind it.
    EXPECT_EQ(entry_link(scan_at(e[13].offset), 19), kCompare);
    EXPECT_EQ(e[12].tbl_bytes, kFetch);
}

TEST_F(SwitchCompileTest, ReversalAndPictureSelectorPointAtTheDrawingEntry) {
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(M, 1));
    r.normal = 1;
    r.replace_mode = 0x03;  // direct by a word device
    sf::Writer w(kSwForm);
    w.u16(2).dev(sw_dev(D, 40)).u8(0);
    r.replace_block = w.bytes();
    // The direct kind's display block holds one size per picture.
    std::vector<sf::Bytes> parts;
    {
        // Built by hand because switch_record() writes a display block of another kind for replace
        // mode 0x03. The fields must keep that function's order: name, replace block, actions,
        // interlock, touch area, show flag, reverse and sound, reversals, security, denial,
        // display.
        sf::Part q(34, kSwForm);
        q.u16(0).u8(2).text("SW").u8(0x03).raw(r.replace_block);
        q.raw(r.actions).u8(0).u8(1).u16(100).u16(20).u16(159).u16(49).u8(0).u8(0).u8(0);
        q.reverse_normal(1).reverse_condition(0);
        q.u8(0).u8(0);
        // Two sizes, matching the two directory rows that compile_parts() adds by default.
        q.display_direct(0, r.area, {16, 16});
        parts.push_back(q.end());
    }
    ASSERT_EQ(compile_parts(parts), OK);
    const auto e = screen_entries();
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x7C, 0x0E, 0x42, 0x86, 0x02, 0x88}));
    ASSERT_EQ(e.size(), 6u);
    const size_t draw = e[3].offset;
    // Both pictures are stored in the one drawing entry: 32 + 2 * 22 = 76 bytes, or 78 with short
    // device references.
    EXPECT_EQ(e[3].tbl_bytes, 32 + 2 * (22 + kSwShort));
    const uchar* control = scan_at(e[0].offset);
    // The reversal control and the selector are laid down before the drawing entry and link
    // forward to it. The byte after each link picks the field: 23 for the reversal state and 28
    // for the selector.
    EXPECT_EQ(entry_link(control, 8), long(draw - e[0].offset));
    EXPECT_EQ(control[12], 23);  // Status_Reversal
    const uchar* sel = scan_at(e[1].offset);
    EXPECT_EQ(e[1].tbl_bytes, 27 - kSwShort);
    EXPECT_EQ(e[1].tbl_attr, 0x88);
    EXPECT_EQ(sel[6 + kSwDev], 2);
    EXPECT_EQ(entry_link(sel, size_t(22 - kSwShort)), long(draw - e[1].offset));
    EXPECT_EQ(sel[26 - kSwShort], 28);
    EXPECT_EQ(scan_at(draw)[8], 1);  // Flag_Reference_Device
}

TEST_F(SwitchCompileTest, ScreenChangeAndSystemMenuCodes) {
    struct Case {
        uint16_t scr;
        uint8_t code;
        sf::Bytes screen;
        uint16_t func;
        int16_t bytes;
        sf::Bytes want;  // the entry's bytes behind the code
    };
    // The current screen changes the result. On 0xE010 the first byte of the target drops from
    // 0xE0 to 0xC0, while the same kind of target is stored unchanged from user screen 1.
    const std::vector<Case> cases = {
        {1, 0x07, {0x00, 0x05, 0x00}, 0x9C, 10, {0x00, 0x05, 0x00}},
        {0xE010, 0x07, {0xE0, 0x05, 0x00}, 0x9C, 10, {0xC0, 0x05, 0x00}},  // lowered on a system-menu screen
        {0xE500, 0x07, {0x00, 0x03, 0x00}, 0x9C, 10, {0x00, 0x03, 0x00}},
        {1, 0x32, {0xE0, 0xFF, 0x07}, 0x9C, 10, {0xE0, 0xFF, 0x07}},       // a user screen: a screen change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.scr << " " << int(c.code));
        init_scanning();
        init_global_scantable();
        SwitchRecord r;
        r.actions = action(c.code, c.screen);
        ASSERT_EQ(compile_switch(r, c.scr), OK);
        const auto e = screen_entries();
        ASSERT_FALSE(e.empty());
        // The action is the last entry laid down, so it is found from the end, whatever number of
        // entries the kind of screen puts in front of it.
        EXPECT_EQ(e.back().func_code, c.func);
        EXPECT_EQ(e.back().tbl_bytes, c.bytes);
        const uchar* a = scan_at(e.back().offset);
        EXPECT_EQ(a[6], c.code);
        EXPECT_EQ(sf::Bytes(a + 7, a + 10), c.want);
    }
    // On a system-function screen code 0x32 runs the function its name
    // names (the stand-in function table gives 0 and no device).
    init_scanning();
    init_global_scantable();
    SwitchRecord r;
    r.actions = action(0x32, {0xE0, 0xFF, 0});
    ASSERT_EQ(compile_switch(r, 0xE210), OK);
    const auto e = screen_entries();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().tbl_bytes, 15 - kSwShort);
}

TEST_F(SwitchCompileTest, ASwitchOutsideTheCanvasLeavesNoEntries) {
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(M, 1));
    // Only the display area is moved out to x = 2000; the touch area keeps its default inside the
    // screen. The display area is therefore what decides that the switch is dropped.
    r.area = sf::Box{2000, 49, 20, 20};
    ASSERT_EQ(compile_parts({switch_record(r)}, 1, 2, 1040), OK);
    EXPECT_TRUE(screen_entries().empty());
    // Before version 1040 the switch is kept.
    init_scanning();
    init_global_scantable();
    ASSERT_EQ(compile_parts({switch_record(r)}, 1, 2, 1039), OK);
    EXPECT_EQ(screen_entries().size(), 4u);
}

TEST_F(SwitchCompileTest, TouchBeepGetsItsOwnTouchEntryAndSound) {
    // The fixture clears these flags for each test, so the beep has to be switched on here as well
    // as in the record's own sound byte.
    machine_config.various_config.flags = 0x01;
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(M, 1));
    r.sound = 1;
    ASSERT_EQ(compile_switch(r), OK);
    const auto e = screen_entries();
    EXPECT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x02, 0x97, 0x42, 0x86, 0x02, 0x88}));
    // The touch entry and the sound entry come first, followed by the same four entries a plain
    // bit switch produces.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(scan_at(e[0].offset)[16], 1);  // is_rumble_beep
    EXPECT_EQ(scan_at(e[0].offset)[20], 0);
    EXPECT_EQ(e[1].tbl_bytes, 7);
}

TEST_F(SwitchCompileTest, PortraitSwapsTheTouchAreasYAndTurnsIt) {
    SwitchRecord r;
    r.actions = bit_action(0x00, sw_dev(M, 1));
    // The box has its larger y first. Decoding in portrait exchanges the two, so Starty becomes 20
    // and Endy 50, while x stays 10 to 30.
    r.touch = sf::Box{10, 50, 30, 20};
    is_vertical_type = TRUE;
    const sf::Bytes rec = switch_record(r);
    ASSERT_EQ(decode(rec), rec.size());
    const COORDINATES_REAL& a = sw.attribute_touchsw.touchswitch;
    EXPECT_EQ(a.Startx, 10);
    EXPECT_EQ(a.Starty, 20);
    EXPECT_EQ(a.Endx, 30);
    EXPECT_EQ(a.Endy, 50);
    // Turned: (W - 1 - y, x), moved by the margin, the end lowered by one.
    const int w1 = model::lcd_width - 1;
    // The touch entry is made directly here, without compile_parts(), so the test itself has to
    // point the write position at the start of the screen table.
    NexttableAddress = get_screen_scantable();
    uchar* on = Make_Scantable_Switch_Touchonoff_(1, &sw, SWITCH_TYPE_SCREEN, 1, 0);
    ASSERT_NE(on, nullptr);
    // x comes from the old y and y from the old x. Because x is counted down from the right edge,
    // the start (y = 20) ends up to the right of the end (y = 50), and the end's lowering by one
    // applies to both axes.
    EXPECT_EQ(int16_t(entry_u16(on, 6)), w1 - 20 + 8);
    EXPECT_EQ(int16_t(entry_u16(on, 8)), 10 + 8);
    EXPECT_EQ(int16_t(entry_u16(on, 10)), w1 - 50 + 8 - 1);
    EXPECT_EQ(int16_t(entry_u16(on, 12)), 30 + 8 - 1);
}

}  // namespace
