// Kinds, type codes, address limits, the two bit-address forms, styles,
// shared-memory addresses, easy-monitor rows and list paging.
#include "settings/settings_fixture.h"

#include "drivers/plc_driver.h"
#include "store/data_address.h"
#include "sysscreens/plc_monitor.h"

namespace {

// One row per device kind: the number used on the screens, the driver's type code, the highest
// address, and whether the code is a word device.
struct KindCase {
    int kind;
    uint8_t code;
    DWORD max;
    bool word;
};
// Kinds 13 to 16 are bits inside words, so their limit 0x999F is in display form: word 999, bit
// 15. Kinds 11 and 12 are bits too, but with plain decimal numbers up to 9999.
constexpr KindCase kKinds[] = {
    {0, 38, 99999, true},   {1, 39, 99999, true},  {2, 40, 9999, true},    {3, 41, 9999, true},
    {4, 42, 99999, true},   {5, 162, 9999, true},  {6, 166, 9999, true},   {7, 32, 9999, true},
    {8, 33, 9999, true},    {9, 34, 9999, true},   {10, 35, 9999, true},   {11, 4, 9999, false},
    {12, 5, 9999, false},   {13, 0, 0x999F, false}, {14, 1, 0x999F, false}, {15, 2, 0x999F, false},
    {16, 3, 0x999F, false},
};

TEST(PlcMonitorModel, KindsCodesAndLimits) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(change_plc_mon_datatype(c.kind), c.code);
        EXPECT_EQ(change_plc_mon_datatype_for_machine(c.code), c.kind);
        // Both start at 1, so a minimum that is never stored cannot pass as 0.
        DWORD max = 1, min = 1;
        EXPECT_EQ(get_devaddr_max_min(c.kind, &max, &min), 129);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, 0u);
        EXPECT_EQ(is_moni_word_code(c.code), c.word);
    }
    // The empty row and unknown kinds and codes.
    EXPECT_EQ(change_plc_mon_datatype(ADD_DEVICE), 38);
    EXPECT_EQ(change_plc_mon_datatype(40), 38);
    EXPECT_EQ(change_plc_mon_datatype_for_machine(99), 0);
    DWORD max = 1, min = 1;
    get_devaddr_max_min(ADD_DEVICE, &max, &min);
    EXPECT_EQ(max, 0u);
    get_devaddr_max_min(30, &max, &min);
    EXPECT_EQ(max, 0u);
}

TEST(PlcMonitorModel, BitAddressFormsBothWays) {
    // display form, linear form (word * 16 + bit)
    const std::pair<DWORD, DWORD> cases[] = {
        {0x9029, 902 * 16 + 9}, {0x999F, 999 * 16 + 15}, {0x0000, 0}, {0x0998, 99 * 16 + 8},
        {0x1000, 100 * 16}, {0x0100, 10 * 16}, {0x123A, 123 * 16 + 10},
    };
    for (auto [display, linear] : cases) {
        SCOPED_TRACE(display);
        EXPECT_EQ(conv_bit_addr_dec(display), linear);
        EXPECT_EQ(get_bit_addr_hex(linear), display);
    }
    // Written out as plain numbers: 14432 + 9 and 15984 + 15.
    EXPECT_EQ(conv_bit_addr_dec(0x9029), 14441u);
    EXPECT_EQ(conv_bit_addr_dec(0x999F), 15999u);
}

TEST(PlcMonitorModel, StylesAndSystemRegisterStyles) {
    struct StyleCase {
        int style, size, type, digits;
    };
    // Digits are the widest text of a value: 5 for an unsigned word and 6 with a sign, 10 and 11
    // for the 4-byte pair, 4 and 8 for hex.
    constexpr StyleCase styles[] = {
        {0, 2, 1, 5},  {1, 2, 17, 6}, {2, 4, 129, 10}, {3, 4, 145, 11}, {4, 2, 2, 4},  {5, 4, 18, 8},
        {6, 2, 4, 19}, {7, 2, 5, 2},  {8, 2, 32, 4},   {9, 4, 16, 8},   {10, 2, 1, 1}, {11, 2, 1, 1},
    };
    for (const StyleCase& c : styles) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(get_devsize_from_styleval(c.style), c.size);
        EXPECT_EQ(get_devtype_from_styleval(c.style), c.type);
        EXPECT_EQ(get_devdigit_from_styleval(c.style), c.digits);
    }
    EXPECT_EQ(change_style_sysreg2common(0), BIN_STYLE);
    EXPECT_EQ(change_style_sysreg2common(1), US1_STYLE);
    EXPECT_EQ(change_style_sysreg2common(2), H1_STYLE);
    EXPECT_EQ(change_style_sysreg2common(7), US1_STYLE);
}

