// A test of the scan runtime: fresh fakes and an empty scan table (only
// the end mark at its top) with the append cursor at the top, before every
// test.
#pragma once

#include <gtest/gtest.h>

#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/scan_entries.h"
#include "scansupport/scan_fakes.h"

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_scan_fakes();
        init_scanning();
        init_global_scantable();
    }
};

// Device type bytes for tests: a PLC bit device, a PLC word device and a
// PLC double-word device of kind 1.
inline constexpr uint8_t TEST_BIT_TYPE = 0x01;
inline constexpr uint8_t TEST_WORD_TYPE = 0x21;
inline constexpr uint8_t TEST_DWORD_TYPE = 0x61;
