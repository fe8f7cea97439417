// Flowing messages: the compile of the flowing-display file, the
// start-device watcher and the runner.
#include <algorithm>

#include "compiler/flowingdata_to_scantable.h"
#include "compiler/scantable_build.h"
#include "scan/scan_flowdisplay.h"
#include "scansupport/scan_entries.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "support/test_root.h"
#include "wrdev_fixture.h"

namespace {

// One message of a flowing-display file: its number and its bitmaps, one
// per language flagged in `languages`.
struct FlowMsg {
    uint16_t no;
    // Bit n stands for language n; the number of set bits should equal the size of bitmap_bytes.
    uint16_t languages = 0x0001;
    // Bit n says that the bitmap of language n is packed.
    uint16_t packed = 0;
    std::vector<uint32_t> bitmap_bytes{4};
    // Bit 0 selects the longer detail block, in which the colour lies further back.
    uint8_t kind = 0;
    wsf::Rgb back{10, 20, 30};
};

struct FlowFile {
    std::vector<FlowMsg> msgs;
    uint8_t select_viewdevice = 0;
    wsf::Dev device = wd_dev(TEST_WORD_TYPE, 300);
    uint8_t status_run = 0;
    uint16_t count_override = 0;  // n in the head when not 0
};

// Offsets of the parts of a built file.
struct FlowLayout {
    // Both offsets count from the start of the file, not from the body.
    size_t bitmaps;
    size_t block;
};

// Builds the parts in separate writers, because the head needs the total size of the bitmaps
// before they are written. The body is then the head, the records, the bitmaps, the information
// block and the details, and the two offsets are noted as the body grows.
std::vector<uint8_t> flowing_file(const FlowFile& ff, FlowLayout* layout = nullptr) {
    wsf::Writer info(kWdForm), bitmaps(kWdForm), block(kWdForm), details(kWdForm);
    // Each bitmap is filled with its own byte, so neighbouring bitmaps differ in content.
    uint8_t fillbyte = 1;
    for (const FlowMsg& m : ff.msgs) {
        const auto k = uint8_t(m.bitmap_bytes.size());
        info.u16(m.no).u8(k);
        if (k == 0) {
            // A record without bitmaps has a fixed 2 + 1 + 10 = 13 bytes and no language flags.
            info.fill(10);
        } else {
            // A record with k bitmaps takes 7 + 8 * k bytes, so 15 for one: number, count,
            // languages and packed flags, then size, width and height for each bitmap.
            info.u16(m.languages).u16(m.packed);
            for (uint32_t b : m.bitmap_bytes) {
                info.u32(b).u16(8).u16(2);
                bitmaps.fill(b, fillbyte++);
            }
        }
        details.u16(m.no).u32(0).u8(2).text("ab");
        // The length must equal what follows it: 5 + 1 + 1 + 3 = 10 bytes for kind 0 and 5 + 1 + 5
        // + 3 = 14 when bit 0 is set.
        details.u8(0x41).u32((m.kind & 1) ? 14 : 10).fill(5).u8(m.kind).fill((m.kind & 1) ? 5 : 1).rgb(m.back);
    }
    block.u32(0).u8(0).fill(6).u16(1).u8(1).text("T").u8(0).u8(ff.select_viewdevice);
    // The device and its starting state are in the block only when select_viewdevice is 0;
    // otherwise the details follow at once.
    if (ff.select_viewdevice == 0) block.dev(ff.device).u8(ff.status_run);
    wsf::Writer body(kWdForm);
    // An override makes the head claim a number of messages other than that of the records; 0
    // means no override.
    const uint16_t n = ff.count_override != 0 ? ff.count_override : uint16_t(ff.msgs.size());
    body.u16(n).u32(uint32_t(bitmaps.size())).raw(info.bytes());
    // The 14 bytes are the file head that wd_data_file puts before the body.
    if (layout != nullptr) layout->bitmaps = 14 + body.size();
    body.raw(bitmaps.bytes());
    if (layout != nullptr) layout->block = 14 + body.size();
    body.raw(block.bytes()).raw(details.bytes());
    return wd_data_file(0x01, body.bytes());
}

std::vector<FlowMsg> numbered(int n) {
    std::vector<FlowMsg> v;
    // The number equals the position, and each message keeps the default single bitmap of 4 bytes.
    for (int i = 0; i < n; ++i) v.push_back(FlowMsg{uint16_t(i)});
    return v;
}

using Flowing = WrdevTest;

TEST_F(Flowing, TheCompileRegistersEveryMessageAndAppendsTheWatcherAndTheRunner) {
    FlowFile ff;
    ff.msgs = numbered(10);
    // One message of the longer kind in the middle, so that the ones behind it are read correctly
    // only if its length is honoured.
    ff.msgs[3].kind = 1;
    ff.msgs[3].back = {1, 2, 3};
    FlowLayout lay{};
    uchar* f = place(flowing_file(ff, &lay));
    ASSERT_EQ(FlowingdataToScantable(f, 1), 0);

    EXPECT_EQ(settings_services.flow_count, 10);
    ASSERT_EQ(settings_services.flow_messages.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const FlowMessage& m = settings_services.flow_messages[size_t(i)];
        EXPECT_EQ(m.num, i);
        // The bitmaps lie one after another, 4 bytes each: message 3 starts 12 bytes into the
        // bitmap part.
        EXPECT_EQ(m.bmp, f + lay.bitmaps + 4 * size_t(i));
        EXPECT_EQ(m.size.width, 8);
        EXPECT_EQ(m.size.height, 2);
    }
    ASSERT_EQ(settings_services.flow_details.size(), 10u);
    // Kind 1 carries its colour 11 bytes into the block, kind 0 7 bytes.
    EXPECT_EQ(settings_services.flow_details[3].char_type, 1);
    EXPECT_EQ(settings_services.flow_details[3].bgcolor.blue, 3);
    EXPECT_EQ(settings_services.flow_details[4].bgcolor.red, 10);
    EXPECT_EQ(settings_services.flow_details[4].bgcolor.blue, 30);

    const auto entries = read_scan_table();
    ASSERT_EQ(entries.size(), 2u);
    // The watcher stands at offset 0. Its length depends on the device form, and kWdShort takes
    // off what the shorter form saves.
    EXPECT_EQ(entries[0], (ScanEntry{0, int16_t(23 - kWdShort), 0x88, 0, 0x24}));
    EXPECT_EQ(entries[1], (ScanEntry{size_t(23 - kWdShort), 9, 0x10, EXT_FLOW_TIMER, 0x7D}));
    uchar* ref = scan_at(0);
    EXPECT_EQ(entry_u16(ref, offsetof(FLOW_DISP_REFDEVICE, number_of_flowdisp_data)), 10);
    EXPECT_TRUE(same_device(entry_device(ref, offsetof(FLOW_DISP_REFDEVICE, Reference_Device)),
                            wd_plc(TEST_WORD_TYPE, 300)));
    EXPECT_EQ(ref[offsetof(FLOW_DISP_REFDEVICE, Reference_Device) + sizeof(PLC_DEVICE)], 2);  // ceil(10 / 8)
    // The watcher links to the runner, which starts right behind it, so the link equals the
    // watcher's length.
    EXPECT_EQ(entry_link(ref, offsetof(FLOW_DISP_REFDEVICE, Address_Table)), 23 - kWdShort);
    EXPECT_EQ(ref[offsetof(FLOW_DISP_REFDEVICE, Address_Write)], 6);
    // The start device is read on every screen, as 2 bytes.
    ASSERT_FALSE(compiler_services.registrations.empty());
    EXPECT_EQ(compiler_services.registrations.back().bytes, 2);
    EXPECT_TRUE(compiler_services.registrations.back().watching);
    EXPECT_FALSE(machine_info.flow_lang_changing);
}

TEST_F(Flowing, TheStartDeviceSelectsTheLowestSetBitsMessage) {
    FlowFile ff;
    ff.msgs = numbered(10);
    const PLC_DEVICE dev = wd_plc(TEST_WORD_TYPE, 300);
    struct Case {
        uint8_t starting_state;
        uint16_t word;  // bytes 00 02 in device order: bit 9
        uint16_t selected;
    };
    // Bit 9 is bit 1 of the second byte: 8 + 1 = 9. Starting state 1 looks for a cleared bit
    // instead, and the lowest one in 0x0200 is bit 0. With state 0 and no bit set, there is no
    // message.
    const Case cases[] = {{0, 0x0200, 9}, {1, 0x0200, 0}, {0, 0x0000, FLOW_NO_MESSAGE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starting_state);
        // Each case starts with an empty table; otherwise the new entries would land behind those
        // of the case before and scan_at would return the old runner.
        init_scanning();
        init_global_scantable();
        ff.status_run = c.starting_state;
        ASSERT_EQ(FlowingdataToScantable(place(flowing_file(ff)), 1), 0);
        settings_services.flow_draws.clear();
        scan_fakes.cache.set(dev, c.word);
        scan_fakes.cache.set(device_plus(dev, 1), 0);
        // Runs the watcher, which stores its choice in the runner's entry.
        scanning(SCAN_CHANGE_DEVICE, 0);
        uchar* exec = scan_at(size_t(23 - kWdShort));
        EXPECT_EQ(entry_u16(exec, offsetof(FLOW_DISP_EXEC, No_Flow_Disp)), c.selected);
        // The next flowing-timer step scrolls the message selected.
        scanning(SCAN_EXTEND, EXT_FLOW_TIMER);
        if (c.selected != FLOW_NO_MESSAGE) {
            ASSERT_FALSE(settings_services.flow_draws.empty());
            // The 1 marks a step of the flowing timer.
            EXPECT_EQ(settings_services.flow_draws.back(), (std::pair<int, int>{c.selected, 1}));
        } else {
            EXPECT_TRUE(settings_services.flow_draws.empty());
        }
    }
}

TEST_F(Flowing, ClearedBitsRemoveTheMessageAndAnUnchangedSelectionKeepsScrolling) {
    FlowFile ff;
    ff.msgs = numbered(3);
    ASSERT_EQ(FlowingdataToScantable(place(flowing_file(ff)), 1), 0);
    const PLC_DEVICE dev = wd_plc(TEST_WORD_TYPE, 300);
    uchar* exec = scan_at(size_t(23 - kWdShort));
    // Bits 1 and 2 are set; the lower one wins, so message 1 is expected.
    scan_fakes.cache.set(dev, 0b110);
    scanning(SCAN_CHANGE_DEVICE, 0);
    EXPECT_EQ(entry_u16(exec, offsetof(FLOW_DISP_EXEC, No_Flow_Disp)), 1);
    EXPECT_EQ(settings_services.flow_disposals, 1);

    // A higher bit toggles: the same message, nothing marked.
    scan_fakes.cache.set(dev, 0b010);
    scanning(SCAN_CHANGE_DEVICE, 0);
    // The runner must not be marked as changed when the selection stays the same, or the message
    // would start over instead of scrolling on.
    EXPECT_EQ(exec[SCAN_TBL_ATTR_OFFSET] & SCAN_CHANGE_DEVICE, 0);
    EXPECT_EQ(settings_services.flow_disposals, 1);
    // The flowing timer scrolls it.
    settings_services.flow_draws.clear();
    scanning(SCAN_EXTEND, EXT_FLOW_TIMER);
    EXPECT_EQ(settings_services.flow_draws, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(exec[offsetof(FLOW_DISP_EXEC, Flag_Exec)], 1);
    // During a screen change the timer does not advance it.
    machine_info.screen_changing = TRUE;
    scanning(SCAN_EXTEND, EXT_FLOW_TIMER);
    // Still the one draw from the step before.
    EXPECT_EQ(settings_services.flow_draws.size(), 1u);
    // Put back so that the screen-change flag can't account for the stop checked below.
    machine_info.screen_changing = FALSE;

    // All bits cleared: no message, removed in the same walk, the runner stops.
    scan_fakes.cache.set(dev, 0);
    scanning(SCAN_CHANGE_DEVICE, 0);
    EXPECT_EQ(entry_u16(exec, offsetof(FLOW_DISP_EXEC, No_Flow_Disp)), FLOW_NO_MESSAGE);
    // Compared with the 1 from before: at least one more removal must have happened, while the
    // exact number is left open.
    EXPECT_GE(settings_services.flow_disposals, 2);
    // With the active bit cleared, timer steps no longer reach the runner.
    EXPECT_EQ(exec[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE, 0);
}

TEST_F(Flowing, MessagesFollowTheLanguageAndAreRegisteredAgainAfterALanguageChange) {
    FlowFile ff;
    FlowMsg m{0};
    // Languages 0, 1 and 3 have bitmaps, stored in that order with 4, 6 and 8 bytes.
    m.languages = 0b1011;
    m.packed = 0b1000;
    m.bitmap_bytes = {4, 6, 8};
    ff.msgs = {m};
    FlowLayout lay{};
    uchar* f = place(flowing_file(ff, &lay));
    ASSERT_EQ(FlowingdataToScantable(f, 1), 0);
    ASSERT_EQ(settings_services.flow_messages.size(), 1u);
    EXPECT_EQ(settings_services.flow_messages[0].bmp, f + lay.bitmaps);

    // Language 3 takes the third bitmap (packed); language 2 has none and
    // takes the first. The reload registers again without new entries.
    struct Case {
        uint16_t lang;
        // Offset from the first bitmap: for language 3 the 4 + 6 = 10 bytes of the two before it.
        size_t at;
        BOOL packed;
    };
    for (const Case& c : {Case{3, 10, TRUE}, Case{2, 0, FALSE}}) {
        // Emptied first, so that a single message afterwards proves it was registered again.
        settings_services.flow_messages.clear();
        machine_info.lang_no = c.lang;
        // Tells load_scantable that the messages are due for another language; the load is
        // expected to clear it again.
        machine_info.flow_lang_changing = TRUE;
        flow_addr.valid = 1;
        scan_fakes.flow_file = f;
        wsf::ScreenFile screen1(1, kWdForm);
        scan_fakes.screens[1] = place(screen1.bytes());
        ASSERT_EQ(load_scantable(1), 0);
        ASSERT_EQ(settings_services.flow_messages.size(), 1u) << c.lang;
        EXPECT_EQ(settings_services.flow_messages[0].bmp, f + lay.bitmaps + c.at) << c.lang;
        EXPECT_EQ(settings_services.flow_messages[0].comp, c.packed) << c.lang;
        EXPECT_FALSE(machine_info.flow_lang_changing);
        size_t flow_entries = 0;
        for (const ScanEntry& e : read_scan_table())
            if (e.func_code == FUNC_FLOW_REFDEVICE) ++flow_entries;
        // The one watcher is that of the first compile; a reload that appended its own would give
        // two.
        EXPECT_EQ(flow_entries, 1u);
    }
}

TEST_F(Flowing, MessageNumbersPastTheWidgetsTableAreIgnoredAndTheCountClamped) {
    FlowFile ff;
    ff.msgs = numbered(130);
    // Two limits meet here: 130 messages exceed the 128 slots, and message 5 bears a number past
    // the table.
    ff.msgs[5].no = 200;
    ASSERT_EQ(FlowingdataToScantable(place(flowing_file(ff)), 1), 0);
    EXPECT_EQ(settings_services.flow_count, 128);
    for (const FlowMessage& m : settings_services.flow_messages) EXPECT_LT(m.num, 128);
    for (const FlowDetail& d : settings_services.flow_details) EXPECT_LT(d.num, 128);
    // Numbers 128 and 129 drop out as well as the 200, leaving 128 - 1 = 127.
    EXPECT_EQ(settings_services.flow_messages.size(), 127u);  // 0-127 without 5
    uchar* ref = scan_at(0);
    EXPECT_EQ(entry_u16(ref, offsetof(FLOW_DISP_REFDEVICE, number_of_flowdisp_data)), 128);
    // One bit per message after clamping: 128 / 8 = 16 bytes.
    EXPECT_EQ(ref[offsetof(FLOW_DISP_REFDEVICE, Reference_Device) + sizeof(PLC_DEVICE)], 16);
}

TEST_F(Flowing, NoMessagesGiveAZeroWidthWatcherAndAMessageWithoutBitmapsRegistersNothing) {
    FlowFile empty;
    ASSERT_EQ(FlowingdataToScantable(place(flowing_file(empty)), 1), 0);
    EXPECT_EQ(settings_services.flow_count, 0);
    // No messages need no bits, so the width is 0 bytes, yet both entries are still appended.
    EXPECT_EQ(scan_at(0)[offsetof(FLOW_DISP_REFDEVICE, Reference_Device) + sizeof(PLC_DEVICE)], 0);
    EXPECT_EQ(read_scan_table().size(), 2u);

    init_scanning();
    init_global_scantable();
    FlowFile ff;
    ff.msgs = numbered(2);
    // Message 0 keeps its record and detail but adds nothing to the bitmap part.
    ff.msgs[0].bitmap_bytes.clear();
    FlowLayout lay{};
    uchar* f = place(flowing_file(ff, &lay));
    settings_services.flow_messages.clear();
    ASSERT_EQ(FlowingdataToScantable(f, 1), 0);
    ASSERT_EQ(settings_services.flow_messages.size(), 1u);
    EXPECT_EQ(settings_services.flow_messages[0].num, 1);
    // Message 1 therefore owns the first bitmap, although it is second in the file.
    EXPECT_EQ(settings_services.flow_messages[0].bmp, f + lay.bitmaps);
}

TEST_F(Flowing, AFileCutShortRegistersNoEntries) {
    FlowFile ff;
    ff.msgs = numbered(3);
    auto bytes = flowing_file(ff);
    // The cut falls inside the last message's detail, so the messages before it are complete.
    bytes.resize(bytes.size() - 5);
    // The stored length leaves out the first 8 bytes and is written high byte first. It is
    // corrected to match the cut, so that the head agrees with what is there and the failure has
    // to come from reading the contents.
    const uint32_t valid = uint32_t(bytes.size() - 8);
    bytes[4] = uint8_t(valid >> 24);
    bytes[5] = uint8_t(valid >> 16);
    bytes[6] = uint8_t(valid >> 8);
    bytes[7] = uint8_t(valid);
    EXPECT_EQ(FlowingdataToScantable(place(bytes), 1), -1);
    // Neither entry may remain, not even the watcher, whose data lies before the cut.
    EXPECT_TRUE(read_scan_table().empty());
    EXPECT_FALSE(machine_info.flow_lang_changing);
}

TEST_F(Flowing, SystemScreensAndMenusShowNoFlowingMessage) {
    FlowFile ff;
    ff.msgs = numbered(3);
    ASSERT_EQ(FlowingdataToScantable(place(flowing_file(ff)), 1), 0);
    uchar* exec = scan_at(size_t(23 - kWdShort));
    // The number is put into the runner by hand, low byte first, so no watcher run is needed to
    // select message 2.
    exec[offsetof(FLOW_DISP_EXEC, No_Flow_Disp)] = 2;
    exec[offsetof(FLOW_DISP_EXEC, No_Flow_Disp) + 1] = 0;
    // Without this the timer would skip the runner and the test would pass for the wrong reason.
    set_scan_active(exec);
    for (uint16_t s : {uint16_t(0xE104), uint16_t(0xE201), uint16_t(0xE30F), uint16_t(0xE500)}) {
        curr_screen.screen_no = s;
        scanning(SCAN_EXTEND, EXT_FLOW_TIMER);
        draw_flowdisplay_chgscreen(nullptr);
    }
    // Back on an ordinary screen, so that only the run mode can hold back the draw in the next
    // step.
    curr_screen.screen_no = 1;
    machine_info.run_mode = RUNMODE_SYSMENU;
    scanning(SCAN_EXTEND, EXT_FLOW_TIMER);
    // Covers all the steps above at once, since draws would have piled up in the list.
    EXPECT_TRUE(settings_services.flow_draws.empty());
    machine_info.run_mode = RUNMODE_REGULAR;
    draw_flowdisplay_chgscreen(nullptr);
    // The same call now draws, which shows that the screen and the mode were what kept it silent.
    // A redraw is recorded as {0, 0}, unlike a timer step.
    EXPECT_EQ(settings_services.flow_draws, (std::vector<std::pair<int, int>>{{0, 0}}));
}

}  // namespace

namespace {

using FlowingInfo = WrdevTest;

TEST_F(FlowingInfo, TheStoredFilesInformationBlockLiesBehindItsRecordsAndBitmaps) {
    TestRoot root;
    const std::string path = get_filename(1, 0x01, 0);
    // Missing: no answer, and the query creates nothing.
    uint32_t pos = 0;
    EXPECT_EQ(SearchFlowingFileInfo(&pos), nullptr);
    EXPECT_FALSE(root.exists(path));

    FlowFile ff;
    FlowMsg one{0};
    // A large bitmap pushes the block far into the file, so it can be found only by adding up the
    // stored sizes.
    one.bitmap_bytes = {4096};
    FlowMsg none{1};
    none.bitmap_bytes.clear();
    ff.msgs = {one, none};
    FlowLayout lay{};
    const auto bytes = flowing_file(ff, &lay);
    root.write_file(path, bytes);
    const BYTE* block = SearchFlowingFileInfo(&pos);
    ASSERT_NE(block, nullptr);
    // File head and body head (14 + 6), a record with one bitmap (15), one without (13), then the
    // bitmaps: 4144.
    EXPECT_EQ(pos, 20u + 15u + 13u + 4096u);
    EXPECT_EQ(lay.block, size_t(pos));
    // The block as stored, cleared behind the end of the file.
    const size_t n = std::min<size_t>(200, bytes.size() - pos);
    // n stops at the end of the file, so the comparison never reads past bytes.
    EXPECT_TRUE(std::equal(bytes.begin() + long(pos), bytes.begin() + long(pos + n), block));
    for (size_t i = n; i < 200; ++i) EXPECT_EQ(block[i], 0) << i;
}

}  // namespace

namespace {

using FileData = WrdevTest;

TEST_F(FileData, StartUpCompilesTheFlowingMessagesAndThenTheGlobalRows) {
    FlowFile ff;
    ff.msgs = numbered(2);
    // The file is marked as present; scan_fakes then supplies its contents.
    flow_addr.valid = 1;
    scan_fakes.flow_file = place(flowing_file(ff));
    WdRow r;
    r.code = 0x00;
    r.operands = wd_ops_dev(wd_dev(TEST_BIT_TYPE, 10));
    scan_fakes.wrdev_file = place(wrdev_file({r}));
    ASSERT_EQ(init_file_data(), OK);
    // The first two codes are the watcher and the runner; those of the global row follow, which
    // shows the order of the two compiles.
    EXPECT_EQ(scan_func_codes(read_scan_table()),
              (std::vector<uint16_t>{0x24, 0x7D, 0xA1, 0x51, 0xA1, 0x52, 0x50, 0x88}));

    // A broken file fails the start-up (the load-error screen).
    init_scanning();
    // Empties the table, so the second start-up begins like the first.
    init_global_scantable();
    auto cut = wrdev_file({r});
    // Lowers the length stored in the head by 4 and leaves the data alone, so the row no longer
    // fits.
    cut[7] = uint8_t(cut[7] - 4);
    scan_fakes.wrdev_file = place(cut);
    // The flowing file is still intact, so the failure comes from the other file and must reach
    // the caller.
    EXPECT_EQ(init_file_data(), NG);
}

}  // namespace
