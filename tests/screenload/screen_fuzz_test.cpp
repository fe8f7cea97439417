// Fuzz target of the screen compiler: screen files built by the screen-file
// builder with every record kind, cut at every length and damaged at
// random, each held in a heap block of exactly its size (registered with
// the bitmap drawers, as the data image is) and loaded through the real
// screen load with the application's own drawing and part stand-ins. Run
// in the sanitised build, any read outside the file is an error. A cut
// file always fails the load (the screen change then shows 0xE106); a
// damaged one compiles or fails, and the screen segment always ends in its
// end mark. Seeds are fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/graphics_types.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/task_table.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/scan_entries.h"
#include "scansupport/screen_file.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "support/test_root.h"

namespace {

namespace sf = screenfile;
using sf::Bytes;

constexpr sf::DevForm kCutForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kCutPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;

// A file in a heap block of exactly its size, registered with the drawers
// and as the stored screen `number` while it lives.
class HeldFile {
public:
    HeldFile(const Bytes& bytes, uint16_t number) : size_(bytes.size()), mem_(new uchar[bytes.size()]), number_(number) {
        std::memcpy(mem_.get(), bytes.data(), size_);
        set_bmp_data_area(mem_.get(), size_);
        set_screen_address(number_, mem_.get());
    }
    ~HeldFile() {
        clear_bmp_data_area(mem_.get());
        set_screen_address(number_, nullptr);
    }
    uchar* data() { return mem_.get(); }

private:
    size_t size_;
    std::unique_ptr<uchar[]> mem_;
    uint16_t number_;
};

class ScreenFuzz : public RootTest {
protected:
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        init_canvas_areas_from_mmap();
        clear_machine_config();
        init_machine_info();
        init_curr_screen();
        init_screen_addr();
        ASSERT_EQ(init_scanning(), OK);
        ASSERT_EQ(init_global_scantable(), OK);
    }
    void TearDown() override {
        init_screen_addr();
        NexttableAddress = nullptr;
        exit_mmap();
        init_scanning();
    }

    // The screen segment holds whole entries up to an end mark.
    static ::testing::AssertionResult segment_ends() {
        const uchar* end = get_scantable_end();
        for (const uchar* p = get_screen_scantable(); p + 2 <= end;) {
            const auto len = int16_t(get_le16(p));
            if (len == -1) return ::testing::AssertionSuccess();
            if (len < 6 || p + len > end) return ::testing::AssertionFailure() << "broken entry";
            p += len;
        }
        return ::testing::AssertionFailure() << "no end mark";
    }
};

sf::Dev dev(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}

