/*
 * Exercises the held-data store against a chip that is the file /dev/mtd0 under a test root: the
 * load at start, the marker that decides between keeping and clearing, writes in bounded pieces,
 * the power-fail wait and the self-test. init_mmap lays out the memory areas and fills them from
 * the chip, so a chip image, I/O hook or failure window meant to affect the load must be in place
 * before that call. The hooks record transfers and inject failures through variables that the
 * fixture resets for each test. Results are checked both in the memory areas and in the chip file
 * read back.
 */
#include "board/board_devices.h"
#include "board/board_gpio.h"
#include "board/board_mram.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "plccom/hold_device.h"
#include "store/mram.h"
#include "support/test_root.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Byte map positions, written out from the map itself.
constexpr size_t VALUES = 0, HOLD = 8592, MARKER = 8640, ALARM_FLAG = 8642, ALARM_GROUP = 8644, HISTORY = 8645;
// The fields follow each other without gaps: 8592 value bytes, 48 hold bytes to 8640, marker to
// 8642, flag to 8644, one group byte, then history from 8645 up to but not including 102341.
constexpr size_t VALUES_LEN = 8592, HISTORY_LEN = 93696;

// One transfer as it was requested; the count is what the caller asked for, not what the call
// returned.
struct IO_CALL {
    size_t count;
    off_t offset;
};
std::vector<IO_CALL> reads, writes;
// Equal bounds make an empty window, so no read fails by default. Only the start offset is tested:
// a read that begins before the window and runs into it still succeeds.
off_t fail_from = 0, fail_to = 0;  // reads starting in [fail_from, fail_to) fail
bool short_writes = false;

// The call is recorded before the failure check, so failed reads appear in the list too.
ssize_t recording_pread(int fd, void* buf, size_t count, off_t offset) {
    reads.push_back({count, offset});
    if (offset >= fail_from && offset < fail_to) {
        errno = EIO;
        return -1;
    }
    return ::pread(fd, buf, count, offset);
}

// A short write really stores count - 1 bytes and returns that number, so the caller sees a
// partial transfer without an error. The count > 0 test keeps a zero count from wrapping around.
ssize_t recording_pwrite(int fd, const void* buf, size_t count, off_t offset) {
    writes.push_back({count, offset});
    if (short_writes && count > 0) return ::pwrite(fd, buf, count - 1, offset);
    return ::pwrite(fd, buf, count, offset);
}

// The values repeat every 256 bytes, and 508 is no multiple of that, so a piece loaded at the
// wrong place shows up: pattern(0) is 3 while pattern(508) is 231.
uint8_t pattern(size_t i) { return static_cast<uint8_t>((i * 7 + 3) & 0xFF); }

class MramTest : public RootTest {
protected:
    // init_mmap is left to the tests, so each can change the chip or install hooks first.
    // exit_mmap must come first because init_mmap does nothing when a map is already laid out.
    void SetUp() override {
        exit_mmap();
        reads.clear();
        writes.clear();
        fail_from = fail_to = 0;
        short_writes = false;
        ASSERT_TRUE(board_create_devices(this_model, true));
    }
    // SetUp does not touch the hooks, so they have to be dropped here or the next test would run
    // with them.
    void TearDown() override {
        exit_mmap();
        set_mram_io(nullptr, nullptr);
        set_mram_power_wait(nullptr);
    }

    // Reads the device file anew on each call, so it shows what reached the chip, not what the
    // memory areas hold.
    std::vector<uint8_t> chip() const { return root.read_file("/dev/mtd0"); }

