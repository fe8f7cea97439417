// The services of other subsystems that the clock and the status step call,
// replaced at link time (see CMakeLists.txt): each call is written to a
// trace, and the answers are scripted by the test. Calls into the real
// clock module and the network-setting notices are traced and passed on.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct DeviceWrite {
    PLC_DEVICE dev;
    int ref_bytes;
    int data_type;
    std::vector<uint8_t> value;
    BOOL gen_output;
    BOOL check_written;
};

struct MenuWrite {
    int dev_type;
    DWORD addr;
    int len;
    int type;
    std::vector<uint8_t> value;
};

struct Fakes {
    std::vector<std::string> trace;
    // Scripted answers.
    bool sd_card = false;
    bool background_tests_passed = false;
    int automatic_download_answer = -1;
    // The examination of a card present since power-on: 0 once (a card
    // that carries the instruction file), -1 later or without it.
    int power_on_download_answer = -1;
    bool menu_gesture = false;
    bool conti_beep = false;
    bool ftp_busy = false;
    int rewrite_result = 0;
    int update_emmc_result = 0;
    std::map<std::pair<int, DWORD>, WORD> menu_words;
    // What the calls carried.
    std::vector<DeviceWrite> device_writes;
    std::vector<MenuWrite> menu_writes;
    std::vector<uint8_t> emmc_ipv4;    // qv_ethernet_ipv4 at Update_EMMC_IPAddress
    std::vector<uint8_t> mac;          // the address given to emmc_macaddr_set
    errcd_t shown_class14 = 0;         // class 14 code at put_various_error
    WORD alarming_at_put = 0;          // alarming_error at put_various_error
    errcd_t shown_class7 = 0;
    // Whether set_systime_from_rtc and the notices reach the real code.
    bool real_clock = true;
};

extern Fakes fakes;
void reset_fakes();
// The trace entries that start with one of the prefixes, in order.
std::vector<std::string> trace_of(std::initializer_list<const char*> prefixes);
bool traced(const std::string& entry);
