// The data-logging setting file decoded from files written byte by byte in
// their own format: the area table, the watch entries of the control,
// trigger, save and SD-stop devices (worked out by hand), the device walks
// and the logging-graph queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/analysis_datalogging.h"
#include "compiler/compiler_fixture.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/make_scantable_datalogging.h"
#include "compiler/scantable_build.h"
#include "config/config_file.h"
#include "logging/logging_csv.h"
#include "logtrig/log_setting_file.h"
#include "scan/scan_effect_condition.h"
#include "store/machine_config.h"

namespace logcfgtest {

// Copies the first kDev bytes of the device exactly as they lie in memory, 7 or 8 depending on the
// model. Expected entries are built from this, so the tests hold for both device forms without
// spelling out the bytes.
std::vector<uint8_t> device_bytes(const PLC_DEVICE& dev) {
    const auto* d = reinterpret_cast<const uint8_t*>(&dev);
    return std::vector<uint8_t>(d, d + kDev);
}

}  // namespace logcfgtest

using namespace logcfgtest;

// The decoder writes its results into globals, so the fixture clears them both before and after
// each test. Areas left valid by one test would otherwise pass or fail the checks of the next.
class LogConfigTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        std::memset(&logging_config, 0, sizeof logging_config);
        data_ctrl_config = {};
        // Cleared after the base set-up, so that a test comparing the whole list sees only what
        // was printed from here on.
        messages.clear();
    }
    void TearDown() override {
        std::memset(&logging_config, 0, sizeof logging_config);
        data_ctrl_config = {};
        AnalysisDataLogging(nullptr, nullptr, nullptr);
        CompilerTest::TearDown();
    }
    // Builds a setting file from the areas, places it in the data image and decodes it. The result
    // is 0 even when single areas are refused, and -1 when decoding stops altogether, so tests
    // must also look at is_valid. Messages are not cleared here; a test that decodes twice and
    // compares messages clears them itself.
    int decode(const std::vector<Area>& areas, bool ctrl = false, uint32_t ctrl_reg = 0) {
        file = place_in_image(setting_file(areas, ctrl, ctrl_reg));
        return AnalysisDataLogging(file, nullptr, nullptr);
    }
    std::vector<ScanEntry> watch_entries() const { return read_scan_entries(scan_table_top()); }
    // tbl_bytes counts the whole entry including its head, so the copy covers everything from the
    // length field to the last byte.
    std::vector<uint8_t> entry_bytes(const ScanEntry& e) const {
        const uchar* p = scan_at(e.offset);
        return std::vector<uint8_t>(p, p + e.tbl_bytes);
    }
    uchar* file = nullptr;
    // What put_message printed while the test ran.
    std::vector<std::string>& messages = scan_fakes.messages;
};

TEST_F(LogConfigTest, AControlDeviceAndNoAreasGiveOneControlEntryAndTheEndMarkBehindIt) {
    ASSERT_EQ(decode({}, true, 700), 0);
    EXPECT_EQ(data_ctrl_config.valid, 1);
    const PLC_DEVICE ctrl = make_test_device(REG, 700);
    EXPECT_TRUE(same_device(data_ctrl_config.device, ctrl));
    const auto entries = watch_entries();
    ASSERT_EQ(entries.size(), 1u);
    // Six head bytes come first: length (low byte first), attribute 0x88, a zero, and function
    // code 0x33 (low byte first). The device and one closing byte follow, which gives 6 + kDev +
    // 1, or 15 for an eight-byte device.
    std::vector<uint8_t> want = {uint8_t(7 + kDev), 0, 0x88, 0, 0x33, 0};
    const auto d = device_bytes(ctrl);
    want.insert(want.end(), d.begin(), d.end());
    want.push_back(8);
    EXPECT_EQ(entry_bytes(entries[0]), want);
    // The end mark is a 16-bit -1 directly behind the entry. The next check shows that the screen
    // segment begins at this same address, so there is no gap between the watch entries and the
    // screen's own.
    EXPECT_EQ(int16_t(entry_u16(scan_at(entries[0].offset + size_t(7 + kDev)), 0)), -1);
    EXPECT_EQ(get_screen_scantable(), scan_at(entries[0].offset + size_t(7 + kDev)));
    // Registered for reading as a global device of four words.
    ASSERT_FALSE(compiler_services.registrations.empty());
    EXPECT_TRUE(same_device(compiler_services.registrations[0].dev, ctrl));
    EXPECT_EQ(compiler_services.registrations[0].bytes, 8);
}

