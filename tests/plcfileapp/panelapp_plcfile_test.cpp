// End to end: panelapp with the ZB driver against the ZB PLC simulator on a
// pseudo-terminal, a card in the slot. PLC-file settings lie in the user
// data folder as downloaded data files; the PLC asks through its PLC-file
// control device (D300-D303) for its D words to be saved in CSV files or
// loaded from them, and the files on the card are compared with the files
// worked out from the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "plcfile/plcfile_setting.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "zbsim.h"

using namespace plcfiletest;

namespace {

constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr uint32_t CTRL = 300;   // D300-D303
constexpr uint32_t ITEMS = 1000; // D1000 on
constexpr int WRITE = 0, READ = 1;

FileDev plc(uint32_t addr, uint8_t type = D_WORD) {
    // 8-byte form {slot 0, index 0, station 1}; 7-byte form {port 0, unit 1}.
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

std::vector<uint8_t> plcfile_config() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);                                  // no alarm history
    f.u32(0).u8(0);                                  // no line history
    // PLC files: control device D300, no time-outs, no user screens.
    f.section(16, cat({{1}, dev_bytes(plc(CTRL)), {0, 0, 0, 0}}));
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    return screenfile::ScreenFile(0, form).bytes();
}

// Items D1000 on: unsigned 16-bit zero-filled, signed 16-bit with one
// decimal and unsigned 32-bit (two words) with leading zeros suppressed, in
// turn; names "D<n>", comments "c<i>" (every seventh with a comma).
std::vector<Row> items(int n) {
    std::vector<Row> rows;
    uint32_t addr = ITEMS;
    for (int i = 0; i < n; ++i) {
        Row r;
        r.dev = plc(addr);
        r.name = "D" + std::to_string(addr);
        r.comment = i % 7 == 6 ? "c" + std::to_string(i) + ", x" : "c" + std::to_string(i);
        switch (i % 3) {
        case 0: r.type = US16; r.digit = 5; break;
        case 1: r.type = S16; r.digit = 4; r.decimal = 1; r.suppress = 0x80; break;
        default: r.type = US32; r.digit = 10; r.suppress = 0x80; break;
        }
        addr += r.type == US32 ? 2 : 1;
        rows.push_back(r);
    }
    return rows;
}

// Item i's value and its text in the file.
uint32_t value_of(int i) {
    switch (i % 3) {
    case 0: return uint32_t(i * 100 + 7);
    case 1: return uint32_t(uint16_t(-(i * 3 + 1)));
    default: return uint32_t(4000000000u - uint32_t(i));
    }
}
std::string text_of(int i) {
    char b[32];
    switch (i % 3) {
    case 0: std::snprintf(b, sizeof b, "%05d", i * 100 + 7); break;
    case 1: {
        const int v = -(i * 3 + 1);
        std::snprintf(b, sizeof b, "%6s", (std::string("-") + std::to_string(-v / 10) + "." + std::to_string(-v % 10)).c_str());
        break;
    }
    default: std::snprintf(b, sizeof b, "%10u", 4000000000u - unsigned(i)); break;
    }
    return b;
}
std::string quoted(const std::string& s) { return s.find(',') != std::string::npos ? "\"" + s + "\"" : s; }

// The file a read of `rows` writes, worked out from the format.
std::string expected_file(const Setting& s, const std::string& head_lines) {
    std::string f = ";FILE_INFO=0020\n" + head_lines;
    if (s.format & FORMAT_DEVICE) f += "Device,";
    if (s.format & FORMAT_COMMENT) f += "Comment,";
    f += "Value\n";
    for (size_t i = 0; i < s.rows.size(); ++i) {
        if (s.format & FORMAT_DEVICE) f += s.rows[i].name + ",";
        if (s.format & FORMAT_COMMENT) f += quoted(s.rows[i].comment) + ",";
        f += text_of(int(i)) + "\n";
    }
    return f;
}

}  // namespace

