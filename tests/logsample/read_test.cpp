// The own read of an area on a stand-in driver whose request texts name
// the range they were given: ranges merged per kind and station, cut by the
// driver's words per frame and the access size, values read across a cut,
// and device-trigger areas queued behind a read in flight, read in trigger
// order and stamped when their read starts.
#include <cstdio>
#include <string>
#include <vector>

#include "logsample/sample_fixture.h"
#include "plccom/station_error.h"
#include "support/fake_drivers.h"

using namespace logsample;
using logt::dt;

namespace {

constexpr uint8_t WORDS = 0x21;  // a word kind of the stand-in driver

// "type first-last n<bytes> u<unit>" behind the layout letter.
int range_text(int, const fakedrv::Given& r, uint8_t* out) {
    // The layout letter comes first so that send_all can cut it off as one character. The snprintf
    // return value serves as the request length. Words 100 to 107 read from unit 0 give the letter
    // followed by "21 100-107 n16 u0".
    return std::snprintf(reinterpret_cast<char*>(out), RREQ_DENBUN_MAX, "%c%02X %u-%u n%u u%u", r.layout, r.dev_type,
                         r.bgn_addr, r.end_addr, unsigned(r.dev_len), unsigned(r.dst_unit));
}
constexpr fakedrv::Writers kRangeWriters{range_text, nullptr, false};

class OwnRead : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        // The 8 is the words per frame at which the expected telegrams are cut, so changing it
        // changes the texts of nearly all the tests below.
        drivers.install(8, kRangeWriters);
    }
    void TearDown() override {
        drivers.restore();
        SampleTest::TearDown();
    }
    // Leaves the read side empty with a fresh device table. The table has to be handed over before
    // the first set_data_logging_plc_device, which writes its entries there, and
    // create_data_logging_read_denbun then builds telegrams from them.
    void ready() {
        boot();
        started();
        clear_data_logging_read_denbun();
        // The size is given in bytes, not in entries.
        set_data_logging_device_work(work.data(), uint32_t(work.size() * sizeof(DATA_LOG_DEVICE_WORK)));
    }
    // Steps through the telegrams as the send scheduler does, answering
    // each; the request texts without their layout letter.
    std::vector<std::string> send_all(std::vector<DATETIME> answer_times = {}) {
        std::vector<std::string> texts;
        // One answer of four zero bytes serves all telegrams, whatever length they asked for,
        // because the callers compare request texts, record counts and time stamps but no values.
        uint8_t answer[4] = {0, 0, 0, 0};
        DENBUN_MSG res{4, answer};
        // data_log_rdden_max is looked at anew on each turn, since the answer to an area's last
        // telegram can start the read of a queued area. The bound of 64 ends the loop if the queue
        // never empties.
        for (size_t i = 0; data_log_rdden_max != 0 && i < 64; ++i) {
            // A telegram is advanced to here only while none is under way; otherwise the one
            // already chosen is answered.
            if (data_log_rdden_ing == 0) next_data_logging_read_denbun();
            DENBUN_MSG req{0, nullptr};
            get_data_logging_read_request(&req);
            // Both the +1 and the len - 1 account for the layout letter, which is left out of the
            // compared text.
            texts.emplace_back(reinterpret_cast<const char*>(req.msg) + 1, size_t(req.len - 1));
            // The clock moves before the answer is handed in, so an area whose read starts inside
            // set_read_data_logging_value is stamped with this time. Answers beyond the end of the
            // list leave the clock as it is.
            if (i < answer_times.size()) machine_info.systime = answer_times[i];
            set_read_data_logging_value(&res);
        }
        return texts;
    }
    fakedrv::DriverTable drivers;
    std::vector<DATA_LOG_DEVICE_WORK> work = std::vector<DATA_LOG_DEVICE_WORK>(64);
};

// The length is in bytes while the address counts words, so {WORDS, 100, 8} covers words 100 to
// 103.
struct Range {
    uint8_t type;
    uint32_t addr;
    int bytes;
    uint16_t station = 0;
};
struct CutCase {
    const char* name;
    std::vector<Range> ranges;
    std::vector<std::string> texts;
};

class Cuts : public OwnRead, public ::testing::WithParamInterface<CutCase> {};

