// End to end: panelapp on a host root with the ZB driver, its serial port a
// pseudo-terminal served by the ZB PLC simulator, its RTC held and the card
// stand-in in the slot. The PLC asks for alarm group 0 to be saved; the
// CSV file appears on the card with its final name, the saved answer comes
// back, and the SD error and SD-writing outputs are PLC relay bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "history/alarm_list_part.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "store/mram.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "zbsim.h"

namespace {

constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;
constexpr uint32_t ALARM_BITS = 200;  // D200-D201, 20 bits
constexpr uint32_t ALARM_CTRL = 300;  // D300-D301
constexpr uint32_t SD_WRITING = 20;   // R20
constexpr uint32_t SD_ERROR = 21;     // R21
constexpr int SAVE0 = 4, SAVED0 = 12;
const std::string FOLDER = "/mnt/card/qv_alarm/alarm0/";
const std::string HEADER = "Date,Time,Event,Acknowledged,No.,Message\r\n";

FileDev plc(uint8_t type, uint32_t addr) { return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr}; }

std::vector<uint8_t> alarm_config(uint16_t slots = 4) {
    ConfigFile f;
    zb_config_head(f);
    // Alarm history: control device, group 0 of 20 bits, level 1,
    // triggered and recovered kept, `slots` slots, overwriting.
    f.u32(0).u8(0x81).dev(plc(D_WORD, ALARM_CTRL));
    f.name("alarms").dev(plc(D_WORD, ALARM_BITS)).u16(20).u8(1).u8(0x03).dev(plc(D_WORD, 0)).u16(slots);
    f.u32(0).u8(0);  // no line history
    // SD outputs: no free-space alarm, no saving message, SD-writing R20,
    // no stop device, SD error R21.
    ConfigFile sd;
    sd.u8(0).u8(0).u8(1).dev(plc(R_BIT, SD_WRITING)).u8(0).u8(1).dev(plc(R_BIT, SD_ERROR));
    f.section(11, sd.bytes);
    f.end();
    return f.finish();
}

// User screen 0, the start-up screen: an alarm list of group 0 by time in
// two languages (the panel shows language 0), messages for bits 0-3.
std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    alarmpart::List l;
    l.langs = 2;
    l.mask = 0x0003;
    l.event_texts = {{"Trig", "Back"}, {"Kommt", "Geht"}};
    for (int i = 0; i < 4; ++i) l.alarms.push_back({{"M" + std::to_string(i), "N" + std::to_string(i)}});
    return screenfile::ScreenFile(0, form).add_part(alarmpart::record(l)).bytes();
}

class PanelAlarmExport : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", alarm_config());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
    }
    bool word_bit(uint32_t addr, int bit) { return (sim.get_word(zbsim::DATA_D, addr) >> bit) & 1u; }
    void set_word_bit(uint32_t addr, int bit, bool on) { sim.set_word_bit(zbsim::DATA_D, addr, bit, on); }
    void set_alarm(int bit, bool on) { set_word_bit(ALARM_BITS + uint32_t(bit / 16), bit % 16, on); }
    int records() {
        const std::vector<uint8_t> m = backup_memory(MRAM_HISTORY_POS + 16);
        return int16_t(m[MRAM_HISTORY_POS + 12] | m[MRAM_HISTORY_POS + 13] << 8);
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        const std::filesystem::path dir = root.path(FOLDER);
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string text(const std::string& name) {
        const std::vector<uint8_t> b = root.read_file(FOLDER + name);
        return std::string(b.begin(), b.end());
    }
    // The PLC asks for the save and waits for the saved answer, then
    // withdraws the request and waits for the answer to go.
    void save() {
        set_word_bit(ALARM_CTRL, SAVE0, true);
        ASSERT_TRUE(eventually([&] { return word_bit(ALARM_CTRL, SAVED0); }, WAIT_MS));
        set_word_bit(ALARM_CTRL, SAVE0, false);
        ASSERT_TRUE(eventually([&] { return !word_bit(ALARM_CTRL, SAVED0); }, WAIT_MS));
    }
};

}  // namespace