    // A chip whose held fields carry a pattern and the given marker.
    std::vector<uint8_t> patterned_chip(uint16_t marker) const {
        // Bytes outside the known fields stay 0xFF, so a stray write there shows when whole images
        // are compared.
        std::vector<uint8_t> c(BOARD_MRAM_SIZE, 0xFF);
        for (size_t i = 0; i < VALUES_LEN; ++i) c[VALUES + i] = pattern(i);
        for (size_t i = 0; i < 48; ++i) c[HOLD + i] = static_cast<uint8_t>(0xA0 + i);
        // The marker is stored low byte first: 0x6996 becomes 0x96, 0x69.
        c[MARKER] = static_cast<uint8_t>(marker);
        c[MARKER + 1] = static_cast<uint8_t>(marker >> 8);
        c[ALARM_FLAG] = 1;
        c[ALARM_FLAG + 1] = 0;
        c[ALARM_GROUP] = 1;
        // The shift by 11 makes history differ from the values (first byte 80 instead of 3), so
        // mixing up the two fields cannot pass.
        for (size_t i = 0; i < HISTORY_LEN; ++i) c[HISTORY + i] = pattern(i + 11);
        root.write_file("/dev/mtd0", c);
        return c;
    }

    static BYTE* area(int id) { return static_cast<BYTE*>(get_mmap_address(id)); }
};

// Reports the wait and ends it by giving the board its GPIO device back.
void power_wait_fails_test() {
    ADD_FAILURE() << "a write waited on the power input";
    board_gpio_create(true);
}

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

// Follows a chip through its first two starts: cleared on the first, marked as started, then
// loaded with its data kept on the second.
TEST_F(MramTest, NewChipStartsAsAFirstStartAndZeroesTheHeldAreas) {
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_EQ(first_startup, FIRST_STARTUP_CLEAR);
    // The marker was read without error; it just does not hold the value that keeps data.
    EXPECT_TRUE(is_first_startup_read());
    EXPECT_TRUE(all_zero(area(15), VALUES_LEN));
    EXPECT_TRUE(all_zero(area(17), HISTORY_LEN));

    std::vector<uint8_t> c = chip();
    ASSERT_EQ(c.size(), BOARD_MRAM_SIZE);
    // Clearing must reach the chip as well as memory, or old bytes would come back once the marker
    // is set.
    EXPECT_TRUE(all_zero(&c[VALUES], VALUES_LEN));
    EXPECT_TRUE(all_zero(&c[HISTORY], HISTORY_LEN));
    EXPECT_EQ(c[HISTORY - 1], 0xFF);  // the alarm group byte before the odd start is not touched
    EXPECT_EQ(c[HISTORY + HISTORY_LEN], 0xFF);
    EXPECT_EQ(c[MARKER], 0xFF);  // the marker is written once the run has started

    // The run marks itself started; the next start keeps the held data.
    EXPECT_EQ(write_first_startup(FIRST_STARTUP_DONE), OK);
    c = chip();
    EXPECT_EQ(c[MARKER], 0x96);
    EXPECT_EQ(c[MARKER + 1], 0x69);
    area(15)[5] = 0x42;
    ASSERT_EQ(write_internal_device(area(15) + 5, 5, 1), OK);
    // Dropping the map forces the next init_mmap to load from the chip, so the 0x42 found
    // afterwards cannot be a leftover in memory.
    exit_mmap();
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_EQ(first_startup, FIRST_STARTUP_DONE);
    EXPECT_EQ(area(15)[5], 0x42);
}