// Must stay in step with the format in range_text, less its layout letter.
std::string tele(uint8_t type, unsigned first, unsigned last, unsigned bytes, unsigned unit = 0) {
    char s[64];
    std::snprintf(s, sizeof s, "%02X %u-%u n%u u%u", type, first, last, bytes, unit);
    return s;
}

TEST_P(Cuts, TelegramsOfMergedRanges) {
    const CutCase& c = GetParam();
    ready();
    for (const Range& r : c.ranges) {
        PLC_DEVICE d = fakedrv::device(r.type, r.addr, 0, r.station);
        set_data_logging_plc_device(&d, r.bytes, 0x01);
    }
    // In the first case, words 100-103 and 102-109 merge into 100-109. Those ten words are cut
    // after eight, giving 100-107 with 16 bytes and 108-109 with 4.
    ASSERT_EQ(create_data_logging_read_denbun(), OK);
    EXPECT_FALSE(is_data_logging_read_incomplete());
    EXPECT_EQ(send_all(), c.texts);
}

// A frame of 8 words.
INSTANTIATE_TEST_SUITE_P(
    OwnRead, Cuts,
    ::testing::Values(
        CutCase{"OverlappingWordRangesMergeAndAreCutAtEightWords",
                {{WORDS, 100, 8}, {WORDS, 102, 16}},
                {tele(WORDS, 100, 107, 16), tele(WORDS, 108, 109, 4)}},
        CutCase{"AGapOfOneAddressKeepsTwoTelegrams", {{WORDS, 100, 2}, {WORDS, 102, 2}},
                {tele(WORDS, 100, 100, 2), tele(WORDS, 102, 102, 2)}},
        CutCase{"AdjacentRangesMerge", {{WORDS, 100, 2}, {WORDS, 101, 2}}, {tele(WORDS, 100, 101, 4)}},
        CutCase{"ARangeInsideAnotherAddsNothing", {{WORDS, 100, 20}, {WORDS, 102, 4}},
                {tele(WORDS, 100, 107, 16), tele(WORDS, 108, 109, 4)}},
        CutCase{"TwentyWordsInThreeTelegrams", {{WORDS, 0, 40}},
                {tele(WORDS, 0, 7, 16), tele(WORDS, 8, 15, 16), tele(WORDS, 16, 19, 8)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnRead, TheSameAddressesOnTwoStationsAreReadSeparately) {
    ready();
    for (uint16_t station : {1, 2}) {
        PLC_DEVICE d = fakedrv::device(WORDS, 100, 0, station);
        set_data_logging_plc_device(&d, 4, 0x01);
    }
    ASSERT_EQ(create_data_logging_read_denbun(), OK);
    // Both ranges are words 100-101, so a merge that ignored the station would leave a single
    // telegram.
    ASSERT_EQ(data_log_rdden_max, 2);
    const DATA_LOG_READ_DEVICE* a = get_data_logging_read_device(0);
    const DATA_LOG_READ_DEVICE* b = get_data_logging_read_device(1);
    EXPECT_EQ(a->bgn_addr, 100u);
    EXPECT_EQ(b->bgn_addr, 100u);
    // The station is kept in unit_no on the QV350 and in plc_index on the other models.
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        EXPECT_NE(a->unit_no, b->unit_no);
    } else {
        EXPECT_NE(a->plc_index, b->plc_index);
    }
}

TEST_F(OwnRead, ADeviceWorkAreaOffItsBoundaryIsUsedFromTheNextBoundary) {
    ready();
    // The manager hands out the area from a byte pool: an odd start.
    auto* bytes = reinterpret_cast<uint8_t*>(work.data());
    const uint32_t whole = uint32_t(work.size() * sizeof(DATA_LOG_DEVICE_WORK));
    // The length shrinks with the moved start, so the area still ends where the vector ends.
    set_data_logging_device_work(bytes + 1, whole - 1);
    PLC_DEVICE d = fakedrv::device(WORDS, 100, 0, 1);
    ASSERT_EQ(set_data_logging_plc_device(&d, 2, 0x01), OK);
    const DATA_LOG_DEVICE_WORK* t = get_data_logging_device_work_address();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % alignof(DATA_LOG_DEVICE_WORK), 0u);
    // The vector's own start is aligned, so from one byte behind it the next boundary lies exactly
    // one alignment step from the start.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t), bytes + alignof(DATA_LOG_DEVICE_WORK));
    EXPECT_EQ(t->dev_addr, 100u);
    // Less than the step to the boundary: no table at all.
    set_data_logging_device_work(bytes + 1, 1);
    EXPECT_EQ(set_data_logging_plc_device(&d, 2, 0x01), NG);
}

TEST_F(OwnRead, ATwoWordValueIsReadAcrossTheCutOfItsRange) {
    ready();
    PLC_DEVICE first = fakedrv::device(WORDS, 100, 0, 0);
    PLC_DEVICE second = fakedrv::device(WORDS, 102, 0, 0);
    set_data_logging_plc_device(&first, 8, 0x01);
    set_data_logging_plc_device(&second, 16, 0x01);
    ASSERT_EQ(create_data_logging_read_denbun(), OK);
    const DATA_LOG_READ_DEVICE* a = get_data_logging_read_device(0);
    const DATA_LOG_READ_DEVICE* b = get_data_logging_read_device(1);
    ASSERT_NE(b, nullptr);
    // total_len counts from the telegram's start to the end of the merged range, not to the end of
    // the frame: 20 bytes for words 100-109, then 4 bytes for words 108-109.
    EXPECT_EQ(a->total_len, 20);
    EXPECT_EQ(b->total_len, 4);
    // Word 107 is seven words behind the start at 100, hence bytes 14 and 15, the last two of the
    // first frame.
    a->bgn_ptr[14] = 0x11;  // word 107
    a->bgn_ptr[15] = 0x22;
    b->bgn_ptr[0] = 0x33;  // word 108
    b->bgn_ptr[1] = 0x44;
    PLC_DEVICE at107 = fakedrv::device(WORDS, 107, 0, 0);
    uint8_t out[4] = {};
    // The four bytes begin in the last word of the first telegram and end in the first word of the
    // second, so the lookup has to go on from one telegram's buffer to the next.
    ASSERT_EQ(get_data_logging_device_value(&at107, out, 4, 1, 0x81), OK);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 4)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(OwnRead, ADeviceOfAnEmptyDriverSlotMakesTheTableIncomplete) {
    ready();
    PLC_DEVICE d = fakedrv::device(WORDS, 100, 3, 0);
    // This model takes the driver from plc_drv_idx, so slot 3 in the device alone would not make
    // the call fail here.
    if constexpr (PANEL_MODEL == MODEL_QV350) plc_drv_idx = 3;  // no active driver
    EXPECT_EQ(set_data_logging_plc_device(&d, 2, 0x01), NG);
    // The failed entry alone sets the flag; no telegrams have been created yet.
    EXPECT_TRUE(is_data_logging_read_incomplete());
}

// Area 0 reads words 100-101 every second; areas 1 and 2 are device
// triggered, reading word 200 and word 300.
TEST_F(OwnRead, DeviceTriggerAreasQueuedBehindAReadAreReadInTriggerOrder) {
    // run is the number of words logged behind the first, so address 100 with run 1 reads words
    // 100-101.
    auto plc_area = [](uint8_t n, uint32_t addr, uint8_t run) {
        LogArea a;
        a.area = n;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = interval_block(0, 1);
        a.devs = {LogDev{FileDev{0, 0, 0, WORDS, addr}, 0x01, 0, 5, run}};
        return a;
    };
    file = setting_file({plc_area(0, 100, 1), plc_area(1, 200, 0), plc_area(2, 300, 0)});
    boot();
    set_data_log_address(file.data());
    ASSERT_EQ(load_data_logging_config(), OK);
    // The file describes all three as interval areas. Areas 1 and 2 change their trigger after
    // loading, which fills logging_config, and before the manager is initialised and the timers
    // start, so the one-second pass reads area 0 alone.
    logging_config[1].trig_type = TRIG_TYPE_DEVICE;
    logging_config[2].trig_type = TRIG_TYPE_DEVICE;
    machine_info.systime = dt(2024, 1, 31, 10, 0, 0);
    init_data_logging_mng();
    started();
    ASSERT_EQ(start_data_logging_timers(), OK);

    pass_at(dt(2024, 1, 31, 10, 0, 1));
    ASSERT_EQ(data_log_rdden_max, 1);
    // Area 2 is asked for before area 1 so that trigger order differs from area order, and the
    // expected texts can tell the two apart.
    start_data_logging_plc_interval(2);
    start_data_logging_plc_interval(1);
    start_data_logging_plc_interval(2);  // already waiting: not queued twice
    // The answer at 10:00:03 finishes area 0 and starts area 2, and the one at 10:00:05 starts
    // area 1. The last time, 10:00:07, ends the queue and so appears in no stamp.
    const std::vector<std::string> texts =
        send_all({dt(2024, 1, 31, 10, 0, 3), dt(2024, 1, 31, 10, 0, 5), dt(2024, 1, 31, 10, 0, 7)});
    EXPECT_EQ(texts, (std::vector<std::string>{tele(WORDS, 100, 101, 4), tele(WORDS, 300, 300, 2), tele(WORDS, 200, 200, 2)}));
    auto stamps = [&](int a) {
        std::vector<uint32_t> out;
        // A record begins with its date as four bytes, low byte first.
        for (const auto& r : mram_records(a)) out.push_back(get_le32(r.data()));
        return out;
    };
    EXPECT_EQ(stamps(0), (std::vector<uint32_t>{log_date(2024, 1, 31, 10, 0, 1)}));
    EXPECT_EQ(stamps(2), (std::vector<uint32_t>{log_date(2024, 1, 31, 10, 0, 3)}));
    EXPECT_EQ(stamps(1), (std::vector<uint32_t>{log_date(2024, 1, 31, 10, 0, 5)}));
}

}  // namespace