TEST_F(PanelAlarmExport, TheSaveRequestWritesTheGroupToTheCard) {
    ASSERT_TRUE(start_panel());
    set_alarm(3, true);
    ASSERT_TRUE(eventually([&] { return records() == 1; }, WAIT_MS));
    set_alarm(3, false);
    ASSERT_TRUE(eventually([&] { return records() == 2; }, WAIT_MS));
    set_alarm(17, true);
    ASSERT_TRUE(eventually([&] { return records() == 3; }, WAIT_MS));
    // Texts of the screen's list; bit 17 has no message there.
    const std::string rows = "2024/01/31,08:05:09,Trig,,3,M3\r\n"
                             "2024/01/31,08:05:09,Back,,3,M3\r\n"
                             "2024/01/31,08:05:09,Trig,,11,Alarm11\r\n";

    save();
    EXPECT_EQ(files(), std::vector<std::string>{"alarm0(240131_080509_TRG).csv"});
    EXPECT_EQ(text("alarm0(240131_080509_TRG).csv"), HEADER + rows);
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, SD_WRITING));
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, SD_ERROR));

    // A full card: the rows never reach it, the file gets the ERR name and
    // the SD error output goes on.
    std::filesystem::remove(root.path(FOLDER + "alarm0(240131_080509_TRG).csv"));
    ASSERT_EQ(panelsim({"card", "free", "0"}), 0);
    save();
    EXPECT_EQ(files(), std::vector<std::string>{"alarm0(240131_080509_ERR).csv"});
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_R, SD_ERROR));
    ASSERT_EQ(panelsim({"card", "free", "off"}), 0);

    // No card: nothing is renamed; the SD error output goes on again.
    sim.set_bit(zbsim::RELAY_R, SD_ERROR, false);
    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    save();
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_R, SD_ERROR));
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"alarm0(240131_080509_ERR).csv"});
    stop_panel();

    // The SD error output is cleared at start-up.
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(eventually([&] { return !sim.get_bit(zbsim::RELAY_R, SD_ERROR); }, WAIT_MS));
}

// A power cut in the middle of an export leaves the persisted export flag
// and group in backup memory and a part of the working file on the card.
TEST_F(PanelAlarmExport, AnExportCutByAPowerLossIsWrittenAgainAfterTheRestart) {
    ASSERT_TRUE(start_panel());
    // Nothing is in alarm at the cut: the restart records nothing new.
    set_alarm(1, true);
    ASSERT_TRUE(eventually([&] { return records() == 1; }, WAIT_MS));
    set_alarm(1, false);
    ASSERT_TRUE(eventually([&] { return records() == 2; }, WAIT_MS));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    std::vector<uint8_t> m = backup_memory(MRAM_HISTORY_POS);
    m[MRAM_WRITING_ALARM_SD_POS] = 1;
    m[MRAM_WRITING_ALARM_SD_POS + 1] = 0;
    m[MRAM_ALARM_SD_GROUP_NO_POS] = 0;
    root.write_file("/dev/mtd0", m);
    root.write_text(FOLDER + "alarm0(-----CURRENT-----).csv", HEADER + "2024/01/31,08:05:09,Trig");

    ASSERT_TRUE(start_panel());
    ASSERT_TRUE(eventually([&] { return files() == std::vector<std::string>{"alarm0(240131_080509_TRG).csv"}; },
                           WAIT_MS));
    EXPECT_EQ(text("alarm0(240131_080509_TRG).csv"), HEADER + "2024/01/31,08:05:09,Trig,,1,M1\r\n" +
                                                          "2024/01/31,08:05:09,Back,,1,M1\r\n");
    EXPECT_TRUE(eventually([&] { return backup_memory(MRAM_HISTORY_POS)[MRAM_WRITING_ALARM_SD_POS] == 0; }, WAIT_MS));
    // The restarted export is answered like a requested one once the PLC
    // asks: no request was on, so no saved answer stays.
    EXPECT_FALSE(word_bit(ALARM_CTRL, SAVED0));
}