TEST(PlcMonitorModel, SharedMemoryAddressForm) {
    // The fields are shifted by 20, 12 and 0: 0x300000 + 0x2000 + 5.
    EXPECT_EQ(create_share_memory_addr(3, 2, 5), 0x302005u);
    // Large values in all three fields at once show that none runs into the next.
    EXPECT_EQ(create_share_memory_addr(31, 255, 1023), (31u << 20) | (255u << 12) | 1023u);
}

TEST(PlcMonitorModel, MovingAnAddressWrapsAtTheKindsLimits) {
    struct MoveCase {
        DWORD addr;
        int kind;
        long delta;
        DWORD expect;
    };
    // Plain kinds wrap at limit + 1: 9996 + 8 - 10000 = 4. Bits in words are moved in linear form
    // over 16000 bits and converted back: 0 - 8 gives 15992, which is word 999 bit 8, or 0x9998.
    constexpr MoveCase cases[] = {
        {99999, DT_DEVICE, 2, 1},     {0, DT_DEVICE, -1, 99999},   {9999, SV_DEVICE, 1, 0},
        {9996, T_DEVICE, 8, 4},       {0x0998, R_DEVICE, 8, 0x1000}, {0x999F, X_DEVICE, 1, 0x0000},
        {0x0000, L_DEVICE, -8, 0x9998}, {0x0000, Y_DEVICE, -1, 0x999F},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(move_moni_devaddr(c.addr, c.kind, c.delta), c.expect);
    }
    // A word row moves by its style's size in words and a bit row by 8 bits. A word kind without a
    // style has step 0, so its rows would repeat one address.
    EXPECT_EQ(get_easy_moni_step(DT_DEVICE, US1_STYLE), 1);
    EXPECT_EQ(get_easy_moni_step(DT_DEVICE, S2_STYLE), 2);
    EXPECT_EQ(get_easy_moni_step(T_DEVICE, NO_STYLE), 8);
    EXPECT_EQ(get_easy_moni_step(R_DEVICE, NO_STYLE), 8);
    EXPECT_EQ(get_easy_moni_step(DT_DEVICE, NO_STYLE), 0);
}

TEST(PlcMonitorModel, EntryListPages) {
    std::vector<int> down{0};
    // Pages down until the index stops changing, which is how the function reports the end of the
    // list.
    for (int i = 0, next; (next = get_entry_list_index_down(i, 32)) != i; i = next) down.push_back(next);
    std::vector<int> up{down.back()};
    for (int i = down.back(), next; (next = get_entry_list_index_up(i)) != i; i = next) up.push_back(next);
    if constexpr (MONI_ROWS == 3) {
        // The last page starts at 29, not 30, so that its three rows end on position 31. Going up
        // from 29 leads to 27, back onto the multiples of three.
        EXPECT_EQ(down, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 29}));
        EXPECT_EQ(up, (std::vector<int>{29, 27, 24, 21, 18, 15, 12, 9, 6, 3, 0}));
        // Five entries: the second page starts at position 3 and is the last.
        EXPECT_EQ(get_entry_list_index_down(0, 5), 3);
        EXPECT_EQ(get_entry_list_index_down(3, 5), 3);
        // Fewer than a page more: no move.
        EXPECT_EQ(get_entry_list_index_down(0, 2), 0);
    } else {
        EXPECT_EQ(down.back(), 31);
        EXPECT_EQ(down.size(), 32u);
    }
}

TEST(PlcMonitorModel, ForcedListScrollsToTheLastFullPage) {
    int i = 0;
    for (int next; (next = get_forced_list_index_down(i, 16)) != i;) i = next;
    // This list moves one entry at a time and stops while every row is still filled.
    EXPECT_EQ(i, 16 - MONI_ROWS);
    EXPECT_EQ(get_forced_list_index_up(0), 0);
    EXPECT_EQ(get_forced_list_index_up(5), 4);
    // With fewer entries than rows there is nothing to scroll to.
    EXPECT_EQ(get_forced_list_index_down(0, MONI_ROWS - 1), 0);
}

TEST(PlcMonitorModel, IndexTableBindsTheMonitorWords) {
    // In order: the system register, the shared-memory address, eight easy rows three words apart
    // and eight entry rows four words apart. Each entry's no must equal its position in the table.
    const WORD words[PLC_MONITOR_INDEX_NUM] = {196, 298, 206, 209, 212, 215, 218, 221, 224,
                                               227, 234, 238, 242, 246, 250, 254, 258, 262};
    for (int n = 0; n < PLC_MONITOR_INDEX_NUM; ++n) {
        EXPECT_EQ(plc_monitor_index[n].no, n);
        EXPECT_EQ(plc_monitor_index[n].word, words[n]);
        // The register number takes one word; the other entries are 4-byte addresses.
        EXPECT_EQ(plc_monitor_index[n].bytes, n == 0 ? 2 : 4);
    }
}

