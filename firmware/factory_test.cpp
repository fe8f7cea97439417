// Factory self-test.
#include "firmware/factory_test.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "firmware/data_area.h"
#include "firmware/emmc_image.h"
#include "kernel/main_turn.h"
#include "kernel/model.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_port.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_request.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr int SYSMENU_WORDS = 0xAF;
constexpr int FORMAT_WORD = 1;
// Driver slot of the built-in ZB driver the port test talks through.
constexpr int BGTEST_ZB_SLOT = PANEL_MODEL == MODEL_QV350 ? 1 : 4;
constexpr bool BGTEST_HAS_ETHER = PANEL_MODEL != MODEL_QV350;

std::atomic<bool> bgtest_started{false};
std::atomic<bool> bgtest_complete{false};
std::atomic<bool> bgtest_nand_complete{false};

void set_bgtest_word(uint32_t addr, uint16_t v) { set_dev_sysmenu(SYSMENU_WORDS, addr, 2, FORMAT_WORD, &v); }

uint16_t get_bgtest_word(uint32_t addr) {
    uint16_t v = 0;
    get_dev_sysmenu(SYSMENU_WORDS, addr, 2, FORMAT_WORD, &v);
    return v;
}

PLC_DEVICE bgtest_version_device() {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, BGTEST_VERSION_DEV_TYPE, BGTEST_VERSION_DEV_ADDR, 0, 0);
#else
    return make_plc_device(0, BGTEST_VERSION_DEV_TYPE, BGTEST_VERSION_DEV_ADDR);
#endif
}

// The PLC port parameters of the test.
PORT_PARAM bgtest_port_param(const PORT_PARAM& configured) {
    PORT_PARAM p = configured;
    p.speed = SIO_PARAM{PANEL_MODEL == MODEL_QV350 ? SIO_SPEED_115200 : SIO_SPEED_9600, 0x81};
    p.wait_msec = 0;
    p.on_error = ON_ERROR_PARAM{3, 4, 2};
    p.thr_unit = 0;
    return p;
}

void sleep_relative_ms(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {
    }
}

}  // namespace

void init_bgtest_dev() {
    for (uint32_t w = BGTEST_WORD_VERSION; w <= BGTEST_WORD_MRAM; ++w) set_bgtest_word(w, BGTEST_UNTESTED);
    PLC_DEVICE dev = bgtest_version_device();
    uint16_t zero = 0;
    set_device_value(&dev, &zero, 2, 0);
    set_bgtest_word(BGTEST_WORD_NAND, data_area_is_mounted() != 0 ? BGTEST_PASSED : BGTEST_UNTESTED);
}

int com_port_test() {
    // The shared port parameters and driver change only while this job
    // holds the line.
    if (attach_plc_com() != 0) return -1;
    PORT_PARAM saved = machine_config.com_config.com_port;
    machine_config.com_config.com_port = bgtest_port_param(saved);
    int result = -1;
    if (change_plc_drv(BGTEST_ZB_SLOT) == OK && init_sd_plc_mem_mng() == OK && init_sd_plc_com_mng() == OK &&
        init_sd_plc_connect_mng() == OK && init_sd_plc_genemem_info() == OK) {
        result = Connect_to_PLC_for_test() == 0 ? 0 : -1;
    }
    machine_config.com_config.com_port = saved;
    if (PANEL_MODEL == MODEL_QV350) change_plc_drv(0);
    detach_plc_com();
    return result;
}

void version_test(BOOL* usb_ok, BOOL* version_ok) {
    PLC_DEVICE dev = bgtest_version_device();
    uint16_t v = 0;
    if (get_device_value(&dev, &v, 2, 1, 0) != OK || v == 0) return;
    *usb_ok = TRUE;
    set_bgtest_word(BGTEST_WORD_USB, BGTEST_PASSED);
    if (v == get_firm_version()) {
        *version_ok = TRUE;
        set_bgtest_word(BGTEST_WORD_VERSION, BGTEST_PASSED);
    } else {
        set_bgtest_word(BGTEST_WORD_VERSION, BGTEST_FAILED);
    }
}

// The result words, the version word, word 206, the MRAM and the card
// belong to the main loop: each job touches them in a step between two of
// its passes (kernel/main_turn.h). The PLC-port test runs outside a step:
// it waits for the PLC's answer, for seconds when none comes, and takes
// the PLC line from the main loop's send scheduler for that time instead.
void* do_bgtest(void*) {
    bool mram_ok = false;
    {
        MainTurn turn;
        mram_ok = test_mram() == OK;
        set_bgtest_word(BGTEST_WORD_MRAM, mram_ok ? BGTEST_PASSED : BGTEST_FAILED);
    }
    bool com_ok = false, sd_ok = false, ether_ok = !BGTEST_HAS_ETHER;
    BOOL usb_ok = FALSE, version_ok = FALSE;
    for (;;) {
        if (!com_ok) {
            com_ok = com_port_test() == 0;
            MainTurn turn;
            set_bgtest_word(BGTEST_WORD_COM, com_ok ? BGTEST_PASSED : BGTEST_FAILED);
        }
        {
            MainTurn turn;
            if (version_ok == FALSE) version_test(&usb_ok, &version_ok);
            if (!sd_ok && is_exist_sd_card() == TRUE) {
                sd_ok = test_sd() == OK;
                set_bgtest_word(BGTEST_WORD_SD, sd_ok ? BGTEST_PASSED : BGTEST_FAILED);
            }
            if (!ether_ok) ether_ok = get_bgtest_word(BGTEST_WORD_ETHER) == 1;
        }
        if (com_ok && usb_ok != FALSE && version_ok != FALSE && sd_ok && ether_ok) break;
        sleep_relative_ms(BGTEST_PASS_MS);
    }
    // A failed MRAM is tried once only: the test then never completes.
    if (mram_ok) bgtest_complete = true;
    return nullptr;
}

// Formatting the partition takes a while: only the result is written in a
// step of the main loop.
void* do_nand_init(void*) {
    const bool ok = init_data_area() == OK;
    MainTurn turn;
    set_bgtest_word(BGTEST_WORD_NAND, ok ? BGTEST_PASSED : BGTEST_FAILED);
    if (ok) bgtest_nand_complete = true;
    return nullptr;
}

int start_bgtest() {
    bool expected = false;
    if (!bgtest_started.compare_exchange_strong(expected, true)) return 0;
    init_bgtest_dev();
    exec_backgraound(do_bgtest, nullptr);
    exec_backgraound(do_nand_init, nullptr);
    return 0;
}

BOOL is_background_test_complete() { return bgtest_complete && bgtest_nand_complete ? TRUE : FALSE; }