// The third argument of rec counts the devices that follow the first, so a run of 2 means three
// values. The fourth marks a difference record, and the fifth is the character count of a text.
TEST_F(LogConfigTest, RecordSizeSumsBytesPerValueTimesRunPlusTheRecordTime) {
    Area a;
    a.area = 3;
    a.devs = {rec(0x01, 100, 0), rec(0x91, 110, 2), rec(0x05, 120, 0, 0, 5)};
    ASSERT_EQ(decode({a}), 0);
    // A reference into the global table, so the checks after the second decode see the new
    // contents of area 3 through the same name.
    const PLC_DATA_LOGGING_CONFIG& c = logging_config[3];
    EXPECT_EQ(c.is_valid, TRUE);
    EXPECT_EQ(c.data_group_cnt, 3);
    // One 2-byte value gives 2, three 4-byte values give 12, the text of 5 characters takes 6, and
    // the record time adds 4, for 24 in all.
    EXPECT_EQ(c.record_data_size, 2u + 12u + 6u + 4u);
    EXPECT_EQ(c.is_exist_diff, FALSE);
    // ZB7ASC of 9 characters takes 12 bytes, ASC of 10 characters 10; a
    // difference record marks the area.
    a.devs = {rec(0x07, 100, 0, 0, 9), rec(0x05, 110, 0, 0, 10), rec(0x01, 120, 0, 1)};
    ASSERT_EQ(decode({a}), 0);
    EXPECT_EQ(c.record_data_size, 12u + 10u + 2u + 4u);
    EXPECT_EQ(c.is_exist_diff, TRUE);
}

TEST_F(LogConfigTest, TheRecordsAre64WhenBothCountsAre64OrMore) {
    struct Case {
        uint8_t trig;
        std::vector<uint8_t> block;
        uint32_t total;
        uint32_t want_total;
        uint16_t want_commit;
    };
    // Both numbers must reach 64 before either is changed. With 80 and 500 both become 64; with 10
    // and 500 neither changes. With 100 and 50 neither changes either, even though the commit
    // count is then larger than the total.
    const Case cases[] = {
        {0, interval_block(80), 500, 64, 64},  {0, interval_block(10), 500, 500, 10},
        {0, interval_block(100), 1000, 64, 64}, {0, interval_block(100), 50, 50, 100},
        {1, time_block(64), 64, 64, 64},       {2, device_block(5, 70), 300, 64, 64},
    };
    for (const Case& k : cases) {
        Area a;
        a.trig = k.trig;
        a.trig_block = k.block;
        a.total = k.total;
        ASSERT_EQ(decode({a}), 0);
        const PLC_DATA_LOGGING_CONFIG& c = logging_config[0];
        // The commit count is stored in the member belonging to the trigger kind, so it has to be
        // read from the one that matches this case.
        const uint16_t commit = k.trig == 0   ? c.trig.interval.commit.record
                                : k.trig == 1 ? c.trig.time.commit.record
                                              : c.trig.device.commit.record;
        EXPECT_EQ(c.area.total_cnt, k.want_total) << int(k.trig) << " " << k.total;
        EXPECT_EQ(commit, k.want_commit) << int(k.trig) << " " << k.total;
    }
}

