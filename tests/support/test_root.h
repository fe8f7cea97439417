// A fresh host root folder for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Creates an empty temporary folder, makes it the board root and removes it
// again on destruction (the previous root is restored).
class TestRoot {
public:
    // `parent`: the folder to make it in (when it exists), else the system's
    // temporary folder. Roots that take many synchronous writes (the eMMC
    // stand-in's raw areas) go to "/dev/shm", in memory.
    explicit TestRoot(const std::string& parent = "");
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& dir() const { return dir_; }
    // Host path of a panel path inside this root.
    std::string path(std::string_view panel_path) const;
    // Writes a file (creating its folders) at a panel path.
    void write_file(std::string_view panel_path, const std::vector<uint8_t>& bytes) const;
    void write_text(std::string_view panel_path, std::string_view text) const;
    std::vector<uint8_t> read_file(std::string_view panel_path) const;
    bool exists(std::string_view panel_path) const;

private:
    std::string dir_;
    std::string saved_root_;
};

// GoogleTest fixture holding a TestRoot.
class RootTest : public ::testing::Test {
protected:
    TestRoot root;
};
