// SecurityTest with the panel-internal device areas registered by the
// start-up's own step, so that system-menu words and level devices hold
// values.
#pragma once

#include "security/security_fixture.h"

#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "support/internal_device.h"
#include "sysscreens/sysmenu.h"

// Gives security tests a panel whose system-menu words and level device can be written and read
// back. SetUp adds the device tables to what SecurityTest prepares, and TearDown runs three of
// those init steps again before the base cleans up. In between, the static helpers reach area 0xAF
// through set_dev_sysmenu and get_dev_sysmenu, so a test and the code it calls meet in the same
// words. security_on and level_out agree on word 10 of area 0xA6.
inline PLC_DEVICE internal_dev(uint8_t type, uint32_t addr) { return internal_device(type, addr); }

class DeviceSecurityTest : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        init_device_work();
        init_read_device();
        init_read_denbun();
        ASSERT_EQ(init_write_device(), OK);
        ASSERT_EQ(init_refer_device(), OK);
        // The initial mode is held just for init_hmx_device; the test bodies then run in regular
        // mode.
        machine_info.run_mode = RUNMODE_INITIAL;
        init_hmx_device();
        machine_info.run_mode = RUNMODE_REGULAR;
        init_change_screen();
        std::memset(err_code_table, 0, sizeof err_code_table);
        alarming_error = 0;
    }
    void TearDown() override {
        init_device_work();
        init_read_device();
        init_read_denbun();
        machine_config = MACHINE_CONFIG{};
        SecurityTest::TearDown();
    }
    static WORD word(DWORD addr) {
        // Preset to 0xFFFF so that a read which leaves v untouched is not mistaken for a stored 0.
        WORD v = 0xFFFF;
        get_dev_sysmenu(0xAF, addr, 2, 1, &v);
        return v;
    }
    static void put_word(DWORD addr, WORD v) { set_dev_sysmenu(0xAF, addr, 2, 1, &v); }
    static std::string text(DWORD addr, int len) {
        std::string s(size_t(len), '\0');
        get_dev_sysmenu(0xAF, addr, len, 5, s.data());
        return s;
    }
    static void type_into(DWORD addr, const std::string& typed) {
        std::vector<BYTE> f = field(typed);
        set_dev_sysmenu(0xAF, addr, 8, 5, f.data());
    }
    static std::string field_text(DWORD addr) { return text(addr, 8); }
    // Security on with level output to internal word 10 of the 0xA6 area.
    static void security_on(uint8_t logout = 0) {
        // The settings last for one test, as TearDown puts back a default MACHINE_CONFIG.
        SECURITY_CONFIG& s = machine_config.security_config;
        s.setting = 1;
        s.output_level = 1;
        s.level_dev = internal_dev(0xA6, 10);
        s.logout_min = logout;
    }
    static WORD level_out() {
        PLC_DEVICE d = internal_dev(0xA6, 10);
        WORD v = 0xFFFF;
        get_device_value(&d, &v, 2, 1, 1);
        return v;
    }
};