// The area yields two groups of three entries: fetch the value, compare it, act. The first group
// uses the negated compare and ends in the notice entry 0xB0; the second uses the plain compare
// and ends in the sampling entry 0xAF.
TEST_F(LogConfigTest, ADeviceConditionAreaChainsNegatedConditionNoticePlainConditionAndSamplingEntry) {
    Area a;
    a.area = 5;
    a.trig = 2;
    a.trig_block = device_block(40, 30);
    ASSERT_EQ(decode({a}), 0);
    const PLC_DATA_LOGGING_CONFIG& c = logging_config[5];
    EXPECT_EQ(c.trig.device.commit.cnt, 30);
    EXPECT_EQ(c.trig.device.commit.record, 30);
    EXPECT_EQ(c.plc_read, 0);
    EXPECT_TRUE(same_device(c.trig.device.complete_dev, make_test_device(REG, 500)));

    const auto e = watch_entries();
    // The length of a fetch entry is taken from its struct, so the expectation follows a change in
    // that struct. The 27 and 15 of the other entries are fixed numbers.
    const int16_t fetch = int16_t(sizeof(EFFECT_CONDITION_GETVALUE));
    const std::vector<ScanEntry> want_heads = {
        {0, fetch, 0x08, 0, FUNC_EFFECT_GETVALUE},
        {0, 27, 0x08, 0, get_reverse_not_compare_func(0x00)},
        {0, 15, 0x01, 0, 0xB0},
        {0, fetch, 0x08, 0, FUNC_EFFECT_GETVALUE},
        {0, 27, 0x08, 0, get_reverse_compare_func(0x00)},
        {0, 15, 0x01, 0, 0xAF},
    };
    ASSERT_EQ(e.size(), want_heads.size());
    for (size_t i = 0; i < e.size(); ++i) {
        ScanEntry got = e[i];
        // The position is set to zero because it depends on the lengths of the entries before it;
        // the link checks below cover how the entries are placed relative to each other.
        got.offset = 0;
        // The active bit is masked out on both sides, so only the remaining attribute bits are
        // compared.
        got.tbl_attr = uint8_t(got.tbl_attr & ~SCAN_ACTIVE);
        ScanEntry w = want_heads[i];
        w.tbl_attr = uint8_t(w.tbl_attr & ~SCAN_ACTIVE);
        EXPECT_EQ(got, w) << i;
    }
    // Each compare writes byte 7 (Now_Valid_Condition) of the entry behind it.
    for (size_t k : {size_t(1), size_t(4)}) {
        const uchar* cmp = scan_at(e[k].offset);
        // Links are distances from the start of the entry that holds them. The compare is 27 bytes
        // long, so 27 leads exactly to the start of the entry behind it, and byte 23 then selects
        // the byte inside that entry.
        EXPECT_EQ(entry_link(cmp, 19), 27) << k;
        EXPECT_EQ(cmp[23], 7) << k;
    }
    // Byte 6 holds the area number, 5. Byte 7, the one the compare writes, starts at 0, as do all
    // the bytes after it.
    const std::vector<uint8_t> notice = {15, 0, 0x01, 0, 0xB0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(entry_bytes(e[2]), notice);
    const uchar* sampling = scan_at(e[5].offset);
    EXPECT_EQ(std::vector<uint8_t>(sampling, sampling + 10), (std::vector<uint8_t>{15, 0, 0x01, 0, 0xAF, 0, 5, 0, 0, 0}));
    // The sampling entry links backwards to the notice entry, so the distance is negative: the
    // notice's 15 bytes, one fetch entry and the 27 of the second compare lie between the two
    // starts. The byte number follows the link, as in the compare.
    EXPECT_EQ(entry_link(sampling, 10), long(e[2].offset) - long(e[5].offset));
    EXPECT_EQ(sampling[14], 9);
}

TEST_F(LogConfigTest, TriggerAndSaveDevicesGetTheirWatchEntries) {
    Area high;
    high.area = 1;
    high.trig = 3;
    high.trig_block = high_block(0x01, 60);
    Area rec;
    rec.area = 9;
    rec.trig = 4;
    rec.trig_block = recorder_block(0x00, 61);
    rec.save = true;
    rec.setting = 0x11;
    rec.save_bit = 62;
    ASSERT_EQ(decode({high, rec}), 0);
    const auto e = watch_entries();
    ASSERT_EQ(e.size(), 3u);
    // The layout shared by the three kinds of watch entry: six head bytes, the device, then a
    // zero, the condition and the area number. That makes 6 + kDev + 3 bytes, 17 for an eight-byte
    // device.
    const auto trigger_entry = [](uint16_t func, uint32_t bit, uint8_t cond, uint8_t area) {
        std::vector<uint8_t> w = {uint8_t(9 + kDev), 0, 0x88, 0, uint8_t(func), 0};
        const auto d = device_bytes(make_test_device(RELAY, bit));
        w.insert(w.end(), d.begin(), d.end());
        w.insert(w.end(), {0, cond, area});
        return w;
    };
    // Entries follow the order of the areas in the file, and within area 9 the trigger entry comes
    // before the save entry. Only the function code tells the kinds apart: 0x30 for high-speed,
    // 0x31 for recorder, 0x32 for save.
    EXPECT_EQ(entry_bytes(e[0]), trigger_entry(0x30, 60, 0x01, 1));
    EXPECT_EQ(entry_bytes(e[1]), trigger_entry(0x31, 61, 0x00, 9));
    EXPECT_EQ(entry_bytes(e[2]), trigger_entry(0x32, 62, 0x01, 9));
    EXPECT_EQ(logging_config[1].trig.high.cnt, 50);
    EXPECT_EQ(logging_config[1].plc_read, 2);
    EXPECT_EQ(logging_config[9].trig.recorder.all_rec, 300);
    EXPECT_EQ(logging_config[9].trig.recorder.after_trig, 100);
    EXPECT_EQ(logging_config[9].save.generation, 2);
    // The three bits are read as global devices.
    int bits = 0;
    // Adds 1 for each registration of a RELAY device, so registrations of word devices do not
    // affect the count.
    for (const DeviceRegistration& r : compiler_services.registrations) bits += r.dev.dev_type == RELAY;
    EXPECT_EQ(bits, 3);
}

TEST_F(LogConfigTest, TheSdStopEntryWatchesTheConfiguredBit) {
    machine_config.sd_config.stop.dev = make_test_device(RELAY, 33);
    ASSERT_EQ(Make_Scantable_Stop_Write_SD(), 0);
    // The walk is given NexttableAddress as its end, because the entry is made on its own here and
    // no decode has run to put an end mark behind it.
    const auto e = read_scan_entries(scan_table_top(), NexttableAddress);
    ASSERT_EQ(e.size(), 1u);
    std::vector<uint8_t> want = {uint8_t(7 + kDev), 0, 0x88, 0, 0x34, 0};
    const auto d = device_bytes(make_test_device(RELAY, 33));
    want.insert(want.end(), d.begin(), d.end());
    // The entry has the same length and shape as that of the control device, but carries function
    // code 0x34 and closes with 0 instead of 8.
    want.push_back(0);
    EXPECT_EQ(entry_bytes(e[0]), want);
}

TEST_F(LogConfigTest, AnAreaNumberAbove15StopsTheDecodingAnUnknownTriggerKindTheAreasFromIt) {
    Area good;
    good.area = 2;
    Area bad_number;
    bad_number.area = 16;
    // The bad area comes first on purpose: the good one behind it can only stay invalid if
    // decoding really stops there.
    ASSERT_EQ(decode({bad_number, good}), -1);
    EXPECT_EQ(logging_config[2].is_valid, FALSE);  // nothing behind it is decoded
    for (const PLC_DATA_LOGGING_CONFIG& c : logging_config) EXPECT_EQ(c.is_valid, FALSE);

    // Where the records behind an unknown kind start is unknown: they are
    // refused with it, the areas before it are logged.
    Area bad_kind;
    bad_kind.area = 4;
    bad_kind.trig = 5;
    Area after = good;
    after.area = 7;
    messages.clear();
    // Unlike a bad area number, an unknown trigger kind still gives 0, since area 2 before it
    // remains in use.
    ASSERT_EQ(decode({good, bad_kind, after}), 0);
    EXPECT_EQ(logging_config[2].is_valid, TRUE);
    EXPECT_EQ(logging_config[4].is_valid, FALSE);  // never valid with an unknown kind
    EXPECT_EQ(logging_config[7].is_valid, FALSE);
    EXPECT_EQ(messages, std::vector<std::string>{"data logging area 4 on refused: trigger type 5 not 0-4"});

    // A file whose valid length ends inside a device record.
    std::vector<uint8_t> b = setting_file({good});
    // The length field does not count the eight bytes in front of the data, so a complete file of
    // 100 bytes would hold 92. Taking off 3 more gives 89 and puts the end inside the last record.
    const auto n = uint32_t(b.size() - 8 - 3);
    // The length is stored in bytes 4 to 7 with the highest byte first.
    b[4] = uint8_t(n >> 24), b[5] = uint8_t(n >> 16), b[6] = uint8_t(n >> 8), b[7] = uint8_t(n);
    EXPECT_EQ(AnalysisDataLogging(place_in_image(b), nullptr, nullptr), -1);
    // Area 2 was valid after the previous decode, so this also shows that a failed decode does not
    // leave the old area standing.
    EXPECT_EQ(logging_config[2].is_valid, FALSE);
}

TEST_F(LogConfigTest, AnAreaNameTheCardCannotTakeRefusesTheArea) {
    Area a;
    a.area = 3;
    a.save = true;
    Area next;
    next.area = 5;
    // The longest name that is accepted; the list of bad names contains the same one with a single
    // character more, which tests both sides of the limit.
    const std::string longest(LOGGING_NAME_MAX, 'n');
    for (const std::string& good : {std::string("LOG"), longest}) {
        a.file_name = good;
        ASSERT_EQ(decode({a}), 0) << good;
        EXPECT_EQ(logging_config[3].is_valid, TRUE) << good;
        // The name is compared over file_byte characters and not up to a terminating zero.
        EXPECT_EQ(std::string(logging_config[3].save.file_name, logging_config[3].save.file_byte), good);
    }
    for (const std::string& bad : {std::string(".."), std::string("."), std::string("a/b"), std::string("a\\b"),
                                   longest + "n"}) {
        a.file_name = bad;
        messages.clear();
        // Only area 3 is lost: the name is refused after its record could be read in full, so the
        // start of area 5 is known and it is decoded as usual.
        EXPECT_EQ(decode({a, next}), 0) << bad;
        EXPECT_EQ(logging_config[3].is_valid, FALSE) << bad;
        EXPECT_EQ(logging_config[5].is_valid, TRUE) << bad;
        EXPECT_EQ(messages, std::vector<std::string>{"data logging area 3 refused: file name not a folder name"});
    }
}

// Each enumerated field of an area record holding none of its codes, and
// an interval area's interval of 0: the area is refused with a message
// naming it and the field, leaves no watch entry, and the area behind it
// is decoded and logged. Every code of a field is taken, intervals of 1
// and 65,535, and any full action (1 stops a full area, the others
// overwrite).
TEST_F(LogConfigTest, AFieldOutsideItsCodesRefusesItsAreaOnly) {
    // Interval block: unit, interval, read source, commit unit, count, records.
    const auto interval = [](uint8_t unit, uint8_t read, uint8_t commit, uint16_t every = 10) {
        ConfigFile f;
        f.u8(unit).u16(every).u8(read).u8(commit).u16(1000).u16(10);
        return f.bytes;
    };
    const auto time_of_day = [](uint8_t commit) {
        ConfigFile f;
        f.raw({8, 0, 0, 0, 30, 0}).u16(20).u8(0).u8(commit).u16(1000).u16(10);
        return f.bytes;
    };
    const auto device = [](uint8_t commit) {
        ConfigFile f;
        f.u8(0x00).dev(file_dev(RELAY, 40)).dev(file_dev(REG, 500)).u8(commit).u16(10);
        return f.bytes;
    };
    const auto recorder = [](uint8_t unit) {
        ConfigFile f;
        f.u8(0).dev(file_dev(RELAY, 61)).u8(unit).u16(1).u16(300).u16(100).u8(0);
        return f.bytes;
    };
    // Each refused row has one field out of range, so the message can only come from that field.
    // The permitted codes depend on the block: unit 3 is refused for an interval area but taken
    // for a recorder area, where 2 is the one refused.
    struct Case {
        uint8_t trig;
        std::vector<uint8_t> block;
        uint8_t save_kind;
        uint8_t full_action;
        const char* refusal;  // null: logged
    } cases[] = {
        {0, interval(0, 0, 0), 1, 0, nullptr},
        {0, interval(1, 1, 1), 0, 1, nullptr},
        {0, interval(2, 2, 2), 1, 7, nullptr},
        {0, interval(3, 0, 0), 1, 0, "interval unit 3 is not 0-2"},
        {0, interval(255, 0, 0), 1, 0, "interval unit 255 is not 0-2"},
        {0, interval(0, 3, 0), 1, 0, "read source 3 is not 0-2"},
        {0, interval(0, 0, 3), 1, 0, "commit unit 3 is not 0-2"},
        {0, interval(0, 0, 0, 1), 1, 0, nullptr},
        {0, interval(2, 0, 0, 65535), 1, 0, nullptr},
        {0, interval(0, 0, 0, 0), 1, 0, "interval 0 is not 1-65535"},
        {0, interval(1, 0, 0, 0), 1, 0, "interval 0 is not 1-65535"},
        {1, time_of_day(2), 1, 0, nullptr},
        {1, time_of_day(3), 1, 0, "commit unit 3 is not 0-2"},
        {2, device(0), 1, 0, nullptr},
        {2, device(9), 1, 0, "commit unit 9 is not 0-2"},
        {4, recorder(3), 1, 0, nullptr},
        {4, recorder(2), 1, 0, "interval unit 2 is not 0/1/3"},
        {0, interval(0, 0, 0), 2, 0, "file kind 2 is not 0-1"},
    };
    for (const Case& c : cases) {
        Area a;
        a.area = 6;
        a.trig = c.trig;
        a.trig_block = c.block;
        a.save = true;
        a.save_kind = c.save_kind;
        a.full_action = c.full_action;
        // The area behind has a high-speed trigger because that leaves exactly one recognizable
        // entry, 0x30, which proves that decoding went on at the right place.
        Area next;
        next.area = 9;
        next.trig = 3;
        next.trig_block = high_block(0x00, 60);
        messages.clear();
        // Each decode appends to the scan table, which still holds the entries of the earlier
        // cases. Remembering the end before decoding lets the check below read only what this case
        // added.
        const uchar* appended = NexttableAddress;
        ASSERT_EQ(decode({a, next}), 0) << (c.refusal ? c.refusal : "logged");
        EXPECT_EQ(logging_config[6].is_valid, c.refusal == nullptr ? TRUE : FALSE) << int(c.trig);
        EXPECT_EQ(logging_config[9].is_valid, TRUE);
        if (c.refusal == nullptr) {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(logging_config[6].area.full_action, c.full_action);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{std::string("data logging area 6 refused: ") + c.refusal});
            // Only the high-speed area behind it has its trigger entry.
            std::vector<uint16_t> funcs;
            for (const ScanEntry& e : read_scan_entries(appended)) funcs.push_back(e.func_code);
            // An entry of the refused area would show up as a further function code in this list,
            // so the comparison also proves that it left none.
            EXPECT_EQ(funcs, std::vector<uint16_t>{0x30}) << c.refusal;
        }
    }
}