TEST_F(MramTest, MarkerDecidesWhetherHeldDataSurvive) {
    struct CASE {
        uint16_t marker;
        bool kept;
    };
    // Only 0x6996 keeps the data. 0xA55A is the stored form of FIRST_STARTUP_CLEAR, 0xFFFF is what
    // a new chip holds, and 0x9669 is the right marker with its bytes swapped, which catches a
    // wrong byte order.
    for (CASE tc : {CASE{0x6996, true}, CASE{0xA55A, false}, CASE{0x0000, false}, CASE{0xFFFF, false},
                    CASE{0x9669, false}}) {
        SCOPED_TRACE(tc.marker);
        exit_mmap();
        std::vector<uint8_t> before = patterned_chip(tc.marker);
        ASSERT_EQ(init_mmap(), OK);
        EXPECT_EQ(first_startup, tc.kept ? FIRST_STARTUP_DONE : FIRST_STARTUP_CLEAR);
        std::vector<uint8_t> after = chip();
        if (tc.kept) {
            EXPECT_EQ(0, std::memcmp(area(15), &before[VALUES], VALUES_LEN));
            EXPECT_EQ(0, std::memcmp(area(17), &before[HISTORY], HISTORY_LEN));
            // The whole image must match: a start that keeps the data may write back only what it
            // has just read.
            EXPECT_EQ(after, before);
        } else {
            EXPECT_TRUE(all_zero(area(15), VALUES_LEN));
            EXPECT_TRUE(all_zero(area(17), HISTORY_LEN));
            EXPECT_TRUE(all_zero(&after[VALUES], VALUES_LEN));
            EXPECT_TRUE(all_zero(&after[HISTORY], HISTORY_LEN));
            // These 53 bytes cover the hold words, marker, alarm flag and group. A clearing start
            // leaves them as found, the marker included.
            EXPECT_EQ(0, std::memcmp(&after[HOLD], &before[HOLD], HISTORY - HOLD));
        }
        // The hold words are loaded either way; clearing them is their owner's.
        EXPECT_EQ(0, std::memcmp(get_hold_value_addr(), &before[HOLD], 48));
    }
}

// The marker on the chip says keep, but a failed value load must not lead to clearing it: the run
// works on zeroes and writes nothing, so the data are still there for a later start.
TEST_F(MramTest, FailedReadAtStartRunsOnZeroesAndLeavesTheChipAlone) {
    std::vector<uint8_t> before = patterned_chip(0x6996);
    set_mram_io(recording_pread, recording_pwrite);
    // The window 2032 to 2539 hits just the fifth piece. Four pieces were read before it, yet the
    // whole value area is expected to be zero, unlike the history area, which keeps its first
    // pieces.
    fail_from = 4 * 508;  // the device-value load fails part way
    fail_to = 5 * 508;
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_FALSE(is_first_startup_read());
    EXPECT_EQ(first_startup, FIRST_STARTUP_CLEAR);
    EXPECT_TRUE(all_zero(area(15), VALUES_LEN));
    EXPECT_TRUE(all_zero(area(17), HISTORY_LEN));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(chip(), before);
}

TEST_F(MramTest, UnopenableChipRunsOnZeroesAndEveryWriteFails) {
    ASSERT_EQ(::unlink(root.path("/dev/mtd0").c_str()), 0);
    // Installed before the load so that a wait during the start is reported too.
    set_mram_power_wait(power_wait_fails_test);
    ASSERT_EQ(init_mmap(), OK);
    // Without a chip there is nothing to wait for: no write may hang on
    // the (here unreadable) power input. (Setting up the frame memory does
    // wait for good power, so the input goes only after it.)
    ASSERT_EQ(::unlink(root.path("/dev/gpio").c_str()), 0);
    EXPECT_EQ(mram_fd, -1);
    EXPECT_EQ(first_startup, FIRST_STARTUP_CLEAR);
    EXPECT_TRUE(all_zero(area(15), VALUES_LEN));
    BYTE b = 1;
    EXPECT_EQ(write_internal_device(&b, 0, 1), NG);
    // Even a zero-length write fails without a chip, while with one it succeeds and makes no
    // transfer.
    EXPECT_EQ(write_history_area(&b, 0, 0), NG);
    EXPECT_EQ(write_first_startup(FIRST_STARTUP_DONE), NG);
    EXPECT_EQ(test_mram(), NG);
}

