/*
 * Checks the one-line messages: the text is formatted like printf, written to standard output with
 * a line feed, and handed without it to a drawing hook, both cut to the model's line width. The
 * fixture installs a hook that records each text and captures standard output, so a test sends its
 * messages first and then compares the two. The reports of failed calls take the same way out, so
 * their expected text is cut as well.
 */
#include "kernel/message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Characters of the message line on each model.
size_t line_width() {
    const std::string name = PANEL_MODEL_NAME;
    // A name other than these two gets 98.
    return name == "QV310" ? 58 : name == "QV320" ? 78 : 98;
}

// The hook is given only the text, so it copies it here; SetUp empties the vector for the next
// test.
std::vector<std::string> drawn;
void record_draw(const char* text) { drawn.emplace_back(text); }

class PutMessage : public ::testing::Test {
protected:
    void SetUp() override {
        drawn.clear();
        set_put_message_draw(record_draw);
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        set_put_message_draw(nullptr);
        // GoogleTest allows one capture of standard output at a time, so a test that never asked
        // for its output must still end it here.
        if (!captured_) testing::internal::GetCapturedStdout();
    }
    // Ends the capture: call it once in a test, after the last message.
    std::string output() {
        captured_ = true;
        return testing::internal::GetCapturedStdout();
    }
    bool captured_ = false;
};

}  // namespace

TEST_F(PutMessage, FormatsLikePrintfAndWritesOneLine) {
    EXPECT_EQ(put_message("event queue full ! (ID=%d)", 10), 0);
    EXPECT_EQ(put_message("Task table is full. 0x%04X not entried. (%d max)", 0x2A, 514), 0);
    EXPECT_EQ(output(), "event queue full ! (ID=10)\nTask table is full. 0x002A not entried. (514 max)\n");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], "event queue full ! (ID=10)");
}

TEST_F(PutMessage, LongTextIsCutToTheLineWidth) {
    const size_t w = line_width();
    const std::string exact(w, 'e');
    std::string longer;
    for (int i = 0; i < 30; ++i) longer += std::to_string(i % 10) + "abcdefghi";  // 300 characters
    put_message("%s", exact.c_str());
    put_message("%s", longer.c_str());
    put_message("%s", std::string(w + 1, 'x').c_str());
    EXPECT_EQ(output(), exact + "\n" + longer.substr(0, w) + "\n" + std::string(w, 'x') + "\n");
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1], longer.substr(0, w));
    EXPECT_EQ(drawn[2].size(), w);
}

TEST_F(PutMessage, WithoutADrawingHookOnlyStandardOutput) {
    set_put_message_draw(nullptr);
    EXPECT_EQ(get_put_message_draw(), nullptr);
    put_message("MEMORY MAP : SRAM OVER [%d]=%d", 19, 64000);
    EXPECT_EQ(output(), "MEMORY MAP : SRAM OVER [19]=64000\n");
    EXPECT_TRUE(drawn.empty());
}

TEST_F(PutMessage, FailedCallsNameCallFunctionLineAndReason) {
    errno = ENOENT;
    // The macro must stay on the very next line, or the expected number is wrong.
    const int line1 = __LINE__ + 1;
    PUT_ERRNO_MESSAGE("open");
    const int line2 = __LINE__ + 1;
    PUT_RET_MESSAGE("rmdir", ENOTEMPTY);
    // With the last argument 1 a single space stands before "func"; without it there are two.
    put_call_error("malloc", "load_file", 12, "errno", ENOMEM, 1);
    put_call_error("sendfile", "copy", 3, "error", EIO);
    std::string expected = "open  func = [TestBody] Line = [" + std::to_string(line1) + "] errno = [" +
                           std::strerror(ENOENT) + "]\n";
    expected += "rmdir  func = [TestBody] Line = [" + std::to_string(line2) + "] ret = [" +
                std::strerror(ENOTEMPTY) + "]\n";
    expected += "malloc func = [load_file] Line = [12] errno = [" + std::string(std::strerror(ENOMEM)) + "]\n";
    expected += "sendfile  func = [copy] Line = [3] error = [" + std::string(std::strerror(EIO)) + "]\n";
    // Each line is cut to the message width like any other message.
    std::string cut;
    size_t from = 0;
    // Every line of expected ends in a line feed, so find always hits.
    while (from < expected.size()) {
        size_t nl = expected.find('\n', from);
        cut += expected.substr(from, std::min(nl - from, line_width())) + "\n";
        from = nl + 1;
    }
    EXPECT_EQ(output(), cut);
}