TEST_F(LogConfigTest, TheDetailWalkReadsScalingLimitsAndTheMinusByteAsTheCodeCarriesThem) {
    Area a;
    DevRec s16;
    s16.code = 0x11;
    s16.scaling = 1;
    s16.unit = "kPa";
    s16.decimal = 2;
    // A copy of the first record that differs only in being a difference record, so any difference
    // in what the walk returns comes from that.
    DevRec s16_diff = s16;
    s16_diff.accum = 1;
    DevRec s32;
    s32.code = 0x91;
    s32.scaling = 1;
    s32.reg = 130;
    s32.run = 1;
    s32.chars = "D130,D131";
    a.devs = {s16, s16_diff, s32};
    ASSERT_EQ(decode({a}), 0);
    ASSERT_EQ(start_analysis_data_logging_device(0), 0);
    DEVICE_INFO_DETAIL d[3];
    for (auto& x : d) ASSERT_EQ(get_analysis_data_logging_dev_detail(&x, nullptr), 0);
    // The three calls before used up the three records. This call reports the end, but it is given
    // d[0] and changes it.
    EXPECT_EQ(get_analysis_data_logging_dev_detail(&d[0], nullptr), -1);  // no fourth record
    end_analysis_data_logging_device();
    // The first detail was overwritten by the failed fourth call: check the
    // second and third, and the first again through a fresh walk.
    EXPECT_EQ(d[1].accumeration, 1);
    // The record was written with scaling 1, but the walk reports 0 because it is a difference
    // record. The minus byte is still delivered.
    EXPECT_EQ(d[1].data_format.scaling, 0);
    EXPECT_EQ(d[1].data_format.data_minus, 1);
    EXPECT_EQ(d[2].data_format.code_data, 0x91);
    EXPECT_EQ(d[2].data_format.maxinput, 1000);
    EXPECT_EQ(d[2].data_format.mindisplay, 5);
    EXPECT_EQ(d[2].data_format.data_minus, 1);
    // The file holds a run of 1, the number of devices after the first; the walk returns the
    // total, 2.
    EXPECT_EQ(d[2].continue_num, 2);
    EXPECT_TRUE(same_device(d[2].dev, make_test_device(REG, 130)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d[2].Address_refdevinf_char), d[2].byte_character),
              "D130,D131");
    start_analysis_data_logging_device(0);
    ASSERT_EQ(get_analysis_data_logging_dev_detail(&d[0], nullptr), 0);
    EXPECT_EQ(std::string(d[0].name, d[0].byte_name), "V");
    EXPECT_EQ(std::string(d[0].unit, d[0].byte_unit), "kPa");
    EXPECT_EQ(d[0].data_format.scaling, 1);
    EXPECT_EQ(d[0].data_format.maxinput, 1000);
    EXPECT_EQ(d[0].data_format.mininput, 10);
    EXPECT_EQ(d[0].data_format.maxdisplay, 500);
    EXPECT_EQ(d[0].data_format.mindisplay, 5);
    EXPECT_EQ(d[0].data_format.data_minus, 1);
    EXPECT_EQ(d[0].attribute_decimal_point, 2);
    EXPECT_EQ(d[0].dev_byte, 2);
}

