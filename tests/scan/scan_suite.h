// The scan suite's fixture: the shared scan fixture with the compiler
// stand-ins reset too.
#pragma once

#include "kernel/model.h"
#include "scansupport/compiler_fakes.h"
#include "scansupport/scan_fixture.h"

class ScanSuite : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_fakes();
    }
};

// Function codes whose handlers the suite observes: the count-down control
// watcher is a recording fake (it belongs to the data store), code 0x04
// runs the dummy handler, which reports its code.
inline constexpr uint16_t RECORDED_FUNC = 0x35;
inline constexpr const char* RECORDED_CALL = "check_countdown_ctrl_device";
inline constexpr uint16_t DUMMY_FUNC = 0x04;
// The QV350 differs in record sizes and in the rows of the function table.
inline constexpr bool QV350 = PANEL_MODEL == MODEL_QV350;