TEST(PlcMonitorModel, StartUpClearsTheDrawingState) {
    // Both start away from their resting values, so the checks show that the start-up really
    // resets them.
    moni_draw_stat = STAT_MONI_SHOW_SCREEN;
    is_moni_no_update = TRUE;
    EXPECT_EQ(init_plc_monitor_init_app(), OK);
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DRAW_NORMAL);
    EXPECT_FALSE(is_moni_no_update);
}

// On the system-menu words.
class PlcMonitorWords : public SettingsTest {};

TEST_F(PlcMonitorWords, BitAddressCheckFollowsTheSettingScreensKind) {
    put_word(232, R_DEVICE);
    // The word digits 10A are not decimal. The same number passes for DT and T below, because
    // those kinds have no word and bit parts.
    EXPECT_FALSE(is_valid_bit_addr(0x10A0));
    EXPECT_TRUE(is_valid_bit_addr(0x9029));
    EXPECT_FALSE(is_valid_bit_addr(0xA000));
    put_word(232, DT_DEVICE);
    EXPECT_TRUE(is_valid_bit_addr(0x10A0));
    put_word(232, T_DEVICE);
    EXPECT_TRUE(is_valid_bit_addr(0x10A0));
}

TEST_F(PlcMonitorWords, SharedMemoryWordFromItsFields) {
    put_word(198, 3);
    put_word(199, 2);
    put_word(200, 5);
    // Combines the three words above into the 4-byte address at word 298.
    create_share_memory_index_dev();
    DWORD v = 0;
    get_dev_sysmenu(0xAF, 298, 4, 129, &v);
    EXPECT_EQ(v, 0x302005u);
}

TEST_F(PlcMonitorWords, EasyRowsWithTheirWraps) {
    auto rows = [] {
        std::vector<DWORD> r;
        for (int row = 0; row < MONI_ROWS; ++row) {
            DWORD v = 0;
            get_dev_sysmenu(0xAF, DWORD(206 + 3 * row), 4, 129, &v);
            r.push_back(v);
        }
        return r;
    };
    struct RowCase {
        DWORD addr;
        int kind, style;
        std::vector<DWORD> expect;
    };
    // Each row adds the step to the one before and wraps: C 9996 + 8 gives 4, then 12. X 0x999F is
    // linear 15999, so 16007 - 16000 = 7, then 15.
    const RowCase cases[] = {
        {0x0998, R_DEVICE, NO_STYLE, {0x0998, 0x1000, 0x1008}},
        {99999, DT_DEVICE, US2_STYLE, {99999, 1, 3}},
        {100, DT_DEVICE, US1_STYLE, {100, 101, 102}},
        {9996, C_DEVICE, NO_STYLE, {9996, 4, 12}},
        {0x999F, X_DEVICE, NO_STYLE, {0x999F, 0x0007, 0x000F}},
        // A style of neither size class repeats the address.
        {50, DT_DEVICE, ADD_STYLE, {50, 50, 50}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.addr);
        update_all_devaddr_easy_moni(c.addr, c.kind, c.style);
        // The lists hold three values and are cut to the rows of the build, so MONI_ROWS must not
        // exceed 3 here.
        EXPECT_EQ(rows(), std::vector<DWORD>(c.expect.begin(), c.expect.begin() + MONI_ROWS));
    }
}

#if PANEL_HAS_ETHERNET
TEST_F(PlcMonitorWords, OfferedOnlyForZbDriversAndNotForTheGeneralModels) {
    static BYTE menu_screen[64] = {};
    set_screen_address(0xE500, menu_screen);
    PLC_DRIVER zb{};
    zb.plc_model[0] = PLC_DRV_MODEL_ZB;
    // The table will point at a local driver, so the old pointer has to be back before this test
    // returns.
    const PLC_DRIVER* saved = plc_driver_info[1];
    plc_driver_info[1] = &zb;
    // Index 1 links the selection to both the driver and the model configuration set here.
    select_plc.model_idx = 1;
    machine_config.plc_model_config[1].model = 1;
    EXPECT_TRUE(is_plc_monitor());
    machine_config.plc_model_config[1].model = 24;
    EXPECT_FALSE(is_plc_monitor());
    // Back to an accepted model, so that the next refusal comes from the driver alone.
    machine_config.plc_model_config[1].model = 1;
    zb.plc_model[0] = PLC_DRV_MODEL_ZB7;  // kind 11: not served
    EXPECT_FALSE(is_plc_monitor());
    zb.plc_model[0] = PLC_DRV_MODEL_ZB_LINK;
    EXPECT_TRUE(is_plc_monitor());
    // The driver and model are accepted at this point, so the missing menu screen alone withdraws
    // the monitor.
    set_screen_address(0xE500, nullptr);
    EXPECT_FALSE(is_plc_monitor());
    plc_driver_info[1] = saved;
}
#endif

}  // namespace