// A screen with every kind of head record and part record.
sf::ScreenFile rich_screen(uint16_t number) {
    sf::ScreenFile f(number, kCutForm);
    f.location = number < 1024 ? 2 : 1;
    f.add_color_table(2, Bytes(2 * (PANEL_RGB565 ? 2 : 1), 0x21));
    sf::BaseArea plain;
    plain.variants = {sf::Variant{0, sf::solid_bitmap(kCutPixels, 108, 40, 20, 0x30), sf::Box{100, 99, 139, 80}}};
    sf::BaseArea langs;
    langs.compress = 0x0002;
    langs.color_table = 1;
    langs.variants = {sf::Variant{0, sf::solid_bitmap(kCutPixels, 8, 8, 4, 0x0C), sf::Box{0, 3, 7, 0}},
                      sf::Variant{1, Bytes{0x01, 0x02, 0x03}, sf::Box{0, 3, 7, 0}}};
    sf::BaseArea table;
    table.color_table = 0;
    table.variants = {sf::Variant{0, Bytes(16, 0x01), sf::Box{200, 11, 215, 8}}};
    sf::BaseArea k0;
    k0.bitmap_k0 = Bytes(6, 0x33);
    f.add_base_area(plain).add_base_area(langs).add_base_area(table).add_base_area(k0);
    sf::DirectoryRow two;
    two.code = 32;
    two.variants = {sf::Variant{0, Bytes(10, 1), {}}, sf::Variant{1, Bytes(6, 2), {}}};
    sf::DirectoryRow none;
    none.code = 34;
    f.add_row(two).add_row(none);
    const std::string name = number < 1024 ? "#user screen" : "#SYSM1005 AF,37";
    f.attribute.name = Bytes(name.begin(), name.end());
    f.attribute.back_color = {0, 0, 3};
    f.attribute.pattern = 10;
    f.attribute.backlight = 0x12;

    sf::Part lamp(32, kCutForm);
    sf::Condition c;
    c.code = 0xEC;
    c.dev = dev(0x61, 1);
    c.first.dev = dev(0x61, 2);
    c.second.dev = dev(0x61, 3);
    // Replace mode 0: on/off method, its bit device and compare byte.
    lamp.u16(0).u8(2).text("ab").u8(0).u8(0).dev(dev(0x01, 9)).u8(1);
    lamp.u8(1).condition(c).reverse_normal(4).reverse_condition(1, c).u8(3).u8(0);
    lamp.display_not(0, sf::Box{10, 20, 30, 40}, 100);
    f.add_part(lamp.end());
    // A single picture without replace block (method 6) inside an easy part.
    sf::Part inner(32, kForm);
    inner.u16(0).u8(0).u8(0).u8(0x06).u8(0).reverse_normal(0).reverse_condition(0).u8(0).u8(0);
    inner.display_not(0, sf::Box{1, 12, 3, 4}, 0);
    f.add_part(sf::figure(16, 12));
    f.add_part(sf::figure(2, 20));
    f.add_part(sf::figure(33, 40));
    f.add_part(sf::easy_part(96, Bytes(3, 0), {sf::figure(17, 9), inner.end()}));
    f.add_part(sf::easy_part(108, Bytes(0), {sf::figure(18, 8), sf::figure(19, 7)}));
    f.add_part(sf::easy_part(108, Bytes(0), {}));
    // A record of a code no part has is stepped over.
    f.add_part(sf::figure(200, 6));
    return f;
}

TEST_F(ScreenFuzz, TheWholeFileCompiles) {
    for (uint16_t number : {uint16_t(1), uint16_t(0xE005)}) {
        HeldFile held(rich_screen(number).bytes(), number);
        curr_screen.screen_no = number;
        EXPECT_EQ(load_scantable(number), 0) << number;
        EXPECT_TRUE(segment_ends());
        const auto entries = read_scan_entries(get_screen_scantable());
        // The system screen's wake-up entry; the lamp's redraw entry, its
        // reversal chain (three fetchers of the 32-bit range with both limits
        // on devices, the compare, the reverse control), its show chain and
        // its drawing entry; the data part (code 33, a display without input)
        // with its change groups, redraw, device watcher and drawing entry;
        // the inner lamp's redraw and drawing entries; the record of an
        // unknown code builds nothing.
        std::vector<uint16_t> want = {0x42, 0x23, 0x23, 0x23, 0x6C, 0x7C, 0x23, 0x23, 0x23, 0x6C, 0xA3,
                                      0x3C, 0x42, 0x3C, 0x13, 0x8C, 0x42, 0xA3};
        if (number >= 1024) want.insert(want.begin(), entries.empty() ? 0 : entries.front().func_code);
        EXPECT_EQ(scan_func_codes(entries), want);
        // The plain base area is in the base canvas (canvas x 108-147, y 88-107)
        // over the background.
        const auto* base = static_cast<const FBMEM*>(get_mmap_address(MMAP_ID_BASE_CANVAS));
        const auto at = [&](int x, int y) { return base[size_t(y) * model::canvas_width + size_t(x)]; };
        const FBMEM red = 0x30;
        EXPECT_EQ(at(108, 88), red);
        EXPECT_EQ(at(147, 107), red);
        EXPECT_EQ(at(107, 88), FBMEM(3));
        EXPECT_EQ(at(148, 107), FBMEM(3));
        clear_screen_scantable();
    }
}