namespace {

// Fixture for queue tests in which the two device-triggered areas can log any device, PLC or
// panel-internal, behind a read of area 0 that is already under way.
class Queue : public OwnRead {
protected:
    // Area 0 reads PLC words every second; areas 1 and 2 are device
    // triggered.
    void boot_areas(const LogDev& one, const LogDev& two) {
        auto area = [](uint8_t n, const LogDev& d) {
            LogArea a;
            a.area = n;
            a.trig = TRIG_TYPE_INTERVAL;
            a.trig_block = interval_block(0, 1);
            a.devs = {d};
            return a;
        };
        file = setting_file({area(0, LogDev{FileDev{0, 0, 0, WORDS, 100}, 0x01, 0, 5, 1}), area(1, one), area(2, two)});
        boot();
        set_data_log_address(file.data());
        ASSERT_EQ(load_data_logging_config(), OK);
        logging_config[1].trig_type = TRIG_TYPE_DEVICE;
        logging_config[2].trig_type = TRIG_TYPE_DEVICE;
        machine_info.systime = dt(2024, 1, 31, 10, 0, 0);
        init_data_logging_mng();
        started();
        ASSERT_EQ(start_data_logging_timers(), OK);
    }
};

TEST_F(Queue, AnAreaOfInternalDevicesQueuedFirstDoesNotHoldTheNextOne) {
    boot_areas(LogDev{reg(700), 0x01, 0, 5, 0}, LogDev{FileDev{0, 0, 0, WORDS, 300}, 0x01, 0, 5, 0});
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    start_data_logging_plc_interval(1);
    start_data_logging_plc_interval(2);
    // Area 1 logs a panel-internal word and needs no telegram, so its turn has to pass straight on
    // to area 2 without an answer to wait for.
    EXPECT_EQ(send_all(), (std::vector<std::string>{tele(WORDS, 100, 101, 4), tele(WORDS, 300, 300, 2)}));
    EXPECT_EQ(get_ring_buffer_now_record_num(1), 1u);
    EXPECT_EQ(get_ring_buffer_now_record_num(2), 1u);
}

TEST_F(Queue, ASampleWithADeviceOfAnEmptyDriverSlotIsDroppedAndTheQueueGoesOn) {
    // Area 1 mixes a word of slot 0 with one of slot 3, which has no driver.
    boot_areas(LogDev{FileDev{3, 0, 0, WORDS, 200}, 0x01, 0, 5, 0}, LogDev{reg(700), 0x01, 0, 5, 0});
    if constexpr (PANEL_MODEL == MODEL_QV350) GTEST_SKIP() << "one configured PLC: no driver slots";
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    start_data_logging_plc_interval(1);
    start_data_logging_plc_interval(2);
    EXPECT_EQ(send_all(), (std::vector<std::string>{tele(WORDS, 100, 101, 4)}));
    EXPECT_EQ(get_ring_buffer_now_record_num(1), 0u);
    // The lost sample is counted rather than recorded. Area 2 behind it still gets its record,
    // without a telegram because its device is internal.
    EXPECT_EQ(get_data_logging_dropped_samples(), 1u);
    EXPECT_EQ(get_ring_buffer_now_record_num(2), 1u);
}

}  // namespace

