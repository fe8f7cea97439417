#include "popup_fakes.h"

#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/rect_geometry.h"
#include "graphics/screen_message.h"
#include "logging/data_logging.h"
#include "sdcard/sd_drv.h"
#include "sysscreens/plc_monitor.h"

PopupFakes popup;

namespace {
// get_screen_address hands out an address in here per screen number; the
// fake decoder finds the screen again from it.
uchar screen_records[64];
std::vector<unsigned short> record_numbers;
}  // namespace

const PopupFakes::Bitmap& PopupFakes::add(unsigned short num, int x, int y, int w, int h, int salt) {
    Bitmap b;
    b.lcd = make_rect(x, y + h - 1, x + w - 1, y);
    b.picture = bitmap_fixtures::varied_pixels(w, h, salt);
    b.data = std::make_shared<bitmap_fixtures::Stored>(
        bitmap_fixtures::encode_plain(b.picture, x + model::canvas_margin));
    screens[num].push_back(b);
    return screens[num].back();
}

void reset_popup_fakes() {
    popup.screens.clear();
    popup.record_draws = 0;
    popup.drawing_flag_seen = 0;
    popup.sd_reading_redraws = 0;
    popup.log_saving_redraws = 0;
    popup.on_sd_reading = nullptr;
    popup.on_log_saving = nullptr;
    record_numbers.clear();
}

BYTE* get_screen_address(WORD number) {
    if (popup.screens.count(number) == 0) return nullptr;
    for (size_t i = 0; i < record_numbers.size(); ++i)
        if (record_numbers[i] == number) return screen_records + i;
    record_numbers.push_back(number);
    return screen_records + record_numbers.size() - 1;
}

uchar* SearchAddressBasebit(uchar* PartAddress, COLOR_FACT*,
                                                              uchar** partbit_head_addr,
                                                              int* basebit_bank_index,
                                                              int* partbit_bank_index) {
    *partbit_head_addr = nullptr;
    *basebit_bank_index = 0;
    *partbit_bank_index = 0;
    return PartAddress;
}

DWORD Analysis_BaseScreen(uchar* framedata, BASESCREEN*, uchar*, int,
                                                           BOOL is_make_scan, DWORD* byte_base) {
    *byte_base = 0;
    if (is_make_scan != 0) return 0;
    ++popup.record_draws;
    if (is_message_drawing) ++popup.drawing_flag_seen;
    const size_t i = size_t(framedata - screen_records);
    if (i >= record_numbers.size()) return 0;
    for (auto& b : popup.screens[record_numbers[i]]) {
        RECT r = b.lcd;
        draw_screen_message_bmp(&r, b.data->data(), 0, get_rect_byte(&r), 0, 0, nullptr);
    }
    return 0;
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
uchar compress_mode;
BOOL is_terminate_sd_forced;
SD_MSG_STATUS logging_write_msg_status;
uint16_t msg_sd_read_status;
MONI_DRAW_STAT moni_draw_stat;
