/*
 * Gives the screen compiler a memory image to read files from, answers its queries from settings
 * in compiler_services, and stores the drawings and device registrations it makes there. A test
 * first calls reset_compiler_service_fakes, which points malloc_area1 and bank 0 at the image,
 * then places files with place_in_image and runs the compiler on the returned addresses. A few
 * calls are logged by name in scan_fakes.calls instead.
 */
#include "scansupport/compiler_service_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "store/own_config.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/plc_drv.h"
#include "scansupport/scan_fakes.h"
#include "store/basic_com.h"
#include "store/data_file.h"
#include "store/machine_config.h"

CompilerServiceFakes compiler_services;

namespace {

// Large enough for the test screens and the benchmark's; a multiple of 16.
constexpr size_t IMAGE_BYTES = 4 << 20;

// Allocated once on first use and never resized, so addresses handed out by place_in_image stay
// within valid memory for the whole run.
std::vector<uint8_t>& image() {
    static std::vector<uint8_t> bytes(IMAGE_BYTES);
    return bytes;
}
// Offset of the first free byte. It stays a multiple of 16, which keeps each file's offset in the
// image aligned.
size_t image_used = 0;

void record_bitmap(const char* target, const RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte,
                   uchar head_bank, const COLORTBL* ctbl) {
    // Rectangle and colour table are copied, but the bitmap is kept as a pointer, so its bytes are
    // whatever the image holds when a test looks. Without a colour table, has_ctbl is false and
    // ctbl stays empty.
    BitmapDraw d{target, *rect, bmp, compress, bmp_byte, head_bank, ctbl != nullptr, {}};
    if (ctbl != nullptr) d.ctbl = *ctbl;
    compiler_services.bitmaps.push_back(d);
}

}  // namespace

uchar* place_in_image(const std::vector<uint8_t>& file) {
    auto& img = image();
    // A file that does not fit yields null and leaves the image as it was, so callers should check
    // the result.
    if (image_used + file.size() > img.size()) return nullptr;
    uchar* at = img.data() + image_used;
    std::memcpy(at, file.data(), file.size());
    // Rounds up to the next 16 bytes: a 20-byte file takes 32. As the image size is itself a
    // multiple of 16, the rounding cannot push the offset past its end.
    image_used += (file.size() + 15) & ~size_t(15);
    return at;
}

void clear_image() {
    // Only the used part needs zeroing, since nothing is placed beyond it. Addresses handed out
    // earlier now read zeros and will be reused by the next files.
    std::fill(image().begin(), image().begin() + long(image_used), 0);
    image_used = 0;
}

// ---- data image and banks ---------------------------------------------------------------

BYTE* malloc_area1 = nullptr;
FROM_BANK_INFO from_bank_info[2];
BYTE from_bank = 0;
int from_bank_index = 0;

void from_bank_enabled(BYTE bank_num) {
    compiler_services.banks_selected.push_back(bank_num);
    from_bank = bank_num;
    // The index is looked up again on each selection, so from_bank and from_bank_index stay in
    // step.
    from_bank_index = get_from_bank_index(bank_num);
}
int get_from_bank_index(BYTE bank_num) {
    for (int i = 0; i < 2; ++i)
        if (from_bank_info[i].top_addr != nullptr && from_bank_info[i].bank_num == bank_num) return i;
    // A bank that is not mapped falls back to index 1. After a reset only bank 0 is mapped, so
    // bank 1 and, say, bank 7 both give 1.
    return 1;
}
BYTE get_from_curr_bank() { return from_bank; }

// ---- configuration and orientation ------------------------------------------------------------

BOOL is_vertical_type = FALSE;
BOOL is_vertical_model(void) { return compiler_services.vertical_model ? TRUE : FALSE; }
BOOL is_vertical(void) { return is_vertical_type; }
// Logs every call, even one that repeats the current value, and the new value is what is_vertical
// answers from then on.
void set_vertical_type(BOOL flag) {
    compiler_services.vertical_types.push_back(flag);
    is_vertical_type = flag;
}

// ---- graphics --------------------------------------------------------------------------------------

STATUS draw_base_bmp(const RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte, BOOL, uchar head_bank,
                     COLORTBL* ctbl) {
    record_bitmap("base", rect, bmp, compress, bmp_byte, head_bank, ctbl);
    return OK;
}
STATUS draw_screen_message_bmp(RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte, BOOL,
                               uchar head_bank, COLORTBL* ctbl) {
    record_bitmap("popup", rect, bmp, compress, bmp_byte, head_bank, ctbl);
    return OK;
}
STATUS set_bmp_stored_length(const void* start, uint32_t length) {
    // Keyed by the bitmap's address, so registering the same bitmap again replaces its length.
    compiler_services.stored_lengths[static_cast<const uchar*>(start)] = length;
    return OK;
}
STATUS clear_bmp_stored_lengths() {
    compiler_services.stored_lengths.clear();
    return OK;
}
STATUS draw_background_pattern(const RGB* pat_color, const RGB* back_color, uchar pat_kind) {
    compiler_services.backgrounds.push_back({*pat_color, *back_color, pat_kind});
    return OK;
}
// Logged in scan_fakes.calls, which the reset at the end of this code does not clear.
STATUS check_draw_battery_mark() {
    scan_fakes.calls.emplace_back("check_draw_battery_mark");
    return OK;
}
STATUS redraw_error_code() {
    scan_fakes.calls.emplace_back("redraw_error_code");
    return OK;
}
unsigned short screen_message_num = 0;
BOOL is_message_drawing = 0;