TEST_F(MramTest, LaterLoadFailureKeepsWhatWasRead) {
    std::vector<uint8_t> before = patterned_chip(0x6996);
    set_mram_io(recording_pread, recording_pwrite);
    // The window 9153 to 9660 covers the second history piece only. Later pieces would be
    // readable, but the area is expected to be zero from byte 508 on, so nothing after the failed
    // piece is loaded.
    fail_from = HISTORY + 508;  // only the history load fails, part way
    fail_to = HISTORY + 1016;
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_TRUE(is_first_startup_read());
    EXPECT_EQ(first_startup, FIRST_STARTUP_DONE);
    EXPECT_EQ(0, std::memcmp(area(15), &before[VALUES], VALUES_LEN));
    EXPECT_EQ(0, std::memcmp(area(17), &before[HISTORY], 508));  // the piece read before the failure
    EXPECT_TRUE(all_zero(area(17) + 508, HISTORY_LEN - 508));
    // The only writes are the alarm-export flag (2 bytes at 8642) and group
    // number (1 byte at 8644) written through with the values just read;
    // nothing of the failed history load is written back.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].count, 2u);
    EXPECT_EQ(writes[0].offset, 8642);
    EXPECT_EQ(writes[1].count, 1u);
    EXPECT_EQ(writes[1].offset, 8644);
}

TEST_F(MramTest, LoadsInPiecesOf508Bytes) {
    patterned_chip(0x6996);
    set_mram_io(recording_pread, recording_pwrite);
    ASSERT_EQ(init_mmap(), OK);
    // 8592 = 16 x 508 + 464; then hold 48, marker 2, flag 2, group 1;
    // 93696 = 184 x 508 + 224.
    ASSERT_EQ(reads.size(), 17u + 4u + 185u);
    // The first 16 pieces run from 0 to 8127; the last value piece starts at 8128 and its 464
    // bytes end exactly at the hold field.
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(reads[i].count, 508u);
        EXPECT_EQ(reads[i].offset, static_cast<off_t>(508 * i));
    }
    EXPECT_EQ(reads[16].count, 464u);
    EXPECT_EQ(reads[17].offset, static_cast<off_t>(HOLD));
    EXPECT_EQ(reads[17].count, 48u);
    EXPECT_EQ(reads[18].offset, static_cast<off_t>(MARKER));
    EXPECT_EQ(reads[19].offset, static_cast<off_t>(ALARM_FLAG));
    EXPECT_EQ(reads[20].offset, static_cast<off_t>(ALARM_GROUP));
    EXPECT_EQ(reads[21].offset, static_cast<off_t>(HISTORY));
    // History piece k is reads[21 + k]. Piece 183 is the last full one; piece 184 starts at 102117
    // and its 224 bytes end at 102341, the end of the field.
    EXPECT_EQ(reads[21 + 183].offset, static_cast<off_t>(HISTORY + 183 * 508));
    EXPECT_EQ(reads.back().count, 224u);
    EXPECT_EQ(reads.back().offset, static_cast<off_t>(HISTORY + 184 * 508));
}

TEST_F(MramTest, HistoryWritesGoInPiecesAtTheOddOffset) {
    ASSERT_EQ(init_mmap(), OK);
    // Hooked in only after the start, whose own transfers are of no interest here.
    set_mram_io(recording_pread, recording_pwrite);
    struct CASE {
        int position, size;
        std::vector<IO_CALL> calls;
    };
    // Positions count from the start of the history field, so the chip offset is 8645 + position.
    // Pieces are cut from the requested position, not from a 508-byte grid: 10+1200 gives 508 at
    // 8655, 508 at 9163 and 184 at 9671.
    const std::vector<CASE> cases = {
        {0, 508, {{508, 8645}}},
        {0, 509, {{508, 8645}, {1, 9153}}},
        {0, 0, {}},
        {93695, 1, {{1, 102340}}},
        {10, 1200, {{508, 8655}, {508, 9163}, {184, 9671}}},
        {0, 1016, {{508, 8645}, {508, 9153}}},
    };
    std::vector<uint8_t> data(2000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = pattern(i + 5);
    for (const CASE& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.position << "+" << tc.size);
        writes.clear();
        EXPECT_EQ(write_history_area(data.data(), tc.position, tc.size), OK);
        ASSERT_EQ(writes.size(), tc.calls.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].count, tc.calls[i].count);
            EXPECT_EQ(writes[i].offset, tc.calls[i].offset);
        }
        std::vector<uint8_t> c = chip();
        EXPECT_EQ(0, std::memcmp(&c[HISTORY + tc.position], data.data(), tc.size));
    }
    // Nothing may reach past the history field.
    writes.clear();
    // The first of the two bytes would still fit, but the range is checked before any transfer, so
    // not even that one is written.
    EXPECT_EQ(write_history_area(data.data(), 93695, 2), NG);
    EXPECT_EQ(write_history_area(data.data(), -1, 1), NG);
    EXPECT_TRUE(writes.empty());
}

