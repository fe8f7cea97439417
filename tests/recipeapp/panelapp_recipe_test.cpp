// End to end: panelapp with the ZB driver against the ZB PLC simulator on a
// pseudo-terminal. Recipe files lie in the user data folder as downloaded
// data files; the PLC asks through its recipe control device (D300-D303)
// for blocks to be read from and written to its D words, and the files on
// disk are compared with the files worked out from the format.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "recipe/recipe_file.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/zb_panelapp.h"
#include "support/wait.h"
#include "zbsim.h"

using namespace recipetest;

namespace {

constexpr int WAIT_MS = 60000;

constexpr uint8_t D_WORD = 0x26;
constexpr uint32_t CTRL = 300;  // D300-D303
constexpr uint32_t SPEED = 400;  // D400, unsigned 16-bit
constexpr uint32_t COUNT = 402;  // D402-D403, unsigned 32-bit
constexpr uint32_t LEVEL = 405;  // D405, signed 16-bit

FileDev plc(uint8_t type, uint32_t addr) {
    // 8-byte form {slot 0, index 0, station 1}; 7-byte form {port 0, unit 1}.
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

std::vector<Item> items() {
    return {{"speed", US16, plc(D_WORD, SPEED), 2}, {"count", US32, plc(D_WORD, COUNT), 4},
            {"level", S16, plc(D_WORD, LEVEL), 2}};
}

std::vector<uint8_t> recipe_config() {
    ConfigFile f;
    f.start();
    head::plc(f);
    f.raw({0, 0, 0, 0});                                  // connection modes: plain units
    f.dev(plc(D_WORD, 100)).dev(plc(0x22, 20));           // basic-communication areas
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});              // PLC port: unit 1
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});              // tool port
    head::ether(f);
    f.u16(0).u8(0);                                       // start-up screen
    f.u16(0);                                             // no paging
    f.u8(0).u8(5).u8(0);                                  // various settings
    f.u8(1).u8(0);                                        // own clock, no clock output
    f.u8(0).u8(0);                                        // no hold devices
    f.u8(1).dev(plc(D_WORD, CTRL));                       // recipe control device
    f.u32(0).u8(0);                                       // no alarm history
    f.u32(0).u8(0);                                       // no line history
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    return screenfile::ScreenFile(0, form).bytes();
}

class PanelRecipe : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", recipe_config());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
    }

    uint16_t d(uint32_t addr) { return sim.get_word(zbsim::DATA_D, addr); }
    bool ctrl_bit(int bit) { return (d(CTRL) >> bit) & 1u; }
    // The PLC's own bit of the control word; the panel writes its bits of
    // the same word meanwhile, so the change is made in one step.
    void set_ctrl_bit(int bit, bool on) { sim.set_word_bit(zbsim::DATA_D, CTRL, bit, on); }
    // Requests whose text names D word `addr` (reads and writes alike).
    long telegrams_of(uint32_t addr) {
        const std::string text = "00" + std::to_string(addr);
        auto r = sim.requests();
        return std::count_if(r.begin(), r.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // One job: numbers, the request bit, the done bit; then the PLC clears
    // its request and the panel its done bit.
    bool job(int request_bit, int file, int block, uint16_t* code) {
        sim.set_word(zbsim::DATA_D, CTRL + 1, uint16_t(file));
        sim.set_word(zbsim::DATA_D, CTRL + 2, uint16_t(block));
        // As a PLC program drives its request bit every scan: the panel
        // writes its own bits of the same word from its image, which may
        // briefly carry the request as it was.
        const auto request = [&](bool on) {
            if (ctrl_bit(request_bit) != on) set_ctrl_bit(request_bit, on);
        };
        if (!eventually([&] { request(true); return ctrl_bit(request_bit + 8); }, WAIT_MS)) return false;
        *code = d(CTRL + 3);
        const bool error_bit = ctrl_bit(15);
        if (error_bit != (*code != 0)) return false;
        return eventually([&] { request(false); return !ctrl_bit(request_bit + 8); }, WAIT_MS);
    }
    void set_items(uint16_t speed, uint32_t count, uint16_t level) {
        sim.set_word(zbsim::DATA_D, SPEED, speed);
        sim.set_word(zbsim::DATA_D, COUNT, uint16_t(count));
        sim.set_word(zbsim::DATA_D, COUNT + 1, uint16_t(count >> 16));
        sim.set_word(zbsim::DATA_D, LEVEL, level);
    }
    std::vector<uint32_t> items_in_plc() {
        return {d(SPEED), uint32_t(d(COUNT)) | uint32_t(d(COUNT + 1)) << 16, d(LEVEL)};
    }
};

constexpr int WRITE = 0, READ = 1, DELETE = 2;

}  // namespace

TEST_F(PanelRecipe, ThePlcReadsWritesAndDeletesBlocks) {
    const std::vector<Block> first = {{1, "one", {10, 100000, 0xFFF6}}, {20, "twenty", {20, 200000, 5}}};
    root.write_file(recipe_path(2), recipe_file(2, items(), first));
    root.write_file(recipe_path(3), recipe_file(3, items(), {{4, "", {1, 2, 3}}}));
    ASSERT_TRUE(start_panel());

    // Read into block 12: created between blocks 1 and 20.
    set_items(0x1234, 0x89ABCDEF, 0xFF00);
    uint16_t code = 0xFFFF;
    ASSERT_TRUE(job(READ, 2, 12, &code));
    EXPECT_EQ(code, 0);
    const std::vector<Block> read = {first[0], {12, "", {0x1234, 0x89ABCDEF, 0xFF00}}, first[1]};
    EXPECT_EQ(root.read_file(recipe_path(2)), recipe_file(2, items(), read));

    // Write block 20 to the PLC.
    set_items(0, 0, 0);
    ASSERT_TRUE(job(WRITE, 2, 20, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(items_in_plc(), (std::vector<uint32_t>{20, 200000, 5}));

    // Error answers; a read of file 100 reads nothing from the PLC, the
    // failed write writes nothing.
    const long reads_before = telegrams_of(SPEED);
    ASSERT_TRUE(job(READ, 100, 1, &code));
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(job(WRITE, 2, 9, &code));
    EXPECT_EQ(code, 2);
    ASSERT_TRUE(job(DELETE, 3, 4, &code));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(telegrams_of(SPEED), reads_before);
    EXPECT_EQ(root.read_file(recipe_path(3)), recipe_file(3, items(), {{4, "", {1, 2, 3}}}));

    // A delete; then a restart loads the blocks the files hold.
    ASSERT_TRUE(job(DELETE, 2, 1, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(root.read_file(recipe_path(2)), recipe_file(2, items(), {read[1], read[2]}));
    stop_panel();
    ASSERT_TRUE(start_panel());
    set_items(0, 0, 0);
    ASSERT_TRUE(job(WRITE, 2, 12, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(items_in_plc(), (std::vector<uint32_t>{0x1234, 0x89ABCDEF, 0xFF00}));
}