// A real cut: a full ring of 9,000 records takes the writer several turns,
// so the test sees the working file grow, kills the process while it has
// rows but no final name, and starts it again on the same root.
TEST_F(PanelAlarmExport, AnExportKilledWhileItsWorkingFileGrowsIsWrittenAgainAfterTheRestart) {
    constexpr int SLOTS = 9000;
    constexpr int NEWEST = 4499;  // the ring has wrapped: the oldest is slot 4500
    root.write_file("/qv/data/user/02-04-00000000", alarm_config(SLOTS));
    ASSERT_TRUE(start_panel());
    stop_panel();

    // The ring as the history block holds it: 16-byte little-endian header,
    // 10-byte records. Record n from the oldest is bit n % 4, triggered for
    // even n and recovered for odd n, at 2024-01-31 00:00:00 plus n seconds.
    std::vector<uint8_t> m = backup_memory(MRAM_HISTORY_POS + 16 + 10 * SLOTS);
    uint8_t* block = m.data() + MRAM_HISTORY_POS;
    std::memcpy(block, "alarmdat", 8);
    auto le16 = [](uint8_t* p, int v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    };
    le16(block + 8, 0);
    le16(block + 10, SLOTS);
    le16(block + 12, SLOTS);
    le16(block + 14, NEWEST);
    std::string expected = HEADER;
    for (int n = 0; n < SLOTS; ++n) {
        uint8_t* r = block + 16 + 10 * ((NEWEST + 1 + n) % SLOTS);
        const int bit = n % 4, hour = n / 3600, min = n / 60 % 60, sec = n % 60;
        le16(r, bit);
        r[2] = 0;
        r[3] = n % 2 == 0 ? 1 : 2;
        r[4] = 1, r[5] = 24, r[6] = uint8_t(hour), r[7] = 31, r[8] = uint8_t(sec), r[9] = uint8_t(min);
        char row[64];
        std::snprintf(row, sizeof row, "2024/01/31,%02d:%02d:%02d,%s,,%X,M%d\r\n", hour, min, sec,
                      n % 2 == 0 ? "Trig" : "Back", bit, bit);
        expected += row;
    }
    root.write_file("/dev/mtd0", m);
    const std::string work = FOLDER + "alarm0(-----CURRENT-----).csv";
    const std::string final_name = "alarm0(240131_000000_TRG).csv";

    ASSERT_TRUE(start_panel());
    ASSERT_EQ(records(), SLOTS);
    set_word_bit(ALARM_CTRL, SAVE0, true);
    // A third of the rows on the card, no final name yet: on the host the
    // whole export takes well over a second, several 500 ms turns.
    ASSERT_TRUE(eventually(
        [&] {
            std::error_code ec;
            const auto size = std::filesystem::file_size(root.path(work), ec);
            return !ec && size >= expected.size() / 3;
        },
        WAIT_MS));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    const std::vector<std::string> at_cut = files();
    ASSERT_EQ(at_cut, std::vector<std::string>{"alarm0(-----CURRENT-----).csv"}) << "the export ended before the kill";
    const std::string part = text("alarm0(-----CURRENT-----).csv");
    ASSERT_LT(part.size(), expected.size());
    EXPECT_EQ(part, expected.substr(0, part.size()));
    EXPECT_EQ(backup_memory(MRAM_HISTORY_POS)[MRAM_WRITING_ALARM_SD_POS], 1);

    // The PLC's request is still on: the restart writes the file again from
    // the start, renames it and answers.
    ASSERT_TRUE(start_panel());
    ASSERT_TRUE(eventually([&] { return files() == std::vector<std::string>{final_name}; }, WAIT_MS));
    EXPECT_EQ(text(final_name), expected);
    EXPECT_TRUE(eventually([&] { return backup_memory(MRAM_HISTORY_POS)[MRAM_WRITING_ALARM_SD_POS] == 0; }, WAIT_MS));
    ASSERT_TRUE(eventually([&] { return word_bit(ALARM_CTRL, SAVED0); }, WAIT_MS));
    set_word_bit(ALARM_CTRL, SAVE0, false);
    EXPECT_TRUE(eventually([&] { return !word_bit(ALARM_CTRL, SAVED0); }, WAIT_MS));
}