// ---- screen change, backlight --------------------------------------------------------------------

BOOL is_enabled_backlight_basic_com() { return compiler_services.backlight_basic_com ? TRUE : FALSE; }
// The backlight services are the settings fakes' (settings_service_fakes.cpp).

// ---- flowing messages, alarm lists ------------------------------------------------------------------

BOOL is_there_flowdisplay() { return compiler_services.flowdisplay_shown ? TRUE : FALSE; }
STATUS init_flowdisplay_basecolor(const RGB* rgb) {
    compiler_services.flow_base_colours.push_back(*rgb);
    return OK;
}
STATUS init_alarmlist_use() {
    scan_fakes.calls.emplace_back("init_alarmlist_use");
    return OK;
}

// ---- device access ----------------------------------------------------------------------------------

BOOL is_zb7_mode = FALSE;

STATUS set_plc_device_(PLC_DEVICE* dev, int32_t ref_bytes, uint8_t data_type, BOOL watching, BOOL is_logging,
                       uint8_t area_index, BOOL is_index, int16_t rddbn_no) {
    // The device is copied as it is at the time of the call. The registration is logged even when
    // a test makes registration_result a failure, so attempts can be counted too.
    compiler_services.registrations.push_back(
        {*dev, int(ref_bytes), data_type, watching, is_logging, area_index, is_index, rddbn_no});
    return compiler_services.registration_result;
}

STATUS set_data_logging_plc_device(PLC_DEVICE* dev, int ref_bytes, uint8_t data_type) {
    // Shares the record type of set_plc_device_; the fields this call has no arguments for get
    // fixed values, such as area 255 and rddbn_no -1.
    compiler_services.logging_devices.push_back({*dev, ref_bytes, data_type, TRUE, TRUE, 255, FALSE, -1});
    return OK;
}

// The automatic-saving question of the data-logging decoder (the tables it
// fills are in logging_service_fakes.cpp).
BOOL is_data_logging_sd_auto(int) { return FALSE; }

// The plain (not extended) forms: the station byte is the unit.
uint16_t get_dev_unit_no(const PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    return dev->plc_index;
#else
    return dev->unit_no_org;
#endif
}
void set_dev_unit_no(PLC_DEVICE* dev, uint16_t u) {
#ifndef PLC_IFACE_OLD
    // Only the low byte is kept, so unit 300 would read back as 44.
    dev->plc_index = uint8_t(u);
#else
    dev->unit_no_org = uint8_t(u);
#endif
}
void set_dev_port_no(PLC_DEVICE* dev, uint8_t slot) {
#ifndef PLC_IFACE_OLD
    dev->model_index = slot;
#else
    dev->port_no_org = slot;
#endif
}

// The stored screen-password file: the one a test placed, if any.
WORD is_exist_passwd_data() { return compiler_services.passwd_file != nullptr ? 1 : 0; }
// Null unless a test has set passwd_file; is_exist_passwd_data answers 0 in that case, so ask it
// first.
BYTE* get_passwd_data_address() { return compiler_services.passwd_file; }

// ---- kernel ----------------------------------------------------------------------------------------

int put_call_error(const char* call, const char* func, int line, const char* label, int err, int spaces) {
    // The format already has one space before "func"; any value of spaces other than 1 adds a
    // second. err must be an errno value, as strerror turns it into text.
    return put_message("%s%s func = [%s] Line = [%d] %s = [%s]", call, spaces == 1 ? "" : " ", func, line, label,
                       std::strerror(err));
}

// ---- reset -----------------------------------------------------------------------------------------

void reset_compiler_service_fakes() {
    // Has to run before the image is used through the banks: until then malloc_area1 is null and
    // neither bank is mapped. Assigning a fresh object drops all recordings and puts the test's
    // settings back to their defaults.
    compiler_services = CompilerServiceFakes{};
    clear_image();
    malloc_area1 = image().data();
    // Bank 0 spans the whole image, and its end address is the last byte, not one past it. Bank 1
    // has no memory, so get_from_bank_index never matches it.
    from_bank_info[0] = {0, malloc_area1, malloc_area1 + IMAGE_BYTES - 1};
    from_bank_info[1] = {1, nullptr, nullptr};
    from_bank = 0;
    from_bank_index = 0;
    // The configuration is cleared too, so settings one test makes in machine_config do not carry
    // over into the next.
    std::memset(static_cast<void*>(&machine_config), 0, sizeof machine_config);
    is_vertical_type = FALSE;
    screen_message_num = 0;
    is_message_drawing = 0;
    is_chgscr_redrawing = FALSE;
    is_zb7_mode = FALSE;
}
