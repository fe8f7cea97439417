// The alarm export's text search over one screen record: only the first
// alarm-list part counts, and a part length that points outside the screen
// stops the walk without reading past it.
#include <gtest/gtest.h>

#include <vector>

#include "history/alarm_list_part.h"
#include "kernel/model.h"
#include "parts/alarm_sd_text.h"
#include "scansupport/screen_file.h"

namespace {

// Builds small screens part by part, searches each for the list of group 0, and compares the
// result with the mode of the list found (0 by time, 1 by frequency) or with a negative answer.
// The search keeps what it found for get_alarm_sd_texts, so the positions are reset before each
// search and once more after the last.
constexpr auto kScreenForm = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;

std::vector<uint8_t> list_of(int group, uint8_t mode = 0) {
    alarmpart::List l;
    l.group = uint8_t(group);
    l.mode = mode;
    l.event_texts = {{"On", "Off"}};
    l.alarms = {{{"Pump"}}};
    return alarmpart::record(l);
}

}  // namespace

TEST(AlarmSdSearch, OnlyTheFirstListOfAScreenCountsAndABrokenLengthStopsTheWalk) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> parts;
        int expect;
    };
    // Bytes 1 to 4 hold the part's length, high byte first, so this figure claims 0x00FFFFFF =
    // 16777215 bytes.
    std::vector<uint8_t> runaway = screenfile::figure(20, 12);
    runaway[1] = 0x00;
    runaway[2] = 0xFF;
    runaway[3] = 0xFF;
    runaway[4] = 0xFF;
    const Case cases[] = {
        {"a figure, then the group's list", {screenfile::figure(20, 12), list_of(0)}, 0},
        {"a frequency list", {list_of(0, 1)}, 1},
        {"another group's list first", {list_of(1), list_of(0)}, -1},
        {"no list", {screenfile::figure(20, 12)}, -1},
        {"a length past the screen", {runaway, list_of(0)}, -2},
    };
    for (const Case& c : cases) {
        screenfile::ScreenFile screen(0, kScreenForm);
        for (const auto& p : c.parts) screen.add_part(p);
        const std::vector<uint8_t> bytes = screen.bytes();
        init_alarm_sd_format_pos();
        EXPECT_EQ(search_alarm_sd_screen(bytes.data(), 0, TRUE), c.expect) << c.what;
        const ALARM_SD_TEXTS t = get_alarm_sd_texts(0);
        // Texts exist just when a mode came back; -1 and -2 must leave no message pointer behind.
        EXPECT_EQ(t.msg != nullptr, c.expect >= 0) << c.what;
    }
    init_alarm_sd_format_pos();
}