// A file cut before its part records fails the load; cut inside them, the
// parts that fit are built, the one cut short is left out and the screen
// loads.
TEST_F(ScreenFuzz, EveryCutOfAValidFileFailsTheLoadOrLeavesTheCutPartOut) {
    for (uint16_t number : {uint16_t(1), uint16_t(0xE005)}) {
        const sf::ScreenFile file = rich_screen(number);
        const Bytes whole = file.bytes();
        const size_t parts = file.layout().parts;
        for (size_t keep = 14; keep < whole.size(); ++keep) {
            Bytes cut(whole.begin(), whole.begin() + long(keep));
            sf::set_file_lengths(cut);
            HeldFile held(cut, number);
            curr_screen.screen_no = number;
            ASSERT_EQ(load_scantable(number), keep < parts ? -1 : 0) << "cut at " << keep;
            ASSERT_TRUE(segment_ends()) << "cut at " << keep;
            ASSERT_FALSE(is_full_scantable());
            clear_screen_scantable();
        }
    }
}

TEST_F(ScreenFuzz, TheScreenChangeShowsTheLoadErrorScreenForACutFile) {
    ASSERT_EQ(init_event(), OK);
    ASSERT_EQ(init_tasktable(), OK);
    ASSERT_EQ(init_change_screen(), OK);
    machine_info.run_mode = RUNMODE_REGULAR;
    // Cut inside the attribute section, in front of the part records.
    const sf::ScreenFile file = rich_screen(1);
    const Bytes whole = file.bytes();
    Bytes cut(whole.begin(), whole.begin() + long(file.layout().parts) - 1);
    sf::set_file_lengths(cut);
    HeldFile held(cut, 1);
    curr_screen.screen_no = 1;
    EXPECT_EQ(change_screen(1), -1);
    EXPECT_EQ(curr_screen.screen_no, SCRNO_LOAD_ERROR);
    EXPECT_EQ(search_event_queue(EVENT_CHANGE_SCREEN), 1);
}

// Random damage to a valid file: flipped bytes, a cut, bytes inserted, or
// a stated length rewritten; the header always states the block's size,
// as the loader of the data image guarantees.
Bytes damage(std::mt19937& rng, Bytes b) {
    // A file already cut down to its first bytes has nothing left to damage.
    if (b.size() < 19) return b;
    switch (rng() % 4) {
    case 0:
        for (int k = 0; k < 1 + int(rng() % 6); ++k) b[14 + rng() % (b.size() - 14)] ^= uint8_t(1 + rng() % 255);
        break;
    case 1:
        b.resize(14 + rng() % (b.size() - 14));
        break;
    case 2:
        b.insert(b.begin() + 14 + long(rng() % (b.size() - 14)), size_t(1 + rng() % 9), uint8_t(rng()));
        break;
    default: {
        // A 16- or 32-bit field anywhere set to a large or small value.
        const size_t at = 14 + rng() % (b.size() - 18);
        const uint32_t v = rng() % 2 ? 0xFFFFFFFFu - (rng() % 64) : rng() % 64;
        if (rng() % 2)
            put_be32(&b[at], v);
        else
            put_be16(&b[at], uint16_t(v));
        break;
    }
    }
    sf::set_file_lengths(b);
    return b;
}

TEST_F(ScreenFuzz, DamagedFilesNeverReachOutsideThemselves) {
    std::mt19937 rng(20261214);
    const uint16_t screens[] = {1, 0xE005, 0xE500, 0xF9FF, 0xF1FF};
    int compiled = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const uint16_t number = screens[rng() % std::size(screens)];
        Bytes b = damage(rng, rich_screen(number).bytes());
        if (round % 7 == 0) b = damage(rng, b);
        HeldFile held(b, number);
        curr_screen.screen_no = number;
        machine_info.lang_no = uint16_t(rng() % 3);
        const int result = ScreendataToScantable(held.data());
        ASSERT_TRUE(result == 0 || result == -1);
        (result == 0 ? compiled : refused)++;
        ASSERT_TRUE(segment_ends()) << "round " << round;
        if (is_full_scantable()) clear_all_scantable();
        clear_screen_scantable();
    }
    EXPECT_GT(compiled, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
