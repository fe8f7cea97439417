// Link-time replacements (--wrap) of the services the clock and the status
// step call in other subsystems. The names are the linker's forms of the C++
// declarations; CMakeLists.txt lists the same names.
#include "fakes.h"

#include "firmware/emmc_record.h"
#include "firmware/factory_test.h"
#include "firmware/ftp_config.h"
#include "firmware/netsetd_share.h"
#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/hardware.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/touch.h"
#include "plccom/plc_recv.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "sdcard/sd_drv.h"
#include "store/basic_com.h"
#include "store/config_load.h"
#include "store/countdown.h"
#include "sysscreens/security.h"
#include "sysscreens/sysmenu.h"

#include <algorithm>
#include <cstring>

// One object for the whole test program: the wrappers below write to it and read their answers
// from it, so its contents carry over from test to test until reset_fakes() runs.
Fakes fakes;

// Assigning a fresh object brings back the defaults given in the header, such as -1 for the
// download answers and true for real_clock, and empties the trace and the recorded writes.
void reset_fakes() { fakes = Fakes{}; }

// The result follows the order of the calls, not the order of the prefixes. A prefix must match
// from the first character: "beep" finds beep_off and beep_x3 but not wait_beep_off.
std::vector<std::string> trace_of(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& t : fakes.trace)
        for (const char* p : prefixes)
            if (t.rfind(p, 0) == 0) {
                out.push_back(t);
                // An entry that matches two prefixes is listed once.
                break;
            }
    return out;
}

// Compares whole entries, so the arguments belong to the name: "restart(0)" is found, "restart" is
// not.
bool traced(const std::string& entry) {
    return std::find(fakes.trace.begin(), fakes.trace.end(), entry) != fakes.trace.end();
}

namespace {
void note(std::string s) { fakes.trace.push_back(std::move(s)); }
}  // namespace

