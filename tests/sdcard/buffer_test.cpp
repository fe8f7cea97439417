// The shared SD write buffer, streams, and the SD-reading pop-up.
#include <string>

#include "kernel/model.h"
#include "sdcard/sd_buffer.h"
#include "sdcard_fixture.h"

namespace {

// Sends text to files on the test card through the shared buffer and through streams, then
// compares the files and result codes. For the shared buffer, sd_buffer_set names the file and
// mode, sd_buffer_write collects bytes and writes them out whenever 4096 are held, and
// sd_buffer_flush writes the rest. SetUp makes QV_LOG the current directory, so the bare file
// names land there. The last test drives the pop-up, whose state is a bit mask shared by its
// readers.
class BufferTest : public SdTest {
protected:
    void SetUp() override {
        SdTest::SetUp();
        mount();
        ASSERT_EQ(chdir_mkdir("/mnt/card/QV_LOG"), MKDIR_OK);
    }
    // A CSV of `lines` numbered lines.
    static std::string csv(int lines) {
        std::string s = "No.,Date,Time,Value\r\n";
        for (int i = 0; i < lines; ++i)
            s += std::to_string(i) + ",2026/12/14,20:00:" + std::to_string(i % 60) + "," + std::to_string(i * 37) + "\r\n";
        return s;
    }
    // Feeds the text in pieces of at most `piece` bytes.
    template <typename Write>
    static bool feed(const std::string& s, size_t piece, Write write) {
        // The last piece may be shorter, and feeding stops at the first write that is refused.
        for (size_t at = 0; at < s.size(); at += piece) {
            if (!write(s.data() + at, std::min(piece, s.size() - at))) return false;
        }
        return true;
    }
};

TEST_F(BufferTest, SharedBufferAndStreamWriteTheSameTextAsADirectWrite) {
    const std::string text_in = csv(700);
    // More than three buffers of text, so the buffer must be written out several times within one
    // file.
    ASSERT_GT(text_in.size(), 3u * 4096);
    // Directly.
    PCFD fd = -1;
    ASSERT_EQ(open_sd_file_write("direct.csv", &fd), 0);
    ASSERT_EQ(write_to_data(fd, reinterpret_cast<const uchar*>(text_in.data()), static_cast<DWORD>(text_in.size())), 0);
    ASSERT_EQ(close_sd_file(fd, SD_ERR_WRITE), 0);
    // Through the shared buffer, in line-sized and odd-sized pieces.
    for (size_t piece : {size_t{13}, size_t{4096}, size_t{5000}}) {
        SCOPED_TRACE(piece);
        // Setting the name again in create mode makes each round replace the file of the round
        // before.
        sd_buffer_set("shared.csv", SD_BUFF_CREATE);
        ASSERT_TRUE(feed(text_in, piece, [](const char* p, size_t n) {
            return sd_buffer_write(p, static_cast<uint32_t>(n)) != BUF_WRITE_ERROR;
        }));
        // A write that ends exactly on the buffer edge leaves nothing held, so a flush is needed
        // only for a remaining tail.
        if (get_sd_buffer_used() > 0) {
            ASSERT_EQ(sd_buffer_flush(), 0);
        }
        EXPECT_EQ(text("/mnt/card/QV_LOG/shared.csv"), text("/mnt/card/QV_LOG/direct.csv"));
    }
    // Through a stream over a 6600-byte buffer.
    static uchar area[6600];
    SD_STREAM_MNG s{};
    // The stream first gets its memory, then its file and mode. No flush is called here, so
    // closing must write whatever is still held.
    init_sd_stream_write(area, sizeof area, &s);
    open_sd_stream_write("stream.csv", SD_BUFF_CREATE, &s);
    ASSERT_TRUE(feed(text_in, 101, [&](const char* p, size_t n) {
        return write_sd_stream_write(p, static_cast<long>(n), &s) == 0;
    }));
    ASSERT_EQ(close_sd_stream_write(&s), 0);
    EXPECT_EQ(text("/mnt/card/QV_LOG/stream.csv"), text_in);
}

TEST_F(BufferTest, WriteResultsAtTheBufferEdges) {
    std::string block(4097, 'x');
    sd_buffer_set("a.csv", SD_BUFF_CREATE);
    EXPECT_EQ(sd_buffer_write(block.data(), 10), BUF_WRITE_OK);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/a.csv"));
    // A write of no bytes reports the state of the buffer: OK here with ten bytes held, all
    // flushed below with none. Setting b.csv drops the ten bytes.
    EXPECT_EQ(sd_buffer_write(block.data(), 0), BUF_WRITE_OK);
    sd_buffer_set("b.csv", SD_BUFF_CREATE);
    EXPECT_EQ(sd_buffer_write(block.data(), 0), BUF_ALL_FLUSHED);
    EXPECT_EQ(sd_buffer_write(block.data(), 4096), BUF_ALL_FLUSHED);
    EXPECT_EQ(root.read_file("/mnt/card/QV_LOG/b.csv").size(), 4096u);
    sd_buffer_set("c.csv", SD_BUFF_CREATE);
    // The first 4096 bytes go to the file and the one left over stays in the buffer.
    EXPECT_EQ(sd_buffer_write(block.data(), 4097), BUF_ONCE_FLUSHED);
    EXPECT_EQ(root.read_file("/mnt/card/QV_LOG/c.csv").size(), 4096u);
    EXPECT_EQ(get_sd_buffer_used(), 1);
}

TEST_F(BufferTest, CreateTruncatesOnceThenAppendsAndAppendNeedsTheFile) {
    root.write_text("/mnt/card/QV_LOG/old.csv", "left over from before\n");
    sd_buffer_set("old.csv", SD_BUFF_CREATE);
    sd_buffer_write("one\n", 4);
    ASSERT_EQ(sd_buffer_flush(), 0);
    // Clearing keeps the file name and the fact that the file was already created, so the next
    // flush appends.
    sd_buffer_clear();
    sd_buffer_write("two\n", 4);
    ASSERT_EQ(sd_buffer_flush(), 0);
    EXPECT_EQ(text("/mnt/card/QV_LOG/old.csv"), "one\ntwo\n");
    // The missing file shows up only at the flush, as the write before it just fills memory.
    sd_buffer_set("missing.csv", SD_BUFF_APPEND);
    sd_buffer_write("x", 1);
    EXPECT_EQ(sd_buffer_flush(), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/missing.csv"));
    // An empty stream closes without touching the card.
    uchar area[64];
    SD_STREAM_MNG s{};
    init_sd_stream_write(area, sizeof area, &s);
    open_sd_stream_write("empty.csv", SD_BUFF_CREATE, &s);
    EXPECT_EQ(close_sd_stream_write(&s), 0);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/empty.csv"));
}

TEST_F(BufferTest, FullCardFailsTheFlushWith1002AndKeepsEarlierLines) {
    const std::string text_in = csv(400);
    sd_buffer_set("full.csv", SD_BUFF_CREATE);
    // Room for the first flush only.
    ASSERT_TRUE(board_card_set_free(true, 4096 + 100));
    SD_RECCORD_WR_TYPE last = BUF_WRITE_OK;
    size_t fed = 0;
    // The 103rd piece passes byte 4096 and that flush fits. The 205th passes byte 8192, where only
    // 100 bytes are free, so the write fails and ends the loop.
    for (; fed < text_in.size() && last != BUF_WRITE_ERROR; fed += 40)
        last = sd_buffer_write(text_in.data() + fed, static_cast<uint32_t>(std::min<size_t>(40, text_in.size() - fed)));
    EXPECT_EQ(last, BUF_WRITE_ERROR);
    EXPECT_EQ(code(), SD_ERR_FULL);
    EXPECT_EQ(text("/mnt/card/QV_LOG/full.csv"), text_in.substr(0, 4096));
    // The bytes of the failed flush are still held.
    EXPECT_EQ(get_sd_buffer_used(), 4096);
    // No card: the flush stores 0x1000.
    sd_exist_status = SD_STATUS_NO_CARD;
    EXPECT_EQ(sd_buffer_flush(), -1);
    EXPECT_EQ(code(), SD_ERR_NO_CARD);
}

TEST_F(BufferTest, ReadingPopUpStaysWhileAnyReaderReads) {
    show_sd_reading_msg(0);
    show_sd_reading_msg(1);
    // Reader 0 owns bit 0x8000 and reader 1 bit 0x4000. The second call only adds its bit, so the
    // message is shown once.
    EXPECT_EQ(msg_sd_read_status, 0xC000);
    ASSERT_EQ(sdf.shown.size(), 1u);
    EXPECT_EQ(sdf.shown[0].first, 100u);
    EXPECT_EQ(sdf.shown[0].second, 0xE119u);
    ASSERT_EQ(sdf.callback, callback_sd_reading_msg);
    // The first reader ends: the timer runs on.
    msg_sd_read_status &= static_cast<uint16_t>(~0x8000);
    // Called by hand in place of the timer. Bit 0x4000 is still set, so the timer is started
    // again; with no bits left, the message is hidden.
    callback_sd_reading_msg();
    EXPECT_EQ(sdf.calls.back(), "start_message_timer 100");
    msg_sd_read_status = 0;
    callback_sd_reading_msg();
    EXPECT_EQ(sdf.calls.back(), "hide_screen_message");
    // Killed: every reader gone, the message hidden and its timer stopped.
    show_sd_reading_msg(3);
    kill_sd_reading_msg();
    EXPECT_EQ(msg_sd_read_status, 0);
    EXPECT_EQ(sdf.calls.back(), "kill_message_timer");
    // A vertical panel (not QV350) shows 0xE11A.
    sdf.reset();
    sdf.vertical = true;
    show_sd_reading_msg(0);
    ASSERT_EQ(sdf.shown.size(), 1u);
    EXPECT_EQ(sdf.shown[0].second, PANEL_MODEL == MODEL_QV350 ? 0xE119u : 0xE11Au);
    kill_sd_reading_msg();
}

}  // namespace
