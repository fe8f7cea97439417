// The system-menu devices and the data store of a fresh root, and the scan
// entries that the menu file's bindings become, for the handlers of the
// settings, clock, LCD and test screens.
#pragma once

#include "security/device_fixture.h"

#include <sys/stat.h>

#include "kernel/buzzer.h"
#include "kernel/device_links.h"
#include "kernel/draw_display.h"
#include "kernel/endian.h"
#include "kernel/event_mng.h"
#include "kernel/lcd.h"
#include "kernel/rtc.h"
#include "kernel/touch.h"
#include "scan/scan_table.h"
#include "sdcard/sd_drv.h"
#include "store/config_load.h"
#include "store/data_sector.h"
#include "store/own_config.h"
#include "sysscreens/save_setting.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysscreen_func.h"

inline constexpr const char* kUserLcdFile = "/qv/data/system/01-61-00000000";
inline constexpr const char* kShipmentLcdFile = "/qv/data/system/01-60-00000000";
inline constexpr const char* kConfigFile = "/qv/data/user/02-04-00000000";

class SettingsTest : public DeviceSecurityTest {
protected:
    void SetUp() override {
        DeviceSecurityTest::SetUp();
        ASSERT_EQ(start_from(), 0);
        init_from();
        init_machine_config();
        init_own_config_data();
        init_shipment_data();
        init_usersetlcd_data();
        init_set_screen();
        init_test_screen();
        init_changed_sysset();
        set_user_brightness_before(-1);
        set_user_brightness_to_write(-1);
        is_lcd_halfturn = FALSE;
        is_sd_function_running = FALSE;
        buzzer_on_msec = 0;
        backlight_testing = FALSE;
        // Events an earlier test posted and nobody took would fill the
        // queue, and a full queue holds the panel until a touch.
        init_event();
    }
    void TearDown() override {
        abort_from_write();
        DeviceSecurityTest::TearDown();
    }

    // A binding's scan entry: function code and the device of its text.
    static std::vector<uchar> entry(uint16_t code, uint8_t type, DWORD addr, uint8_t bytes = 2) {
        std::vector<uchar> e(sizeof(SCAN_HEADER) + sizeof(REFERENCE_DEVICE), 0);
        put_le16(e.data(), uint16_t(e.size()));
        e[2] = 0x81;
        put_le16(e.data() + 4, code);
        REFERENCE_DEVICE ref{internal_dev(type, addr), bytes};
        std::memcpy(e.data() + sizeof(SCAN_HEADER), &ref, sizeof ref);
        return e;
    }
    static bool bit(DWORD addr) {
        BYTE v = 0xFF;
        get_dev_sysmenu(0x8E, addr, 1, 0, &v);
        return v != 0;
    }
    static void put_bit(DWORD addr, BYTE v) { set_dev_sysmenu(0x8E, addr, 1, 0, &v); }
    static void put_text(DWORD addr, const std::string& t) {
        set_dev_sysmenu(0xAF, addr, int(t.size()), 5, t.data());
    }
    static void set_plc_model(uint8_t model) {
#if PANEL_HAS_ETHERNET
        machine_config.plc_model_config[0].model = model;
#else
        machine_config.basic_config.plc_model = model;
#endif
    }
    static bool active(const std::vector<uchar>& e) { return (e[2] & SCAN_ACTIVE) != 0; }
    bool exists(const char* path) const {
        struct stat st;
        return ::stat(board_path(path).c_str(), &st) == 0;
    }
};