extern "C" {
// Declared from the functions themselves: a stand-in whose signature
// drifts from its function fails to compile.
decltype(set_systime_from_rtc) __wrap_set_systime_from_rtc;
// decltype of a function name is its type, so each of these lines declares a function. With C
// linkage the definition further down cannot become an overload with other parameters; a mismatch
// is a compile error.
decltype(check_dipsw) __wrap_check_dipsw;
decltype(restart) __wrap_restart;
decltype(put_various_error) __wrap_put_various_error;
decltype(clear_various_error) __wrap_clear_various_error;
decltype(set_change_screen) __wrap_set_change_screen;
decltype(set_change_menu) __wrap_set_change_menu;
decltype(is_input_menu_command) __wrap_is_input_menu_command;
decltype(is_conti_beep_on) __wrap_is_conti_beep_on;
decltype(beep_off) __wrap_beep_off;
decltype(beep_x3) __wrap_beep_x3;
decltype(wait_beep_off) __wrap_wait_beep_off;
decltype(set_low_battery_) __wrap_set_low_battery_;
decltype(check_screen_msg_timer) __wrap_check_screen_msg_timer;
decltype(check_backlight_timer) __wrap_check_backlight_timer;
decltype(check_1s_timer) __wrap_check_1s_timer;
decltype(check_insert_sd_card_flag) __wrap_check_insert_sd_card_flag;
decltype(rewrite_machine_config) __wrap_rewrite_machine_config;
decltype(refresh_machine_config) __wrap_refresh_machine_config;
decltype(check_security_timer) __wrap_check_security_timer;
decltype(check_plc_file_timer) __wrap_check_plc_file_timer;
decltype(get_dev_sysmenu) __wrap_get_dev_sysmenu;
decltype(set_dev_sysmenu) __wrap_set_dev_sysmenu;
decltype(write_shipment) __wrap_write_shipment;
decltype(write_userset) __wrap_write_userset;
decltype(is_exist_sd_card) __wrap_is_exist_sd_card;
decltype(init_sd_drive) __wrap_init_sd_drive;
decltype(automatic_download) __wrap_automatic_download;
decltype(automatic_download_at_power_on) __wrap_automatic_download_at_power_on;
decltype(clear_plc_recv) __wrap_clear_plc_recv;
decltype(set_write_device_) __wrap_set_write_device_;
decltype(is_background_test_complete) __wrap_is_background_test_complete;
#if PANEL_HAS_ETHERNET
decltype(IsNotifyIpChange) __wrap_IsNotifyIpChange;
decltype(IsNotifyMacChange) __wrap_IsNotifyMacChange;
decltype(Update_EMMC_IPAddress) __wrap_Update_EMMC_IPAddress;
decltype(emmc_macaddr_set) __wrap_emmc_macaddr_set;
decltype(ftp_check_state_is_busy) __wrap_ftp_check_state_is_busy;
decltype(ftp_set_transfer_prohibited_flag) __wrap_ftp_set_transfer_prohibited_flag;
#endif

// ---- the clock and the notices: traced, then the real code ----

decltype(set_systime_from_rtc) __real_set_systime_from_rtc;
STATUS __wrap_set_systime_from_rtc() {
    note("set_systime_from_rtc");
    // With real_clock off the call still appears in the trace and reports OK, but the system time
    // is left as it was.
    return fakes.real_clock ? __real_set_systime_from_rtc() : OK;
}

#if PANEL_HAS_ETHERNET
decltype(IsNotifyIpChange) __real_IsNotifyIpChange;
int __wrap_IsNotifyIpChange() {
    // Noted before the real function runs, so its entry precedes those of calls that follow from
    // the notice.
    note("IsNotifyIpChange");
    return __real_IsNotifyIpChange();
}
decltype(IsNotifyMacChange) __real_IsNotifyMacChange;
int __wrap_IsNotifyMacChange() {
    note("IsNotifyMacChange");
    return __real_IsNotifyMacChange();
}
#endif

// ---- kernel ----

void __wrap_check_dipsw() {
    note("check_dipsw");
}
// Returns to the caller, so a test can examine what the step left behind after asking for a
// restart.
void __wrap_restart(int is_sys_copy) { note("restart(" + std::to_string(is_sys_copy) + ")"); }
// Copies the error state at the moment of the call. The caller may change it straight afterwards:
// with FTP busy, the class bit is set here and cleared again by the end of the step.
STATUS __wrap_put_various_error() {
    note("put_various_error");
    fakes.shown_class14 = err_code_table[14];
    fakes.shown_class7 = err_code_table[7];
    fakes.alarming_at_put = alarming_error;
    return OK;
}
int __wrap_clear_various_error(int c) {
    note("clear_various_error(" + std::to_string(c) + ")");
    return 0;
}
int __wrap_set_change_screen(uint16_t scr) {
    // The screen number is 16 bits wide, so it takes exactly four upper-case digits and the text
    // fits the buffer. Tests compare this spelling literally, as in set_change_screen(0xE028).
    char b[40];
    std::snprintf(b, sizeof b, "set_change_screen(0x%04X)", scr);
    note(b);
    return 0;
}
int __wrap_set_change_menu(RUN_MODE mode, uint16_t scr) {
    char b[48];
    // The run mode is written in decimal and the screen in hexadecimal, as in
    // set_change_menu(101,0xE0FF).
    std::snprintf(b, sizeof b, "set_change_menu(%d,0x%04X)", int(mode), scr);
    note(b);
    return 0;
}
// Traced whatever the answer, so that a test can tell a gesture that was polled but not completed
// from one that was not polled.
BOOL __wrap_is_input_menu_command() {
    note("is_input_menu_command");
    return fakes.menu_gesture ? TRUE : FALSE;
}
// A plain query, left out of the trace; an entry here would have to appear in the tests that
// compare a whole pass.
BOOL __wrap_is_conti_beep_on() { return fakes.conti_beep ? TRUE : FALSE; }
void __wrap_beep_off() { note("beep_off"); }
void __wrap_beep_x3() { note("beep_x3"); }
void __wrap_wait_beep_off() { note("wait_beep_off"); }

// ---- graphics ----

STATUS __wrap_set_low_battery_(BOOL start) {
    note("set_low_battery_(" + std::to_string(start) + ")");
    return OK;
}
int __wrap_check_screen_msg_timer() {
    note("check_screen_msg_timer");
    return 0;
}

// ---- store ----

int __wrap_check_backlight_timer() {
    note("check_backlight_timer");
    return 0;
}
int __wrap_check_1s_timer() {
    note("check_1s_timer");
    return 0;
}
int __wrap_check_insert_sd_card_flag(int is_init) {
    note("check_insert_sd_card_flag(" + std::to_string(is_init) + ")");
    return 0;
}
STATUS __wrap_rewrite_machine_config() {
    note("rewrite_machine_config");
    // 0 stands for success; the tests script -1 to play a failed write.
    return fakes.rewrite_result;
}
STATUS __wrap_refresh_machine_config(BOOL w) {
    note("refresh_machine_config(" + std::to_string(w) + ")");
    return OK;
}

// ---- system screens and recipes ----

int __wrap_check_security_timer() {
    note("check_security_timer");
    return 0;
}
int __wrap_check_plc_file_timer() {
    note("check_plc_file_timer");
    return -1;
}
int __wrap_get_dev_sysmenu(int dev_type, DWORD addr, int len, int /*type*/, void* val) {
    // Looked up with find(), so reading an address the test has not set gives 0 and adds no entry
    // to the map.
    auto it = fakes.menu_words.find({dev_type, addr});
    WORD w = it == fakes.menu_words.end() ? 0 : it->second;
    // At most two bytes are stored in val. For a length of 1 only the first byte of the word in
    // memory is copied.
    if (len >= 2)
        std::memcpy(val, &w, 2);
    else
        std::memcpy(val, &w, 1);
    return 0;
}
// Copies len bytes, because val belongs to the caller and may be gone when the test looks. Writes
// do not feed back into menu_words, and they are not traced; tests look at menu_writes instead.
int __wrap_set_dev_sysmenu(int dev_type, DWORD addr, int len, int type, const void* val) {
    const auto* p = static_cast<const uint8_t*>(val);
    fakes.menu_writes.push_back({dev_type, addr, len, type, std::vector<uint8_t>(p, p + len)});
    return 0;
}
STATUS __wrap_write_shipment() {
    note("write_shipment");
    return OK;
}
STATUS __wrap_write_userset() {
    note("write_userset");
    return OK;
}

// ---- SD card ----

BOOL __wrap_is_exist_sd_card() { return fakes.sd_card ? TRUE : FALSE; }
int __wrap_init_sd_drive() {
    note("init_sd_drive");
    // The step goes by this flag on later passes. A test that wants another card start must put it
    // back to FALSE or run a pass without a card.
    is_initialized_sd = TRUE;
    return 0;
}
int __wrap_automatic_download() {
    note("automatic_download");
    int r = fakes.automatic_download_answer;
    fakes.automatic_download_answer = -1; // answers 0 once per card start
    return r;
}
int __wrap_automatic_download_at_power_on() {
    note("automatic_download_at_power_on");
    // Read before it is overwritten: a scripted 0 is given to one call, and later calls get -1
    // until the test sets it again.
    int r = fakes.power_on_download_answer;
    fakes.power_on_download_answer = -1;
    return r;
}

// ---- PLC communication ----

void __wrap_clear_plc_recv() { note("clear_plc_recv"); }
STATUS __wrap_set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type,
                                                          const void* value, BOOL gen_output, BOOL check_written) {
    // The device descriptor and ref_bytes bytes of the value are copied, so the record stays valid
    // after the caller's buffers are gone. The value must hold at least ref_bytes bytes.
    const auto* p = static_cast<const uint8_t*>(value);
    fakes.device_writes.push_back(
        {*dev, ref_bytes, data_type, std::vector<uint8_t>(p, p + ref_bytes), gen_output, check_written});
    return OK;
}