namespace {

// Slot 7 of the stand-in: value i of an answer is its bytes 2i and 2i + 1.
STATUS answer_words(DENBUN_MSG*, DENBUN_MSG* res, uint8_t, uint8_t, int i, uint8_t* value) {
    // The higher of the two byte indexes is checked: an answer of 4 bytes holds values 0 and 1,
    // and value 2 would need byte 5.
    if (res == nullptr || 2 * i + 1 >= res->len) return NG;
    value[0] = res->msg[2 * i];
    value[1] = res->msg[2 * i + 1];
    return OK;
}

class ComError : public OwnRead {
protected:
    // Answers the area's one telegram with the words given.
    void answer(std::initializer_list<uint16_t> words) {
        std::vector<uint8_t> bytes;
        for (uint16_t w : words) {
            bytes.push_back(uint8_t(w));
            bytes.push_back(uint8_t(w >> 8));
        }
        DENBUN_MSG res{int16_t(bytes.size()), bytes.data()};
        // A failed ASSERT leaves this helper but not the test that called it, so the test would
        // run on with the read unanswered.
        ASSERT_EQ(data_log_rdden_max, 1);
        next_data_logging_read_denbun();
        set_read_data_logging_value(&res);
        ASSERT_EQ(data_log_rdden_max, 0);
    }
};

// Area 0 logs word 100 of station 1 as DIFFERENCE and word 101 as MOMENT.
TEST_F(ComError, AStationInErrorRepeatsDifferenceValuesAndZeroesTheOthers) {
    fakedrv::descriptor(0).func[DRV_GET_PLC_RESPONSE_VALUE] = PLC_DRV_ENTRY(answer_words);
    const FileDev station1 = kOldForm ? FileDev{0, 1, 0, WORDS, 100} : FileDev{0, 0, 1, WORDS, 100};
    FileDev next = station1;
    next.addr = 101;
    LogArea a;
    a.trig = TRIG_TYPE_INTERVAL;
    a.trig_block = interval_block(0, 1);
    // The third member selects the kind of value: 1 for the DIFFERENCE word, 0 for the MOMENT
    // word.
    a.devs = {LogDev{station1, 0x01, 1, 5, 0}, LogDev{next, 0x01, 0, 5, 0}};
    boot_with({a}, dt(2024, 1, 31, 10, 0, 0));

    // The first answer leaves no record. The second pass at the same second does, and it holds 9,
    // the value read, not its distance from 5.
    pass_at(dt(2024, 1, 31, 10, 0, 1));  // the difference base
    answer({5, 6});
    pass_at(dt(2024, 1, 31, 10, 0, 1));
    answer({9, 7});
    // The station of the area's telegram fails before its answer comes.
    pass_at(dt(2024, 1, 31, 10, 0, 2));
    const DATA_LOG_READ_DEVICE* tel = get_data_logging_read_device(0);
    ASSERT_NE(tel, nullptr);
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(tel->plc_index, 1);
    // set_com_error_status_wait takes no station, so the one to fail is named first, from the
    // telegram itself.
    set_send_unit_num(tel->model_index, tel->plc_index);
#else
    set_send_unit_num(tel->unit_no);
#endif
    set_com_error_status_wait();
    // The values 50 and 60 must not reach the record: word 100 repeats the 9 of the last record
    // and word 101 becomes 0.
    answer({50, 60});
    EXPECT_EQ(mram_records(0), (std::vector<std::vector<uint8_t>>{rec16(log_date(2024, 1, 31, 10, 0, 1), {9, 7}),
                                                                  rec16(log_date(2024, 1, 31, 10, 0, 2), {9, 0})}));
    // The error state lives outside the fixture, so it is reset for the tests that follow.
    init_plc_com_error();
}

}  // namespace
