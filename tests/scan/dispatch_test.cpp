// The scan-function table and run_scanfunc: direct rows, the searched
// system-screen rows, undefined codes and the QV350 differences.
#include <cstdio>
#include <set>
#include <string>

#include "kernel/model.h"
#include "recipe/plc_file.h"
#include "scan/compare_condition.h"
#include "scan/scan_common.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_func.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_switch.h"
#include "store/countdown.h"
#include "sysscreens/sysscreen_func.h"
#include "scan_suite.h"

namespace {

// Codes 0x00 to 0xB1 fill indexes 0 to 177, one row per code, so the rows that have to be searched
// begin at index 178.
constexpr size_t FIRST_SEARCHED_ROW = 178;

// Supplies the entry argument of run_scanfunc. The code is also passed as an argument of its own,
// and the tests give the same value both ways.
class DispatchTest : public ScanSuite {
protected:
    // An entry carrying `code`, as the walk would hand it over.
    uchar* entry_with(uint16_t code) { return append_plain_entry(0x88, 0, code); }
};

TEST_F(DispatchTest, CodesUpTo0xB1AreRowsInOrder) {
    // Direct codes are looked up by position, so index and code must agree; one row inserted or
    // dropped here would send the codes behind it to the wrong handlers.
    for (size_t n = 0; n <= SCAN_FUNC_DIRECT_LAST; ++n) {
        EXPECT_EQ(scan_func[n].code, n);
        EXPECT_NE(scan_func[n].func, nullptr) << n;
    }
    // The codes no part uses hold the dummy handler, and only they do.
    const std::set<uint16_t> unused = {0x00, 0x01, 0x04, 0x08, 0x0B, 0x0C, 0x20, 0x26, 0x27, 0x28, 0x29, 0x2A,
                                       0x3B, 0x3F, 0x41, 0x7A, 0x82, 0x84, 0x85, 0x87, 0x8A, 0x98, 0x99, 0x9D,
                                       0x9E};
    // Comparing two truth values catches both mistakes: a listed code with a real handler and an
    // unlisted code left on the dummy. For 0x00 both sides are true, for 0x02 both are false.
    for (size_t n = 0; n <= SCAN_FUNC_DIRECT_LAST; ++n) {
        EXPECT_EQ(scan_func[n].func == scan_dummy, unused.count(static_cast<uint16_t>(n)) == 1) << n;
    }
}

// The compare handlers sit at a family base plus the kind: effect_compare_00 is at 0x43, so kind
// 0x0C is at 0x43 + 0x0C = 0x4F. The other bases are 0x53, 0x60 and 0x6D.
TEST_F(DispatchTest, RowsNameTheirHandlers) {
    const struct {
        uint16_t code;
        SCAN_FUNCTION func;
    } rows[] = {
        {0x02, check_switch_touch_on},      {0x0D, check_switch_device},   {0x0E, check_switch_device},
        {0x12, check_effect_value},         {0x1B, check_recipe_ctrl_device}, {0x23, check_reverse_value},
        {0x25, check_plcfile_ctrl_device},  {0x35, check_countdown_ctrl_device}, {0x42, check_redraw_area},
        {0x43, effect_compare_00},          {0x45, effect_compare_02},     {0x4F, effect_compare_0C},
        {0x53, effect_compare_not00},       {0x5F, effect_compare_not0C},  {0x60, reverse_compare_00},
        {0x6C, reverse_compare_0C},         {0x6D, reverse_compare_not00}, {0x79, reverse_compare_not0C},
        {0x86, draw_switch},                {0x88, write_switched_value},  {0x89, write_switched_value},
        {0xA1, check_effect_condition},     {0xB1, call_plc_monitor},
    };
    for (const auto& r : rows) EXPECT_EQ(scan_func[r.code].func, r.func) << std::hex << r.code;
}

// 0xB1 is the last direct code. An empty message list shows that it reached neither the dummy
// handler nor the report for undefined codes.
TEST_F(DispatchTest, Code0xB1RunsByIndex) {
    EXPECT_EQ(run_scanfunc(0xB1, entry_with(0xB1)), 0);
    EXPECT_TRUE(scan_fakes.messages.empty());
}

// A code with a dummy row still counts as defined: the call returns 0 and leaves a message, where
// an undefined code returns -1.
TEST_F(DispatchTest, AnUnusedCodeRunsTheDummyHandler) {
    EXPECT_EQ(run_scanfunc(0x00, entry_with(0x00)), 0);
    EXPECT_EQ(run_scanfunc(0x9E, entry_with(0x9E)), 0);
    EXPECT_EQ(scan_fakes.messages,
              (std::vector<std::string>{"Dummy function called.FunCode = 0", "Dummy function called.FunCode = 9e"}));
}

TEST_F(DispatchTest, ADirectCodeRunsItsHandlerWithTheEntry) {
    uchar* entry = entry_with(RECORDED_FUNC);
    EXPECT_EQ(run_scanfunc(RECORDED_FUNC, entry), 0);
    EXPECT_EQ(scan_fakes.count_calls(RECORDED_CALL), 1);
}

TEST_F(DispatchTest, UndefinedCodesAreReported) {
    // The list probes the edges: 0xB2 follows the last direct code, 0x11BA is a gap between the
    // rows 0x11B9 and 0x11BB, and 0x11C0 follows the last searched code. 0x7FFF matches the
    // closing row, whose handler is null and must not be called.
    for (uint16_t code : {0xB2, 0x7FFF, 0x11BA, 0x100D, 0x1010, 0x1140, 0x1147, 0x114A, 0x11A2, 0x11C0, 0xFFFF}) {
        scan_fakes.messages.clear();
        EXPECT_EQ(run_scanfunc(code, entry_with(code)), -1) << std::hex << code;
        char text[40];
        std::snprintf(text, sizeof text, "function 0x%04X not defined.", code);
        EXPECT_EQ(scan_fakes.messages, std::vector<std::string>{text});
    }
}

TEST_F(DispatchTest, TheSystemScreenCodesAreSearchedInAscendingRows) {
    // The count includes the closing row. QV350 has one row fewer because 0x1159 is not defined
    // there.
    EXPECT_EQ(SCAN_FUNC_ROWS, QV350 ? 385 : 386);
    EXPECT_EQ(scan_func.size(), static_cast<size_t>(SCAN_FUNC_ROWS));
    EXPECT_EQ(scan_func[FIRST_SEARCHED_ROW].code, 0x1001);
    EXPECT_EQ(scan_func[FIRST_SEARCHED_ROW].func, wakeup_system_menu);
    EXPECT_EQ(scan_func[SCAN_FUNC_ROWS - 2].code, 0x11BF);
    EXPECT_EQ(scan_func[SCAN_FUNC_ROWS - 1].code, 0x7FFF);
    EXPECT_EQ(scan_func[SCAN_FUNC_ROWS - 1].func, nullptr);
    // Starts at the second searched row, since each step looks back one, and stops before the
    // closing row with its null handler. The strict comparison also rules out duplicate codes.
    for (size_t i = FIRST_SEARCHED_ROW + 1; i < SCAN_FUNC_ROWS - 1; ++i) {
        EXPECT_LT(scan_func[i - 1].code, scan_func[i].code) << i;
        EXPECT_NE(scan_func[i].func, nullptr) << i;
    }

    // The first and last searched codes must both be found, which covers the two ends of the
    // search.
    EXPECT_EQ(run_scanfunc(0x1001, entry_with(0x1001)), 0);
    EXPECT_EQ(run_scanfunc(0x11BF, entry_with(0x11BF)), 0);
    EXPECT_EQ(scan_fakes.messages, QV350 ? std::vector<std::string>{"Dummy function called.FunCode = 11bf"}
                                         : std::vector<std::string>{});
}

// The PLC-file screen buttons belong to the recipe and PLC-file module.
TEST_F(DispatchTest, ThePlcFileButtonsRunTheirOwnHandlers) {
    const struct {
        uint16_t code;
        SCAN_FUNCTION func;
    } rows[] = {{0x114F, scan_cancel_plc_file_select},
                {0x1150, scan_esc_plc_file_overwrite},
                {0x1151, scan_ok_plc_file_overwrite},
                {0x11A8, scan_esc_input_plc_file},
                {0x11A9, scan_ok_input_plc_file}};
    // Rows are matched by code, not by a fixed index, because the row missing on QV350 shifts
    // those behind it.
    for (const auto& r : rows) {
        bool found = false;
        for (const SCAN_FUNC& row : scan_func) {
            if (row.code == r.code) {
                found = true;
                EXPECT_EQ(row.func, r.func) << std::hex << r.code;
            }
        }
        // Without this check a code absent from the table would pass unnoticed, as the inner
        // comparison would never run.
        EXPECT_TRUE(found) << std::hex << r.code;
    }
}

TEST_F(DispatchTest, ThePlcSelectionScreensAndTheNoSdShippingButtonDependOnTheModel) {
    // On QV350 the two codes differ in kind: 0x101D keeps a row with the dummy handler and returns
    // 0, while 0x1159 has no row and returns -1.
    EXPECT_EQ(run_scanfunc(0x101D, entry_with(0x101D)), 0);
    EXPECT_EQ(run_scanfunc(0x1159, entry_with(0x1159)), QV350 ? -1 : 0);
    if constexpr (QV350) {
        EXPECT_EQ(scan_fakes.messages, (std::vector<std::string>{"Dummy function called.FunCode = 101d",
                                                                 "function 0x1159 not defined."}));
    } else {
        EXPECT_TRUE(scan_fakes.messages.empty());
    }

    // The rows that run the dummy handler in the QV350 build.
    const std::set<uint16_t> plc_select = {0x101D, 0x101E, 0x101F, 0x11B0, 0x11B1, 0x11B2, 0x11B3, 0x11B4,
                                           0x11B5, 0x11B6, 0x11B7, 0x11B8, 0x11B9, 0x11BB, 0x11BC, 0x11BF};
    size_t dummies = 0;
    for (size_t i = FIRST_SEARCHED_ROW; i < SCAN_FUNC_ROWS - 1; ++i) {
        if (scan_func[i].func == scan_dummy) {
            ++dummies;
            EXPECT_EQ(plc_select.count(scan_func[i].code), 1u) << std::hex << scan_func[i].code;
        }
    }
    // Membership alone would accept a missing dummy. With no code appearing twice, an equal count
    // means that all 16 listed rows hold the dummy on QV350; in the other build there must be
    // none.
    EXPECT_EQ(dummies, QV350 ? plc_select.size() : 0u);
}

}  // namespace