class PanelPlcFile : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", plcfile_config());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
    }

    uint16_t d(uint32_t addr) { return sim.get_word(zbsim::DATA_D, addr); }
    bool ctrl_bit(int bit) { return (d(CTRL) >> bit) & 1u; }
    // One job: numbers, the request bit, the done bit; then the PLC clears
    // its request and the panel its done bit. As a PLC program drives its
    // request bit every scan.
    bool job(int request_bit, int file, int block, uint16_t* code) {
        sim.set_word(zbsim::DATA_D, CTRL + 1, uint16_t(file));
        sim.set_word(zbsim::DATA_D, CTRL + 2, uint16_t(block));
        const auto request = [&](bool on) {
            if (ctrl_bit(request_bit) != on) sim.set_word_bit(zbsim::DATA_D, CTRL, request_bit, on);
        };
        if (!eventually([&] { request(true); return ctrl_bit(request_bit + 8); }, WAIT_MS)) return false;
        *code = d(CTRL + 3);
        if (ctrl_bit(15) != (*code != 0)) return false;
        return eventually([&] { request(false); return !ctrl_bit(request_bit + 8); }, WAIT_MS);
    }
    void set_items(int n) {
        uint32_t addr = ITEMS;
        for (int i = 0; i < n; ++i) {
            const uint32_t v = value_of(i);
            sim.set_word(zbsim::DATA_D, addr, uint16_t(v));
            if (i % 3 == 2) sim.set_word(zbsim::DATA_D, addr + 1, uint16_t(v >> 16));
            addr += i % 3 == 2 ? 2 : 1;
        }
    }
    void clear_items(int n) {
        for (uint32_t a = ITEMS; a < ITEMS + uint32_t(n) * 2; ++a) sim.set_word(zbsim::DATA_D, a, 0);
    }
    // The items' values in the PLC, one per item.
    std::vector<uint32_t> in_plc(int n) {
        std::vector<uint32_t> out;
        uint32_t addr = ITEMS;
        for (int i = 0; i < n; ++i) {
            uint32_t v = d(addr);
            if (i % 3 == 2) v |= uint32_t(d(addr + 1)) << 16;
            out.push_back(v);
            addr += i % 3 == 2 ? 2 : 1;
        }
        return out;
    }
    std::vector<uint32_t> expected_values(int n) {
        std::vector<uint32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(value_of(i));
        return out;
    }
    std::string card_text(const std::string& path) {
        const auto b = root.read_file(path);
        return std::string(b.begin(), b.end());
    }
    void put_card(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root.path(path)).parent_path());
        root.write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(PanelPlcFile, ReadJobsWriteTheFileOfEachColumnChoiceAndHeaderKind) {
    const uint8_t formats[] = {0, FORMAT_COMMENT, FORMAT_DEVICE, FORMAT_DEVICE | FORMAT_COMMENT};
    std::vector<Setting> settings;
    for (int k = 0; k < 4; ++k) {
        Setting s;
        s.prefix = "LN";
        s.format = formats[k];
        s.rows = items(9);
        s.heads = {{"LOT A", 0}, {"Date:", 1, 0}, {"", 1, 1}, {"Time ", 2, 0}, {"Lot=", 3, US16, plc(900)}};
        root.write_file(setting_path(k), setting_file(uint32_t(k), s));
        settings.push_back(s);
    }
    ASSERT_TRUE(start_panel());
    set_items(9);
    sim.set_word(zbsim::DATA_D, 900, 42);
    const std::string heads = ";LOT A\n;Date:2024/01/31\n;01/31/2024\n;Time 08:05:09\n;Lot=00042\n";
    for (int k = 0; k < 4; ++k) {
        uint16_t code = 0xFFFF;
        ASSERT_TRUE(job(READ, k, 0xFFFF, &code)) << k;
        EXPECT_EQ(code, 0);
        char path[64];
        std::snprintf(path, sizeof path, "/mnt/card/qv_recipe/LN%04x/0000.csv", k);
        EXPECT_EQ(card_text(path), expected_file(settings[size_t(k)], heads)) << int(formats[k]);
    }
}

TEST_F(PanelPlcFile, TwoHundredFiftyItemsGoBothWaysWithAndWithoutHeaderDevices) {
    Setting plain;
    plain.format = FORMAT_DEVICE | FORMAT_COMMENT;
    plain.rows = items(250);
    Setting headed = plain;
    headed.heads = {{"A=", 3, US16, plc(900)}, {"B=", 3, US16, plc(901)}};
    root.write_file(setting_path(1), setting_file(1, plain));
    root.write_file(setting_path(2), setting_file(2, headed));
    ASSERT_TRUE(start_panel());
    set_items(250);
    sim.set_word(zbsim::DATA_D, 900, 7);
    sim.set_word(zbsim::DATA_D, 901, 8);

    uint16_t code = 0xFFFF;
    ASSERT_TRUE(job(READ, 1, 5, &code));
    EXPECT_EQ(code, 0);
    const std::string plain_file = expected_file(plain, "");
    EXPECT_EQ(card_text("/mnt/card/qv_recipe/0001/0005.csv"), plain_file);
    ASSERT_TRUE(job(READ, 2, 5, &code));
    EXPECT_EQ(code, 0);
    const std::string headed_file = expected_file(headed, ";A=00007\n;B=00008\n");
    EXPECT_EQ(card_text("/mnt/card/qv_recipe/0002/0005.csv"), headed_file);

    // The files back into the PLC, as written with LF and with CR LF.
    std::string crlf;
    for (char ch : headed_file) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string files[] = {headed_file, crlf};
    for (const std::string& text : files) {
        put_card("/mnt/card/qv_recipe/0002/0006.csv", text);
        clear_items(250);
        sim.set_word(zbsim::DATA_D, 900, 0);
        sim.set_word(zbsim::DATA_D, 901, 0);
        ASSERT_TRUE(job(WRITE, 2, 6, &code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(in_plc(250), expected_values(250));
        EXPECT_EQ(d(900), 7);
        EXPECT_EQ(d(901), 8);
    }
}
