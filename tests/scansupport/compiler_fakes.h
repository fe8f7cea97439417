// Recording stand-ins of the compiler entry points the scan table's screen
// load calls, for scan suites that do not build the compiler (list
// tests/scansupport/compiler_fakes.cpp among the suite's UNITS).
//
// The screen compiler appends what build_screen appends (nothing by
// default) at the screen segment's top and places the segment's end mark;
// the write-device compiler appends, when asked to make entries, one
// 8-byte row entry (function code 0x50, inactive, payload the screen
// number) to the second global segment; the flowing-display compiler only
// clears the language-change flag.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/types.h"

struct WrdevCompile {
    int No_Screen;
    int wherecall;
    int make_table;
    bool operator==(const WrdevCompile&) const = default;
};

struct CompilerFakes {
    std::vector<uchar*> screens;           // ScreendataToScantable arguments
    std::function<void()> build_screen;    // appends the screen's entries
    int screen_result = 0;
    std::vector<WrdevCompile> wrdev;       // WritedeviceToScantable arguments
    std::vector<int> flowing;              // FlowingdataToScantable call_status
};

extern CompilerFakes compiler_fakes;
void reset_compiler_fakes();

// The function code and length of the row entry the write-device stand-in
// appends.
inline constexpr uint16_t FAKE_WRDEV_ROW_FUNC = 0x50;
inline constexpr int FAKE_WRDEV_ROW_BYTES = 8;
