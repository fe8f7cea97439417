// A host root with the eMMC stand-in as it leaves the factory, the messages
// the panel reports while a test runs, and the raw bytes of the device.
#pragma once

#include "board/board_emmc.h"
#include "board/board_path.h"
#include "kernel/message.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Collects put_message texts through its drawing hook.
class MessageLog {
public:
    MessageLog() {
        std::lock_guard<std::mutex> hold(lock());
        texts().clear();
        saved_ = get_put_message_draw();
        set_put_message_draw(&MessageLog::note);
    }
    ~MessageLog() { set_put_message_draw(saved_); }
    // True when a message reads `text` (cut as the message line cuts it).
    bool has(const std::string& text) const {
        std::string cut = text.substr(0, static_cast<size_t>(mesg_max_len));
        std::lock_guard<std::mutex> hold(lock());
        for (const std::string& t : texts())
            if (t == cut) return true;
        return false;
    }
    size_t count() const {
        std::lock_guard<std::mutex> hold(lock());
        return texts().size();
    }
    void clear() {
        std::lock_guard<std::mutex> hold(lock());
        texts().clear();
    }
    std::string all() const {
        std::lock_guard<std::mutex> hold(lock());
        std::string out;
        for (const std::string& t : texts()) out += t + "\n";
        return out;
    }

private:
    static void note(const char* text) {
        std::lock_guard<std::mutex> hold(lock());
        texts().push_back(text);
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    PUT_MESSAGE_DRAW saved_;
};

// The eMMC's raw writes are synchronous, 512 bytes at a time: a frame
// image on a disk takes seconds, so these roots live in memory.
class EmmcTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board_emmc_create(false)); }

    TestRoot root{"/dev/shm"};

    static std::vector<uint8_t> raw(uint64_t offset, size_t len) {
        std::vector<uint8_t> b(len);
        EXPECT_TRUE(board_emmc_read(offset, b.data(), len));
        return b;
    }
    static uint8_t raw_byte(uint64_t offset) { return raw(offset, 1)[0]; }
    static void put_raw(uint64_t offset, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(board_emmc_write(offset, bytes.data(), bytes.size()));
    }

    MessageLog messages;
};
