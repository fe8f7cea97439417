/*
 * Builds pop-up screen records in memory and hands them to the drawing code through
 * get_screen_address, which counts each successful lookup. PopupFakes::add extends a screen's
 * bitmap list and encodes the whole record again, so the list gives the expected pixels while the
 * record is what gets decoded. The two redraw fakes count their call and then run an optional
 * hook, through which a test can show a pop-up from inside that call. All of this state sits in
 * the global popup, which reset_popup_fakes empties between tests.
 */
#include "popup_fakes.h"

#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/rect_geometry.h"
#include "graphics/screen_message.h"
#include "logging/data_logging.h"
#include "parts/flowdisplay.h"
#include "scan/scan_table.h"
#include "scansupport/screen_file.h"
#include "sdcard/sd_drv.h"
#include "store/data_file.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/plc_monitor.h"

PopupFakes popup;

namespace {

namespace sf = screenfile;

constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;

// The record of screen `num`: one base area per bitmap, language 0 a
// decoy, language 1 the picture.
void build_record(unsigned short num) {
    sf::ScreenFile f(num, kForm);
    f.location = 1;
    for (const auto& b : popup.screens[num]) {
        // The picture is encoded for its canvas column, not its LCD column: LCD x 100 becomes
        // canvas x 108 with a margin of 8.
        const int left = b.lcd.leftbottom.x + model::canvas_margin;
        const bitmap_fixtures::Bytes real = bitmap_fixtures::encode_plain(b.picture, left);
        // The decoy has the same size and box as the picture, so choosing the wrong language shows
        // up as wrong pixels, not as a missing bitmap.
        const bitmap_fixtures::Bytes decoy = bitmap_fixtures::encode_plain(
            bitmap_fixtures::varied_pixels(b.picture.w, b.picture.h, 99), left);
        const sf::Box box{b.lcd.leftbottom.x, b.lcd.leftbottom.y, b.lcd.righttop.x, b.lcd.righttop.y};
        sf::BaseArea area;
        area.variants = {sf::Variant{0, sf::Bytes(decoy.begin(), decoy.end()), box},
                         sf::Variant{1, sf::Bytes(real.begin(), real.end()), box}};
        f.add_base_area(area);
    }
    const sf::Bytes file = f.bytes();
    // This drops the map's hold on the previous block, so an address looked up before an add must
    // not be used after it.
    popup.records[num] = std::make_shared<bitmap_fixtures::Stored>(bitmap_fixtures::Bytes(file.begin(), file.end()));
}

}  // namespace

const PopupFakes::Bitmap& PopupFakes::add(unsigned short num, int x, int y, int w, int h, int salt) {
    Bitmap b;
    // Edges are inclusive and passed as left, bottom, right, top: x 100, y 50, 30 x 20 gives 100,
    // 69, 129, 50.
    b.lcd = make_rect(x, y + h - 1, x + w - 1, y);
    b.picture = bitmap_fixtures::varied_pixels(w, h, salt);
    screens[num].push_back(b);
    build_record(num);
    // The reference points into a vector, so a later add to the same screen may invalidate it.
    return screens[num].back();
}

void reset_popup_fakes() {
    popup.screens.clear();
    popup.records.clear();
    popup.record_draws = 0;
    popup.sd_reading_redraws = 0;
    popup.log_saving_redraws = 0;
    popup.on_sd_reading = nullptr;
    popup.on_log_saving = nullptr;
}

BYTE* get_screen_address(WORD number) {
    auto it = popup.records.find(number);
    // An unknown screen yields null and is not counted.
    if (it == popup.records.end()) return nullptr;
    ++popup.record_draws;
    return it->second->data();
}

STATUS draw_sd_reading_msg() {
    ++popup.sd_reading_redraws;
    if (popup.on_sd_reading) popup.on_sd_reading();
    return OK;
}

STATUS redraw_saving_log_file() {
    ++popup.log_saving_redraws;
    if (popup.on_log_saving) popup.on_log_saving();
    return OK;
}

// The records of the pop-ups' neighbours they read.
BOOL is_terminate_sd_forced;
SD_MSG_STATUS logging_write_msg_status;
uint16_t msg_sd_read_status;
MONI_DRAW_STAT moni_draw_stat;

// Do-nothing stand-ins of what the screen-record decoder reaches beyond a
// pop-up's base areas: the data image's banks (one bank: the records the
// tests build need no switching), the scan table, flow displays and menu
// texts.
BYTE* malloc_area1;
FROM_BANK_INFO from_bank_info[2];
int from_bank_index;
void from_bank_enabled(BYTE) {}
BYTE get_from_curr_bank() { return 0; }
uchar* append_scantable_entry(const void*, size_t) { return nullptr; }
STATUS init_flowdisplay_basecolor(const RGB*) { return OK; }
int get_func_param(int, const uchar*, uint16_t*, REFERENCE_DEVICE*) { return 0; }
