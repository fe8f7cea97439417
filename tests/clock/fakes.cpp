// Link-time replacements (--wrap) of the services the clock and the status
// step call in other subsystems. The names are the linker's forms of the C++
// declarations; CMakeLists.txt lists the same names.
#include "fakes.h"

#include "firmware/emmc_record.h"
#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"

#include <algorithm>
#include <cstring>

Fakes fakes;

void reset_fakes() { fakes = Fakes{}; }

std::vector<std::string> trace_of(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& t : fakes.trace)
        for (const char* p : prefixes)
            if (t.rfind(p, 0) == 0) {
                out.push_back(t);
                break;
            }
    return out;
}

bool traced(const std::string& entry) {
    return std::find(fakes.trace.begin(), fakes.trace.end(), entry) != fakes.trace.end();
}

namespace {
void note(std::string s) { fakes.trace.push_back(std::move(s)); }
}  // namespace

extern "C" {

// ---- the clock and the notices: traced, then the real code ----

STATUS __real__Z20set_systime_from_rtcv();
STATUS __wrap__Z20set_systime_from_rtcv() {
    note("set_systime_from_rtc");
    return fakes.real_clock ? __real__Z20set_systime_from_rtcv() : OK;
}

#if PANEL_HAS_ETHERNET
int __real__Z16IsNotifyIpChangev();
int __wrap__Z16IsNotifyIpChangev() {
    note("IsNotifyIpChange");
    return __real__Z16IsNotifyIpChangev();
}
int __real__Z17IsNotifyMacChangev();
int __wrap__Z17IsNotifyMacChangev() {
    note("IsNotifyMacChange");
    return __real__Z17IsNotifyMacChangev();
}
#endif

// ---- kernel ----

void __wrap__Z11check_dipswv() {
    note("check_dipsw");
}
void __wrap__Z7restarti(int is_sys_copy) { note("restart(" + std::to_string(is_sys_copy) + ")"); }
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
int __wrap__Z17set_change_screent(uint16_t scr) {
    char b[40];
    std::snprintf(b, sizeof b, "set_change_screen(0x%04X)", scr);
    note(b);
    return 0;
}
int __wrap__Z15set_change_menu9_RUN_MODEt(RUN_MODE mode, uint16_t scr) {
    char b[48];
    std::snprintf(b, sizeof b, "set_change_menu(%d,0x%04X)", int(mode), scr);
    note(b);
    return 0;
}
BOOL __wrap__Z21is_input_menu_commandv() {
    note("is_input_menu_command");
    return fakes.menu_gesture ? TRUE : FALSE;
}
BOOL __wrap__Z16is_conti_beep_onv() { return fakes.conti_beep ? TRUE : FALSE; }
void __wrap__Z8beep_offv() { note("beep_off"); }
void __wrap__Z7beep_x3v() { note("beep_x3"); }
void __wrap__Z13wait_beep_offv() { note("wait_beep_off"); }

// ---- graphics ----

STATUS __wrap__Z16set_low_battery_t(BOOL start) {
    note("set_low_battery_(" + std::to_string(start) + ")");
    return OK;
}
int __wrap__Z22check_screen_msg_timerv() {
    note("check_screen_msg_timer");
    return 0;
}

// ---- store ----

int __wrap__Z21check_backlight_timerv() {
    note("check_backlight_timer");
    return 0;
}
int __wrap__Z14check_1s_timerv() {
    note("check_1s_timer");
    return 0;
}
int __wrap__Z25check_insert_sd_card_flagi(int is_init) {
    note("check_insert_sd_card_flag(" + std::to_string(is_init) + ")");
    return 0;
}
STATUS __wrap__Z22rewrite_machine_configv() {
    note("rewrite_machine_config");
    return fakes.rewrite_result;
}
STATUS __wrap__Z22refresh_machine_configt(BOOL w) {
    note("refresh_machine_config(" + std::to_string(w) + ")");
    return OK;
}

// ---- system screens and recipes ----

int __wrap__Z20check_security_timerv() {
    note("check_security_timer");
    return 0;
}
int __wrap__Z20check_plc_file_timerv() {
    note("check_plc_file_timer");
    return -1;
}
int __wrap__Z15get_dev_sysmenuijiiPv(int dev_type, DWORD addr, int len, int /*type*/, void* val) {
    auto it = fakes.menu_words.find({dev_type, addr});
    WORD w = it == fakes.menu_words.end() ? 0 : it->second;
    if (len >= 2)
        std::memcpy(val, &w, 2);
    else
        std::memcpy(val, &w, 1);
    return 0;
}
int __wrap__Z15set_dev_sysmenuijiiPKv(int dev_type, DWORD addr, int len, int type, const void* val) {
    const auto* p = static_cast<const uint8_t*>(val);
    fakes.menu_writes.push_back({dev_type, addr, len, type, std::vector<uint8_t>(p, p + len)});
    return 0;
}
STATUS __wrap__Z14write_shipmentv() {
    note("write_shipment");
    return OK;
}
STATUS __wrap__Z13write_usersetv() {
    note("write_userset");
    return OK;
}

// ---- SD card ----

BOOL __wrap__Z16is_exist_sd_cardv() { return fakes.sd_card ? TRUE : FALSE; }
int __wrap__Z13init_sd_drivev() {
    note("init_sd_drive");
    is_initialized_sd = TRUE;
    return 0;
}
int __wrap__Z18automatic_downloadv() {
    note("automatic_download");
    int r = fakes.automatic_download_answer;
    fakes.automatic_download_answer = -1; // answers 0 once per card start
    return r;
}

// ---- PLC communication ----

void __wrap__Z14clear_plc_recvv() { note("clear_plc_recv"); }
STATUS __wrap__Z17set_write_device_P11_PLC_DEVICEiiPKvtt(PLC_DEVICE* dev, int ref_bytes, int data_type,
                                                          const void* value, BOOL gen_output, BOOL check_written) {
    const auto* p = static_cast<const uint8_t*>(value);
    fakes.device_writes.push_back(
        {*dev, ref_bytes, data_type, std::vector<uint8_t>(p, p + ref_bytes), gen_output, check_written});
    return OK;
}

// ---- firmware and network ----

BOOL __wrap__Z27is_background_test_completev() { return fakes.background_tests_passed ? TRUE : FALSE; }
#if PANEL_HAS_ETHERNET
STATUS __wrap__Z21Update_EMMC_IPAddressv() {
    note("Update_EMMC_IPAddress");
    const auto* p = reinterpret_cast<const uint8_t*>(&qv_ethernet_ipv4);
    fakes.emmc_ipv4.assign(p, p + sizeof qv_ethernet_ipv4);
    return fakes.update_emmc_result;
}
STATUS __wrap__Z16emmc_macaddr_setPKh(const uint8_t* mac) {
    note("emmc_macaddr_set");
    fakes.mac.assign(mac, mac + 6);
    return OK;
}
BOOL __wrap__Z23ftp_check_state_is_busyv() { return fakes.ftp_busy ? TRUE : FALSE; }
int __wrap__Z32ftp_set_transfer_prohibited_flagv() {
    note("ftp_set_transfer_prohibited_flag");
    return 0;
}
#endif

}  // extern "C"