TEST_F(LogConfigTest, GraphQueriesCountValuesOverTheRunsOfTheRecords) {
    Area a;
    a.area = 6;
    // Runs of 0, 3 and 1 stand for 1, 4 and 2 values. The first record therefore has value 0, the
    // second values 1 to 4 and the third values 5 and 6.
    a.devs = {rec(0x01, 100, 0), rec(0x91, 110, 3, 0, 5, 1), rec(0x11, 120, 1)};
    ASSERT_EQ(decode({a}), 0);
    DEVICE_INFO_GRAPH g{};
    // Value 4 is the last of the second record and value 6 the last of the third, so both queries
    // sit on the edge of a run. Value 7 is one past the end and fails.
    ASSERT_EQ(get_analysis_logging_graph_dev(&g, nullptr, 6, 4), 0);
    EXPECT_EQ(g.code_data, 0x91);
    EXPECT_EQ(g.attribute_decimal_point, 1);
    ASSERT_EQ(get_analysis_logging_graph_dev(&g, nullptr, 6, 6), 0);
    EXPECT_EQ(g.code_data, 0x11);
    EXPECT_EQ(get_analysis_logging_graph_dev(&g, nullptr, 6, 7), -1);
    EXPECT_EQ(get_analysis_logging_graph_dev(&g, nullptr, 5, 0), -1);  // not a valid area
    int first = -1;
    // This query takes a record number and returns the number of its first value: record 2 starts
    // behind 1 + 4 values, at 5.
    ASSERT_EQ(get_analysis_logging_graph_continue(6, 2, &first), 0);
    EXPECT_EQ(first, 5);
    ASSERT_EQ(get_analysis_logging_graph_continue(6, 0, &first), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(get_analysis_logging_graph_continue(6, 3, &first), -1);
    // A failed query leaves the output alone, so it still holds the 0 from the call before.
    EXPECT_EQ(first, 0);

    // A run of 256 values does not change the count of the next record (the
    // area itself, of 257 devices, is beyond the 128 a record holds).
    a.devs = {rec(0x01, 100, 255), rec(0x12, 400, 0)};
    ASSERT_EQ(decode({a}), 0);
    EXPECT_EQ(logging_config[6].is_valid, FALSE);
    // The walk goes over the records in the file and works even though the area itself was
    // refused.
    start_analysis_data_logging_device(6);
    DEVICE_INFO info;
    ASSERT_EQ(get_analysis_data_logging_device(&info), 0);
    // A run byte of 255 means 256 values, which no longer fits in eight bits. The next record must
    // again report 1, with nothing carried over from this one.
    EXPECT_EQ(info.continue_num, 256);
    ASSERT_EQ(get_analysis_data_logging_device(&info), 0);
    EXPECT_EQ(info.data_type, 0x12);
    EXPECT_EQ(info.continue_num, 1);
}

TEST_F(LogConfigTest, AGraphQueryLeavesARunningDeviceWalkWhereItWas) {
    Area a;
    a.devs = {rec(0x01, 100), rec(0x11, 110), rec(0x91, 120)};
    ASSERT_EQ(decode({a}), 0);
    start_analysis_data_logging_device(0);
    DEVICE_INFO info;
    ASSERT_EQ(get_analysis_data_logging_device(&info), 0);
    DEVICE_INFO_GRAPH g{};
    // Value 2 belongs to the third record, so the query has to pass over all the records while the
    // walk stands behind the first. The next step must still deliver the second record, code 0x11.
    ASSERT_EQ(get_analysis_logging_graph_dev(&g, nullptr, 0, 2), 0);
    ASSERT_EQ(get_analysis_data_logging_device(&info), 0);
    EXPECT_EQ(info.data_type, 0x11);
}

TEST_F(LogConfigTest, DeviceNamesComeOneByOneWithTheirComma) {
    const uchar chars[] = {'A', 'B', ',', 'C', 'D', ',', 'E', 'F'};
    start_device_ascii_name(8, chars, 0);
    char out[16];
    // The returned length includes the comma, so only the last name comes without one. After it, 0
    // signals that no names are left.
    EXPECT_EQ(get_device_ascii_name(nullptr, out, sizeof out), 3);
    EXPECT_EQ(std::string(out, 3), "AB,");
    EXPECT_EQ(get_device_ascii_name(nullptr, out, sizeof out), 3);
    EXPECT_EQ(std::string(out, 3), "CD,");
    EXPECT_EQ(get_device_ascii_name(nullptr, out, sizeof out), 2);
    EXPECT_EQ(std::string(out, 2), "EF");
    EXPECT_EQ(get_device_ascii_name(nullptr, out, sizeof out), 0);
    end_device_ascii_name();
    // A name longer than the output is given in pieces.
    start_device_ascii_name(8, chars, 0);
    // With room for two characters, "AB," comes as "AB" and then "," alone. A caller recognizes
    // the end of a name by the comma, not by the end of a call.
    EXPECT_EQ(get_device_ascii_name(nullptr, out, 2), 2);
    EXPECT_EQ(get_device_ascii_name(nullptr, out, 2), 1);
}

// The second argument of interval_block is the read source. With 1 the devices are registered as
// global ones, with 2 as logging devices under their area number, and with 0 nothing is registered
// during decoding.
TEST_F(LogConfigTest, DevicesAreReadContinuouslyAsPlcReadAsks) {
    Area global;
    global.area = 0;
    global.trig_block = interval_block(10, 1);
    global.devs = {rec(0x81, 200, 1)};
    Area own;
    own.area = 3;
    own.trig_block = interval_block(10, 2);
    own.devs = {rec(0x05, 300, 0, 0, 7)};
    Area later;
    later.area = 4;
    later.trig_block = interval_block(10, 0);
    ASSERT_EQ(decode({global, own, later}), 0);
    const auto& r = compiler_services.registrations;
    // Three areas were decoded but only two registrations exist, because area 4 has read source 0.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(same_device(r[0].dev, make_test_device(REG, 200)));
    EXPECT_EQ(r[0].bytes, 8);  // 4 bytes x 2 devices
    EXPECT_EQ(r[0].is_logging, FALSE);
    EXPECT_TRUE(same_device(r[1].dev, make_test_device(REG, 300)));
    // The text of 7 characters is registered with exactly 7 bytes; the rounding up to an even
    // number seen in the record size does not apply here.
    EXPECT_EQ(r[1].bytes, 7);
    EXPECT_EQ(r[1].is_logging, TRUE);
    EXPECT_EQ(r[1].area, 3);
    // The third area's device is handed over when its reading starts.
    ASSERT_EQ(Analysis_DataLogging_Device(4, nullptr), 0);
    ASSERT_EQ(compiler_services.logging_devices.size(), 1u);
    // Area numbers run from 0 to 15, so 16 is the first one refused.
    EXPECT_EQ(Analysis_DataLogging_Device(16, nullptr), -1);
}