// Writes one item to each small field and compares the whole chip with an image changed by hand,
// so a byte landing anywhere else fails the test.
TEST_F(MramTest, WritesLandAtTheirFieldsOnly) {
    ASSERT_EQ(init_mmap(), OK);
    std::vector<uint8_t> before = chip();
    BYTE* values = area(15);
    values[100] = 0x12;
    values[101] = 0x34;
    // The source pointer and the field position are separate arguments; the 100 in both must
    // agree.
    ASSERT_EQ(write_internal_device(values + 100, 100, 2), OK);
    const WORD hold_word = 0xBEEF;
    // Word 23 is the last of the 24 hold words, at bytes 46 and 47, right before the marker.
    ASSERT_EQ(write_plc_hold_device(&hold_word, 2 * 23, 2), OK);
    ASSERT_EQ(write_writing_alarm_sd(1), OK);
    ASSERT_EQ(write_alarm_sd_group_no(0x02), OK);
    ASSERT_EQ(write_first_startup(FIRST_STARTUP_CLEAR), OK);

    std::vector<uint8_t> want = before;
    want[100] = 0x12;
    want[101] = 0x34;
    want[HOLD + 46] = 0xEF;
    want[HOLD + 47] = 0xBE;
    want[ALARM_FLAG] = 0x01;
    want[ALARM_FLAG + 1] = 0x00;
    want[ALARM_GROUP] = 0x02;
    want[MARKER] = 0x5A;
    want[MARKER + 1] = 0xA5;
    EXPECT_EQ(chip(), want);

    // Writes that would spill into the next field are refused whole.
    EXPECT_EQ(write_internal_device(values, 8590, 4), NG);
    // 47 + 2 passes the 48-byte field by one and would overwrite the marker's low byte at 8640.
    EXPECT_EQ(write_plc_hold_device(&hold_word, 47, 2), NG);
    EXPECT_EQ(write_internal_device(values, 0, -1), NG);
    EXPECT_EQ(chip(), want);
}

TEST_F(MramTest, ShortWritesFail) {
    ASSERT_EQ(init_mmap(), OK);
    set_mram_io(recording_pread, recording_pwrite);
    // Set after init_mmap, because clearing a new chip writes as well.
    short_writes = true;
    BYTE data[600] = {};
    EXPECT_EQ(write_internal_device(data, 0, 4), NG);
    EXPECT_EQ(write_plc_hold_device(data, 0, 2), NG);
    EXPECT_EQ(write_first_startup(FIRST_STARTUP_DONE), NG);
    // A one-byte write cut short returns 0 rather than -1, so checking for errors alone would miss
    // it.
    EXPECT_EQ(write_alarm_sd_group_no(1), NG);
    EXPECT_EQ(write_history_area(data, 0, 600), NG);
}