// ---- firmware and network ----

BOOL __wrap_is_background_test_complete() { return fakes.background_tests_passed ? TRUE : FALSE; }
#if PANEL_HAS_ETHERNET
STATUS __wrap_Update_EMMC_IPAddress() {
    note("Update_EMMC_IPAddress");
    // Takes the raw bytes of the global as they are at this call. For the test's setting file that
    // is 15 bytes: one for DHCP, four each for address, mask and gateway, two for the port. Port
    // 9100 is 0x238C and appears as 8C 23.
    const auto* p = reinterpret_cast<const uint8_t*>(&qv_ethernet_ipv4);
    fakes.emmc_ipv4.assign(p, p + sizeof qv_ethernet_ipv4);
    return fakes.update_emmc_result;
}
STATUS __wrap_emmc_macaddr_set(const uint8_t* mac) {
    note("emmc_macaddr_set");
    // The caller must pass six readable bytes; they are copied, as the pointer may not outlive the
    // call.
    fakes.mac.assign(mac, mac + 6);
    return OK;
}
// Untraced like the other plain queries; the test sees its effect in whether the system menu
// opens.
BOOL __wrap_ftp_check_state_is_busy() { return fakes.ftp_busy ? TRUE : FALSE; }
int __wrap_ftp_set_transfer_prohibited_flag() {
    note("ftp_set_transfer_prohibited_flag");
    return 0;
}
#endif

}  // extern "C"