namespace {
int power_waits = 0;
uint8_t byte_during_outage = 0;

// The first call returns with power still bad, so a writer that waits once and then goes ahead is
// caught. Each call also samples chip byte 7, the byte the test is writing.
void power_returns_on_second_wait() {
    ++power_waits;
    uint8_t b = 0;
    EXPECT_TRUE(board_read_state("/dev/mtd0", 7, &b, 1));
    byte_during_outage = b;
    // Power comes back on the second call, which ends the writer's wait.
    if (power_waits == 2) board_power_set_good(*board_model_of(PANEL_MODEL), true);
}
}  // namespace

TEST_F(MramTest, WritesWaitWhileThePowerFailInputIsActive) {
    ASSERT_EQ(init_mmap(), OK);
    set_mram_power_wait(power_returns_on_second_wait);
    power_waits = 0;
    ASSERT_TRUE(board_power_set_good(this_model, false));
    const BYTE value = 0x77;
    ASSERT_EQ(write_internal_device(&value, 7, 1), OK);
    EXPECT_EQ(power_waits, 2);
    // The start on a new chip zeroed this byte, so any other value means the write got through
    // during the outage.
    EXPECT_EQ(byte_during_outage, 0x00);  // nothing written while power failed
    EXPECT_EQ(chip()[7], 0x77);

    power_waits = 0;
    EXPECT_EQ(write_internal_device(&value, 8, 1), OK);  // power good: no wait
    EXPECT_EQ(power_waits, 0);
}

// Two threads write separate ranges through one descriptor. With seek followed by write, one
// thread could move the position between the other's two calls and data would land in the wrong
// field.
TEST_F(MramTest, ThreadsShareTheDescriptorButNoFilePosition) {
    ASSERT_EQ(init_mmap(), OK);
    std::atomic<bool> ok{true};
    auto history_writer = [&] {
        // 700 bytes take two pieces, 508 and 192, so the other thread's writes can also fall
        // between them.
        std::vector<uint8_t> block(700);
        for (int round = 0; round < 300; ++round) {
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(round + i);
            if (write_history_area(block.data(), 1000, static_cast<int>(block.size())) != OK) ok = false;
        }
    };
    auto value_writer = [&] {
        for (int round = 0; round < 300; ++round) {
            BYTE v[3] = {static_cast<BYTE>(round), 0xAB, static_cast<BYTE>(~round)};
            if (write_internal_device(v, 4000, 3) != OK) ok = false;
            // The self-test adds transfers at its own scratch bytes, far from both ranges being
            // checked.
            if (test_mram() != OK) ok = false;
        }
    };
    std::thread a(history_writer), b(value_writer);
    a.join();
    b.join();
    EXPECT_TRUE(ok);
    std::vector<uint8_t> c = chip();
    // Each range has a single writer, so the last round, 299, must be what remains; cut to a byte,
    // the block starts at 43.
    for (size_t i = 0; i < 700; ++i) ASSERT_EQ(c[HISTORY + 1000 + i], static_cast<uint8_t>(299 + i)) << i;
    EXPECT_EQ(c[4000], static_cast<uint8_t>(299));
    EXPECT_EQ(c[4001], 0xAB);
    EXPECT_EQ(c[4002], static_cast<uint8_t>(~299));
    // Nothing moved the descriptor's own position.
    EXPECT_EQ(::lseek(mram_fd, 0, SEEK_CUR), 0);
}

// The self-test works on 13 bytes at 0x1FF00, beyond the end of history, and must leave them zero
// and the byte after them untouched.
TEST_F(MramTest, SelfTestLeavesTheScratchZero) {
    ASSERT_EQ(init_mmap(), OK);
    EXPECT_EQ(test_mram(), OK);
    std::vector<uint8_t> c = chip();
    EXPECT_TRUE(all_zero(&c[0x1FF00], 13));
    EXPECT_EQ(c[0x1FF00 + 13], 0xFF);

    set_mram_io(recording_pread, recording_pwrite);
    short_writes = true;
    EXPECT_EQ(test_mram(), NG);
}
